// The JPEG writer codes large pictures strip by strip on every core: the file
// must be the one the serial writer makes, byte for byte, with the same
// progress, and a cancel must stop it as it stops the serial writer, with
// nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_test_util.h"
#include "imaging/formats/jpeg.h"
#include "imaging/model/parallel_rows.h"

namespace kv::test {
namespace {

struct TWritten {
  std::string Bytes;
  std::vector<int32_t> Progress;
  bool Aborted = false;
};

TWritten Write(const TBitmap& B, const TIOParamsVals& Params, int32_t Threads, int32_t CancelAt = 101) {
  TKernelThreadsScope scope(Threads);
  TIOParamsVals p(nullptr);
  p.Assign(Params);
  TMemoryStream out;
  TWritten w;
  TCodecRun run;
  run.Progress.OnProgress = [&](TObject*, int32_t Per) {
    w.Progress.push_back(Per);
    if (Per >= CancelAt) run.Aborted = true;
  };
  WriteJpegStream(out, B, p, run.Progress);
  w.Aborted = run.Aborted;
  w.Bytes.assign(static_cast<const char*>(out.Memory()), size_t(out.Size()));
  return w;
}

// Odd sizes above the strips' threshold, so that the last strip, the last
// row group and the last MCU column are partial; colour spaces with row
// groups of 16 and of 8 rows; qualities from coarse (long zero runs) to
// 100 (long codes, FF bytes to stuff).
TEST(ParallelJpeg, StripsWriteTheSerialFileByteForByte) {
  struct TCase {
    int32_t W, H;
    uint8_t ColorSpace;
    int32_t Quality;
    uint8_t Dct;
  };
  const TCase cases[] = {
      {1283, 819, 2, 90, 0}, {1283, 819, 2, 10, 1}, {1031, 1037, 2, 100, 2},
      {1283, 819, 1, 75, 0}, {1031, 1037, 0, 95, 0},
  };
  for (const TCase& c : cases) {
    const auto src = PhotoLike(c.W, c.H);
    TIOParamsVals p(nullptr);
    p.JpegColorSpace = c.ColorSpace;
    p.JpegQuality = c.Quality;
    p.JpegDctMethod = c.Dct;
    const TWritten serial = Write(*src, p, 1);
    ASSERT_FALSE(serial.Aborted);
    for (int32_t threads : {2, 8}) {
      const TWritten strips = Write(*src, p, threads);
      EXPECT_FALSE(strips.Aborted);
      EXPECT_TRUE(strips.Bytes == serial.Bytes) << c.W << 'x' << c.H << " space " << int(c.ColorSpace) << " q "
                                                << c.Quality << " threads " << threads;
      EXPECT_EQ(strips.Progress, serial.Progress);
    }
  }
}

TEST(ParallelJpeg, CancelStopsLikeTheSerialWriterAndWritesNothing) {
  const auto src = PhotoLike(1283, 819);
  TIOParamsVals p(nullptr);
  p.JpegColorSpace = 2;
  p.JpegQuality = 90;
  for (int32_t cancelAt : {1, 50, 99}) {
    const TWritten serial = Write(*src, p, 1, cancelAt);
    EXPECT_TRUE(serial.Aborted);
    ASSERT_FALSE(serial.Progress.empty());
    EXPECT_EQ(serial.Progress.back(), cancelAt);
    for (int32_t threads : {1, 2, 8}) {
      const TWritten w = Write(*src, p, threads, cancelAt);
      EXPECT_TRUE(w.Aborted);
      EXPECT_EQ(w.Progress, serial.Progress) << threads << " threads";
      // Half a file in the stream would pass for a picture cut short.
      EXPECT_EQ(w.Bytes.size(), 0u) << threads << " threads, cancelled at " << cancelAt;
    }
  }
}

}  // namespace
}  // namespace kv::test
