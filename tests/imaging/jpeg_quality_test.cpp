// The quality a JPEG was written with, read back from its tables: exact for
// the tables cjpeg scales at every quality, near for tables made otherwise.
#include <gtest/gtest.h>

#include <string>

#include "codec_test_util.h"
#include "imaging/formats/jpeg.h"
#include "imaging/formats/jpeg_quality.h"

namespace kv::test {
namespace {

class JpegQualityTest : public TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    if (!HaveTool("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
    Source = Dir + "src.ppm";
    WritePnm(Source, *PhotoLike(16, 16));
  }
  // The quality our reader finds in what cjpeg writes with Options.
  int32_t QualityOfCjpeg(const std::string& Options) {
    const std::string jpg = Dir + "q.jpg";
    EXPECT_EQ(kv::test::Run("cjpeg " + Options + " -outfile " + jpg + " " + Source), 0) << Options;
    TBitmap b;
    TIOParamsVals p(nullptr);
    p.JpegQuality = -1;
    EXPECT_TRUE(ReadFile(ReadJpegStream, jpg, b, p, true)) << Options;
    return p.JpegQuality;
  }
  std::string Source;
};

// Below 24 the baseline form clamps steps at 255 while the other keeps
// 16-bit ones; at the top, steps of 1 and 2 crowd together.
TEST_F(JpegQualityTest, EveryQualityOfCjpegIsFoundExactly) {
  for (int32_t q = 1; q <= 100; ++q) {
    const std::string quality = "-quality " + std::to_string(q);
    EXPECT_EQ(QualityOfCjpeg(quality), q) << "16-bit tables allowed";
    if (q < 24) {
      EXPECT_EQ(QualityOfCjpeg(quality + " -baseline"), q) << "baseline";
    }
  }
  for (int32_t q : {3, 50, 97}) EXPECT_EQ(QualityOfCjpeg("-grayscale -quality " + std::to_string(q)), q);
}

// The luminance decides when the chrominance was scaled by another quality;
// tables that follow no scaling at all land on the quality nearest to them.
TEST_F(JpegQualityTest, OtherTablesGiveTheNearestQuality) {
  EXPECT_EQ(QualityOfCjpeg("-quality 90,60"), 90);
  EXPECT_EQ(QualityOfCjpeg("-quality 40,95"), 40);

  // cjpeg's table with every step moved by one, in the file itself.
  for (int32_t q : {20, 75, 90}) {
    const std::string jpg = Dir + "t.jpg";
    ASSERT_EQ(kv::test::Run("cjpeg -grayscale -baseline -quality " + std::to_string(q) + " -outfile " + jpg + " " +
                            Source), 0);
    TMemoryStream s;
    s.LoadFromFile(jpg);
    // The 64 steps follow the segment's marker, length and precision/number byte.
    auto* bytes = static_cast<uint8_t*>(s.Memory());
    int64_t at = 2;
    while (at + 5 + 64 < s.Size() && !(bytes[at] == 0xFF && bytes[at + 1] == 0xDB)) ++at;
    ASSERT_LT(at + 5 + 64, s.Size());
    for (int i = 0; i < 64; ++i) bytes[at + 5 + i] = uint8_t(std::clamp(bytes[at + 5 + i] + (i % 2 ? 1 : -1), 1, 255));
    s.SaveToFile(jpg);
    TBitmap b;
    TIOParamsVals p(nullptr);
    ASSERT_TRUE(ReadFile(ReadJpegStream, jpg, b, p, true));
    EXPECT_NEAR(p.JpegQuality, q, 2);
  }
  uint16_t flat[64];
  std::fill(std::begin(flat), std::end(flat), uint16_t(1));
  EXPECT_EQ(EstimateJpegQuality(flat, flat), 100);
  std::fill(std::begin(flat), std::end(flat), uint16_t(255));
  EXPECT_EQ(EstimateJpegQuality(flat, flat), 1);
}

}  // namespace
}  // namespace kv::test
