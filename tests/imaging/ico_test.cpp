// ICO and CUR readers: icotool's and ImageMagick's files of every depth read
// and compared with ImageMagick's decoding, cursor hot spots, and hand-made
// directories that lie about sizes and offsets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "imaging/formats/ico.h"
#include "imaging/formats/file_types.h"
#include "imaging/formats/imager_io.h"
#include "imaging/formats/io_detect.h"
#include "raster_compare.h"
#include "support/netpbm_io.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

// Everything one read leaves behind: the picture, the parameters it filled in, the mask, and
// whether the run finished.
struct TIconRead {
  TBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  TIMMask Mask;
  bool Ok = false;
  bool InsideStream = true;  // where the read left the stream
};

// Wraps the bytes in a read-only memory stream and runs the icon or cursor reader on entry Index;
// success means the run was not aborted.
void ReadIcon(const std::vector<uint8_t>& Data, TIconRead& R, bool Cursor, int32_t Index = 0,
              bool WithMask = true) {
  TReadOnlyMemoryStream s(Data.data(), int64_t(Data.size()));
  // Both index fields are set, so the same call serves icons and cursors.
  R.Params.IcoImageIndex = R.Params.CurImageIndex = Index;
  TCodecRun run;
  (Cursor ? ReadCurStream : ReadIcoStream)(s, R.Bitmap, R.Params, run.Progress, false, WithMask ? &R.Mask : nullptr);
  R.Ok = !run.Aborted;
  // Records whether the reader left the position between 0 and the stream size.
  R.InsideStream = s.Position() >= 0 && s.Position() <= s.Size();
}

class IcoTest : public TTempFolderTest {
 protected:
  // A 16 x 16 picture with transparent corners, in Colours colours (0: a
  // gradient with graded alpha for the 32-bit and PNG entries).
  std::string Source(int32_t Colours) {
    // One PNG per colour count, so different sources can coexist in the folder.
    const std::string png = Dir + "src" + std::to_string(Colours) + ".png";
    std::string cmd;
    // Two colours: black columns 0-6 on white, with alpha 0 where i >= 12 and j < 4, the top-right
    // 4 x 4 corner.
    if (Colours == 2)
      cmd = "convert -size 16x16 xc:white -fill black -draw 'rectangle 0,0 6,15' -alpha set -channel A "
            "-fx 'i>=12&&j<4?0:1' +channel ";
    else if (Colours)
      cmd = "convert -size 16x16 xc:none -fill 'rgb(200,30,40)' -draw 'rectangle 2,2 13,13' -fill 'rgb(10,90,220)' "
            "-draw 'rectangle 5,5 9,11' -fill 'rgb(250,250,0)' -draw 'point 7,3' ";
    else
      cmd = "convert -size 16x16 gradient:'rgb(255,0,0)'-'rgb(0,0,255)' -alpha set -channel A -fx 'i/15' +channel ";
    // PNG32 forces RGBA output so alpha is kept.
    EXPECT_EQ(test::Run(cmd + "PNG32:'" + png + "'"), 0);
    return png;
  }

  // ImageMagick's picture of entry Index laid over Background, and its alpha.
  void MagickDecode(const std::string& File, int32_t Index, const std::string& Background, TBitmap& Rgb,
                    std::string& Alpha) {
    // The bracketed index makes ImageMagick read only that entry.
    const std::string in = "'" + File + "[" + std::to_string(Index) + "]'";
    // Flattening over Background gives the RGB picture the reader's blend is compared with.
    ASSERT_EQ(test::Run("convert " + in + " -background '" + Background + "' -flatten -depth 8 ppm:'" + Dir + "m.ppm'"), 0);
    ASSERT_TRUE(ReadPnm(Dir + "m.ppm", Rgb));
    // Raw gray output holds one alpha byte per pixel, row by row.
    ASSERT_EQ(test::Run("convert " + in + " -alpha extract -depth 8 gray:'" + Dir + "a.raw'"), 0);
    Alpha = ReadText(Dir + "a.raw");
  }
};

// Pixels within Tolerance of ImageMagick's (its blend rounds on its own), and the mask exactly its alpha.
void ExpectSameAsMagick(const TIconRead& R, const TBitmap& Rgb, const std::string& Alpha, int Tolerance,
                        const std::string& What) {
  ASSERT_EQ(R.Bitmap.Width(), Rgb.Width()) << What;
  ASSERT_EQ(R.Bitmap.Height(), Rgb.Height()) << What;
  ASSERT_EQ(Alpha.size(), size_t(Rgb.Width() * Rgb.Height())) << What;
  for (int32_t y = 0; y < Rgb.Height(); ++y)
    for (int32_t x = 0; x < Rgb.Width(); ++x) {
      const TBGRPixel a = PaletteColourOf(R.Bitmap, x, y), b = PaletteColourOf(Rgb, x, y);
      // The summed absolute difference of the three channels must stay within Tolerance.
      ASSERT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), Tolerance)
          << What << " pixel " << x << ',' << y;
      ASSERT_EQ(R.Mask.ScanLine(y)[x], uint8_t(Alpha[size_t(y * Rgb.Width() + x)])) << What << ' ' << x << ',' << y;
    }
}

TEST_F(IcoTest, IcotoolDepthsMatchMagick) {
  if (!HaveTool("icotool") || !HaveTool("convert")) GTEST_SKIP() << "icoutils or ImageMagick missing";
  struct TCase {
    int32_t Bits, Colours;
    bool Png;
  };
  for (const TCase c : {TCase{1, 2, false}, TCase{4, 4, false}, TCase{8, 4, false}, TCase{24, 4, false},
                        TCase{32, 0, false}, TCase{32, 0, true}}) {
    const std::string ico = Dir + "t.ico", src = Source(c.Colours);
    // The PNG case stores the source as a PNG entry (-r); the others store a BMP entry of the
    // given bit depth (-b).
    const std::string args = c.Png ? "-r '" + src + "'" : "-b " + std::to_string(c.Bits) + " '" + src + "'";
    ASSERT_EQ(test::Run("icotool -c -o '" + ico + "' " + args), 0);
    const auto data = ReadBytes(ico);
    TReadOnlyMemoryStream probe(data.data(), int64_t(data.size()));
    // Both detectors are tried on the same stream; an icon must pass only the icon test.
    EXPECT_TRUE(IsIcoStream(probe));
    EXPECT_FALSE(IsCurStream(probe));
    TIconRead r;
    // IcoBackground is blue 30, green 200, red 10, the same colour as rgb(10,200,30) passed to
    // ImageMagick below.
    r.Params.IcoBackground = TBGRPixel{30, 200, 10};
    ReadIcon(data, r, false);
    const std::string what = std::to_string(c.Bits) + (c.Png ? " PNG" : "");
    ASSERT_TRUE(r.Ok) << what;
    // A 1-bit entry stays 1-bit; every other depth is read as 24-bit.
    EXPECT_EQ(r.Bitmap.PixelFormat(), c.Bits == 1 ? pf1bit : pf24bit) << what;
    TBitmap rgb;
    std::string alpha;
    MagickDecode(ico, 0, "rgb(10,200,30)", rgb, alpha);
    ASSERT_EQ(alpha.size(), 256u) << what;
    if (c.Bits == 1) {
      // A background other than white leaves the colour bits of transparent pixels as they are.
      EXPECT_EQ(PaletteColourOf(r.Bitmap, 15, 0), (TBGRPixel{0, 0, 0}));
      EXPECT_EQ(PaletteColourOf(r.Bitmap, 8, 0), (TBGRPixel{255, 255, 255}));
      EXPECT_EQ(PaletteColourOf(r.Bitmap, 0, 0), (TBGRPixel{0, 0, 0}));
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(r.Mask.ScanLine(y)[x], uint8_t(alpha[size_t(y * 16 + x)]));
      continue;
    }
    // Only the 32-bit entries with graded alpha get a tolerance of 3; palette and 24-bit entries
    // must match exactly.
    ExpectSameAsMagick(r, rgb, alpha, c.Bits == 32 ? 3 : 0, what);
  }
}

TEST_F(IcoTest, CursorHotSpotsAndEntries) {
  if (!HaveTool("icotool") || !HaveTool("convert")) GTEST_SKIP() << "icoutils or ImageMagick missing";
  const std::string cur = Dir + "c.cur";
  // Two entries: 8-bit with hot spot (3, 5) and 32-bit with hot spot (7, 9).
  ASSERT_EQ(test::Run("icotool -c --cursor -o '" + cur + "' -X 3 -Y 5 -b 8 '" + Source(4) + "' -X 7 -Y 9 -b 32 '" +
                      Source(0) + "'"),
            0);
  const auto data = ReadBytes(cur);
  TReadOnlyMemoryStream probe(data.data(), int64_t(data.size()));
  EXPECT_TRUE(IsCurStream(probe));
  EXPECT_FALSE(IsIcoStream(probe));
  for (int32_t index : {0, 1}) {
    TIconRead r;
    r.Params.CurBackground = TBGRPixel{30, 200, 10};
    ReadIcon(data, r, true, index);
    ASSERT_TRUE(r.Ok) << index;
    EXPECT_EQ(r.Params.CurHotSpotX, index ? 7 : 3);
    EXPECT_EQ(r.Params.CurHotSpotY, index ? 9 : 5);
    // Each entry reads as one sample per pixel, with the entry's bit depth as BitsPerSample.
    EXPECT_EQ(r.Params.SamplesPerPixel, 1);
    EXPECT_EQ(r.Params.BitsPerSample, index ? 32 : 8);
    TBitmap rgb;
    std::string alpha;
    MagickDecode(cur, index, "rgb(10,200,30)", rgb, alpha);
    ExpectSameAsMagick(r, rgb, alpha, index ? 3 : 0, "cursor " + std::to_string(index));
  }
  TIconRead past;
  // Index 2 is past the two entries, so the read fails.
  ReadIcon(data, past, true, 2);
  EXPECT_FALSE(past.Ok);
}

TEST_F(IcoTest, MagickIconsOfSeveralSizes) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  const std::string ico = Dir + "m.ico";
  // Two entries, the 4-colour source at 16 x 16 and the gradient resized to 48 x 48.
  ASSERT_EQ(test::Run("convert '" + Source(4) + "' \\( '" + Source(0) + "' -resize 48x48 \\) '" + ico + "'"), 0);
  const auto data = ReadBytes(ico);
  for (int32_t index : {0, 1}) {
    TIconRead r;
    // No background is set here, and the comparison below flattens over white.
    ReadIcon(data, r, false, index);
    ASSERT_TRUE(r.Ok) << index;
    TBitmap rgb;
    std::string alpha;
    MagickDecode(ico, index, "white", rgb, alpha);
    ExpectSameAsMagick(r, rgb, alpha, 3, "magick " + std::to_string(index));
  }
}

// --- Hand-made directories -------------------------------------------------------

void Put16(std::vector<uint8_t>& D, uint32_t V) { D.insert(D.end(), {uint8_t(V), uint8_t(V >> 8)}); }
// Little-endian: the low 16 bits are written first.
void Put32(std::vector<uint8_t>& D, uint32_t V) {
  Put16(D, V & 0xFFFF);
  Put16(D, V >> 16);
}

// Settings for one hand-made entry; W, H and Colors and the two 16-bit fields F1, F2 go into the
// directory, HdrW, HdrH and Bits into the bitmap header, and HdrH is the colour rows and AND rows
// together.
struct TEntry {
  uint8_t W = 16, H = 16, Colors = 16;
  uint16_t F1 = 1, F2 = 4;
  int32_t HdrW = 16, HdrH = 32;
  uint16_t Bits = 4;
  int32_t PixelsPerMetre = 3780;  // 96 DPI
  uint8_t Fill = 0x12;            // every byte of the colour rows
  uint8_t AndFill = 0x00;
};

// One-entry directory of type Type, image data as the entry says.
std::vector<uint8_t> HandmadeIcon(uint16_t Type, const TEntry& E, int32_t TableEntries) {
  // A 40-byte header: size, width, height, 1 plane, bit count, two zero fields, horizontal and
  // vertical pixels per metre, and two zero fields.
  std::vector<uint8_t> image;
  Put32(image, 40);
  Put32(image, uint32_t(E.HdrW));
  Put32(image, uint32_t(E.HdrH));
  Put16(image, 1);
  Put16(image, E.Bits);
  for (int i = 0; i < 2; ++i) Put32(image, 0);
  Put32(image, uint32_t(E.PixelsPerMetre));
  Put32(image, uint32_t(E.PixelsPerMetre));
  Put32(image, 0);
  Put32(image, 0);
  // Table entry i is blue i, green 2i, red 255 - i, and a zero byte.
  for (int32_t i = 0; i < TableEntries; ++i) image.insert(image.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 0});
  const int64_t w = E.HdrW, h = E.HdrH / 2;
  // A zero bit count is sized as 4 bits so rows can still be laid out.
  const int64_t bits = E.Bits ? E.Bits : 4;
  // Rows are padded to 4 bytes; for 16 x 16 at 4 bits that is 8 x 16 = 128 colour bytes and 4 x 16
  // = 64 AND bytes; beyond 65536 pixels no pixel data is written.
  if (w * h <= 65536) image.insert(image.end(), size_t((w * bits + 31) / 32 * 4 * h), E.Fill);
  if (w * h <= 65536) image.insert(image.end(), size_t((w + 31) / 32 * 4 * h), E.AndFill);
  // Directory: reserved 0, Type, one entry, then the 16-byte entry whose image offset is 22 = 6 +
  // 16.
  std::vector<uint8_t> d;
  Put16(d, 0);
  Put16(d, Type);
  Put16(d, 1);
  d.insert(d.end(), {E.W, E.H, E.Colors, 0});
  Put16(d, E.F1);
  Put16(d, E.F2);
  Put32(d, uint32_t(image.size()));
  Put32(d, 22);
  d.insert(d.end(), image.begin(), image.end());
  return d;
}

TEST(Ico, HeaderSizeWinsForIconsOnly) {
  TEntry e;
  // Header 32 x 64 against a 16 x 16 directory entry.
  e.HdrW = 32;
  e.HdrH = 64;
  const auto data = HandmadeIcon(1, e, 16);
  TIconRead icon;
  ReadIcon(data, icon, false);
  ASSERT_TRUE(icon.Ok);
  EXPECT_EQ(icon.Bitmap.Width(), 32);
  // An icon takes its size from the header: 32 wide and 64 / 2 = 32 high.
  EXPECT_EQ(icon.Bitmap.Height(), 32);
  EXPECT_EQ(icon.Params.DpiX, 96);
  EXPECT_EQ(icon.Params.ColorMapCount, 16);
  // Pixel 0 is index 1 (the byte 0x12's high nibble): blue 1, green 2, red 254.
  EXPECT_EQ(PaletteColourOf(icon.Bitmap, 0, 0), (TBGRPixel{1, 2, 254}));
  // Pixel 1 is the low nibble 2: blue 2, green 4, red 253.
  EXPECT_EQ(PaletteColourOf(icon.Bitmap, 1, 31), (TBGRPixel{2, 4, 253}));
  TIconRead cursor;
  const auto cur = HandmadeIcon(2, e, 16);  // its bit count comes from the header alone
  ReadIcon(cur, cursor, true);
  ASSERT_TRUE(cursor.Ok);
  // A cursor keeps the directory's 16 x 16, and its hot spot is F1 = 1, F2 = 4.
  EXPECT_EQ(cursor.Bitmap.Width(), 16);
  EXPECT_EQ(cursor.Bitmap.Height(), 16);
  EXPECT_EQ(cursor.Params.CurHotSpotX, 1);
  EXPECT_EQ(cursor.Params.CurHotSpotY, 4);
}

TEST(Ico, OneBitTransparentAndInvertingPixels) {
  TEntry e;
  e.Colors = 2;
  e.Bits = 1;
  e.F2 = 1;
  e.Fill = 0x0F;     // pixels 0-3 colour 0, 4-7 colour 1 in every byte
  e.AndFill = 0x33;  // pixels 2, 3, 6, 7 of every byte are not drawn
  for (bool whiteBackground : {false, true}) {
    TIconRead r;
    r.Params.IcoBackground = whiteBackground ? TBGRPixel{255, 255, 255} : TBGRPixel{0, 0, 0};
    // Two table entries, then overwritten below.
    auto data = HandmadeIcon(1, e, 2);
    // A black, white table.
    const size_t table = 22 + 40;
    // The first three bytes of entry 0 become 0 (black) and of entry 1 become 255 (white).
    for (int i = 0; i < 3; ++i) data[table + size_t(i)] = 0, data[table + 4 + size_t(i)] = 255;
    ReadIcon(data, r, false);
    ASSERT_TRUE(r.Ok);
    ASSERT_EQ(r.Bitmap.PixelFormat(), pf1bit);
    // Row 5's first byte holds pixels 0-7, the most significant bit first.
    const uint8_t bits = static_cast<const uint8_t*>(r.Bitmap.ScanLine(5))[0];
    // Pixels 2, 3 are transparent (colour 0): the background; 6, 7 invert (colour 1): its opposite.
    EXPECT_EQ(bits, whiteBackground ? 0x3C : 0x0F);
    // Pixel 2 has its AND bit set and is masked to 0; pixel 4 does not and is 255.
    EXPECT_EQ(r.Mask.ScanLine(5)[2], 0);
    EXPECT_EQ(r.Mask.ScanLine(5)[4], 255);
  }
}

TEST(Ico, ColourCount255GivesFullPalette) {
  TEntry e;
  e.Colors = 255;
  e.Bits = 8;
  e.F2 = 8;
  TIconRead r;
  ReadIcon(HandmadeIcon(1, e, 256), r, false);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Params.ColorMapCount, 256);
  // Byte 0x12 is index 18: blue 18, green 36, red 237.
  EXPECT_EQ(PaletteColourOf(r.Bitmap, 3, 3), (TBGRPixel{0x12, 0x24, 255 - 0x12}));
}

TEST(Ico, LyingDirectoriesFail) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
    bool Detected;
  };
  TEntry e;
  const auto good = HandmadeIcon(1, e, 16);
  auto farOffset = good;
  // Bytes 18-21 hold the image offset; 0x7FFF = 32767 lies far past the 318-byte file.
  farOffset[18] = 0xFF, farOffset[19] = 0x7F;
  auto shortRows = good;
  // Drops the 64 AND bytes and 20 of the colour bytes.
  shortRows.resize(good.size() - 64 - 20);
  TEntry noBits = e;
  noBits.Bits = 0, noBits.F2 = 0, noBits.Colors = 0;
  TEntry huge = e;
  // 70000 x 70000 pixels is over 65536, so no pixel data is written.
  huge.W = 0, huge.H = 0, huge.HdrW = 70000, huge.HdrH = 140000;
  TEntry twoBits = e;
  twoBits.Bits = 2, twoBits.F2 = 2;
  auto zeroCount = good;
  // Byte 4 is the entry count.
  zeroCount[4] = 0;
  // Cut inside the colour table; and a directory of two entries, cut after the first.
  const std::vector<uint8_t> shortTable(good.begin(), good.begin() + 22 + 40 + 8);
  // The count says two, but the data stops after the header and the first entry.
  auto twoEntries = std::vector<uint8_t>(good.begin(), good.begin() + 6 + 16);
  twoEntries[4] = 2;
  const TCase cases[] = {
      {"colour table cut short", shortTable, true},
      {"offset past the end", farOffset, true},
      {"colour rows cut short", shortRows, true},
      {"no bit count, no colour count", HandmadeIcon(1, noBits, 0), true},
      {"70000 pixels wide", HandmadeIcon(1, huge, 0), true},
      {"2 bits per pixel", HandmadeIcon(1, twoBits, 4), true},
      {"no entries", zeroCount, false},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 6), false},
  };
  for (const TCase& c : cases) {
    TIconRead r;
    ReadIcon(c.Data, r, false);
    EXPECT_FALSE(r.Ok) << c.Name;
    // Even failed reads must leave the position within the data.
    EXPECT_TRUE(r.InsideStream) << c.Name;
    TReadOnlyMemoryStream s(c.Data.data(), int64_t(c.Data.size()));
    EXPECT_EQ(IsIcoStream(s), c.Detected) << c.Name;
    // Detection leaves the stream at the start.
    EXPECT_EQ(s.Position(), 0);
  }
  TIconRead past;
  ReadIcon(good, past, false, 1);
  EXPECT_FALSE(past.Ok);
  TIconRead second;
  ReadIcon(twoEntries, second, false, 1);
  EXPECT_FALSE(second.Ok);
  EXPECT_TRUE(second.InsideStream);
}

// A BMP saved under an icon name loads as that BMP; the component finds icons by content.
TEST_F(IcoTest, BmpUnderAnIconNameAndTheImageComponent) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  // BMP3 writes a plain BMP.
  ASSERT_EQ(test::Run("convert -size 7x5 gradient:red-blue BMP3:'" + Dir + "b.bmp'"), 0);
  const auto bmp = ReadBytes(Dir + "b.bmp");
  TIconRead r;
  // The icon reader accepts BMP content and reads it as a picture.
  ReadIcon(bmp, r, false);
  ASSERT_TRUE(r.Ok);
  TBitmap magick;
  ASSERT_EQ(test::Run("convert '" + Dir + "b.bmp' -depth 8 ppm:'" + Dir + "b.ppm'"), 0);
  ASSERT_TRUE(ReadPnm(Dir + "b.ppm", magick));
  ASSERT_EQ(r.Bitmap.Width(), 7);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(PaletteColourOf(r.Bitmap, x, y), PaletteColourOf(magick, x, y));
  TIconRead cursor;
  ReadIcon(bmp, cursor, true);
  EXPECT_FALSE(cursor.Ok);  // only the icon reader knows this case

  // The rest needs icotool.
  if (!HaveTool("icotool")) return;
  ASSERT_EQ(test::Run("icotool -c -o '" + Dir + "i.ico' -b 8 '" + Source(4) + "'"), 0);
  // The type is found from the file's content.
  EXPECT_EQ(DetectFileType(Dir + "i.ico", true), ioICO);
  TBitmap loaded;
  TImagerIO io(nullptr);
  io.AttachBitmap(&loaded);
  // The load goes through the component, which picks the reader by the file's extension.
  io.LoadFromFileByExtension(Dir + "i.ico");
  ASSERT_FALSE(io.Aborted());
  EXPECT_EQ(loaded.Width(), 16);
}

}  // namespace
}  // namespace kv
