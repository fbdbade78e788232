/*
 * Draws one picture's information-text block. SetInfoTextFont loads the canvas font from the
 * parameter text, scales and clamps its height, and returns the line step. DrawImageInfoText uses
 * that step to write each line from the rectangle's bottom edge, then restores the brush style it
 * may have cleared.
 */
#include "app/workflows/info_text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/catalog/catalog_frame.h"
#include "app/params/param_strings.h"
#include "platform/graphics/canvas.h"
#include "platform/rtl/pascal_math.h"

namespace kv {

int32_t SetInfoTextFont(TCanvas& Canvas, std::string_view FontParams, double Scale) {
  TFont& font = Canvas.Font();
  ReadParamFont(FontParams, font);
  // Negative: a character height, so the text keeps its size at any resolution.
  // Held to a size a page can show, so that stacking the lines cannot overflow.
  const double scaled = std::abs(double(font.Height())) * (std::isfinite(Scale) ? std::abs(Scale) : 1.0);
  // A non-finite Scale counts as 1. For example, height 38 with Scale 2 gives 76, so the font
  // height is set to -76 and the returned step is Round32(83.6) = 84.
  font.SetHeight(-Round32(std::clamp(scaled, 1.0, double(kMaxInfoTextHeight))));
  return Round32(std::abs(double(font.Height())) * 1.1);
}

void DrawImageInfoText(TCanvas& Canvas, const TRect& Rect, TInfoTextDirection Direction, double Scale,
                       std::string_view FontParams, tImageInfoset Set, const TImageInfoTexts& Info,
                       bool Opaque) {
  const std::vector<std::string> lines = InfoBlockLines(Info, Set);
  if (lines.empty()) return;
  const int32_t step = SetInfoTextFont(Canvas, FontParams, Scale);
  const TBrushStyle oldStyle = Canvas.Brush().Style();
  if (!Opaque) Canvas.Brush().SetStyle(bsClear);
  const int32_t x = Rect.Left;
  int32_t y = Rect.Bottom;
  if (Direction == itdDown) {
    for (const std::string& line : lines) {
      Canvas.TextOut(x, y, line);
      y += step;
    }
  } else {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      // The step is subtracted before each write, so the block's last line ends exactly at the
      // bottom edge.
      y -= step;
      Canvas.TextOut(x, y, *it);
    }
  }
  // The brush style is put back even when Opaque left it unchanged, so the caller's canvas is as
  // it was before.
  Canvas.Brush().SetStyle(oldStyle);
}

}  // namespace kv
