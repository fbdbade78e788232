// A main window of its own for the fuzz targets that play batch lines: home,
// settings and program folder lie in a scratch folder, and no dialog shows.
// (The working folder stays: the fuzzer keeps its corpus relative to it.)
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/child/child_window.h"
#include "app/helpers/size_units.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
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

// Pictures stay small, so that a run keeps well within the fuzzer's memory
// limit: a picture the program accepts may take most of it (600 x 360,000
// pixels from a size in inches, 648 MB), and the undo copy and the result of
// the next line then pass it. The program's own tests cover large pictures.
// Sixteen windows of this size and their undo copies still take a fraction of it.
inline constexpr int64_t kMaxFuzzPixels = int64_t(4) << 20;

// Whether every picture open is within kMaxFuzzPixels; the lines after one
// that is not are not run (an effect may make its picture somewhat larger).
inline bool PicturesSmall(const kv::Tform1& Form) {
  for (int32_t i = 0; i < Form.MDIChildCount(); ++i)
    if (const auto* child = dynamic_cast<const kv::Tchild*>(Form.MDIChildren(i)); child && child->imager1) {
      const kv::TBitmap& b = child->imager1->Bitmap();
      if (int64_t(b.Width()) * b.Height() > kMaxFuzzPixels) return false;
    }
  return true;
}

// Whether a NEWIMAGE or RESIZE line (Params: the line after its 7-character
// lead, as the command reads it) makes a picture within kMaxFuzzPixels, measured as the program
// measures it, against the largest picture open for a size in percent. Other
// lines pass. Checked before the line runs: the picture it would make may
// not fit the limit even once.
inline bool LineMakesSmallPicture(const kv::Tform1& Form, const std::string& Keyword, const std::string& Params) {
  if (Keyword != "NEWIMAGE" && Keyword != "RESIZE") return true;
  double baseW = 600, baseH = 600;
  if (Keyword == "RESIZE") {
    baseW = baseH = 0;
    for (int32_t i = 0; i < Form.MDIChildCount(); ++i)
      if (const auto* child = dynamic_cast<const kv::Tchild*>(Form.MDIChildren(i)); child && child->imager1) {
        baseW = std::max(baseW, double(child->imager1->Bitmap().Width()));
        baseH = std::max(baseH, double(child->imager1->Bitmap().Height()));
      }
  }
  double user = Form.StoredFloat("Userunit");
  if (user <= 0) user = Form.StoredInt("Userunit");
  if (user <= 0) user = 1;
  const double resolution = kv::ReadParamInt(Params, "Resolution", 600);
  const double w = kv::UnitToPixels(kv::ReadParamInt(Params, "vwidth", 0), baseW, resolution,
                                    kv::ReadParamFloat(Params, "Width", 600), user);
  const double h = kv::UnitToPixels(kv::ReadParamInt(Params, "vheight", 0), baseH, resolution,
                                    kv::ReadParamFloat(Params, "Height", 600), user);
  // Written so that a size that is no number fails too.
  return std::abs(w) * std::abs(h) <= double(kMaxFuzzPixels);
}

}  // namespace kv::fuzz
