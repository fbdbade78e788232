// The information settings of printing: the font and the set of texts the
// print window stores and the print layout reads, drawn under a picture as
// a page does at several scales. Any bytes read and drawn without a fault,
// and the font's height held to its range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/params/param_strings.h"
#include "app/workflows/info_text.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "platform/ui/qt_app.h"

using namespace kv;

// Font look-ups keep what fontconfig found for the rest of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool ready = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EnsureQtApplication();
    return true;
  }();
  (void)ready;
  if (Size > 4096) return 0;
  TReadOnlyMemoryStream in(Data, int64_t(Size));
  TStringList file;
  file.LoadFromStream(in);
  const std::string line = file.Count() > 0 ? file.Get(0) : "";

  TFont font;
  ReadParamFont(line, font);
  if (font.Height() < -kMaxParamFontHeight || font.Height() > kMaxParamFontHeight) std::abort();
  const tImageInfoset set = tImageInfoset::FromMask(ReadParamImageInfoset(line, "Info").ToMask() |
                                                    ReadParamImageInfoset(line, "ImageInfoSet").ToMask());
  TImageInfoTexts texts;
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = "Text " + std::to_string(i);
  TBitmap page(48, 32, pf24bit);
  // Screen, a 300 and a 1200 dpi printer.
  for (double scale : {1.0, 3.125, 12.5}) {
    const int32_t step = SetInfoTextFont(page.Canvas(), line, scale);
    if (step < 1 || step > kMaxInfoTextHeight * 2) std::abort();
    DrawImageInfoText(page.Canvas(), TRect{0, 0, 48, 16}, itdDown, scale, line, set, texts);
    DrawImageInfoText(page.Canvas(), TRect{0, 0, 48, 32}, itdUp, scale, line, set, texts);
  }
  return 0;
}
