// The raw film index against the films ffmpeg writes, and the files it
// leaves to the decoders.
#include "platform/media/raw_avi_index.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/avi_reader.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using test::HaveTool;
using test::TempPath;

bool MakeFilm(const std::string& Path, const std::string& Options) {
  return test::Run("ffmpeg -v error -y " + Options + " '" + Path + "'") == 0;
}

bool IndexOf(const std::vector<uint8_t>& Bytes, TRawAviIndex& Index) {
  const auto read = [&](int64_t At, void* Buffer, size_t Count) {
    if (At < 0 || uint64_t(At) + Count > Bytes.size()) return false;
    std::memcpy(Buffer, Bytes.data() + At, Count);
    return true;
  };
  return ReadRawAviIndex(read, int64_t(Bytes.size()), Index);
}

const char kTestSource[] = "-f lavfi -i testsrc=size=62x46:rate=10 -frames:v 5 ";

class RawAviIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  }
};

// Every frame's chunk is found where ffmpeg put it: the chunk holds the
// frame's rows, padded to whole words (62 pixels: 186 bytes, 188 stored), in
// the order the format's height says.
TEST_F(RawAviIndex, FindsEveryFrameOfTheFilmsFfmpegWrites) {
  for (const bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp);
    const std::string path = TempPath(bottomUp ? "raw_index_up.avi" : "raw_index_down.avi");
    ASSERT_TRUE(MakeFilm(
        path, std::string(kTestSource) + "-pix_fmt bgr24 -c:v rawvideo" + (bottomUp ? " -flipped_raw_rgb 1" : "")));
    const std::vector<uint8_t> bytes = test::ReadBytes(path);
    TRawAviIndex index;
    ASSERT_TRUE(IndexOf(bytes, index));
    EXPECT_EQ(index.Width, 62);
    EXPECT_EQ(index.Height, 46);
    EXPECT_EQ(index.TopDown, !bottomUp);
    EXPECT_EQ(double(index.Rate) / index.Scale, 10.0);
    EXPECT_EQ(index.FrameBytes, 188 * 46);
    ASSERT_EQ(index.Chunks.size(), 5u);
    // Each frame as ffmpeg decodes it, top-down without padding.
    const std::string frames = path + ".bgr";
    ASSERT_EQ(test::Run("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt bgr24 '" + frames + "'"), 0);
    const std::vector<uint8_t> ref = test::ReadBytes(frames);
    ASSERT_EQ(ref.size(), size_t(5 * 186 * 46));
    for (size_t f = 0; f < 5; ++f) {
      const uint8_t* chunk = bytes.data() + index.Chunks[f];
      ASSERT_EQ(std::memcmp(chunk, "00d", 3), 0);
      for (int y = 0; y < 46; ++y) {
        const int stored = index.TopDown ? y : 45 - y;
        EXPECT_EQ(std::memcmp(chunk + 8 + stored * 188, ref.data() + (f * 46 + size_t(y)) * 186, 186), 0)
            << "frame " << f << " row " << y;
      }
    }
  }
}

// What the decoders' rules are for is refused: compressed frames, empty
// chunks that repeat a frame, a stream header that counts other frames,
// sound as the first stream, a file that goes on past its RIFF list or is
// cut short, an index that points elsewhere.
TEST_F(RawAviIndex, LeavesEveryOtherFileToTheDecoders) {
  const std::string raw = TempPath("raw_index_plain.avi");
  ASSERT_TRUE(MakeFilm(raw, std::string(kTestSource) + "-pix_fmt bgr24 -c:v rawvideo"));
  const std::vector<uint8_t> plain = test::ReadBytes(raw);
  TRawAviIndex index;
  ASSERT_TRUE(IndexOf(plain, index));
  const auto at = [&](const char* Tag) {
    const std::string t = Tag;
    const auto i = std::search(plain.begin(), plain.end(), t.begin(), t.end());
    EXPECT_NE(i, plain.end()) << Tag;
    return size_t(i - plain.begin());
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  const std::string mjpeg = TempPath("raw_index_mjpeg.avi"), dropped = TempPath("raw_index_dropped.avi"),
                    soundFirst = TempPath("raw_index_sound.avi");
  ASSERT_TRUE(MakeFilm(mjpeg, std::string(kTestSource) + "-c:v mjpeg"));
  ASSERT_TRUE(MakeFilm(dropped,
                       "-f lavfi -i testsrc=size=62x46:rate=10 -vf \"select=not(mod(n\\,3))\" "
                       "-vsync passthrough -frames:v 4 -pix_fmt bgr24 -c:v rawvideo"));
  ASSERT_TRUE(MakeFilm(soundFirst,
                       "-f lavfi -i sine=duration=0.5 -f lavfi -i testsrc=size=62x46:rate=10:duration=0.5 "
                       "-map 0 -map 1 -c:a pcm_s16le -pix_fmt bgr24 -c:v rawvideo"));
  cases.emplace_back("mjpeg", test::ReadBytes(mjpeg));
  cases.emplace_back("empty chunks", test::ReadBytes(dropped));
  cases.emplace_back("sound first", test::ReadBytes(soundFirst));
  std::vector<uint8_t> b = plain;
  b[at("strh") + 8 + 32] = 6;  // dwLength: six frames
  cases.emplace_back("length", b);
  b = plain;
  b[at("strf") + 8 + 14] = 32;  // 32 bits a pixel
  cases.emplace_back("bits", b);
  b = plain;
  b.insert(b.end(), plain.begin(), plain.begin() + 64);  // a second RIFF list's start
  cases.emplace_back("extended", b);
  b = plain;
  b.resize(b.size() - 20);  // the index cut short
  cases.emplace_back("cut", b);
  b = plain;
  b[at("idx1") + 8 + 8] += 2;  // the first frame's offset, two bytes off
  cases.emplace_back("offset", b);
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IndexOf(bytes, index));
  }
  // The reader still gives such films, through the decoders.
  TAviFile avi;
  ASSERT_TRUE(avi.Open(soundFirst) && avi.GetVideoStream() && avi.GetFrameOpen());
  EXPECT_NE(avi.GetFrame(4), nullptr);
}

// A raw film opens, tells its values and gives all its frames without the
// decoders' libraries ever being loaded (a process of its own, which
// nothing else has made load them).
TEST_F(RawAviIndex, ARawFilmLoadsNoDecoder) {
  if (const char* film = std::getenv("KV_TEST_RAW_FILM")) {
    TAviFile avi;
    TAviStreamInfo info;
    ASSERT_TRUE(avi.Open(film) && avi.GetVideoStream() && avi.StreamInfo(info) && avi.GetFrameOpen());
    EXPECT_EQ(info.Length, 5u);
    EXPECT_EQ(info.Name, "rawvideo");
    EXPECT_EQ(info.BitCount, 24);
    EXPECT_EQ(info.fccHandler, 0u);
    for (int i : {0, 1, 2, 3, 4, 2}) EXPECT_NE(avi.GetFrame(i), nullptr) << i;
    EXPECT_EQ(avi.GetFrame(5), nullptr);
    const std::string codec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
                      format = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    EXPECT_EQ(dlopen(codec.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(dlopen(format.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
    return;
  }
  const std::string film = TempPath("raw_index_alone.avi");
  ASSERT_TRUE(MakeFilm(film, std::string(kTestSource) + "-pix_fmt bgr24 -c:v rawvideo -flipped_raw_rgb 1"));
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string log = film + ".log";
  EXPECT_EQ(test::Run("KV_TEST_RAW_FILM='" + film + "' '" + self +
                      "' --gtest_filter=RawAviIndex.ARawFilmLoadsNoDecoder >'" + log + "' 2>&1"),
            0)
      << test::ReadText(log);
}

}  // namespace
}  // namespace kv
