// The PNG writer filters and deflates large pictures strip by strip on every
// core. Checked against the serial writer (libpng's rows), pngcheck,
// ImageMagick and our reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "codec_test_util.h"
#include "imaging/formats/png.h"
#include "imaging/formats/png_idat.h"
#include "imaging/model/parallel_rows.h"

namespace kv::test {
namespace {

class ParallelPng : public TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    if (!HaveTool("convert") || !HaveTool("pngcheck")) GTEST_SKIP() << "ImageMagick or pngcheck missing";
  }
  // ImageMagick's own decoding as 8-bit RGBA.
  std::string Rgba(const std::string& Png) { return ToolBytes("convert " + Png + " -depth 8 rgba:-"); }
};

// The IDAT chunks of a file: how many, and their joined data inflated (the
// filtered rows); empty when the data is not one valid zlib stream.
struct TImageData {
  int Chunks = 0;
  std::string Rows;
};
TImageData InflateImageData(const std::string& File) {
  TImageData d;
  std::string z;
  const auto* f = reinterpret_cast<const uint8_t*>(File.data());
  for (size_t at = 8; at + 12 <= File.size();) {
    const uint32_t n = uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
    if (File.compare(at + 4, 4, "IDAT") == 0) {
      z.append(File, at + 8, n);
      ++d.Chunks;
    }
    at += 12 + size_t(n);
  }
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return d;
  s.next_in = reinterpret_cast<Bytef*>(z.data());
  s.avail_in = uInt(z.size());
  std::string out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    char buf[65536];
    s.next_out = reinterpret_cast<Bytef*>(buf);
    s.avail_out = sizeof buf;
    rc = inflate(&s, Z_NO_FLUSH);
    out.append(buf, sizeof buf - s.avail_out);
  }
  inflateEnd(&s);
  if (rc == Z_STREAM_END && s.avail_in == 0) d.Rows = out;
  return d;
}

// Large pictures have their rows filtered and deflated strip by strip on
// several threads. Strips of a few rows here (and of one row of a picture
// wider than deflate's window) put small pictures through every seam: the
// file must pass pngcheck, hold exactly the filtered rows the one-thread
// writer (libpng's rows) gives, decode alike in ImageMagick and in our reader,
// be the same for any number of threads, and report the same progress.
TEST_F(ParallelPng, StripsHoldTheSerialRowsInAFileOtherReadersDecodeAlike) {
  const auto photo = PhotoLike(150, 90);
  const auto wide = PhotoLike(12000, 3);
  TIMMask alpha;
  alpha.AllocateBits(150, 90, 8);
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 150; ++x) alpha.ScanLine(y)[x] = uint8_t(x < 9 && y < 9 ? 0 : (x * 5 + y * 3) & 0xFF);
  TBitmap bits(150, 90, pf1bit);
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t i = 0; i < bits.RowBytes(); ++i) static_cast<uint8_t*>(bits.ScanLine(y))[i] = uint8_t(0x5A ^ y ^ i);
  TBitmap twoColours(150, 90);
  Fill24(twoColours, [](int32_t x, int32_t y) { return (x * y) % 7 ? TBGRPixel{0, 200, 30} : TBGRPixel{90, 0, 10}; });
  const auto column = PhotoLike(1, 300);

  struct TCase {
    const char* Name;
    const TBitmap* Bitmap;
    int32_t Bits, Samples;
    bool WithMask;
    uint8_t Filter;
    int32_t Level;
    bool Exact;
  };
  const TCase cases[] = {
      {"rgb", photo.get(), 8, 3, false, 0, 5, true},
      {"rgb-sub-1", photo.get(), 8, 3, false, 1, 1, true},
      {"rgb-paeth-9", photo.get(), 8, 3, false, 2, 9, true},
      {"rgb-stored", photo.get(), 8, 3, false, 2, 0, true},
      {"rgba-paeth", photo.get(), 8, 3, true, 2, 6, true},
      {"palette8-paeth", photo.get(), 8, 1, false, 2, 5, false},
      {"palette4-trns", photo.get(), 4, 1, true, 1, 5, false},
      {"gray1-paeth", &bits, 1, 1, false, 2, 5, true},
      {"palette1", &twoColours, 1, 1, false, 1, 5, true},
      {"wide-paeth", wide.get(), 8, 3, false, 2, 5, true},
      {"column-paeth", column.get(), 8, 3, false, 2, 5, true},
  };
  const size_t oldStrip = SetIdatStripBytes(700);
  for (const TCase& c : cases) {
    TIOParamsVals p(nullptr);
    p.BitsPerSample = c.Bits;
    p.SamplesPerPixel = c.Samples;
    p.PngFilter = c.Filter;
    p.PngCompression = c.Level;
    const auto write = [&](int32_t Threads, std::vector<int32_t>& Progress) {
      TKernelThreadsScope scope(Threads);
      TMemoryStream out;
      TCodecRun run;
      run.Progress.OnProgress = [&](TObject*, int32_t Per) { Progress.push_back(Per); };
      WritePngStream(out, *c.Bitmap, p, run.Progress, c.WithMask ? &alpha : nullptr);
      EXPECT_FALSE(run.Aborted) << c.Name;
      return std::string(static_cast<const char*>(out.Memory()), size_t(out.Size()));
    };
    std::vector<int32_t> serialProgress, stripProgress, otherProgress;
    const std::string serial = write(1, serialProgress);
    const std::string strips = write(4, stripProgress);
    const bool threaded = [] {
      TKernelThreadsScope scope(4);
      return KernelThreads() > 1;
    }();
    EXPECT_EQ(strips == write(2, otherProgress), true) << c.Name;
    EXPECT_EQ(stripProgress, serialProgress) << c.Name;
    const TImageData one = InflateImageData(serial), many = InflateImageData(strips);
    ASSERT_FALSE(one.Rows.empty()) << c.Name;
    EXPECT_TRUE(many.Rows == one.Rows) << c.Name;
    if (threaded) {
      EXPECT_NE(strips, serial) << c.Name << ": written in strips";
    }

    const std::string png = Dir + c.Name + ".png";
    {
      TMemoryStream s;
      s.Write(strips.data(), int32_t(strips.size()));
      s.SaveToFile(png);
    }
    const TToolRun check = RunTool("pngcheck " + png + " 2>&1");
    EXPECT_EQ(check.Status, 0) << c.Name << check.Output;
    TBitmap back;
    TIMMask backMask;
    TIOParamsVals q(nullptr);
    ASSERT_TRUE(ReadFile(ReadPngStream, png, back, q, false, &backMask)) << c.Name;
    int colour, alphaDiff;
    CompareToRgba(back, backMask, Rgba(png), colour, alphaDiff);
    EXPECT_EQ(colour, 0) << c.Name;
    EXPECT_EQ(alphaDiff, 0) << c.Name;
    if (c.Exact) {
      bool same = true;
      for (int32_t y = 0; y < c.Bitmap->Height() && same; ++y)
        for (int32_t x = 0; x < c.Bitmap->Width() && same; ++x)
          same = c.Bitmap->GetPixelColor(x, y) == back.GetPixelColor(x, y);
      EXPECT_TRUE(same) << c.Name;
    }
    if (c.WithMask && c.Samples == 3) {
      for (int32_t y = 0; y < 90; ++y) EXPECT_EQ(std::memcmp(backMask.ScanLine(y), alpha.ScanLine(y), 150), 0) << y;
    }
  }
  SetIdatStripBytes(oldStrip);
}

// A stream that takes only so much, or a cancel half way, ends the strips as
// they end the serial writer: aborted, without an exception.
TEST_F(ParallelPng, ShortWriteOrCancelSetsTheAbortedFlag) {
  const auto src = PhotoLike(33, 21);
  const size_t oldStrip = SetIdatStripBytes(500);
  for (const int32_t threads : {1, 4}) {
    TKernelThreadsScope scope(threads);
    for (const int32_t budget : {100, 1000}) {
      TShortStream out(budget);
      TIOParamsVals p(nullptr);
      TCodecRun run;
      EXPECT_NO_THROW(WritePngStream(out, *src, p, run.Progress)) << threads;
      EXPECT_TRUE(run.Aborted) << threads << ' ' << budget;
    }
    TMemoryStream out;
    TIOParamsVals p(nullptr);
    TCodecRun run;
    int32_t last = 0;
    run.Progress.OnProgress = [&](TObject*, int32_t Per) {
      last = Per;
      if (Per >= 50) run.Aborted = true;
    };
    EXPECT_NO_THROW(WritePngStream(out, *src, p, run.Progress)) << threads;
    EXPECT_TRUE(run.Aborted);
    EXPECT_LT(last, 100) << threads;
  }
  SetIdatStripBytes(oldStrip);
}

}  // namespace
}  // namespace kv::test
