#include "platform/ui/font_config_warmup.h"

#include <dlfcn.h>

#include "platform/system/beside_core.h"

namespace kv {

namespace {
TBesideTask& Reader() {
  static TBesideTask reader;
  return reader;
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
  if (init) Reader().Start([init] { init(); });
}

void FontConfigurationRead() { Reader().Wait(); }

}  // namespace kv
