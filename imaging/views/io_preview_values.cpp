// The working copy of the format parameters dialog and its list rules.
#include "imaging/views/io_preview_values.h"

#include <algorithm>

#include "imaging/formats/file_types.h"

namespace kv {

namespace {
// True for both gray photometrics; 1-bit images in either one stay black and white, and any deeper
// gray is shown as the 256-colour entry.
bool IsGray(int32_t Photometric) { return Photometric == kTiffWhiteIsZero || Photometric == kTiffBlackIsZero; }
}  // namespace

// Picks the TIFF colours list entry from samples, bits and photometric. Bits alone decide for one
// sample, and the photometric then overrides. For example, 1 sample of 4 bits with BlackIsZero
// goes tc16 then tc256, and 1 sample of 1 bit with a palette photometric goes tcBW then tc16M.
int32_t TiffColorsOf(int32_t Samples, int32_t Bits, int32_t Photometric) {
  int32_t c = tc16M;
  if (Samples == 1) {
    if (Bits == 1) c = tcBW;
    else if (Bits >= 2 && Bits <= 4) c = tc16;
    else if (Bits >= 5 && Bits <= 8) c = tc256;
    else if (Bits == 16) c = tc65536;
  }
  // The photometric list corrects what the bits alone suggest.
  if (Photometric == kTiffCMYK || Photometric == kTiffYCbCr || Photometric == kTiffCIELab) c = tc16M;
  else if (IsGray(Photometric)) c = Bits == 1 ? tcBW : tc256;
  else if (c == tcBW) c = tc16M;
  return c;
}

// Only exact pairs match (1×1, 1×4, 1×8, 3×5); anything else, such as one sample of 2 bits, falls
// to the 16M entry.
int32_t BmpColorsOf(int32_t Samples, int32_t Bits) {
  if (Samples == 1) {
    if (Bits == 1) return bcBW;
    if (Bits == 4) return bc16;
    if (Bits == 8) return bc256;
  }
  if (Samples == 3 && Bits == 5) return bc65536;
  return bc16M;
}

// Unlike BMP, one sample uses ranges: Bits at or below 4 (including 0) give the 16-colour entry,
// and anything above 4, such as 16, gives 256.
int32_t PcxColorsOf(int32_t Samples, int32_t Bits) {
  if (Samples == 1) {
    if (Bits == 1) return pcBW;
    if (Bits <= 4) return pc16;
    return pc256;
  }
  return pc16M;
}

// Shared by the PNG and TGA lists: one sample gives black and white at 1 bit and 256 otherwise;
// more samples give 16M.
int32_t SmallColorsOf(int32_t Samples, int32_t Bits) {
  if (Samples == 1) return Bits == 1 ? scBW : sc256;
  return sc16M;
}

namespace {
// (samples, bits) of each list entry from the first; entries past the table
// (the 16M ones) write 24-bit RGB.
template <size_t N>
TSampleBits EntryBits(const TSampleBits (&Table)[N], int32_t Colors) {
  // Negative or too-large indexes, such as the 16M entry past each table, give 3 samples of 8
  // bits.
  return Colors >= 0 && static_cast<size_t>(Colors) < N ? Table[Colors] : TSampleBits{3, 8};
}
}  // namespace

TSampleBits TiffSampleBits(int32_t Colors, int32_t Photometric) {
  // CMYK ignores the colours entry and always writes four 8-bit samples.
  if (Photometric == kTiffCMYK) return {4, 8};
  static constexpr TSampleBits kBits[] = {{1, 1}, {1, 4}, {1, 8}, {1, 16}};
  return EntryBits(kBits, Colors);
}

TSampleBits BmpSampleBits(int32_t Colors) {
  static constexpr TSampleBits kBits[] = {{1, 1}, {1, 4}, {1, 8}, {3, 5}};
  return EntryBits(kBits, Colors);
}

TSampleBits PcxSampleBits(int32_t Colors) {
  static constexpr TSampleBits kBits[] = {{1, 1}, {1, 4}, {1, 8}};
  return EntryBits(kBits, Colors);
}

TSampleBits SmallSampleBits(int32_t Colors) {
  static constexpr TSampleBits kBits[] = {{1, 1}, {1, 8}};
  return EntryBits(kBits, Colors);
}

// Keeps the colours list in step with a newly chosen photometric. Gray keeps black and white but
// caps anything above it at 256, the colour models force 16M, palette forces 256, and other
// photometrics leave the entry as it was.
int32_t TiffColorsForPhotometric(int32_t Photometric, int32_t Colors) {
  if (IsGray(Photometric)) return Colors > tcBW ? tc256 : Colors;
  if (Photometric == kTiffRGB || Photometric == kTiffCMYK || Photometric == kTiffYCbCr || Photometric == kTiffCIELab)
    return tc16M;
  if (Photometric == kTiffPalette) return tc256;
  return Colors;
}

// The reverse rule, for a newly chosen colours entry. Black and white keeps a gray photometric or
// switches to BlackIsZero, and 16 always needs a palette. 256 moves RGB, and any photometric
// numbered above palette, to palette.
int32_t TiffPhotometricForColors(int32_t Colors, int32_t Photometric) {
  if (Colors == tcBW) return IsGray(Photometric) ? Photometric : kTiffBlackIsZero;
  if (Colors == tc16) return kTiffPalette;
  if (Colors == tc256 && (Photometric == kTiffRGB || Photometric > kTiffPalette)) return kTiffPalette;
  return Photometric;
}

void TIOPreviewValues::Load(const TIOParamsVals& P) {
  // Copies every shared field by assigning through the base type; the list indexes below are then
  // derived from samples and bits.
  static_cast<TIOParamsFields&>(*this) = P;
  // Any nonzero compression becomes 1, matching the two-entry compression list.
  BmpCompression = P.BmpCompression != 0 ? 1 : 0;
  TiffColors = TiffColorsOf(P.SamplesPerPixel, P.BitsPerSample, P.TiffPhotometric);
  // The GIF list index is bits minus one, held to 0..7; for example, 8 bits give 7, and 1 or 0
  // bits give 0.
  GifColors = std::clamp(P.BitsPerSample - 1, 0, 7);
  BmpColors = BmpColorsOf(P.SamplesPerPixel, P.BitsPerSample);
  PcxColors = PcxColorsOf(P.SamplesPerPixel, P.BitsPerSample);
  PngColors = SmallColorsOf(P.SamplesPerPixel, P.BitsPerSample);
  TgaColors = SmallColorsOf(P.SamplesPerPixel, P.BitsPerSample);
}

// Page 0 (JPEG) gives 4, page 1 gives 8, and so on up to 256; the values match PageBitOfFileType,
// and out-of-range pages give 0.
int32_t PageBit(int32_t Page) { return Page >= 0 && Page < kIOPreviewPageCount ? 4 << Page : 0; }

int32_t PageBitOfFileType(int32_t FileType) {
  switch (FileType) {
    case ioTIFF: return 8;
    case ioGIF: return 16;
    case ioJPEG: return 4;
    case ioPCX: return 64;
    case ioBMP: return 32;
    case ioPNG: return 128;
    case ioTGA: return 256;
    default: return 0;
  }
}

// Writes back only the active page's fields and leaves every other format's fields in P untouched;
// an unknown page such as -1 writes nothing. Colours list entries are turned back into samples and
// bits.
void StoreValues(const TIOPreviewValues& V, int32_t Page, TIOParamsVals& P) {
  auto setSB = [&P](TSampleBits sb) {
    P.SamplesPerPixel = sb.Samples;
    P.BitsPerSample = sb.Bits;
  };
  switch (Page) {
    case ppJPEG:
      P.JpegQuality = V.JpegQuality;
      P.JpegColorSpace = V.JpegColorSpace;
      P.JpegSampling = V.JpegSampling;
      P.JpegDctMethod = V.JpegDctMethod;
      P.JpegOptimalHuffman = V.JpegOptimalHuffman;
      P.JpegSmoothing = V.JpegSmoothing;
      P.JpegProgressive = V.JpegProgressive;
      break;
    case ppTIFF:
      P.TiffCompression = V.TiffCompression;
      P.TiffImageIndex = V.TiffImageIndex;
      P.TiffPhotometric = V.TiffPhotometric;
      P.TiffXPos = V.TiffXPos;
      P.TiffYPos = V.TiffYPos;
      P.TiffDocumentName = V.TiffDocumentName;
      P.TiffImageDescription = V.TiffImageDescription;
      P.TiffPageName = V.TiffPageName;
      P.TiffPageNumber = V.TiffPageNumber;
      P.TiffPageCount = V.TiffPageCount;
      setSB(TiffSampleBits(V.TiffColors, V.TiffPhotometric));
      break;
    case ppGIF:
      P.GifImageIndex = V.GifImageIndex;
      P.GifXPos = V.GifXPos;
      P.GifYPos = V.GifYPos;
      P.GifDelayTime = V.GifDelayTime;
      P.GifTransparent = V.GifTransparent;
      P.GifTransparentColor = V.GifTransparentColor;
      P.GifInterlaced = V.GifInterlaced;
      P.GifBackground = V.GifBackground;
      // GIF sets only the bit depth (index 7 gives 8 bits); samples per pixel keep the record's
      // value.
      P.BitsPerSample = V.GifColors + 1;
      break;
    case ppBMP:
      P.BmpCompression = V.BmpCompression;
      setSB(BmpSampleBits(V.BmpColors));
      break;
    case ppPCX:
      P.PcxCompressed = V.PcxCompressed;
      setSB(PcxSampleBits(V.PcxColors));
      break;
    case ppPNG:
      setSB(SmallSampleBits(V.PngColors));
      P.PngBackground = V.PngBackground;
      P.PngInterlaced = V.PngInterlaced;
      P.PngFilter = V.PngFilter;
      P.PngCompression = V.PngCompression;
      break;
    case ppTGA:
      setSB(SmallSampleBits(V.TgaColors));
      P.TgaBackground = V.TgaBackground;
      P.TgaCompressed = V.TgaCompressed;
      P.TgaImageName = V.TgaImageName;
      P.TgaDescription = V.TgaDescription;
      break;
    default:
      break;
  }
}

}  // namespace kv
