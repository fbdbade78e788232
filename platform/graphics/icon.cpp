/*
 * Reads icon files into a 24-bit image and a transparency mask. LoadFromStream checks the 6-byte
 * file header and the 16-byte directory entries, then picks the largest image. DecodeImage expands
 * that image into a top-down TBitmap plus one mask byte per pixel, where 1 means transparent. The
 * whole input is kept in FData, so SaveToStream writes back exactly the bytes that were read.
 * FromBitmap builds a one-image 24-bit file in memory and loads it through LoadFromStream, so both
 * paths share the decoder and the checks. Draw scales by nearest neighbour inside the canvas clip
 * and skips masked pixels.
 */
#include "platform/graphics/icon.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics/canvas.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace kv {

namespace {

constexpr char kInvalidIcon[] = "Symbol ist ungültig";
// Caps the bytes read from a stream at 64 MiB; anything larger is rejected before allocation.
constexpr int64_t kMaxIconBytes = int64_t(64) << 20;
[[noreturn]] void Invalid() { throw EInvalidGraphic(kInvalidIcon); }

// Little-endian reads with no bounds check; every caller checks the offsets against the data
// length first.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Append16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Append32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// Mask holds width times height bytes, row-major and top-down; 1 marks a transparent pixel.
struct TDecoded {
  std::unique_ptr<TBitmap> Image;
  std::vector<uint8_t> Mask;
  int32_t Bits = 0;
};

// One directory entry's image: a 40-byte header with the doubled height,
// colour table, XOR rows and AND rows, all bottom-up.
TDecoded DecodeImage(const uint8_t* p, size_t n) {
  // The header size must be at least 40 and fit inside the image's block; the colour table starts
  // right after it.
  if (n < 40 || U32(p) < 40 || U32(p) > n) Invalid();
  const int32_t hdr = int32_t(U32(p));
  const int32_t w = int32_t(U32(p + 4));
  const int32_t h2 = int32_t(U32(p + 8));
  const int32_t bits = U16(p + 14);
  const uint32_t comp = U32(p + 16);
  uint32_t used = U32(p + 32);
  if (w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048 || comp != 0) Invalid();
  // The stored height counts the XOR and AND rows together, so the picture is half as tall; a
  // stored height of 1 gives 0 and is rejected.
  const int32_t h = h2 / 2;
  if (h <= 0) Invalid();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) Invalid();
  // A count of 0 or one above 2^bits means a full table; for example, 8 bits with 0 gives 256
  // entries of 4 bytes. Depths above 8 have no table.
  if (bits <= 8 && (used == 0 || used > (1u << bits))) used = 1u << bits;
  if (bits > 8) used = 0;
  size_t off = size_t(hdr);
  if (off + size_t(used) * 4 > n) Invalid();
  const uint8_t* table = p + off;
  off += size_t(used) * 4;
  // Rows are padded to 4 bytes: a width of 10 at 4 bits gives (40+31)/32*4 = 8 bytes, and the AND
  // row gives (10+31)/32*4 = 4.
  const size_t xorRow = size_t((int64_t(w) * bits + 31) / 32 * 4), andRow = size_t((w + 31) / 32 * 4);
  if (off + xorRow * size_t(h) > n) Invalid();
  const uint8_t* xorBits = p + off;
  off += xorRow * size_t(h);
  // A block too short for the AND rows is still accepted, and then no pixel is cleared by the
  // mask.
  const bool haveAnd = off + andRow * size_t(h) <= n;
  const uint8_t* andBits = haveAnd ? p + off : nullptr;

  TDecoded d;
  d.Bits = bits;
  d.Image = std::make_unique<TBitmap>();
  d.Image->AllocateForOverwrite(w, h, pf24bit);
  d.Mask.assign(size_t(w) * size_t(h), 0);
  bool anyAlpha = false;
  // If every alpha byte is zero, a 32-bit image falls back to the AND mask instead of its alpha.
  if (bits == 32)
    for (int32_t y = 0; y < h && !anyAlpha; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (xorBits[size_t(y) * xorRow + size_t(x) * 4 + 3]) { anyAlpha = true; break; }
  for (int32_t y = 0; y < h; ++y) {
    // The stored rows are bottom-up, so output row y reads stored row h-1-y.
    const uint8_t* src = xorBits + size_t(h - 1 - y) * xorRow;
    const uint8_t* msk = andBits ? andBits + size_t(h - 1 - y) * andRow : nullptr;
    uint8_t* dst = static_cast<uint8_t*>(d.Image->ScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      uint32_t idx = 0;
      uint8_t b = 0, g = 0, r = 0;
      switch (bits) {
        case 1: idx = (src[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: idx = (x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4; break;
        case 8: idx = src[x]; break;
        case 24: b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2]; break;
        default: b = src[4 * x], g = src[4 * x + 1], r = src[4 * x + 2]; break;
      }
      // An index past the table's entries leaves the pixel black.
      if (bits <= 8 && idx < used) b = table[4 * idx], g = table[4 * idx + 1], r = table[4 * idx + 2];
      dst[3 * x] = b;
      dst[3 * x + 1] = g;
      dst[3 * x + 2] = r;
      bool clear = msk && ((msk[x >> 3] >> (7 - (x & 7))) & 1);
      // With real alpha, a pixel below 128 is transparent whatever its AND bit says.
      if (bits == 32 && anyAlpha) clear = src[4 * x + 3] < 128;
      d.Mask[size_t(y) * size_t(w) + size_t(x)] = clear ? 1 : 0;
    }
  }
  return d;
}

}  // namespace

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

bool TIcon::IsTransparentPixel(int32_t X, int32_t Y) const {
  // A pixel outside the image, or any pixel of an empty icon, counts as transparent.
  if (!FImage || X < 0 || Y < 0 || X >= Width() || Y >= Height()) return true;
  return FMask[size_t(Y) * size_t(Width()) + size_t(X)] != 0;
}

void TIcon::LoadFromStream(TStream& Stream) {
  // Reads everything from the current position to the end; an exhausted stream empties the icon
  // instead of failing.
  const int64_t avail = Stream.Size() - Stream.Position();
  if (avail <= 0) {
    Assign(nullptr);
    return;
  }
  if (avail > kMaxIconBytes) Invalid();
  std::vector<uint8_t> data(static_cast<size_t>(avail));
  Stream.ReadBuffer(data.data(), int32_t(avail));
  // The first two words must be 0 and 1, which marks an icon file.
  if (data.size() < 6 || U16(data.data()) != 0 || U16(data.data() + 2) != 1) Invalid();
  const size_t count = U16(data.data() + 4);
  if (count == 0 || 6 + count * 16 > data.size()) Invalid();
  // The largest image, the deepest among equals.
  size_t best = count;
  int64_t bestArea = -1;
  int32_t bestBits = -1;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data.data() + 6 + i * 16;
    const uint32_t size = U32(e + 8), off = U32(e + 12);
    // Every entry is checked, including those not chosen: its data must start after the directory,
    // lie inside the data and hold at least a 40-byte header.
    if (off < 6 + count * 16 || uint64_t(off) + size > data.size() || size < 40) Invalid();
    // A width or height byte of 0 stands for 256.
    const int64_t area = int64_t(e[0] ? e[0] : 256) * (e[1] ? e[1] : 256);
    // The depth comes from the image's own header at offset 14, not from the directory entry.
    const int32_t bits = U16(data.data() + off + 14);
    // For example, 48x48 at 4 bits beats 32x32 at 32 bits, and 32x32 at 32 bits beats 32x32 at 8
    // bits.
    if (area > bestArea || (area == bestArea && bits > bestBits)) best = i, bestArea = area, bestBits = bits;
  }
  const uint8_t* e = data.data() + 6 + best * 16;
  TDecoded d = DecodeImage(data.data() + U32(e + 12), U32(e + 8));
  // State is replaced only after decoding succeeds, so an exception leaves the previous icon
  // intact.
  FData = std::move(data);
  FImage = std::move(d.Image);
  FMask = std::move(d.Mask);
  FBitCount = d.Bits;
  Changed();
}

void TIcon::FromBitmap(const TBitmap& Image, TColor MaskColor) {
  if (Image.Empty()) {
    Assign(nullptr);
    return;
  }
  const int32_t w = Image.Width(), h = Image.Height();
  // The directory stores each dimension in one byte; 256 is written as 0 and read back as 256.
  if (w > 256 || h > 256) throw EInvalidGraphic(kInvalidIcon);
  const size_t xorRow = size_t((w * 24 + 31) / 32 * 4), andRow = size_t((w + 31) / 32 * 4);
  // The image block is the 40-byte header followed by all XOR and AND rows.
  const uint32_t bytes = uint32_t(40 + (xorRow + andRow) * size_t(h));
  std::vector<uint8_t> f;
  // File header (reserved 0, type 1, count 1), then the entry: width, height, no palette,
  // reserved, 1 plane, 24 bits, block size and offset 22, which is 6 plus 16.
  Append16(f, 0), Append16(f, 1), Append16(f, 1);
  f.push_back(uint8_t(w & 0xFF)), f.push_back(uint8_t(h & 0xFF)), f.push_back(0), f.push_back(0);
  Append16(f, 1), Append16(f, 24), Append32(f, bytes), Append32(f, 22);
  // The image header stores the doubled height; the six zero words that follow are compression,
  // image size, resolution and colour counts.
  Append32(f, 40), Append32(f, uint32_t(w)), Append32(f, uint32_t(2 * h)), Append16(f, 1), Append16(f, 24);
  for (int i = 0; i < 6; ++i) Append32(f, 0);
  // A pixel whose converted colour equals this key gets its AND bit set; with clNone the key is
  // 0xFFFFFFFF.
  const TColorRef key = MaskColor == clNone ? 0xFFFFFFFFu : ColorToRGB(MaskColor);
  std::vector<uint8_t> andBits(andRow * size_t(h), 0);
  // Walks from the bottom row up, so rows are appended in the bottom-up order the format stores.
  for (int32_t y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(xorRow, 0);
    for (int32_t x = 0; x < w; ++x) {
      const TColorRef c = ColorToRGB(Image.GetPixelColor(x, y));
      row[size_t(3 * x)] = GetBValue(c);
      row[size_t(3 * x + 1)] = GetGValue(c);
      row[size_t(3 * x + 2)] = GetRValue(c);
      // Bit 7 of each AND byte is the leftmost of its eight pixels.
      if (c == key) andBits[size_t(h - 1 - y) * andRow + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
    f.insert(f.end(), row.begin(), row.end());
  }
  f.insert(f.end(), andBits.begin(), andBits.end());
  // Parsing the built bytes leaves FData holding a complete file for SaveToStream.
  TReadOnlyMemoryStream s(f.data(), int64_t(f.size()));
  LoadFromStream(s);
}

void TIcon::SaveToStream(TStream& Stream) {
  // An empty icon writes nothing.
  if (!FData.empty()) Stream.WriteBuffer(FData.data(), int32_t(FData.size()));
}

void TIcon::Draw(TCanvas& ACanvas, const TRect& Rect) {
  if (!FImage || Rect.Width() <= 0 || Rect.Height() <= 0) return;
  const int32_t w = Width(), h = Height();
  const TRect clip = ACanvas.ClipRect();
  TBitmap& target = ACanvas.Bitmap();
  for (int32_t y = std::max(Rect.Top, clip.Top); y < std::min(Rect.Bottom, clip.Bottom); ++y) {
    // Nearest neighbour: a 64-wide Rect over a 32-pixel image maps x offset 10 to source column 5.
    const int32_t sy = int32_t(int64_t(y - Rect.Top) * h / Rect.Height());
    const uint8_t* src = static_cast<const uint8_t*>(FImage->ScanLine(sy));
    const uint8_t* msk = FMask.data() + size_t(sy) * size_t(w);
    for (int32_t x = std::max(Rect.Left, clip.Left); x < std::min(Rect.Right, clip.Right); ++x) {
      const int32_t sx = int32_t(int64_t(x - Rect.Left) * w / Rect.Width());
      // Masked pixels leave the target's pixel unchanged.
      if (msk[sx]) continue;
      target.SetPixelColor(x, y, TColor(RGB(src[3 * sx + 2], src[3 * sx + 1], src[3 * sx])));
    }
  }
  // One change notification after all pixels are written.
  target.NotifyChanged();
}

void TIcon::Assign(const TPersistent* Source) {
  if (!Source) {
    FData.clear();
    FImage.reset();
    FMask.clear();
    FBitCount = 0;
    Changed();
    return;
  }
  if (const auto* i = dynamic_cast<const TIcon*>(Source)) {
    if (i == this) return;
    FData = i->FData;
    FImage.reset();
    if (i->FImage) {
      FImage = std::make_unique<TBitmap>();
      // Copies the image into a new bitmap rather than sharing the source's.
      FImage->Assign(i->FImage.get());
    }
    FMask = i->FMask;
    FBitCount = i->FBitCount;
    Changed();
    return;
  }
  // Sources of other types are handled by the base class.
  TGraphic::Assign(Source);
}

}  // namespace kv
