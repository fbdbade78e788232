// The settings file is text anyone can edit: whatever it holds (numbers far
// out of range, long or broken texts, window places off every screen), the
// main window starts on it as the program starts it, shows (offscreen) and is
// freed again, never crashing, reading outside a buffer or growing without end.
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/no_dialogs.h"
#include "app/child/drawing_options.h"
#include "app/main/main_form.h"
#include "platform/system/paths.h"
#include "platform/system/registry_hive.h"
#include "platform/ui/application.h"
#include "platform/ui/qt_app.h"

// Run without libFuzzer's leak check (settings_file.flags): the window system
// keeps a few small cache entries from every window, and the check would scan
// the heap after each input; the sanitizer build's tests check the main
// window's start and end for leaks.
//
// Fontconfig keeps what it loads on the first text drawn for the process's
// life; its caches are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig"; }

namespace {

struct TWorld {
  std::string Dir;
  std::string WorkDir;
  kv::fuzz::TNoDialogs Dialogs;
  TWorld() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Dir = (std::filesystem::temp_directory_path() / ("settings-fuzz-" + std::to_string(getpid()))).string() + "/";
    std::filesystem::create_directories(Dir + "reg");
    // Nothing of the user's: settings, data and program folder are ours.
    setenv("HOME", Dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Dir + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Dir + "data").c_str(), 1);
    kv::SetProgramFolder(Dir);
    kv::SetUserDataFolder(Dir + "data/");
    kv::EnsureQtApplication();
    kv::SetDialogService(&Dialogs);
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) WorkDir = cwd;
  }
  // The hives in memory go before this (they were made after it) and write
  // what they hold first.
  ~TWorld() {
    kv::SetDialogService(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 65536) return 0;
  static TWorld world;
  // The hives in memory are forgotten, so the user's hive is read from the input.
  kv::SetRegistryFolder(world.Dir + "reg/");
  {
    std::ofstream out(kv::HiveFileName(kv::HKEY_CURRENT_USER), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
  }
  kv::RunMode = 0;
  {
    auto drawing = std::make_unique<kv::TdrawingoptionsForm>(nullptr);
    auto form = std::make_unique<kv::Tform1>(nullptr);
    form->DoCreate();
    form->Show();
    for (int i = 0; i < 3; ++i) kv::Application->ProcessMessages();
    form.reset();
    drawing.reset();
    kv::Application->ProcessMessages();
  }
  // Showing the window enters the program folder; the fuzzer keeps its files
  // relative to the folder it started in.
  if (!world.WorkDir.empty() && ::chdir(world.WorkDir.c_str()) != 0) std::abort();
  return 0;
}
