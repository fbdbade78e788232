#include "platform/ui/font_config_warmup.h"

#include <dlfcn.h>

#include <thread>

#include "platform/system/beside_core.h"

namespace kv {

namespace {
// Joined at the latest when the program ends, even if the start never got
// to wait for it (a thread still joinable there would end the process).
struct TReader {
  std::thread Thread;
  ~TReader() {
    if (Thread.joinable()) Thread.join();
  }
};
std::thread& Reader() {
  static TReader reader;
  return reader.Thread;
}
bool GStarted = false;
}  // namespace

void WarmFontConfigurationAside() {
  if (GStarted) return;
  GStarted = true;
  // The library Qt loaded, not another copy: what it initialises is what Qt then uses.
  void* library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return;
  using TInit = int (*)();
  const auto init = reinterpret_cast<TInit>(::dlsym(library, "FcInit"));
  if (!init) return;
  try {
    Reader() = std::thread([init, cores = CoresBesideCaller()] {
      MoveOnto(cores);
      init();
    });
  } catch (...) {
    // No thread to spare: Qt reads it when it needs it, as before.
  }
}

void FontConfigurationRead() {
  if (Reader().joinable()) Reader().join();
}

}  // namespace kv
