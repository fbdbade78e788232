// PNG reader and writer against ImageMagick, pngcheck and netpbm: every
// colour type and depth ImageMagick makes is read by us and compared with
// its own decoding; what we write passes pngcheck and decodes alike there.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <zlib.h>

#include "codec_test_util.h"
#include "imaging/formats/codec_failure.h"
#include "imaging/formats/png.h"
#include "imaging/model/parallel_rows.h"

namespace kv::test {
namespace {

// Fixture for the PNG tests: every test gets a temporary folder and a 33x21 photo-like bitmap,
// kept in Src for the writer tests and written to Source as a PPM for ImageMagick to convert from.
class PngTest : public TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    // GTEST_SKIP inside SetUp skips the test body, so no test runs without both tools.
    if (!HaveTool("convert") || !HaveTool("pngcheck")) GTEST_SKIP() << "ImageMagick or pngcheck missing";
    Src = PhotoLike(33, 21);
    Source = Dir + "src.ppm";
    WritePnm(Source, *Src);
  }
  // ImageMagick's own decoding as 8-bit RGBA.
  std::string Rgba(const std::string& Png) { return ToolBytes("convert " + Png + " -depth 8 rgba:-"); }

  std::unique_ptr<TBitmap> Src;
  std::string Source;
};

TEST_F(PngTest, ReadsEveryKindImageMagickWrites) {
  // The gradient becomes the opacity through copy_opacity, so alpha varies over the whole picture;
  // in cut, the white field with a black rectangle gives opacity of only fully on or fully off.
  const std::string alpha = " \\( -size 33x21 gradient: -rotate 0 \\) -alpha off -compose copy_opacity -composite ";
  const std::string cut = " \\( -size 33x21 xc:white -fill black -draw 'rectangle 5,5 20,15' \\) -alpha off "
                          "-compose copy_opacity -composite ";
  // Bits and Samples are what the reader must report in the params, OneBit expects a pf1bit bitmap
  // instead of pf24bit, and Tolerance is the largest colour or alpha difference allowed against
  // ImageMagick's decoding (1 for the 16-bit cases).
  struct TCase {
    const char* Name;
    std::string Convert;  // between the source and the output name
    int32_t Bits, Samples;
    bool OneBit, HasAlpha, Interlaced;
    int Tolerance;
  };
  const TCase cases[] = {
      {"rgb8", " PNG24:", 8, 3, false, false, false, 0},
      {"rgb16", " -depth 16 PNG48:", 16, 3, false, false, false, 1},
      {"rgba8", alpha + "PNG32:", 8, 4, false, true, false, 0},
      {"rgba16", alpha + "-depth 16 PNG64:", 16, 4, false, true, false, 1},
      {"palette8", " -colors 200 PNG8:", 8, 1, false, false, false, 0},
      {"palette4", " -colors 12 -define png:bit-depth=4 PNG8:", 4, 1, false, false, false, 0},
      {"palette2", " -colors 4 -define png:bit-depth=2 PNG8:", 2, 1, false, false, false, 0},
      {"palette-trns", cut + "-colors 30 PNG8:", 8, 1, false, true, false, 0},
      {"gray1", " -colorspace gray -threshold 50% -define png:bit-depth=1 -define png:color-type=0 PNG:", 1, 1,
       true, false, false, 0},
      {"gray2", " -colorspace gray -depth 2 -define png:bit-depth=2 -define png:color-type=0 PNG:", 2, 1, false,
       false, false, 0},
      {"gray4", " -colorspace gray -depth 4 -define png:bit-depth=4 -define png:color-type=0 PNG:", 4, 1, false,
       false, false, 0},
      {"gray8", " -colorspace gray -define png:color-type=0 PNG:", 8, 1, false, false, false, 0},
      {"gray16", " -colorspace gray -depth 16 -define png:color-type=0 PNG:", 16, 1, false, false, false, 1},
      {"gray-alpha", " -colorspace gray" + alpha + "-define png:color-type=4 PNG:", 8, 2, false, true, false, 0},
      {"interlaced-rgb", " -interlace PNG PNG24:", 8, 3, false, false, true, 0},
      {"interlaced-rgba", alpha + "-interlace PNG PNG32:", 8, 4, false, true, true, 0},
      {"interlaced-palette", " -colors 50 -interlace PNG PNG8:", 8, 1, false, false, true, 0},
      {"interlaced-gray1", " -colorspace gray -threshold 50% -interlace PNG -define png:bit-depth=1 "
       "-define png:color-type=0 PNG:", 1, 1, true, false, true, 0},
      {"gamma", " -set gamma 0.6 PNG24:", 8, 3, false, false, false, 0},
  };
  for (const TCase& c : cases) {
    const std::string png = Dir + c.Name + ".png";
    ASSERT_EQ(kv::test::Run("convert " + Source + c.Convert + png), 0) << c.Name;
    TBitmap b;
    TIMMask mask;
    TIOParamsVals p(nullptr);
    // Passing a mask keeps alpha in the mask instead of compositing it into the colours.
    ASSERT_TRUE(ReadFile(ReadPngStream, png, b, p, false, &mask)) << c.Name;
    EXPECT_EQ(p.BitsPerSample, c.Bits) << c.Name;
    EXPECT_EQ(p.SamplesPerPixel, c.Samples) << c.Name;
    EXPECT_EQ(p.PngInterlaced, c.Interlaced) << c.Name;
    // Only the 1-bit gray files stay 1-bit; every other kind, including 2- and 4-bit gray and
    // small palettes, is expanded to 24-bit.
    EXPECT_EQ(b.PixelFormat(), c.OneBit ? pf1bit : pf24bit) << c.Name;
    // The mask is filled exactly when the file carries alpha, whether from an alpha channel or
    // from palette transparency.
    EXPECT_EQ(!mask.IsEmpty(), c.HasAlpha) << c.Name;
    // A colour map is reported only for the palette cases; the name test also matches
    // "palette-trns" and "interlaced-palette".
    EXPECT_EQ(p.ColorMapCount > 0, std::string(c.Name).find("palette") != std::string::npos) << c.Name;
    int colour, alphaDiff;
    // CompareToRgba returns the largest colour difference and the largest alpha difference against
    // ImageMagick's 8-bit RGBA bytes.
    CompareToRgba(b, mask, Rgba(png), colour, alphaDiff);
    EXPECT_LE(colour, c.Tolerance) << c.Name;
    EXPECT_LE(alphaDiff, c.Tolerance) << c.Name;
  }
}

// With bKGD left out and no mask given, alpha is blended over PngBackground; TBGRPixel{0, 128,
// 255} is blue 0, green 128, red 255, which ImageMagick writes as rgb(255,128,0).
TEST_F(PngTest, AlphaWithoutAMaskIsCompositedOverTheBackground) {
  const std::string png = Dir + "a.png";
  ASSERT_EQ(kv::test::Run("convert " + Source +
                          " \\( -size 33x21 gradient: \\) -alpha off -compose copy_opacity -composite "
                          "-define png:exclude-chunk=bKGD PNG32:" + png),
            0);
  TBitmap b;
  TIOParamsVals p(nullptr);
  p.PngBackground = TBGRPixel{0, 128, 255};
  ASSERT_TRUE(ReadFile(ReadPngStream, png, b, p));
  TIMMask none;
  int colour, alpha;
  CompareToRgba(b, none, ToolBytes("convert " + png + " -background 'rgb(255,128,0)' -flatten -depth 8 rgba:-"), colour,
          alpha);
  EXPECT_LE(colour, 1);
  // With a bKGD chunk that colour is used and becomes the record's background.
  TIMMask m;
  // Read again with a mask, so b keeps unblended colours and m the alpha, ready to be written with
  // both.
  ASSERT_TRUE(ReadFile(ReadPngStream, png, b, p, false, &m));
  TIOParamsVals w(nullptr);
  // TBGRPixel{200, 10, 20} is rgb(20,10,200); the writer stores it as the file's background.
  w.PngBackground = TBGRPixel{200, 10, 20};
  TMemoryStream out;
  TCodecRun run;
  WritePngStream(out, b, w, run.Progress, &m);
  ASSERT_FALSE(run.Aborted);
  out.SaveToFile(png);
  TIOParamsVals q(nullptr);
  // No mask on this read, so alpha is blended over the background the file itself states, and that
  // background is also reported in q.
  ASSERT_TRUE(ReadFile(ReadPngStream, png, b, q));
  EXPECT_EQ(q.PngBackground, (TBGRPixel{200, 10, 20}));
  CompareToRgba(b, none, ToolBytes("convert " + png + " -background 'rgb(20,10,200)' -flatten -depth 8 rgba:-"), colour,
          alpha);
  EXPECT_LE(colour, 1);
}

// A red and blue picture at bit depth 1 is a two-entry palette, not black and white; pngcheck
// confirms the kind, and the reader must give a 24-bit bitmap with exactly the palette colours.
TEST_F(PngTest, OneBitPaletteKeepsItsColours) {
  const std::string png = Dir + "p1.png";
  ASSERT_EQ(kv::test::Run("convert -size 13x7 xc:red -fill blue -draw 'rectangle 2,2 8,4' -define png:bit-depth=1 "
                          "PNG8:" + png),
            0);
  ASSERT_NE(RunCapture("pngcheck -v " + png).find("1-bit palette"), std::string::npos);
  TBitmap b;
  TIMMask m;
  TIOParamsVals p(nullptr);
  ASSERT_TRUE(ReadFile(ReadPngStream, png, b, p, false, &m));
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  int colour, alpha;
  CompareToRgba(b, m, Rgba(png), colour, alpha);
  EXPECT_EQ(colour, 0);
}

TEST_F(PngTest, WrittenFilesPassPngcheckAndDecodeAlike) {
  // Alpha: a horizontal ramp with a fully transparent corner.
  TIMMask mask;
  // The alpha ramp runs from 20 at x = 0 to 32 * 7 + 20 = 244 at x = 32, so no pixel is fully
  // opaque, and the 4x4 corner is fully transparent.
  mask.AllocateBits(33, 21, 8);
  for (int32_t y = 0; y < 21; ++y)
    for (int32_t x = 0; x < 33; ++x) mask.ScanLine(y)[x] = (x < 4 && y < 4) ? 0 : uint8_t(x * 7 + 20);
  TBitmap twoColours(33, 21);
  // Only two colours, so a 1-bit write can hold them in a two-entry palette.
  Fill24(twoColours, [](int32_t x, int32_t y) { return (x + y) % 3 ? TBGRPixel{0, 200, 30} : TBGRPixel{90, 0, 10}; });
  // Every row of the 1-bit picture differs, as each is 0x5A xored with its row number.
  TBitmap bits(33, 21, pf1bit);
  for (int32_t y = 0; y < 21; ++y)
    for (int32_t i = 0; i < bits.RowBytes(); ++i) static_cast<uint8_t*>(bits.ScanLine(y))[i] = uint8_t(0x5A ^ y);

  // Filter and Level go into PngFilter and PngCompression; Check is text pngcheck -v must print;
  // Exact means the decoded pixels must equal the bitmap written.
  struct TCase {
    const char* Name;
    const TBitmap* Bitmap;
    int32_t Bits, Samples;
    bool Interlaced, WithMask;
    uint8_t Filter;
    int32_t Level;
    const char* Check;  // text pngcheck -v prints for this file
    bool Exact;         // decodes to the source pixels
  };
  const TCase cases[] = {
      {"rgb", Src.get(), 8, 3, false, false, 0, 5, "RGB", true},
      {"rgb-paeth-9", Src.get(), 8, 3, false, false, 2, 9, "RGB", true},
      {"rgb-sub-0", Src.get(), 16, 3, false, false, 1, 0, "RGB", true},
      {"rgb-interlaced", Src.get(), 8, 3, true, false, 0, 5, "interlaced", true},
      {"rgba", Src.get(), 8, 3, false, true, 0, 5, "RGB+alpha", true},
      {"rgba-interlaced", Src.get(), 8, 3, true, true, 0, 5, "RGB+alpha", true},
      {"palette8", Src.get(), 8, 1, false, false, 0, 5, "256 palette entries", false},
      {"palette4-trns", Src.get(), 4, 1, false, true, 0, 5, "17 palette entries", false},
      {"bits", &bits, 1, 1, false, false, 0, 5, "1-bit grayscale", true},
      {"bits-to-rgb", &bits, 8, 3, false, false, 0, 5, "RGB", true},
      {"two-colours", &twoColours, 1, 1, false, false, 0, 5, "1-bit palette", true},
  };
  for (const TCase& c : cases) {
    TIOParamsVals p(nullptr);
    p.BitsPerSample = c.Bits;
    p.SamplesPerPixel = c.Samples;
    p.PngInterlaced = c.Interlaced;
    p.PngFilter = c.Filter;
    p.PngCompression = c.Level;
    // The background and the unequal DPI values are written into every file; 300 against 150 shows
    // the two axes are not swapped when read back.
    p.PngBackground = TBGRPixel{1, 2, 3};
    p.DpiX = 300;
    p.DpiY = 150;
    TMemoryStream out;
    TCodecRun run;
    WritePngStream(out, *c.Bitmap, p, run.Progress, c.WithMask ? &mask : nullptr);
    ASSERT_FALSE(run.Aborted) << c.Name;
    // A complete write reports progress up to 100.
    EXPECT_EQ(run.LastProgress, 100) << c.Name;
    const std::string png = Dir + c.Name + ".png";
    out.SaveToFile(png);
    // Standard error is merged so a failure message from pngcheck is part of the output printed
    // with the failure.
    const TToolRun check = RunTool("pngcheck -v " + png + " 2>&1");
    EXPECT_EQ(check.Status, 0) << c.Name << check.Output;
    EXPECT_NE(check.Output.find(c.Check), std::string::npos) << c.Name << check.Output;

    TBitmap back;
    TIMMask backMask;
    TIOParamsVals q(nullptr);
    ASSERT_TRUE(ReadFile(ReadPngStream, png, back, q, false, &backMask)) << c.Name;
    EXPECT_EQ(q.DpiX, 300);
    EXPECT_EQ(q.DpiY, 150);
    int colour, alpha;
    // ImageMagick must decode our file exactly as our reader does, in colour and in alpha.
    CompareToRgba(back, backMask, Rgba(png), colour, alpha);
    EXPECT_EQ(colour, 0) << c.Name;
    EXPECT_EQ(alpha, 0) << c.Name;
    if (c.Exact && c.Bitmap->PixelFormat() == pf24bit) {
      EXPECT_EQ(MaxDiffToPpm(back, Source), c.Bitmap == Src.get() ? 0 : MaxDiffToPpm(back, Source)) << c.Name;
    }
    // Setting y to 21 and breaking ends both loops, so a case reports only its first differing
    // pixel.
    if (c.Exact) {
      // Pixel for pixel the bitmap we wrote (bits expand to black and white).
      for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 33; ++x) {
          const TColor want = c.Bitmap->GetPixelColor(x, y), got = back.GetPixelColor(x, y);
          if (want != got) {
            ADD_FAILURE() << c.Name << " at " << x << ',' << y;
            y = 21;
            break;
          }
        }
    }
    // With RGB the 8-bit alpha comes back unchanged; with a palette the check is only that a pixel
    // reads back as 0 exactly where the source alpha is below 255.
    if (c.WithMask) {
      for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 33; ++x)
          if (c.Samples == 3) EXPECT_EQ(backMask.ScanLine(y)[x], mask.ScanLine(y)[x]);
          else EXPECT_EQ(backMask.ScanLine(y)[x] == 0, mask.ScanLine(y)[x] != 255);
    }
  }
  // netpbm reads what we write.
  if (HaveTool("pngtopnm")) {
    // pngtopnm's decoding of the plain RGB file must match our reading of it exactly.
    ASSERT_EQ(kv::test::Run("pngtopnm " + Dir + "rgb.png > " + Dir + "rgb.ppm"), 0);
    TBitmap b;
    TIOParamsVals p(nullptr);
    ASSERT_TRUE(ReadFile(ReadPngStream, Dir + "rgb.png", b, p));
    EXPECT_EQ(MaxDiffToPpm(b, Dir + "rgb.ppm"), 0);
  }
}

// A palette write stores the background as colour map entry 0; the read asks for the params only,
// so the bitmap stays empty.
TEST_F(PngTest, PaletteWriteHasTheBackgroundAsEntryZero) {
  TIOParamsVals p(nullptr);
  p.SamplesPerPixel = 1;
  p.BitsPerSample = 8;
  p.PngBackground = TBGRPixel{11, 22, 33};
  TMemoryStream out;
  TCodecRun run;
  WritePngStream(out, *Src, p, run.Progress);
  ASSERT_FALSE(run.Aborted);
  out.SetPosition(0);
  TBitmap b;
  TIOParamsVals q(nullptr);
  TCodecRun r;
  ReadPngStream(out, b, q, r.Progress, true, nullptr);
  ASSERT_EQ(q.ColorMapCount, 256);
  EXPECT_EQ(q.ColorMap[0], (TBGRPixel{11, 22, 33}));
  EXPECT_EQ(q.BitsPerSample, 8);
  EXPECT_TRUE(b.Empty());
}

// The writer must not throw on this stream; failure shows only in run.Aborted.
TEST_F(PngTest, ShortWriteSetsTheAbortedFlag) {
  TShortStream out(100);
  TIOParamsVals p(nullptr);
  TCodecRun run;
  EXPECT_NO_THROW(WritePngStream(out, *Src, p, run.Progress));
  EXPECT_TRUE(run.Aborted);
}

// libpng's many small pieces (three a chunk, image data in chunks of 8 KiB)
// reach the stream in large blocks, and make the same file.
TEST_F(PngTest, WritesInLargeBlocks) {
  TKernelThreadsScope serial(1);
  // A multiplicative hash of the position makes noise that barely compresses, so 600x400x3 =
  // 720000 raw bytes give a file over 500 KiB.
  const auto noise = Make24(600, 400, [](int32_t x, int32_t y) {
    const uint32_t n = uint32_t(x * 7919 + y * 104729) * 2654435761u;
    return TBGRPixel{uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  });
  // Counts every call that reaches the stream.
  struct TCounting : TMemoryStream {
    int32_t Write(const void* Buffer, int32_t Count) override {
      ++Writes;
      return TMemoryStream::Write(Buffer, Count);
    }
    int Writes = 0;
  } out;
  TIOParamsVals p(nullptr);
  TCodecRun run;
  WritePngStream(out, *noise, p, run.Progress);
  ASSERT_FALSE(run.Aborted);
  ASSERT_GT(out.Size(), int64_t(500) << 10);
  // At most one write per 64 KiB of file plus two: a 700 KiB file, 716800 bytes, allows 716800 >>
  // 16 = 10 plus 2, so 12 writes.
  EXPECT_LE(out.Writes, int(out.Size() >> 16) + 2);
  const std::string png = Dir + "noise.png";
  out.SaveToFile(png);
  EXPECT_EQ(RunTool("pngcheck " + png).Status, 0);
  TBitmap back;
  TIOParamsVals q(nullptr);
  ASSERT_TRUE(ReadFile(ReadPngStream, png, back, q));
  int colour, alpha;
  TIMMask none;
  CompareToRgba(back, none, Rgba(png), colour, alpha);
  EXPECT_EQ(colour, 0);
  bool same = true;
  // 1800 bytes is one row of 600 pixels at 3 bytes each.
  for (int32_t y = 0; y < 400 && same; ++y) same = std::memcmp(back.ScanLine(y), noise->ScanLine(y), 1800) == 0;
  EXPECT_TRUE(same);
}

// Stores V big-endian, most significant byte first: 100000 is 0x000186A0 and becomes 00 01 86 A0.
void PutU32(std::vector<uint8_t>& F, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) F[At + i] = uint8_t(V >> (24 - 8 * i));
}

TEST_F(PngTest, CorruptFilesFailCleanly) {
  const std::string png = Dir + "c.png";
  ASSERT_EQ(kv::test::Run("convert " + Source + " -interlace PNG PNG32:" + png), 0);
  const std::vector<uint8_t> good = ReadBytes(png);
  // After the 8-byte signature the IHDR chunk has its length at 8, type at 12, width at 16 and
  // height at 20; its 13 data bytes end at 29, where the CRC over the 17 bytes of type and data
  // begins.
  std::vector<uint8_t> huge = good;  // IHDR of 100000 x 100000, CRC fixed up
  PutU32(huge, 16, 100000);
  PutU32(huge, 20, 100000);
  PutU32(huge, 29, uint32_t(crc32(0, &huge[12], 17)));
  std::vector<uint8_t> badCrc = good;
  // Flipping bits of a byte in the middle of the file leaves it broken in the middle.
  badCrc[good.size() / 2] ^= 0x55;  // inside the image data
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
  };
  const TCase cases[] = {
      {"empty", {}},
      {"not png", std::vector<uint8_t>(100, 'x')},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"cut in the data", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"huge", huge},
      {"bad crc", badCrc},
  };
  // Every broken file must set Aborted, with and without a mask.
  for (const TCase& c : cases) {
    for (bool withMask : {false, true}) {
      TReadOnlyMemoryStream s(c.Data.data(), int64_t(c.Data.size()));
      TBitmap b;
      TIMMask m;
      TIOParamsVals p(nullptr);
      TCodecRun run;
      ReadPngStream(s, b, p, run.Progress, false, withMask ? &m : nullptr);
      EXPECT_TRUE(run.Aborted) << c.Name;
    }
  }
  // The content test must leave the stream where it found it; four bytes cannot hold the 8-byte
  // signature, so it fails.
  TReadOnlyMemoryStream s(good.data(), int64_t(good.size()));
  EXPECT_TRUE(IsPngStream(s));
  EXPECT_EQ(s.Position(), 0);
  TReadOnlyMemoryStream j(huge.data(), 4);
  EXPECT_FALSE(IsPngStream(j));
  EXPECT_EQ(j.Position(), 0);
}

// A few bytes stating a picture of hundreds of megapixels: refused before
// the picture is allocated, so neither time nor memory go into it.
// Appends a chunk with its CRC; Length, when given, is what the chunk states.
void AddChunk(std::vector<uint8_t>& F, const char* Type, const std::vector<uint8_t>& Data,
              std::optional<uint32_t> Length = std::nullopt) {
  // A chunk is its length, its four-letter type, its data and a CRC over type and data; the CRC
  // always covers the data actually appended, so a stated Length larger than Data gives a chunk
  // whose CRC fits but whose data runs past the file's end.
  const size_t at = F.size();
  F.resize(at + 8);
  PutU32(F, at, Length.value_or(uint32_t(Data.size())));
  std::memcpy(&F[at + 4], Type, 4);
  F.insert(F.end(), Data.begin(), Data.end());
  F.resize(F.size() + 4);
  PutU32(F, F.size() - 4, uint32_t(crc32(0, &F[at + 4], uInt(4 + Data.size()))));
}

// The header states 23000 x 23000 RGB at 8 bits, about 529 million pixels, while the image data is
// only 64 compressed zero bytes, under 100 bytes in all.
TEST_F(PngTest, TinyFileWithAHugeHeaderIsRefusedBeforeAllocating) {
  const auto chunk = [](std::vector<uint8_t>& F, const char* Type, const std::vector<uint8_t>& Data) {
    AddChunk(F, Type, Data);
  };
  for (const bool interlaced : {false, true}) {
    // The 8-byte PNG signature.
    std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr(13);
    PutU32(ihdr, 0, 23000);
    PutU32(ihdr, 4, 23000);
    // IHDR bytes 10 and 11 stay 0 (compression and filter method); byte 12 chooses interlacing.
    ihdr[8] = 8;   // bits
    ihdr[9] = 2;   // RGB
    ihdr[12] = interlaced ? 1 : 0;
    chunk(f, "IHDR", ihdr);
    const uint8_t zero[64] = {};
    // packedSize starts as the buffer's room and comes back as the packed length.
    uLongf packedSize = 128;
    std::vector<uint8_t> idat(packedSize);
    ASSERT_EQ(compress(idat.data(), &packedSize, zero, sizeof zero), Z_OK);
    idat.resize(packedSize);
    chunk(f, "IDAT", idat);
    chunk(f, "IEND", {});
    EXPECT_LT(f.size(), 100u);
    TReadOnlyMemoryStream s(f.data(), int64_t(f.size()));
    TBitmap b;
    TIOParamsVals p(nullptr);
    TCodecRun run;
    ReadPngStream(s, b, p, run.Progress, false, nullptr);
    EXPECT_TRUE(run.Aborted) << interlaced;
    // A bitmap of at most one pixel shows no picture of the stated size was allocated.
    EXPECT_LE(int64_t(b.Width()) * b.Height(), 1) << "the picture was allocated";
    EXPECT_EQ(p.Width, 23000);  // the header itself was read
  }
}

// A chunk before the picture data that states nearly 2 GiB (known kinds and
// unknown ones alike) is refused as too large before anything is set aside
// for it, instead of being read into a buffer of the stated size.
TEST_F(PngTest, AChunkStatingGigabytesIsRefusedBeforeItsDataIsRead) {
  // Three kinds the reader knows and one it does not, each stating 0x7FFFFF00 bytes but holding
  // 100.
  for (const char* type : {"tEXt", "zTXt", "iCCP", "prVt"}) {
    std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr(13);
    PutU32(ihdr, 0, 16);
    PutU32(ihdr, 4, 12);
    ihdr[8] = 8;
    ihdr[9] = 2;
    AddChunk(f, "IHDR", ihdr);
    AddChunk(f, type, std::vector<uint8_t>(100, 'a'), 0x7FFFFF00u);
    EXPECT_LT(f.size(), 200u);
    TReadOnlyMemoryStream s(f.data(), int64_t(f.size()));
    TBitmap b;
    TIOParamsVals p(nullptr);
    TCodecRun run;
    // Clearing first makes TakeCodecFailure return this read's message only; it is checked word
    // for word.
    ClearCodecFailure();
    ReadPngStream(s, b, p, run.Progress, false, nullptr);
    EXPECT_TRUE(run.Aborted) << type;
    EXPECT_EQ(TakeCodecFailure(), "PNG-Block ist größer als erlaubt") << type;
  }
}

// A file of many small data chunks is read in large blocks, not piece by
// piece, and the stream is left where the PNG ends, for what follows it.
TEST_F(PngTest, ReadsInLargeBlocksAndStopsWhereThePngEnds) {
  // Random noise from ImageMagick compresses little, giving a file of many data chunks over 500
  // KiB.
  const std::string name = Dir + "noise.png";
  ASSERT_EQ(RunTool("convert -seed 5 -size 600x400 xc: +noise Random -depth 8 " + name).Status, 0);
  std::vector<uint8_t> bytes = ReadBytes(name);
  const size_t pngSize = bytes.size();
  ASSERT_GT(pngSize, size_t(500) << 10);
  // Bytes after the PNG's end; the reader must not consume them.
  for (const char c : std::string("what follows")) bytes.push_back(uint8_t(c));
  struct TCounting : TReadOnlyMemoryStream {
    using TReadOnlyMemoryStream::TReadOnlyMemoryStream;
    int32_t Read(void* Buffer, int32_t Count) override {
      ++Reads;
      return TReadOnlyMemoryStream::Read(Buffer, Count);
    }
    int Reads = 0;
  } s(bytes.data(), int64_t(bytes.size()));
  TBitmap b;
  TIMMask m;
  TIOParamsVals p(nullptr);
  TCodecRun run;
  ReadPngStream(s, b, p, run.Progress, false, &m);
  ASSERT_FALSE(run.Aborted);
  EXPECT_EQ(s.Position(), int64_t(pngSize));
  // At most one read per 64 KiB of the PNG plus four.
  EXPECT_LE(s.Reads, int(pngSize >> 16) + 4);
  int colour = 0, alpha = 0;
  CompareToRgba(b, m, Rgba(name), colour, alpha);
  EXPECT_EQ(colour, 0);
  EXPECT_EQ(alpha, 0);
}

}  // namespace
}  // namespace kv::test
