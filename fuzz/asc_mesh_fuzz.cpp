// ".asc" mesh files: any text either reads into objects whose faces name
// existing vertices, or is refused with EMeshError; drawing what was read
// stays inside the bitmaps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/processing/mesh3d.h"
#include "platform/graphics/bitmap.h"

// Every input must read and draw in far less than this: one that takes longer
// is reported as a hang, however the run was started.
extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  static std::vector<char*> args;
  bool given = false;
  for (int i = 0; i < *Argc; ++i) {
    args.push_back((*Argv)[i]);
    given = given || std::strncmp((*Argv)[i], "-timeout=", 9) == 0;
  }
  static char timeout[] = "-timeout=10";
  if (!given) args.push_back(timeout);
  args.push_back(nullptr);
  *Argc = int(args.size()) - 1;
  *Argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace kv;
  TBitmap l(40, 30, pf24bit), r(40, 30, pf24bit);
  tobjects3d m(&l, &r);
  try {
    m.LoadAscText(std::string(reinterpret_cast<const char*>(Data), Size));
  } catch (const EMeshError&) {
    return 0;
  }
  for (const TMeshObject& o : m.Objects)
    for (const TMeshFace& f : o.Faces)
      for (int32_t i : {f.A, f.B, f.C})
        if (i < 0 || size_t(i) >= o.Vertices.size()) __builtin_trap();
  m.BuildMatrix();
  for (int32_t i = 0; i < int32_t(m.Objects.size()); ++i) {
    m.DrawEye(i, 0);
    m.DrawEye(i, 1);
  }
  return 0;
}
