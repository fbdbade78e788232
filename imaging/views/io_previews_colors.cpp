// The format parameters dialog's colour panels and the colour reduction of
// its result image.
#include "imaging/views/io_previews.h"

#include "imaging/processing/colour_convert.h"
#include "imaging/views/palette_dialog.h"

namespace kv {

namespace {
TBGRPixel PixelOf(TColor C) {
  const TColorRef rgb = ColorToRGB(C);
  return TBGRPixel{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
}
}  // namespace

bool TfIOPreviews::PickColor(TBGRPixel& Color, bool Palette, int32_t Count) {
  // The parameters of the last preview supply the colour map that the palette dialog offers.
  const TIOParamsVals& last = FIO->Params();
  // Without a colour map from a preview there is nothing to pick from: the
  // colour dialog serves instead of an empty palette.
  if (Palette && last.ColorMap && last.ColorMapCount > 0) {
    TImagerPaletteDialog dlg(nullptr);
    dlg.CancelButton()->SetCaption(FPaletteCancelCaption);
    // The palette dialog shows the smaller of Count and the map's size: Count 8 with a 256-entry
    // map shows 8 entries, and Count 256 with a 16-entry map shows 16.
    dlg.SetPalette(last.ColorMap.get(), std::min(Count, last.ColorMapCount));
    // On cancel, Color keeps its old value and the caller changes nothing.
    if (!dlg.Execute()) return false;
    Color = PixelOf(dlg.Color());
    return true;
  }
  // The colour dialog opens on the current value, so pressing OK without a change returns the same
  // colour.
  ColorDialog1->SetColor(PixelToTColor(Color));
  if (!ColorDialog1->Execute()) return false;
  Color = PixelOf(ColorDialog1->Color());
  return true;
}

void TfIOPreviews::ColorPanelClick(TObject* Sender) {
  TBGRPixel* target = nullptr;
  bool palette = true;
  int32_t count = 256;
  if (Sender == Gif.TransparentColor || Sender == Gif.Background) {
    target = Sender == Gif.Background ? &FValues.GifBackground : &FValues.GifTransparentColor;
    // The palette size follows the GIF colour setting: a GifColors of 0 gives 1 << 1 = 2 entries,
    // and 7 gives 1 << 8 = 256.
    count = 1 << (FValues.GifColors + 1);
  } else if (Sender == Png.Background) {
    target = &FValues.PngBackground;
  } else if (Sender == Tga.Background) {
    target = &FValues.TgaBackground;
  }
  // A sender that matches no panel leaves target null. The panel and Apply change only after a
  // colour was actually picked.
  if (!target || !PickColor(*target, palette, count)) return;
  static_cast<TControl*>(Sender)->SetColor(PixelToTColor(*target));
  ApplyButton->SetEnabled(true);
}

void TfIOPreviews::ReduceColors(TImager* Target, int32_t Page) {
  TIOParamsVals& p = FIO->Params();
  FProc->SetAttachedBitmap(&Target->Bitmap());
  // With 4 bits and 1 sample this gives 16 colours. With 8 bits and 3 samples it gives 24 bits,
  // which is above 8, so colors is 0.
  const int32_t bits = p.BitsPerSample * p.SamplesPerPixel;
  const int32_t colors = bits >= 1 && bits <= 8 ? 1 << bits : 0;  // 0: more than 256
  bool keepPalette = true;
  switch (Page) {
    case ppTIFF:
      // An 8-bit single-sample TIFF with a grey photometric becomes grey with no colour map,
      // whatever colors says.
      if ((p.TiffPhotometric == kTiffWhiteIsZero || p.TiffPhotometric == kTiffBlackIsZero) &&
          p.SamplesPerPixel == 1 && p.BitsPerSample == 8) {
        FProc->ConvertToGray();
        p.FreeColorMap();
        return;
      }
      // Photometrics from kTiffCMYK upward leave both the bitmap and the parameters unchanged.
      if (p.TiffPhotometric >= kTiffCMYK) return;
      break;
    case ppGIF:
    case ppPNG:
    case ppTGA:
      break;
    case ppBMP:
    case ppPCX:
      keepPalette = false;
      break;
    default:
      return;
  }
  // Above 256 colours nothing is reduced; the palette-keeping pages drop any stale colour map.
  if (colors == 0) {
    if (keepPalette) p.FreeColorMap();
    return;
  }
  if (!keepPalette) {
    // BMP and PCX reduce the bitmap only; the parameters' colour map is left as it was.
    FProc->ConvertTo(colors);
    return;
  }
  std::vector<TBGRPixel> palette;
  FProc->ConvertToPalette(colors, palette);
  // The parameters take the palette that the conversion produced, at its actual size, which is not
  // necessarily colors.
  p.SetColorMap(palette.data(), static_cast<int32_t>(palette.size()));
}

}  // namespace kv
