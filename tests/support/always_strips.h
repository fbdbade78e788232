// Every strip of the row-parallel kernels runs through the tasks, however
// small the work, while one of these lives.
#pragma once
#include <cstdint>

#include "imaging/model/parallel_rows.h"

namespace kv::test {

class TAlwaysStrips {
 public:
  TAlwaysStrips() : FSaved(SetSerialWorkLimit(0)) {}
  ~TAlwaysStrips() { SetSerialWorkLimit(FSaved); }
  TAlwaysStrips(const TAlwaysStrips&) = delete;
  TAlwaysStrips& operator=(const TAlwaysStrips&) = delete;

 private:
  int64_t FSaved;
};

}  // namespace kv::test
