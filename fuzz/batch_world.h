// A main window of its own for the fuzz targets that play batch lines: home,
// settings and program folder lie in a scratch folder, and no dialog shows.
// (The working folder stays: the fuzzer keeps its corpus relative to it.)
#pragma once
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/main/main_form.h"
#include "imaging/formats/gif_lzw.h"
#include "platform/system/paths.h"
#include "platform/system/registry_hive.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_app.h"

namespace kv::fuzz {

template <class TDialogs>
struct TBatchWorld {
  std::string Dir;
  TDialogs Dialogs;
  std::unique_ptr<kv::Tform1> Form;
  explicit TBatchWorld(const std::string& Name) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Dir = (std::filesystem::temp_directory_path() / (Name + "-" + std::to_string(getpid()))).string() + "/";
    std::filesystem::create_directories(Dir);
    setenv("HOME", Dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Dir + "config").c_str(), 1);
    kv::SetRegistryFolder(Dir + "reg");
    kv::SetProgramFolder(Dir);
    kv::EnsureQtApplication();
    kv::InstallGifLzwHooks();
    kv::SetDialogService(&Dialogs);
    Form = std::make_unique<kv::Tform1>(nullptr);
    Form->SetStoredBool("NoWelcome", true);
  }
  ~TBatchWorld() {
    Form.reset();
    kv::SetDialogService(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

// Small numbers only: a line may not ask for pictures of millions of pixels.
inline bool SmallNumbers(std::string_view Line) {
  int run = 0;
  for (char c : Line) {
    run = std::isdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
    if (run > 3) return false;
  }
  return true;
}

}  // namespace kv::fuzz
