/*
 * Exercises TBitmap's pixel storage and its BMP reading and writing across every pixel format in
 * kAllPixelFormats. Most tests paint through SetPixelColor or the canvas and read back through
 * GetPixelColor or raw ScanLine bytes, so both colour conversion and the exact row layout are
 * checked. The BMP tests round-trip through TMemoryStream and, when convert and identify are both
 * on the path, compare against ImageMagick in both directions. Broken headers built from SmallBmp
 * and Put32 check that loading throws EInvalidGraphic and leaves the target bitmap as it was.
 */
#include "platform/graphics/bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/graphics/canvas.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "support/outside_tools.h"
#include "support/pixel_formats.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using test::kAllPixelFormats;
using test::RunCapture;
using test::TempPath;

// Both tools are needed: identify checks the size of a file written here, and convert both makes
// test files and dumps their pixels as text.
bool HaveImageMagick() { return test::HaveTool("convert") && test::HaveTool("identify"); }

// Pixels as ImageMagick reads them: (x, y) -> 0xRRGGBB.
std::map<std::pair<int, int>, uint32_t> MagickPixels(const std::string& File) {
  std::map<std::pair<int, int>, uint32_t> px;
  // The txt coder prints one pixel per line with its x,y position and a hex colour; -depth 8 keeps
  // that colour to two hex digits per channel, and stderr is dropped so warnings do not turn into
  // lines.
  const std::string txt = RunCapture("convert '" + File + "' -depth 8 txt:- 2>/dev/null");
  size_t pos = 0;
  while (pos < txt.size()) {
    // Splits on newlines; if the last line has no newline, pos jumps to the end so the loop stops
    // after it.
    const size_t eol = txt.find('\n', pos);
    const std::string line = txt.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? txt.size() : eol + 1;
    int x, y;
    const size_t hash = line.find('#');
    // Skips the header line, which starts with '#', and any line without a colour or without an
    // x,y: prefix.
    if (line.empty() || line[0] == '#' || hash == std::string::npos || std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2)
      continue;
    // Takes the six hex digits after the first '#' in the line as 0xRRGGBB.
    px[{x, y}] = uint32_t(std::strtoul(line.substr(hash + 1, 6).c_str(), nullptr, 16));
  }
  return px;
}

// TColor keeps red in the low byte (0x00BBGGRR); this reorders it into the 0xRRGGBB form
// MagickPixels returns, so the two compare as plain integers.
uint32_t AsRRGGBB(TColor C) {
  const TColorRef c = ColorToRGB(C);
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// A small picture of palette colours that every format can hold exactly (black and white for 1 bit).
void PaintTestPattern(TBitmap& B) {
  const TColor colours[] = {clBlack, clWhite, clRed, clLime, clBlue, clYellow, clFuchsia, clAqua};
  const bool mono = B.PixelFormat() == pf1bit;
  // For 1 bit the index (x + 2y) % 2 equals x % 2, so columns alternate black and white; otherwise
  // each row shifts the eight colours by three, e.g. row 1 starts with colour 3, lime.
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) B.SetPixelColor(x, y, mono ? colours[(x + 2 * y) % 2] : colours[(x + 3 * y) % 8]);
}

TEST(Bitmap, RowsArePaddedToFourBytes) {
  for (TPixelFormat f : kAllPixelFormats)
    for (int32_t w : {1, 2, 3, 5, 7, 8, 9, 31, 33}) {
      TBitmap b(w, 3, f);
      // Rows hold whole 32-bit words: a 5-pixel row at 24 bits needs 120 bits, (120 + 31) / 32 = 4
      // words, so 16 bytes. The next check ties ScanLine's stride to RowBytes.
      EXPECT_EQ(b.RowBytes(), (w * PixelFormatBits(f) + 31) / 32 * 4) << int(f) << " " << w;
      EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(1)) - static_cast<uint8_t*>(b.ScanLine(0)), b.RowBytes());
    }
  TBitmap b(4, 4);
  // Row indexes outside 0..Height-1 throw rather than return a pointer.
  EXPECT_THROW(b.ScanLine(4), EInvalidGraphicOperation);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
  EXPECT_THROW(b.SetSize(-1, 5), EInvalidGraphicOperation);
  // Refused before allocating, with the program's own text for memory that cannot be had.
  try {
    // The bitmap must still be 4 x 4 afterwards, as checked after the catch.
    b.SetSize(INT32_MAX, INT32_MAX);
    ADD_FAILURE() << "no exception";
  } catch (const EOutOfMemory& e) {
    EXPECT_EQ(e.Message(), "Nicht genügend Arbeitsspeicher");
  }
  EXPECT_EQ(b.Width(), 4);
}

TEST(Bitmap, ResizeKeepsTopLeftAndFillsWithBrushColour) {
  for (TPixelFormat f : kAllPixelFormats) {
    TBitmap b(3, 2, f);
    // The brush colour at the time of SetSize, not at the first fill, decides what the new area
    // gets; 1 bit uses white because the black-and-white palette has no blue.
    b.Canvas().Brush().SetColor(clBlack);
    b.Canvas().FillRect(Rect(0, 0, 3, 2));
    b.SetPixelColor(2, 1, clWhite);
    b.Canvas().Brush().SetColor(f == pf1bit ? clWhite : clBlue);
    // Growing from 3 x 2 to 5 x 4 adds columns 3..4 and rows 2..3, each sampled below.
    b.SetSize(5, 4);
    EXPECT_EQ(b.GetPixelColor(0, 0), clBlack) << int(f);
    EXPECT_EQ(b.GetPixelColor(2, 1), clWhite) << int(f);
    const TColor fill = f == pf1bit ? clWhite : clBlue;
    EXPECT_EQ(b.GetPixelColor(3, 0), fill) << int(f);
    EXPECT_EQ(b.GetPixelColor(0, 2), fill) << int(f);
    EXPECT_EQ(b.GetPixelColor(4, 3), fill) << int(f);
    b.SetSize(2, 1);  // shrinking keeps the corner too
    EXPECT_EQ(b.GetPixelColor(1, 0), clBlack) << int(f);
  }
}

TEST(Bitmap, FormatChangesConvertPixels) {
  TBitmap b(8, 4, pf24bit);
  PaintTestPattern(b);
  // Assign takes an independent copy, so ref keeps the 24-bit original while b is converted back
  // and forth.
  TBitmap ref;
  ref.Assign(&b);
  for (TPixelFormat f : {pf4bit, pf8bit, pf32bit}) {  // the pattern's colours are in every default palette
    // Each pass goes 24 -> f -> 24; the pattern's eight colours must come back unchanged.
    b.SetPixelFormat(f);
    b.SetPixelFormat(pf24bit);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(b.GetPixelColor(x, y), ref.GetPixelColor(x, y)) << int(f) << " " << x << "," << y;
  }
  // Every entry of the 8-bit default palette survives 24 -> 8 -> 24 exactly.
  const std::vector<TPaletteEntry> pal = DefaultPalette(pf8bit);
  // All 256 default-palette colours are painted on one row; after 24 -> 8 -> 24 each must come
  // back exactly, so none may be mapped to a near duplicate.
  ASSERT_EQ(pal.size(), 256u);
  TBitmap all(256, 1, pf24bit);
  for (int32_t i = 0; i < 256; ++i) all.SetPixelColor(i, 0, TColor(RGB(pal[i].peRed, pal[i].peGreen, pal[i].peBlue)));
  all.SetPixelFormat(pf8bit);
  all.SetPixelFormat(pf24bit);
  for (int32_t i = 0; i < 256; ++i)
    EXPECT_EQ(all.GetPixelColor(i, 0), TColor(RGB(pal[i].peRed, pal[i].peGreen, pal[i].peBlue))) << i;
  // To 1 bit: nearest of black and white.
  TBitmap g(2, 1, pf24bit);
  // RGB(40,40,40) is nearer black and RGB(200,210,190) nearer white, so each lands on a different
  // entry of the two-colour palette.
  g.SetPixelColor(0, 0, TColor(RGB(40, 40, 40)));
  g.SetPixelColor(1, 0, TColor(RGB(200, 210, 190)));
  g.SetPixelFormat(pf1bit);
  // After the conversion the palette is black and white, which is what Monochrome reports.
  EXPECT_TRUE(g.Monochrome());
  EXPECT_EQ(g.GetPixelColor(0, 0), clBlack);
  EXPECT_EQ(g.GetPixelColor(1, 0), clWhite);
}

TEST(Bitmap, SixteenBitPacking) {
  struct Case {
    TPixelFormat Format;
    TColor In;
    uint16_t Word;
    TColor Out;
  };
  // 15 bits put red in bits 10..14, green 5..9, blue 0..4; 16 bits widen green to bits 5..10 and
  // move red to 11..15. RGB(8,16,24) keeps its top five bits 1, 2, 3; RGB(0,4,255) on 16 bits
  // gives green 4 >> 2 = 1 and blue 31.
  const Case cases[] = {
      {pf15bit, clWhite, 0x7FFF, clWhite},  // full scale stays full scale
      {pf15bit, clRed, 0x7C00, clRed},
      {pf15bit, TColor(RGB(0, 255, 0)), 0x03E0, TColor(RGB(0, 255, 0))},
      {pf15bit, TColor(RGB(8, 16, 24)), (1 << 10) | (2 << 5) | 3, TColor(RGB(8, 16, 24))},
      {pf16bit, clWhite, 0xFFFF, clWhite},
      {pf16bit, clRed, 0xF800, clRed},
      {pf16bit, TColor(RGB(0, 255, 0)), 0x07E0, TColor(RGB(0, 255, 0))},
      {pf16bit, TColor(RGB(0, 4, 255)), (1 << 5) | 31, TColor(RGB(0, 4, 255))},
  };
  for (const Case& c : cases) {
    TBitmap b(2, 1, c.Format);
    b.SetPixelColor(1, 0, c.In);
    // Pixel 1 starts two bytes into the row; the word is assembled byte by byte, low byte first,
    // so the check does not depend on host byte order.
    const uint8_t* p = static_cast<const uint8_t*>(b.ScanLine(0)) + 2;
    EXPECT_EQ(uint16_t(p[0] | (p[1] << 8)), c.Word) << int(c.Format) << " " << std::hex << c.In;
    // Out equals In in every case, so unpacking must spread 31 back to 255 and reproduce these
    // small values exactly.
    EXPECT_EQ(b.GetPixelColor(1, 0), c.Out) << int(c.Format) << " " << std::hex << c.In;
  }
}

TEST(Bitmap, MonochromeAssignAndPalette) {
  TBitmap b(4, 1, pf1bit);
  const TPaletteEntry redBlue[2] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
  // SetPaletteEntries returns how many entries it wrote: starting at index 1, only one of the five
  // asked for fits.
  EXPECT_EQ(b.SetPaletteEntries(0, 2, redBlue), 2);
  EXPECT_EQ(b.SetPaletteEntries(1, 5, redBlue), 1);  // a 1-bit palette has two entries
  EXPECT_EQ(b.SetPaletteEntries(0, 2, redBlue), 2);
  // Pixel 0 keeps index 0, now red; pixel 1 takes blue, so the palette is red and blue, not black
  // and white.
  b.SetPixelColor(1, 0, clBlue);
  EXPECT_FALSE(b.Monochrome());
  b.SetMonochrome(true);  // the colours convert: red is nearer black, pure blue too
  EXPECT_TRUE(b.Monochrome());
  EXPECT_EQ(b.GetPixelColor(0, 0), clBlack);

  TBitmap c;
  c.Assign(&b);
  EXPECT_EQ(c.Width(), 4);
  EXPECT_TRUE(c.Monochrome());
  c.SetPixelColor(0, 0, clWhite);
  EXPECT_EQ(b.GetPixelColor(0, 0), clBlack);  // a copy, not a share
  // Assigning null empties the target.
  c.Assign(nullptr);
  EXPECT_TRUE(c.Empty());
  // Width and HandleType afterwards show that neither call dropped the pixel data or switched the
  // handle type.
  b.FreeImage();  // the picture is the only copy and stays
  b.Dormant();
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.HandleType(), bmDIB);
}

// Whole rows are compared and saved, so rows left for the caller to fill must
// still have defined padding, down to the unused bits of a partly used byte.
TEST(Bitmap, AllocateForOverwriteClearsOnlyThePadding) {
  struct Case {
    int32_t Width;
    TPixelFormat Format;
    int32_t UsedBytes;  // bytes that hold whole pixels
  };
  // UsedBytes counts fully used bytes: 5 x 24 bits = 15 bytes of a 16-byte row; 13 x 1 bit fills
  // one byte and 5 bits of the next; 3 x 4 bits fills one byte and half of the next. The partly
  // used byte must read zero like the padding after it.
  for (const Case& c : {Case{5, pf24bit, 15}, Case{13, pf1bit, 1}, Case{3, pf4bit, 1}, Case{7, pf8bit, 7}}) {
    // Starting from another size and format shows the call really replaces the layout.
    TBitmap b(2, 2, pf32bit);
    b.AllocateForOverwrite(c.Width, 3, c.Format);
    ASSERT_EQ(b.Width(), c.Width);
    ASSERT_EQ(b.Height(), 3);
    ASSERT_EQ(b.PixelFormat(), c.Format);
    for (int32_t y = 0; y < 3; ++y) {
      const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
      for (int32_t i = c.UsedBytes; i < b.RowBytes(); ++i) EXPECT_EQ(row[i], 0) << c.Width << ' ' << y << ' ' << i;
    }
  }
}

// The block itself changes hands (no copy), with everything Assign would
// copy; the source keeps its format and palette and can be sized again.
TEST(Bitmap, TakeOverMovesThePixelsAndEmptiesTheSource) {
  TBitmap src(5, 3, pf8bit);
  const TPaletteEntry green{0, 200, 0, 0};
  // Palette entry 7, a raw index in the last row and a fixed transparent colour are all state that
  // has to travel with the block.
  ASSERT_EQ(src.SetPaletteEntries(7, 1, &green), 1);
  static_cast<uint8_t*>(src.ScanLine(2))[4] = 7;
  src.SetTransparentColor(clLime);
  // The block's address, compared after TakeOver, shows no copy was made.
  const uint8_t* block = src.Bits();
  TBitmap dst(2, 2, pf24bit);
  int srcChanges = 0, dstChanges = 0;
  src.OnChange = [&](TObject*) { ++srcChanges; };
  dst.OnChange = [&](TObject*) { ++dstChanges; };
  dst.TakeOver(src);
  EXPECT_EQ(dst.Bits(), block);
  EXPECT_EQ(dst.Width(), 5);
  EXPECT_EQ(dst.Height(), 3);
  // 5 pixels at 8 bits round up to two 32-bit words.
  EXPECT_EQ(dst.RowBytes(), 8);
  EXPECT_EQ(dst.PixelFormat(), pf8bit);
  EXPECT_EQ(dst.Palette()[7], green);
  EXPECT_EQ(static_cast<const uint8_t*>(dst.ScanLine(2))[4], 7);
  // Palette entry 7 is green 200, which as 0x00BBGGRR is 0x00C800.
  EXPECT_EQ(dst.GetPixelColor(4, 2), static_cast<TColor>(0x00C800));  // 0x00BBGGRR
  EXPECT_EQ(dst.TransparentMode(), tmFixed);
  EXPECT_EQ(dst.TransparentColor(), clLime);
  EXPECT_TRUE(src.Empty());
  EXPECT_EQ(src.Bits(), nullptr);
  EXPECT_EQ(src.RowBytes(), 0);
  // The emptied source keeps its 8-bit format and the same palette, so a later SetSize gives an
  // 8-bit picture again.
  EXPECT_EQ(src.PixelFormat(), pf8bit);
  EXPECT_EQ(src.Palette(), dst.Palette());
  // Each bitmap fires OnChange exactly once for the transfer.
  EXPECT_EQ(srcChanges, 1);
  EXPECT_EQ(dstChanges, 1);
  src.SetSize(2, 2);
  // 2 pixels at 8 bits take one word, and the source gets a new block.
  EXPECT_EQ(src.RowBytes(), 4);
  EXPECT_NE(src.Bits(), block);
  dst.TakeOver(dst);  // taking over itself changes nothing
  EXPECT_EQ(dst.Bits(), block);
  EXPECT_EQ(dstChanges, 1);
}

TEST(Bitmap, TransparentColour) {
  TBitmap b(3, 3, pf24bit);
  b.SetPixelColor(0, 2, clRed);  // bottom-left
  // In tmAuto the transparent colour is read from the bottom-left pixel each time it is asked for.
  EXPECT_EQ(b.TransparentMode(), tmAuto);
  EXPECT_EQ(b.TransparentColor(), clRed);
  b.SetTransparentMode(tmFixed);  // fixes the colour in use now
  b.SetPixelColor(0, 2, clBlue);
  EXPECT_EQ(b.TransparentColor(), clRed);
  // clDefault switches back to tmAuto, which now reads blue from the same pixel.
  b.SetTransparentColor(clDefault);
  EXPECT_EQ(b.TransparentMode(), tmAuto);
  EXPECT_EQ(b.TransparentColor(), clBlue);
  // Any other colour switches the mode to tmFixed.
  b.SetTransparentColor(clLime);
  EXPECT_EQ(b.TransparentMode(), tmFixed);
  EXPECT_EQ(b.TransparentColor(), clLime);
  TBitmap m(2, 2, pf1bit);
  EXPECT_EQ(m.TransparentColor(), clWhite);  // monochrome: always white
}

TEST(BitmapBmp, RoundTripEveryFormat) {
  for (TPixelFormat f : kAllPixelFormats) {
    TBitmap b(13, 5, f);
    PaintTestPattern(b);
    TMemoryStream s;
    b.SaveToStream(s);
    // A 14-byte file header plus a 40-byte info header make 54; 16 bits adds three 4-byte colour
    // masks, each palette entry takes 4 bytes, and rows are stored padded. E.g. 13 pixels at 24
    // bits: (312 + 31) / 32 * 4 = 40 bytes a row, 200 for five rows.
    EXPECT_EQ(s.Size(), 54 + (f == pf16bit ? 12 : 0) + b.PaletteCount() * 4 + b.RowBytes() * 5) << int(f);
    s.SetPosition(0);
    TBitmap r;
    r.LoadFromStream(s);
    EXPECT_EQ(s.Position(), s.Size());
    ASSERT_EQ(r.PixelFormat(), f);
    ASSERT_EQ(r.Width(), 13);
    ASSERT_EQ(r.Height(), 5);
    EXPECT_EQ(r.Palette(), b.Palette());
    // Rows are compared as raw bytes, padding included, so saving and loading must keep both
    // padding and palette indexes as they were.
    for (int32_t y = 0; y < 5; ++y)
      EXPECT_EQ(std::memcmp(r.ScanLine(y), b.ScanLine(y), size_t(r.RowBytes())), 0) << int(f) << " row " << y;
  }
  TBitmap empty;
  TMemoryStream s;
  // An empty bitmap writes nothing, and loading from an empty stream empties the bitmap instead of
  // throwing.
  empty.SaveToStream(s);
  EXPECT_EQ(s.Size(), 0);
  TBitmap r(3, 3);
  r.LoadFromStream(s);  // nothing to read: empty
  EXPECT_TRUE(r.Empty());
}

TEST(BitmapBmp, ImageMagickReadsWhatWeWrite) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  for (TPixelFormat f : kAllPixelFormats) {
    TBitmap b(11, 4, f);
    PaintTestPattern(b);
    const std::string file = TempPath("kv_bmp_out_" + std::to_string(int(f)) + ".bmp");
    b.SaveToFile(file);
    // identify prints width and height, which must match what was written.
    EXPECT_EQ(RunCapture("identify -format '%w %h' '" + file + "' 2>&1"), "11 4") << int(f);
    const auto px = MagickPixels(file);
    // ImageMagick must list all 11 x 4 = 44 pixels.
    ASSERT_EQ(px.size(), 44u) << int(f);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 11; ++x)
        EXPECT_EQ(px.at({x, y}), AsRRGGBB(b.GetPixelColor(x, y))) << int(f) << " at " << x << "," << y;
  }
}

TEST(BitmapBmp, WeReadWhatImageMagickWrites) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  // A 6x3 picture: red, green, blue, white, black, yellow on every row, in
  // the plain 40-byte header (bmp3) and in the extended header (bmp).
  const std::string src = TempPath("kv_bmp_src.ppm");
  {
    // A plain-text PPM (P3) of width 6, height 3 and maximum 255 is the source ImageMagick
    // converts from.
    FILE* f = std::fopen(src.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("P3\n6 3\n255\n", f);
    for (int y = 0; y < 3; ++y) std::fputs("255 0 0  0 255 0  0 0 255  255 255 255  0 0 0  255 255 0\n", f);
    std::fclose(f);
  }
  const TColor expected[6] = {clRed, clLime, clBlue, clWhite, clBlack, clYellow};
  struct Kind {
    const char* Options;
    const char* Coder;
  };
  // The cases cover both header sizes, a palette file and the two 16-bit layouts, 5-6-5 and 5-5-5.
  for (const Kind k : {Kind{"", "bmp3"}, Kind{"", "bmp"}, Kind{"-type palette", "bmp3"},
                       Kind{"-define bmp:subtype=RGB565", "bmp"}, Kind{"-define bmp:subtype=RGB555", "bmp"}}) {
    const std::string kind = std::string(k.Options) + " " + k.Coder;
    const std::string out = TempPath("kv_bmp_in.bmp");
    // convert's exit status is checked so a failed conversion stops the case before a stale file
    // is read.
    ASSERT_EQ(test::Run("convert '" + src + "' " + k.Options + " " + k.Coder + ":'" + out + "' 2>/dev/null"), 0)
        << kind;
    TBitmap b;
    b.LoadFromFile(out);
    ASSERT_EQ(b.Width(), 6) << kind;
    ASSERT_EQ(b.Height(), 3) << kind;
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(b.GetPixelColor(x, y), expected[x]) << kind << " at " << x << "," << y;
  }
}

// A valid 2x2 24-bit file, for the corruption cases to start from.
std::vector<uint8_t> SmallBmp() {
  // Built by saving, so each broken case starts from exactly what SaveToStream writes.
  TBitmap b(2, 2, pf24bit);
  TMemoryStream s;
  b.SaveToStream(s);
  const uint8_t* p = static_cast<const uint8_t*>(s.Memory());
  return std::vector<uint8_t>(p, p + s.Size());
}

void Put32(std::vector<uint8_t>& D, size_t At, uint32_t V) {
  // Writes V low byte first, the order BMP header fields use.
  for (int i = 0; i < 4; ++i) D[At + i] = uint8_t(V >> (8 * i));
}

TEST(BitmapBmp, CorruptFilesAreRefusedAndLeaveTheBitmapAlone) {
  struct Case {
    const char* Name;
    void (*Break)(std::vector<uint8_t>&);
  };
  // Offsets are BMP header fields: 10 pixel-data offset, 14 info-header size, 18 width, 22 height,
  // 28 bits per pixel, 30 compression, 46 colours used. 0x80000000 read as a signed height is
  // INT32_MIN, the one negative value with no positive counterpart.
  const Case cases[] = {
      {"truncated pixels", [](std::vector<uint8_t>& d) { d.resize(d.size() - 1); }},
      {"truncated header", [](std::vector<uint8_t>& d) { d.resize(30); }},
      {"huge width", [](std::vector<uint8_t>& d) { Put32(d, 18, 0x7FFFFFFF); }},
      {"huge height", [](std::vector<uint8_t>& d) { Put32(d, 22, 0x7FFFFFFF); }},
      {"min height", [](std::vector<uint8_t>& d) { Put32(d, 22, 0x80000000u); }},
      {"zero width", [](std::vector<uint8_t>& d) { Put32(d, 18, 0); }},
      {"not BM", [](std::vector<uint8_t>& d) { d[0] = 'X'; }},
      {"core header", [](std::vector<uint8_t>& d) { Put32(d, 14, 12); }},
      {"2 bits", [](std::vector<uint8_t>& d) { d[28] = 2; }},
      {"RLE8", [](std::vector<uint8_t>& d) { Put32(d, 30, 1); }},
      {"bitfields on 24 bits", [](std::vector<uint8_t>& d) { Put32(d, 30, 3); }},
      {"offset past the end", [](std::vector<uint8_t>& d) { Put32(d, 10, 0xFFFFFFF0u); }},
      {"offset into the header", [](std::vector<uint8_t>& d) { Put32(d, 10, 20); }},
      {"8 bits with 1000 colours", [](std::vector<uint8_t>& d) { d[28] = 8; Put32(d, 46, 1000); }},
      {"odd 16-bit masks", [](std::vector<uint8_t>& d) {
         // Switches to 16 bits with compression 3 (bit fields), inserts 12 bytes of masks after
         // the 54 header bytes and moves the pixel offset to 66 to match, then gives red the mask
         // 0xF000 while the other two masks stay zero.
         d[28] = 16;
         Put32(d, 30, 3);
         Put32(d, 10, 66);
         d.insert(d.begin() + 54, 12, 0);
         Put32(d, 54, 0xF000);
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = SmallBmp();
    c.Break(data);
    // A read-only stream over the broken bytes.
    TReadOnlyMemoryStream s(data.data(), int64_t(data.size()));
    // A distinct 1 x 1 red 8-bit bitmap; its width, format and pixel are checked after each
    // refusal to show the load changed nothing.
    TBitmap b(1, 1, pf8bit);
    b.SetPixelColor(0, 0, clRed);
    try {
      b.LoadFromStream(s);
      ADD_FAILURE() << c.Name << ": accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Bitmap ist ungültig") << c.Name;
    }
    EXPECT_EQ(b.Width(), 1) << c.Name;
    EXPECT_EQ(b.PixelFormat(), pf8bit) << c.Name;
    EXPECT_EQ(b.GetPixelColor(0, 0), clRed) << c.Name;
  }
}

}  // namespace
}  // namespace kv
