// Numbers as a German desktop writes them ("1.234,56") while the object
// lives, as the program sets them from the user's locale at its start; the
// settings before are back when it goes.
#pragma once
#include "platform/rtl/strings.h"

namespace kv::test {

class TGermanNumbers {
 public:
  TGermanNumbers() : FDecimal(DecimalSeparator), FThousand(ThousandSeparator) {
    DecimalSeparator = ',';
    ThousandSeparator = '.';
  }
  ~TGermanNumbers() {
    DecimalSeparator = FDecimal;
    ThousandSeparator = FThousand;
  }
  TGermanNumbers(const TGermanNumbers&) = delete;
  TGermanNumbers& operator=(const TGermanNumbers&) = delete;

 private:
  char FDecimal, FThousand;
};

}  // namespace kv::test
