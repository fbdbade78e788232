// PNG writer over libpng; the same setjmp discipline as the reader: libpng
// is called only from functions that did the setjmp and own nothing.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/formats/png.h"
#include "imaging/formats/png_idat.h"
#include "imaging/model/parallel_rows.h"
#include "imaging/processing/convert_bits.h"
#include "imaging/processing/quant_source.h"
#include "imaging/processing/quantizer.h"

namespace kv {

namespace {

// libpng hands over every chunk in three pieces (length and type, data, CRC)
// and the image data in chunks of 8 KiB: straight to the stream, each piece
// would be a system call of its own. They gather in a block that goes out
// when it is full and at the end.
struct TPngSink {
  static constexpr size_t kBlock = size_t(64) << 10;
  TStream* Stream = nullptr;
  std::unique_ptr<uint8_t[]> Block;
  size_t Used = 0;

  bool WriteAll(const uint8_t* Data, size_t Length) {
    return Length <= size_t(INT32_MAX) && Stream->Write(Data, int32_t(Length)) == int32_t(Length);
  }
  bool Flush() {
    const size_t n = Used;
    Used = 0;
    return n == 0 || WriteAll(Block.get(), n);
  }
  bool Put(const uint8_t* Data, size_t Length) {
    if (Used + Length > kBlock) {
      if (!Flush()) return false;
      if (Length >= kBlock) return WriteAll(Data, Length);
    }
    if (!Block) Block.reset(new uint8_t[kBlock]);
    std::memcpy(Block.get() + Used, Data, Length);
    Used += Length;
    return true;
  }
};

struct TPngEncoder {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPngSink Sink;
  bool WriteFailed = false;
  ~TPngEncoder() {
    if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
  }
};

enum TPngKind : uint8_t { pkGray1, pkPalette1, pkPalette8, pkRgb, pkRgba };

struct TPlan {
  TPngKind Kind = pkRgb;
  const TBitmap* Source = nullptr;  // 1-bit for the two 1-bit kinds, else 24-bit
  const TIMMask* Alpha = nullptr;   // a mask that is not full, else null
  png_color Palette[256]{};
  int PaletteCount = 0;
  TBGRPixel Background{};
  bool Interlaced = false;
  int Filter = PNG_FILTER_NONE;
  int Level = 5;
  png_uint_32 PpmX = 0, PpmY = 0;
  const TIMQuantizer* Quantizer = nullptr;
  // 1 behind the background entry; 0 when the picture's own colours fill the palette.
  int IndexOffset = 1;
  int BackgroundIndex = 0;  // the bKGD entry
  uint8_t* Work = nullptr;  // one output row
  TProgressRec* Progress = nullptr;
};

void WriteErrorFn(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }
void IgnoreWarningFn(png_structp, png_const_charp) {}

void WriteFn(png_structp Png, png_bytep Data, size_t Length) {
  auto* e = static_cast<TPngEncoder*>(png_get_io_ptr(Png));
  bool ok = false;
  try {
    ok = e->Sink.Put(Data, Length);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    e->WriteFailed = true;
    png_error(Png, "Write error");
  }
}
void FlushFn(png_structp) {}

// Palette pixels: the quantized index + 1, or 0 (the background, transparent
// with a mask) where the mask is not opaque; without the background entry the index itself.
void PaletteRow(const TPlan& P, int32_t Y, uint8_t* Out) {
  const auto* s = static_cast<const uint8_t*>(P.Source->ScanLine(Y));
  const uint8_t* a = P.Alpha ? P.Alpha->ScanLine(Y) : nullptr;
  for (int32_t x = 0; x < P.Source->Width(); ++x, s += 3)
    Out[x] = (a && a[x] != 255) ? 0
                                : uint8_t(P.Quantizer->RGBIndex(uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0]) +
                                          P.IndexOffset);
}

void RgbaRow(const TPlan& P, int32_t Y, uint8_t* Out) {
  const auto* s = static_cast<const uint8_t*>(P.Source->ScanLine(Y));
  const uint8_t* a = P.Alpha->ScanLine(Y);
  for (int32_t x = 0; x < P.Source->Width(); ++x, s += 3, Out += 4)
    Out[0] = s[0], Out[1] = s[1], Out[2] = s[2], Out[3] = a[x];
}

// Signature, header and the chunks before the image data.
bool StartC(TPngEncoder* E, TPlan* P) {
  if (setjmp(png_jmpbuf(E->Png))) return false;
  png_structp p = E->Png;
  png_infop info = E->Info;
  png_set_write_fn(p, E, WriteFn, FlushFn);
  const TBitmap& src = *P->Source;
  int colorType = PNG_COLOR_TYPE_RGB, depth = 8;
  switch (P->Kind) {
    case pkGray1: colorType = PNG_COLOR_TYPE_GRAY, depth = 1; break;
    case pkPalette1: colorType = PNG_COLOR_TYPE_PALETTE, depth = 1; break;
    case pkPalette8: colorType = PNG_COLOR_TYPE_PALETTE; break;
    case pkRgba: colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    case pkRgb: break;
  }
  png_set_IHDR(p, info, png_uint_32(src.Width()), png_uint_32(src.Height()), depth, colorType,
               P->Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color_16 bkgd{};
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(p, info, P->Palette, P->PaletteCount);
    if (P->Alpha) {
      png_byte trans[1] = {0};
      png_set_tRNS(p, info, trans, 1, nullptr);
    }
    bkgd.index = png_byte(P->BackgroundIndex);
  } else if (colorType == PNG_COLOR_TYPE_GRAY) {
    bkgd.gray = GrayLevel(P->Background) >= 128 ? 1 : 0;
  } else {
    bkgd.red = P->Background.r;
    bkgd.green = P->Background.g;
    bkgd.blue = P->Background.b;
  }
  png_set_pHYs(p, info, P->PpmX, P->PpmY, PNG_RESOLUTION_METER);
  png_set_filter(p, PNG_FILTER_TYPE_BASE, P->Filter);
  png_set_bKGD(p, info, &bkgd);
  png_set_compression_level(p, P->Level);
  if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(p);
  png_write_info(p, info);
  return true;
}

// The rows through libpng, pass after pass, and the end.
bool RowsC(TPngEncoder* E, TPlan* P) {
  if (setjmp(png_jmpbuf(E->Png))) return false;
  png_structp p = E->Png;
  const TBitmap& src = *P->Source;
  const int passes = png_set_interlace_handling(p);
  P->Progress->StartCodec(src.Height() * passes);
  for (int pass = 0; pass < passes; ++pass)
    for (int32_t y = 0; y < src.Height(); ++y) {
      if (P->Progress->Failed()) return true;
      const uint8_t* row = static_cast<const uint8_t*>(src.ScanLine(y));
      if (P->Kind == pkPalette8) {
        PaletteRow(*P, y, P->Work);
        row = P->Work;
      } else if (P->Kind == pkRgba) {
        RgbaRow(*P, y, P->Work);
        row = P->Work;
      }
      png_write_row(p, row);
      P->Progress->CodecRow();
    }
  png_write_end(p, nullptr);
  return true;
}

bool ChunkC(TPngEncoder* E, const char* Type, const uint8_t* Data, size_t Length) {
  if (setjmp(png_jmpbuf(E->Png))) return false;
  png_write_chunk(E->Png, reinterpret_cast<png_const_bytep>(Type), Data, Length);
  return true;
}

// ---- Image data made on every core ----
// A large picture that is not interlaced has its rows filtered and deflated
// strip by strip on every core (png_idat.h); each strip's code goes out as an
// IDAT chunk of its own, then IEND (nothing follows the data: the chunks
// before it carry all the writer sets). One thread keeps libpng's rows.

TIdatLayout IdatLayoutOf(const TPlan& P) {
  TIdatLayout l;
  l.Rows = P.Source->Height();
  const int64_t w = P.Source->Width();
  switch (P.Kind) {
    case pkGray1:
    case pkPalette1: l.RowBytes = size_t((w + 7) / 8); break;
    case pkPalette8: l.RowBytes = size_t(w); break;
    case pkRgb: l.RowBytes = size_t(w) * 3, l.PixelBytes = 3; break;
    case pkRgba: l.RowBytes = size_t(w) * 4, l.PixelBytes = 4; break;
  }
  // libpng drops the filters that have no neighbour to use: on a picture one
  // pixel wide every filter, on one row Paeth.
  l.Filter = P.Filter == PNG_FILTER_SUB ? 1 : P.Filter == PNG_FILTER_PAETH ? 4 : 0;
  if (w == 1 || (l.Rows == 1 && l.Filter == 4)) l.Filter = 0;
  l.Level = P.Level;
  return l;
}

bool StripsFit(const TPlan& P, const TIdatLayout& L) {
  return !P.Interlaced && KernelThreads() > 1 && IdatStrips(L) > 1;
}

// Row Y as the file holds it: red, green, blue (and alpha), or indices, or bits.
void FileRow(const TPlan& P, int32_t Y, uint8_t* Out, size_t RowBytes) {
  const auto* s = static_cast<const uint8_t*>(P.Source->ScanLine(Y));
  const int32_t w = P.Source->Width();
  switch (P.Kind) {
    case pkPalette8: PaletteRow(P, Y, Out); break;
    case pkRgb:
      for (int32_t x = 0; x < w; ++x, s += 3, Out += 3) Out[0] = s[2], Out[1] = s[1], Out[2] = s[0];
      break;
    case pkRgba: {
      const uint8_t* a = P.Alpha->ScanLine(Y);
      for (int32_t x = 0; x < w; ++x, s += 3, Out += 4) Out[0] = s[2], Out[1] = s[1], Out[2] = s[0], Out[3] = a[x];
      break;
    }
    default: std::memcpy(Out, s, RowBytes); break;
  }
}

// False with the aborted flag set when the writing stopped; raises when a
// chunk could not be written for another reason than the stream.
bool WriteStrips(TPngEncoder& E, const TPlan& P, const TIdatLayout& L) {
  TProgressRec& progress = *P.Progress;
  progress.StartCodec(L.Rows);
  bool written = true;
  const bool complete = DeflateIdatStrips(
      L, [&](int32_t Y, uint8_t* Out) { FileRow(P, Y, Out, L.RowBytes); },
      [&](const uint8_t* Data, size_t Count, int32_t First, int32_t Last) {
        if (!ChunkC(&E, "IDAT", Data, Count)) return written = false;
        for (int32_t y = First; y < Last; ++y) {
          if (progress.Failed()) return false;
          progress.CodecRow();
        }
        return true;
      });
  if (complete && !progress.Failed()) written = ChunkC(&E, "IEND", nullptr, 0);
  return written;
}

png_uint_32 PixelsPerMetre(int32_t Dpi) {
  if (Dpi <= 0) Dpi = IODefaultDpi();
  return png_uint_32(std::clamp<int64_t>(Round(Dpi * 100 / 2.54), 0, INT32_MAX));
}

}  // namespace

void WritePngStream(TStream& S, const TBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                    const TIMMask* Mask) {
  if (Bitmap.Empty() || (Bitmap.PixelFormat() != pf24bit && Bitmap.PixelFormat() != pf1bit) ||
      Bitmap.Width() > PNG_USER_WIDTH_MAX || Bitmap.Height() > PNG_USER_HEIGHT_MAX) {
    Progress.Fail();
    return;
  }
  TPlan plan;
  plan.Progress = &Progress;
  plan.Background = Params.PngBackground;
  plan.Interlaced = Params.PngInterlaced;
  plan.Filter = Params.PngFilter == 1 ? PNG_FILTER_SUB : Params.PngFilter == 2 ? PNG_FILTER_PAETH : PNG_FILTER_NONE;
  plan.Level = std::clamp(Params.PngCompression, 0, 9);
  plan.PpmX = PixelsPerMetre(Params.DpiX);
  plan.PpmY = PixelsPerMetre(Params.DpiY);
  if (Mask && !Mask->Full && Mask->BitsPerPixel == 8 && Mask->Width == Bitmap.Width() &&
      Mask->Height == Bitmap.Height() && Mask->Bits)
    plan.Alpha = Mask;

  std::unique_ptr<TBitmap> converted;
  std::unique_ptr<TIMQuantizer> quantizer;
  std::unique_ptr<uint8_t[]> work;
  bool failed = false;
  try {
    const bool bits = Params.BitsPerSample == 1;
    if (!bits && Bitmap.PixelFormat() == pf1bit) {
      converted = std::make_unique<TBitmap>();
      TProgressRec quiet;
      ConvertTo24BitRows(Bitmap, *converted, quiet);
      plan.Source = converted.get();
    } else if (bits && Bitmap.PixelFormat() == pf24bit) {
      TBGRPixel c0, c1;
      converted = ConvertTo1BitIfTwoColors(Bitmap, c0, c1);
      const bool blackWhite = c0 == TBGRPixel{0, 0, 0} && c1 == TBGRPixel{255, 255, 255};
      if (converted && !blackWhite) {
        // Two colours that are not black and white keep their colours in a 1-bit palette.
        plan.Kind = pkPalette1;
        plan.Palette[0] = {c0.r, c0.g, c0.b};
        plan.Palette[1] = {c1.r, c1.g, c1.b};
        plan.PaletteCount = 2;
      }
      if (!converted) {
        converted = std::make_unique<TBitmap>();
        converted->Assign(&Bitmap);
        TProgressRec quiet;
        ConvertTo1BitDither(*converted, quiet);
      }
      plan.Source = converted.get();
    } else {
      plan.Source = &Bitmap;
    }
    if (plan.Kind != pkPalette1) {
      if (plan.Source->PixelFormat() == pf1bit) plan.Kind = pkGray1;
      else if (Params.SamplesPerPixel != 1) plan.Kind = plan.Alpha ? pkRgba : pkRgb;
      else plan.Kind = pkPalette8;
    }
    if (plan.Kind != pkRgba && plan.Kind != pkPalette8) plan.Alpha = nullptr;
    if (plan.Kind == pkPalette8) {
      const int32_t colours = std::min<int64_t>(int64_t(1) << std::clamp(Params.BitsPerSample, 1, 16), 255);
      TBGRPixel pal[256];
      // A picture of exactly 256 colours keeps them all when no entry is needed
      // for transparency: the background entry gives way rather than one colour.
      TExactColours probe;
      if (colours == 255 && !plan.Alpha && probe.Collect(TQuantSource::Of(*plan.Source), 256) &&
          probe.Count() == 256) {
        quantizer = std::make_unique<TIMQuantizer>(*plan.Source, 0, -1, 256, 0, pal);
        for (int32_t i = 0; i < 256; ++i) plan.Palette[i] = {pal[i].r, pal[i].g, pal[i].b};
        plan.PaletteCount = 256;
        plan.IndexOffset = 0;
        const TBGRPixel& bg = plan.Background;
        plan.BackgroundIndex = quantizer->RGBIndex(uint32_t(bg.r) << 16 | uint32_t(bg.g) << 8 | bg.b);
      } else {
        quantizer = std::make_unique<TIMQuantizer>(*plan.Source, 0, -1, colours, 0, pal);
        plan.Palette[0] = {plan.Background.r, plan.Background.g, plan.Background.b};
        for (int32_t i = 0; i < colours; ++i) plan.Palette[i + 1] = {pal[i].r, pal[i].g, pal[i].b};
        plan.PaletteCount = colours + 1;
      }
      plan.Quantizer = quantizer.get();
    }
    work.reset(new uint8_t[size_t(plan.Source->Width()) * 4]);
    plan.Work = work.get();

    TPngEncoder e;
    e.Sink.Stream = &S;
    e.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteErrorFn, IgnoreWarningFn);
    if (e.Png) e.Info = png_create_info_struct(e.Png);
    failed = !e.Png || !e.Info || !StartC(&e, &plan);
    if (!failed) {
      const TIdatLayout layout = IdatLayoutOf(plan);
      failed = StripsFit(plan, layout) ? !WriteStrips(e, plan, layout) : !RowsC(&e, &plan);
    }
    // What the block still holds goes out whatever happened, as it would have
    // without the block; a short write there fails the save as one before.
    if (!e.WriteFailed) {
      bool flushed = false;
      try {
        flushed = e.Sink.Flush();
      } catch (...) {
      }
      e.WriteFailed = !flushed;
    }
    if (e.WriteFailed) {
      Progress.Fail();
      return;
    }
  } catch (...) {
    failed = true;
  }
  if (failed) {
    Progress.Fail();
    throw EInvalidGraphic("Error on creating PNG");
  }
}

}  // namespace kv
