// Icon and cursor readers: the directory, then one entry's bitmap (info
// header, colour table, colour rows, AND rows, both bottom-up) or its PNG.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "imaging/formats/codec_failure.h"
#include "imaging/formats/bmp.h"
#include "imaging/formats/ico.h"
#include "imaging/formats/png.h"
#include "platform/rtl/pascal_math.h"

namespace kv {

namespace {

// The directory header holds three little-endian 16-bit words: a reserved word that must be 0, the
// type (1 for icons, 2 for cursors), and the entry count.
constexpr int32_t kDirHeader = 6;
// Each directory entry is 16 bytes, laid out in the order ParseEntry reads them.
constexpr int32_t kDirEntry = 16;
// The fixed part of an entry's bitmap info header, read at the entry's offset; the colour table
// comes after it.
constexpr int32_t kInfoHeader = 40;

// Little-endian reads: the bytes 0x34 0x12 give 0x1234.
uint16_t Get16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
uint32_t Get32(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

// One directory entry in file order. A Width or Height of 0 makes ReadBitmapEntry take the size
// from the info header, and a Colors of 255 is counted as 256.
struct TIconEntry {
  uint8_t Width = 0, Height = 0, Colors = 0, Reserved = 0;
  uint16_t Field1 = 0, Field2 = 0;  // planes and bit count, or the cursor's hot spot
  uint32_t Size = 0, Offset = 0;
};

// P must point at 16 readable bytes.
TIconEntry ParseEntry(const uint8_t* P) {
  return {P[0], P[1], P[2], P[3], Get16(P + 4), Get16(P + 6), Get32(P + 8), Get32(P + 12)};
}

// Accepts the stream only when it has more than 22 bytes left, a zero reserved word, the wanted
// type, a nonzero count, and entries that each have a zero reserved byte, a nonzero size and an
// offset beyond the directory up to that entry. The stream goes back to where it started, even
// after a read throws.
bool IsIconDirectory(TStream& S, uint16_t Type) {
  const int64_t start = S.Position();
  bool ok = false;
  try {
    uint8_t h[kDirHeader];
    if (S.Size() - start > 22 && S.Read(h, kDirHeader) == kDirHeader && Get16(h) == 0 && Get16(h + 2) == Type &&
        Get16(h + 4) > 0) {
      ok = true;
      // The count is read again from h on each pass, so an entry that fails stops the loop through
      // ok.
      for (uint32_t i = 0; ok && i < Get16(h + 4); ++i) {
        uint8_t e[kDirEntry];
        // A short read yields an entry whose Reserved is 1, so the check below rejects it.
        const TIconEntry E = S.Read(e, kDirEntry) == kDirEntry ? ParseEntry(e) : TIconEntry{0, 0, 0, 1};
        // Entry i must point past the header and the first i+1 entries: entry 0 at offset 22 or
        // later, entry 1 at 38 or later.
        ok = E.Reserved == 0 && E.Size != 0 && E.Offset >= uint32_t(kDirHeader + kDirEntry * (i + 1));
      }
    }
  } catch (...) {
    ok = false;
  }
  S.SetPosition(start);
  return ok;
}

// Converts pixels per metre to dots per inch: 3780 gives 37.8 * 2.54 = 96.012, rounded to 96. A
// result under 1, from a zero or negative field, falls back to the default; large values are
// capped at 1<<20.
int32_t DpiOf(int32_t PixelsPerMetre) {
  const int64_t dpi = Round(PixelsPerMetre / 100.0 * 2.54);
  return dpi < 1 ? IODefaultDpi() : int32_t(std::min<int64_t>(dpi, 1 << 20));
}

// Bits per pixel from a colour count: a power of two gives its exponent, any
// other count one more than the index of its highest set bit.
int32_t BitsOfColorCount(uint32_t Count) {
  // Count must be nonzero, or the loop never stops at a set bit; ReadBitmapEntry checks for 0
  // before calling.
  int32_t high = 31;
  while (!(Count >> high)) --high;
  // 16 has its high bit at 4 and is a power of two, so it gives 4; 3 has its high bit at 1, so it
  // gives 2; 200 has its high bit at 7, so it gives 8.
  return (Count & (Count - 1)) == 0 ? high : high + 1;
}

// The most significant bit comes first: x = 10 reads byte 1, bit 5.
inline bool AndBit(const uint8_t* Row, int32_t X) { return (Row[X >> 3] >> (7 - (X & 7))) & 1; }

// 8 bits use one byte per pixel. At 4 bits, an even x takes the high nibble and an odd x the low
// one. 1 bit is read like AndBit.
template <int32_t Bits>
inline uint8_t IndexAt(const uint8_t* Row, int32_t X) {
  if constexpr (Bits == 8) return Row[X];
  else if constexpr (Bits == 4) return (X & 1) ? Row[X >> 1] & 15 : Row[X >> 1] >> 4;
  else return (Row[X >> 3] >> (7 - (X & 7))) & 1;
}

// What the pixel loops share: the colour and AND planes (bottom row first),
// the output and the colour under transparent pixels.
struct TIconPlanes {
  int32_t Width = 0, Height = 0, Bits = 0;
  const uint8_t* Xor = nullptr;
  // Bytes per stored row, each padded to 4 bytes; the same holds for AndRow.
  int64_t XorRow = 0;
  const uint8_t* And = nullptr;
  int64_t AndRow = 0;
  TBGRPixel Background;
  // Rows are stored bottom-up, so output row Y reads stored row Height-1-Y: with Height 16, row 0
  // comes from stored row 15.
  const uint8_t* XorLine(int32_t Y) const { return Xor + (Height - 1 - Y) * XorRow; }
  const uint8_t* AndLine(int32_t Y) const { return And + (Height - 1 - Y) * AndRow; }
};

// Colour C with opacity Alpha over Background.
TBGRPixel Blend(const TBGRPixel& C, const TBGRPixel& Background, uint8_t Alpha) {
  // Rounds to the nearest value. Alpha 0 gives the background and 255 gives C. f = 200, b = 0 and
  // Alpha = 128 give (25600 + 127) / 255 = 100.
  const auto mix = [Alpha](uint8_t f, uint8_t b) { return uint8_t((f * Alpha + b * (255 - Alpha) + 127) / 255); };
  return TBGRPixel{mix(C.b, Background.b), mix(C.g, Background.g), mix(C.r, Background.r)};
}

// Writes one 24-bit pixel in blue, green, red order.
void PutPixel(uint8_t* D, const TBGRPixel& C) {
  D[0] = C.b;
  D[1] = C.g;
  D[2] = C.r;
}

// A pixel whose AND bit is set shows Background and gets mask 0. Any other pixel is looked up in
// Lut, and its mask keeps the 255 fill ReadBitmapEntry put there. Lut must hold 256 entries so
// that every 8-bit index stays in range.
template <int32_t Bits>
void DecodeIndexed(const TIconPlanes& P, const TBGRPixel* Lut, TBitmap& B, TIMMask* Mask) {
  for (int32_t y = 0; y < P.Height; ++y) {
    const uint8_t* src = P.XorLine(y);
    const uint8_t* andRow = P.AndLine(y);
    uint8_t* d = static_cast<uint8_t*>(B.ScanLine(y));
    uint8_t* m = Mask ? Mask->ScanLine(y) : nullptr;
    for (int32_t x = 0; x < P.Width; ++x, d += 3) {
      const bool clear = AndBit(andRow, x);
      PutPixel(d, clear ? P.Background : Lut[IndexAt<Bits>(src, x)]);
      if (clear && m) m[x] = 0;
    }
  }
}

// 16 (5-5-5), 24 and 32 bits. A 32-bit plane whose alpha is 0 everywhere is
// an old icon that keeps its transparency in the AND plane only.
void DecodeDirect(const TIconPlanes& P, TBitmap& B, TIMMask* Mask) {
  // Alpha is trusted only when at least one pixel has a nonzero alpha byte; otherwise the AND
  // plane decides.
  bool useAlpha = false;
  if (P.Bits == 32)
    for (int32_t y = 0; y < P.Height && !useAlpha; ++y)
      for (int32_t x = 0; x < P.Width; ++x)
        if (P.XorLine(y)[4 * x + 3]) {
          useAlpha = true;
          break;
        }
  const TBGRPixel bg = P.Background;
  for (int32_t y = 0; y < P.Height; ++y) {
    const uint8_t* s = P.XorLine(y);
    const uint8_t* andRow = P.AndLine(y);
    uint8_t* d = static_cast<uint8_t*>(B.ScanLine(y));
    uint8_t* m = Mask ? Mask->ScanLine(y) : nullptr;
    for (int32_t x = 0; x < P.Width; ++x, d += 3) {
      TBGRPixel c;
      uint8_t alpha = 255;
      if (P.Bits == 16) {
        // A little-endian 16-bit pixel with blue in the low 5 bits, then green, then red.
        const uint32_t v = uint32_t(s[2 * x]) | uint32_t(s[2 * x + 1]) << 8;
        // Widens 5 bits to 8 by repeating the top bits: 31 gives 255, and 16 gives 128 | 4 = 132.
        const auto five = [](uint32_t f) { return uint8_t((f << 3) | (f >> 2)); };
        c = TBGRPixel{five(v & 31), five((v >> 5) & 31), five((v >> 10) & 31)};
      } else {
        // 3 bytes per pixel at 24 bits, 4 at 32; the first three are blue, green, red.
        const int32_t step = P.Bits / 8;
        c = TBGRPixel{s[step * x], s[step * x + 1], s[step * x + 2]};
        if (useAlpha) alpha = s[4 * x + 3];
      }
      if (!useAlpha && AndBit(andRow, x)) alpha = 0;
      // Partly or fully transparent pixels are blended over the background, and the mask receives
      // the same alpha.
      if (alpha != 255) c = Blend(c, bg, alpha);
      PutPixel(d, c);
      if (m) m[x] = alpha;
    }
  }
}

// 1 bit into a 1-bit bitmap: the colour bits as they are; a transparent
// pixel's bit is XORed with 1 over a white background, so transparent pixels
// show the background and inverting ones its opposite.
void DecodeMono(const TIconPlanes& P, bool WhiteBackground, TBitmap& B, TIMMask* Mask) {
  // Bytes holding one row's colour bits; XorRow is always at least this, because it rounds up to 4
  // bytes.
  const int64_t n = (int64_t(P.Width) + 7) / 8;
  for (int32_t y = 0; y < P.Height; ++y) {
    uint8_t* d = static_cast<uint8_t*>(B.ScanLine(y));
    const uint8_t* andRow = P.AndLine(y);
    // The target must be a 1-bit bitmap, so the packed colour bits copy over unchanged.
    std::memcpy(d, P.XorLine(y), size_t(n));
    uint8_t* m = Mask ? Mask->ScanLine(y) : nullptr;
    for (int32_t x = 0; x < P.Width; ++x) {
      if (!AndBit(andRow, x)) continue;
      if (WhiteBackground) d[x >> 3] ^= uint8_t(0x80 >> (x & 7));
      if (m) m[x] = 0;
    }
  }
}

// Reads the one entry selected by the params' index. All offsets are relative to FStart, the
// stream position when Run began, and every seek is checked against FAvail, the bytes left from
// there.
class TIconReader {
 public:
  TIconReader(TStream& S, TBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool ParamsOnly,
              TIMMask* Mask, bool Cursor)
      : FS(S), FBitmap(Bitmap), FParams(Params), FProgress(Progress), FParamsOnly(ParamsOnly), FMask(Mask),
        FCursor(Cursor) {}

  void Run() {
    FStart = FS.Position();
    FAvail = FS.Size() - FStart;
    uint8_t h[kDirHeader];
    if (FS.Read(h, kDirHeader) != kDirHeader) return FProgress.Fail();
    // Only icons fall back to BMP. The stream is rewound so the BMP reader sees the data from the
    // start, limited to FAvail.
    if (!FCursor && h[0] == 'B' && h[1] == 'M') {  // a BMP under an icon name
      FS.SetPosition(FStart);
      return ReadBmpStream(FS, FBitmap, FParams, FProgress, FParamsOnly, FAvail);
    }
    const int32_t index = FCursor ? FParams.CurImageIndex : FParams.IcoImageIndex;
    // The index must name an existing directory entry.
    if (index < 0 || index >= Get16(h + 4)) return FProgress.Fail();
    // Every place is checked against the stream before the stream goes
    // there: a failed read leaves the stream inside it.
    uint8_t e[kDirEntry];
    const int64_t entryAt = kDirHeader + int64_t(kDirEntry) * index;
    if (entryAt + kDirEntry > FAvail) return FProgress.Fail();
    FS.SetPosition(FStart + entryAt);
    if (FS.Read(e, kDirEntry) != kDirEntry) return FProgress.Fail();
    FEntry = ParseEntry(e);
    // The entry must leave at least 8 bytes for the signature test. Offset is tested alone first,
    // so the subtraction never goes negative.
    if (FEntry.Offset > FAvail || FAvail - FEntry.Offset < 8) return FProgress.Fail();
    if (FCursor) {
      // For cursors, the two words hold the hot spot rather than planes and bit count.
      FParams.CurHotSpotX = FEntry.Field1;
      FParams.CurHotSpotY = FEntry.Field2;
    }
    FS.SetPosition(FStart + FEntry.Offset);
    uint8_t sig[8];
    if (FS.Read(sig, 8) != 8) return FProgress.Fail();
    // Rewinds after sniffing, so the PNG data or the info header is read from the entry's offset.
    FS.SetPosition(FStart + FEntry.Offset);
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(sig, kPng, 8) == 0) return ReadPngEntry();
    ReadBitmapEntry();
  }

 private:
  TBGRPixel Background() const { return FCursor ? FParams.CurBackground : FParams.IcoBackground; }

  void ReadPngEntry() {
    // The entry's size, limited to the bytes left and to the int32 length that Read accepts.
    const int64_t len = std::min<int64_t>({int64_t(FEntry.Size), FAvail - FEntry.Offset, int64_t(INT32_MAX)});
    std::vector<uint8_t> png(static_cast<size_t>(len));
    if (FS.Read(png.data(), int32_t(len)) != int32_t(len)) return FProgress.Fail();
    // The PNG is decoded from this copy, so its reader cannot run past the entry.
    TReadOnlyMemoryStream sub(png.data(), len);
    // The alpha always comes out as a plane, so that transparent parts show
    // the icon's background as in the other entries (not the PNG's own).
    TIMMask local;
    TIMMask* alpha = FMask ? FMask : &local;
    ReadPngStream(sub, FBitmap, FParams, FProgress, FParamsOnly, alpha);
    // Blends only after a full 24-bit decode with an 8-bit mask of the same size; otherwise the
    // bitmap stays as the PNG reader left it.
    if (FParamsOnly || FProgress.Failed() || FBitmap.PixelFormat() != pf24bit || alpha->BitsPerPixel != 8 ||
        alpha->Width != FBitmap.Width() || alpha->Height != FBitmap.Height())
      return;
    const TBGRPixel bg = Background();
    for (int32_t y = 0; y < FBitmap.Height(); ++y) {
      uint8_t* d = static_cast<uint8_t*>(FBitmap.ScanLine(y));
      const uint8_t* a = alpha->ScanLine(y);
      for (int32_t x = 0; x < FBitmap.Width(); ++x, d += 3)
        if (a[x] != 255) PutPixel(d, Blend(TBGRPixel{d[0], d[1], d[2]}, bg, a[x]));
    }
  }

  void ReadBitmapEntry() {
    uint8_t ih[kInfoHeader];
    if (FS.Read(ih, kInfoHeader) != kInfoHeader) return FProgress.Fail();
    const uint32_t headerSize = Get32(ih);
    // The header height covers both the colour and the AND planes, so it is halved below.
    const int32_t hdrWidth = int32_t(Get32(ih + 4)), hdrHeight = int32_t(Get32(ih + 8));
    const uint16_t hdrBits = Get16(ih + 14);

    FParams.DpiX = DpiOf(int32_t(Get32(ih + 24)));
    FParams.DpiY = DpiOf(int32_t(Get32(ih + 28)));

    // The header's bit count wins. Otherwise an icon's entry supplies it, while a cursor's Field2
    // is its hot spot and is not used. As a last resort, the bit count is derived from the colour
    // count.
    int32_t bits = FCursor ? 0 : FEntry.Field2;
    if (hdrBits != 0) bits = hdrBits;
    if (bits == 0) {
      if (FEntry.Colors == 0) return FProgress.Fail();
      bits = BitsOfColorCount(FEntry.Colors);
    }
    // With bits 4 and Colors 0 this gives 16; direct colour without a count gives 0.
    const int32_t colors = FEntry.Colors == 255 ? 256 : FEntry.Colors != 0 ? FEntry.Colors : bits <= 8 ? 1 << bits : 0;

    int64_t w = FEntry.Width != 0 ? FEntry.Width : hdrWidth;
    int64_t h = FEntry.Height != 0 ? FEntry.Height : hdrHeight / 2;
    // An icon whose entry width disagrees with a nonzero header under 2048 takes the header: an
    // entry of 32 with a header of 48x96 reads as 48x48.
    if (!FCursor && FEntry.Width != 0 && FEntry.Width != hdrWidth && hdrWidth != 0 && hdrWidth < 2048 &&
        hdrHeight < 2048) {
      w = hdrWidth;
      h = hdrHeight / 2;
    }
    if (!CheckImageSize(w, h)) return FProgress.Fail();
    const bool indexed = bits <= 8;
    FParams.Width = int32_t(w);
    FParams.Height = int32_t(h);
    // Icons in direct colour report 8 bits x 3 samples; cursors and indexed entries report their
    // bit count x 1.
    FParams.BitsPerSample = !FCursor && !indexed ? 8 : bits;
    FParams.SamplesPerPixel = !FCursor && !indexed ? 3 : 1;

    // A longer info header (the later versions) still puts the table after it.
    const int64_t tableAt = FEntry.Offset + (headerSize >= uint32_t(kInfoHeader) && headerSize <= 124 ? headerSize : kInfoHeader);
    // The table holds at most 256 entries, and none in direct colour.
    const int32_t tableEntries = indexed ? std::min(colors, 256) : 0;
    std::vector<TBGRPixel> table(static_cast<size_t>(tableEntries));
    if (tableEntries > 0) {
      std::vector<uint8_t> raw(size_t(tableEntries) * 4);
      if (tableAt + int64_t(raw.size()) > FAvail) return FProgress.Fail();
      FS.SetPosition(FStart + tableAt);
      if (FS.Read(raw.data(), int32_t(raw.size())) != int32_t(raw.size())) return FProgress.Fail();
      // Table entries are blue, green, red and a fourth byte that is ignored.
      for (int32_t i = 0; i < tableEntries; ++i) table[size_t(i)] = TBGRPixel{raw[4 * i], raw[4 * i + 1], raw[4 * i + 2]};
      FParams.SetColorMap(table.data(), tableEntries);
    } else {
      FParams.FreeColorMap();
    }
    // A params-only read ends here, with the size, depth, DPI and colour map already set.
    if (FParamsOnly) return;

    const bool supported = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!supported) return FProgress.Fail();  // a depth that gives no pixels
    TIconPlanes p;
    p.Width = int32_t(w);
    p.Height = int32_t(h);
    p.Bits = bits;
    // Rows are padded to 32 bits: w = 13 at 4 bits gives (52 + 31) / 32 * 4 = 8 bytes, and the AND
    // row gives 4.
    p.XorRow = (w * bits + 31) / 32 * 4;
    p.AndRow = (w + 31) / 32 * 4;
    p.Background = Background();
    const int64_t xorAt = tableAt + int64_t(tableEntries) * 4;
    const int64_t xorBytes = p.XorRow * h;
    // The plane must also fit the int32 length that Read takes.
    if (xorAt + xorBytes > FAvail || xorBytes > INT32_MAX) return FProgress.Fail();
    std::vector<uint8_t> xorPlane(static_cast<size_t>(xorBytes));
    FS.SetPosition(FStart + xorAt);
    if (FS.Read(xorPlane.data(), int32_t(xorBytes)) != int32_t(xorBytes)) return FProgress.Fail();
    // A short or missing AND plane leaves the rest opaque.
    std::vector<uint8_t> andPlane(size_t(p.AndRow * h), 0);
    const int64_t andBytes = std::min<int64_t>(p.AndRow * h, FAvail - (xorAt + xorBytes));
    // A short read is ignored; the bytes it did not fill stay 0, which means opaque.
    if (andBytes > 0) FS.Read(andPlane.data(), int32_t(andBytes));
    p.Xor = xorPlane.data();
    p.And = andPlane.data();

    if (FMask) {
      // An 8-bit mask, filled opaque first, because DecodeIndexed and DecodeMono write only
      // transparent pixels.
      FMask->AllocateBits(p.Width, p.Height, 8);
      FMask->Fill(255);
    }
    // Only a two-colour 1-bit entry keeps 1 bit per pixel with its palette; other 1-bit entries go
    // to 24 bits.
    if (bits == 1 && colors == 2) {
      FBitmap.AllocateForOverwrite(p.Width, p.Height, pf1bit);
      TPaletteEntry pal[2];
      for (int32_t i = 0; i < 2; ++i) pal[i] = {table[size_t(i)].r, table[size_t(i)].g, table[size_t(i)].b, 0};
      FBitmap.SetPaletteEntries(0, 2, pal);
      // XOR inversion happens only over a pure white background.
      DecodeMono(p, p.Background == TBGRPixel{255, 255, 255}, FBitmap, FMask);
    } else {
      FBitmap.AllocateForOverwrite(p.Width, p.Height, pf24bit);
      // Zero-filled, so an index beyond the table reads black instead of leaving the array.
      TBGRPixel lut[256] = {};
      std::copy(table.begin(), table.end(), lut);
      switch (bits) {
        case 1: DecodeIndexed<1>(p, lut, FBitmap, FMask); break;
        case 4: DecodeIndexed<4>(p, lut, FBitmap, FMask); break;
        case 8: DecodeIndexed<8>(p, lut, FBitmap, FMask); break;
        // 16, 24 and 32 bits; every other depth has already failed.
        default: DecodeDirect(p, FBitmap, FMask); break;
      }
    }
    if (FMask) MarkMaskFilled(*FMask);
  }

  TStream& FS;
  TBitmap& FBitmap;
  TIOParamsVals& FParams;
  TProgressRec& FProgress;
  bool FParamsOnly;
  TIMMask* FMask;
  bool FCursor;
  int64_t FStart = 0;
  int64_t FAvail = 0;
  TIconEntry FEntry;
};

void ReadIcon(TStream& S, TBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool ParamsOnly,
              TIMMask* Mask, bool Cursor) {
  try {
    TIconReader(S, Bitmap, Params, Progress, ParamsOnly, Mask, Cursor).Run();
  } catch (...) {
    FailCodecOnException(Progress);  // a codec never lets an exception reach its caller
  }
}

}  // namespace

// The type word is 1 for icons and 2 for cursors.
bool IsIcoStream(TStream& S) { return IsIconDirectory(S, 1); }
bool IsCurStream(TStream& S) { return IsIconDirectory(S, 2); }

void ReadIcoStream(TStream& S, TBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool ParamsOnly,
                   TIMMask* Mask) {
  ReadIcon(S, Bitmap, Params, Progress, ParamsOnly, Mask, false);
}

void ReadCurStream(TStream& S, TBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool ParamsOnly,
                   TIMMask* Mask) {
  ReadIcon(S, Bitmap, Params, Progress, ParamsOnly, Mask, true);
}

}  // namespace kv
