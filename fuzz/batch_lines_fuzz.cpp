// Batch files are text anyone can write: any line, run by the interpreter of
// a headless main window as a batch runs it, ends as done or as a reported
// failure, never as a crash or a read outside a buffer. Only commands that
// work on images in memory are let through, so a run touches no file, no
// device and no other program.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/batch_world.h"
#include "fuzz/no_dialogs.h"
#include "app/batch/batch_player.h"
#include "app/child/child_window.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "imaging/formats/gif_lzw.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/system/paths.h"
#include "platform/system/registry_hive.h"
#include "platform/ui/application.h"
#include "platform/ui/qt_app.h"

// Run without libFuzzer's leak check (batch_lines.flags): the window system
// keeps a few small cache entries from every input, so the check would scan
// the heap after each one and cut the rate to a fifth; the sanitizer build's
// tests check the same commands for leaks.
//
// Fontconfig keeps what it loads on the first text drawn for the process's
// life; its caches are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig"; }

namespace {

const std::set<std::string> kAllowed = {
    "NEWIMAGE", "RESIZE",   "NUMBERCOLORS", "DUPLICATE",   "EFFECT", "SEPERATECHANNELS", "CLEAR",  "DESELECT",
    "STARTDRAWING", "DRAW", "DRAWFINISH",   "CUT",         "CROP",   "COPY",             "PASTE",  "WRITETEXT",
    "CLOSE",    "LASTFILTER"};

using TWorld = kv::fuzz::TBatchWorld<kv::fuzz::TNoDialogs>;
using kv::fuzz::LineMakesSmallPicture;
using kv::fuzz::PicturesSmall;
using kv::fuzz::SmallNumbers;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 4096) return 0;
  static TWorld world("batch-fuzz");
  kv::TStringList lines;
  lines.SetText(std::string_view(reinterpret_cast<const char*>(Data), Size));
  for (int32_t i = 0; i < lines.Count() && i < 16; ++i) {
    bool quit = false;
    const std::string line = kv::PrepareBatchLine(lines.Strings(i), quit);
    // The prepared line starts with its 7-character lead; a shorter one holds no command.
    if (line.size() <= 7) continue;
    const std::string keyword = kv::UpperCase(kv::ReadCommandParam(line.substr(7), "command", ""));
    if (quit || !kAllowed.count(keyword) || !SmallNumbers(line) ||
        !LineMakesSmallPicture(*world.Form, keyword, line.substr(7)))
      continue;
    try {
      world.Form->interpreter(world.Form.get(), line);
    } catch (const std::exception&) {
      // A failing line is reported by the interpreter; the batch stops there.
      break;
    }
    if (!PicturesSmall(*world.Form)) break;
  }
  // Every window goes again, unsaved, so the next input starts afresh.
  try {
    for (int32_t n = world.Form->MDIChildCount(); n > 0; --n)
      if (!world.Form->interpreter(world.Form.get(), "HIDDEN CLOSE")) break;
  } catch (const std::exception&) {
  }
  kv::Application->ProcessMessages();
  return 0;
}
