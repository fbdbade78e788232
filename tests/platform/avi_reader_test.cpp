// The AVI reader against ffmpeg's own decoding of files ffmpeg wrote.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/avi_reader.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/idle_cores.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using test::HaveTool;
using test::Run;
using test::TempPath;

constexpr int kW = 62, kH = 46;  // odd row length: DIB rows carry padding

bool MakeVideo(const std::string& Path, const std::string& Codec, const std::string& Extra = "") {
  return Run("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(kW) + "x" + std::to_string(kH) +
             ":rate=10 -frames:v 12 " + Extra + " -c:v " + Codec + " '" + Path + "'") == 0;
}

// ffmpeg's frames of a file as top-down BGR rows without padding.
std::vector<std::vector<uint8_t>> ReferenceFrames(const std::string& Path, int W = kW, int H = kH) {
  const std::string raw = Path + ".bgr";
  std::vector<std::vector<uint8_t>> frames;
  if (Run("ffmpeg -v error -y -i '" + Path + "' -vsync passthrough -f rawvideo -pix_fmt bgr24 '" + raw + "'") != 0)
    return frames;
  const std::vector<uint8_t> all = test::ReadBytes(raw);
  const size_t n = size_t(W) * H * 3;
  for (size_t at = 0; at + n <= all.size(); at += n) frames.emplace_back(all.begin() + long(at), all.begin() + long(at + n));
  return frames;
}

// The DIB's pixels as top-down BGR rows without padding, checking its header.
std::vector<uint8_t> DibPixels(const std::vector<uint8_t>& Dib, int W = kW, int H = kH) {
  auto get32 = [&](size_t at) {
    return uint32_t(Dib[at]) | uint32_t(Dib[at + 1]) << 8 | uint32_t(Dib[at + 2]) << 16 | uint32_t(Dib[at + 3]) << 24;
  };
  EXPECT_EQ(get32(0), 40u);
  EXPECT_EQ(get32(4), uint32_t(W));
  EXPECT_EQ(get32(8), uint32_t(H));
  EXPECT_EQ(Dib[14], 24);
  const size_t rowBytes = (size_t(W) * 24 + 31) / 32 * 4;
  EXPECT_EQ(Dib.size(), 40 + rowBytes * H);
  std::vector<uint8_t> out;
  for (int y = H - 1; y >= 0; --y) {
    const uint8_t* row = Dib.data() + 40 + rowBytes * size_t(y);
    out.insert(out.end(), row, row + W * 3);
  }
  return out;
}

class AviReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // A quiet machine whatever this one is doing, so that reading ahead runs.
    SetIdleCoresOverride(8);
  }
  void TearDown() override { SetIdleCoresOverride(-1); }
};

// Every codec a user's file may hold decodes as ffmpeg decodes it, frame by
// frame in order and again out of order (seeking back and ahead).
TEST_F(AviReader, FramesEqualFfmpegsInEveryCodec) {
  const struct {
    const char* Codec;
    const char* Extra;
    uint32_t Handler;
  } cases[] = {
      {"mjpeg", "", AviFourCC('M', 'J', 'P', 'G')},
      // Chroma of every row, of every other column, of every other row and column.
      {"mjpeg", "-pix_fmt yuvj444p", AviFourCC('M', 'J', 'P', 'G')},
      {"mjpeg", "-pix_fmt yuvj422p", AviFourCC('M', 'J', 'P', 'G')},
      {"mjpeg", "-pix_fmt yuvj420p", AviFourCC('M', 'J', 'P', 'G')},
      {"rawvideo", "-pix_fmt bgr24", 0},
      {"rawvideo", "-pix_fmt rgb24", 0},
      {"bmp", "-pix_fmt bgr24", 0},
      {"mpeg4", "-g 4", AviFourCC('F', 'M', 'P', '4')},
      {"mpeg4", "-g 4 -bf 2 -vtag XVID", AviFourCC('X', 'V', 'I', 'D')},
      {"msmpeg4v2", "", AviFourCC('M', 'P', '4', '2')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Codec) + " " + c.Extra);
    const std::string path = TempPath(std::string("avi_") + c.Codec + (c.Extra[0] ? "_x" : "") +
                                      std::to_string(c.Handler) + ".avi");
    ASSERT_TRUE(MakeVideo(path, c.Codec, c.Extra));
    const auto ref = ReferenceFrames(path);
    ASSERT_EQ(ref.size(), 12u);

    TAviFile avi;
    ASSERT_TRUE(avi.Open(path));
    ASSERT_TRUE(avi.GetVideoStream());
    TAviStreamInfo info;
    ASSERT_TRUE(avi.StreamInfo(info));
    EXPECT_EQ(info.fccType, streamtypeVIDEO);
    if (c.Handler) {
      EXPECT_EQ(info.fccHandler, c.Handler);
    }
    EXPECT_EQ(info.Length, 12u);
    EXPECT_EQ(double(info.Rate) / info.Scale, 10.0);
    EXPECT_EQ(info.Width, kW);
    EXPECT_EQ(info.Height, kH);
    ASSERT_TRUE(avi.GetFrameOpen());
    for (int i = 0; i < 12; ++i) {
      const std::vector<uint8_t>* dib = avi.GetFrame(i);
      ASSERT_NE(dib, nullptr) << i;
      EXPECT_TRUE(DibPixels(*dib) == ref[size_t(i)]) << "frame " << i;
    }
    EXPECT_EQ(avi.GetFrame(12), nullptr);
    for (int i : {7, 2, 2, 11, 0, 9}) {
      const std::vector<uint8_t>* dib = avi.GetFrame(i);
      ASSERT_NE(dib, nullptr) << i;
      EXPECT_TRUE(DibPixels(*dib) == ref[size_t(i)]) << "frame " << i << " out of order";
    }
  }
}

// Empty chunks stand for "the frame before, again": frames 1 and 2 show frame
// 0. Also when reading ahead is turned on just after such a repeat, and for
// raw pictures, which are their packets' own bytes.
TEST_F(AviReader, EmptyChunksRepeatTheFrameBefore) {
  for (const char* codec : {"mjpeg", "rawvideo -pix_fmt bgr24"}) {
    SCOPED_TRACE(codec);
    const std::string path = TempPath(std::string("avi_dropped_") + codec[0] + ".avi");
    ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=62x46:rate=10 -vf \"select=not(mod(n\\,3))\" "
                        "-vsync passthrough -frames:v 4 -c:v " + std::string(codec) + " '" + path + "'"),
              0);
    const auto ref = ReferenceFrames(path);
    ASSERT_EQ(ref.size(), 4u);
    for (bool aheadLater : {false, true}) {
      TAviFile avi;
      ASSERT_TRUE(avi.Open(path) && avi.GetVideoStream() && avi.GetFrameOpen());
      TAviStreamInfo info;
      ASSERT_TRUE(avi.StreamInfo(info));
      ASSERT_EQ(info.Length, 10u);
      for (int i = 0; i < 10; ++i) {
        if (aheadLater && i == 5) avi.SetReadAhead(4);
        const std::vector<uint8_t>* dib = avi.GetFrame(i);
        ASSERT_NE(dib, nullptr) << i;
        EXPECT_TRUE(DibPixels(*dib) == ref[size_t(i / 3)]) << "frame " << i;
      }
    }
  }
}

// Raw frames lie in the file as the DIB's rows, padded as those are:
// what GetFrameRowsInFile points at, taken as a write takes it, is GetFrame's
// DIB after its header, and GetFrame (which reads those rows itself, one
// block for every frame) gives ffmpeg's pictures, in order and out of order,
// with reading ahead asked for or not; for files stored top-down (as ffmpeg
// writes them) and bottom-up (the same with the height's sign turned), with
// empty chunks that repeat the frame before. Other files leave it to GetFrame.
void RawFramesOfSizeLieInTheFile(const int kW4, const int kH4) {
  const std::string size = std::to_string(kW4) + "x" + std::to_string(kH4);
  const std::string topDown = TempPath("avi_rows_topdown" + size + ".avi"),
                    bottomUp = TempPath("avi_rows_bottomup" + size + ".avi");
  ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=10 -vf \"select=not(mod(n\\,3))\" "
                "-vsync passthrough -frames:v 4 -pix_fmt bgr24 -c:v rawvideo '" + topDown + "'"),
            0);
  std::vector<uint8_t> bytes = test::ReadBytes(topDown);
  const std::string strf = "strf";
  const auto at = std::search(bytes.begin(), bytes.end(), strf.begin(), strf.end());
  ASSERT_NE(at, bytes.end());
  const size_t height = size_t(at - bytes.begin()) + 8 + 8;  // biHeight of the stream's format
  int32_t h = 0;
  std::memcpy(&h, &bytes[height], 4);
  ASSERT_EQ(h, -kH4);
  h = kH4;
  std::memcpy(&bytes[height], &h, 4);
  test::WriteBytes(bottomUp, bytes);
  for (const std::string& path : {topDown, bottomUp}) {
    SCOPED_TRACE(path);
    const auto ref = ReferenceFrames(path, kW4, kH4);
    ASSERT_EQ(ref.size(), 4u);
    for (int32_t threads : {1, 4}) {
      TAviFile avi;
      avi.SetReadAhead(threads);
      ASSERT_TRUE(avi.Open(path) && avi.GetVideoStream() && avi.GetFrameOpen());
      for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4, 0, 9, 3}) {
        const std::vector<uint8_t>* dib = avi.GetFrame(i);
        ASSERT_NE(dib, nullptr) << i;
        EXPECT_TRUE(DibPixels(*dib, kW4, kH4) == ref[size_t(i / 3)]) << "frame " << i << ", threads " << threads;
      }
    }
    TAviFile avi, decoded;
    ASSERT_TRUE(avi.Open(path) && avi.GetVideoStream() && avi.GetFrameOpen());
    ASSERT_TRUE(decoded.Open(path) && decoded.GetVideoStream() && decoded.GetFrameOpen());
    TAviStreamInfo info;
    ASSERT_TRUE(avi.StreamInfo(info));
    ASSERT_EQ(info.Length, 10u);
    for (int i : {0, 1, 2, 3, 9, 4, 0}) {
      TFileRange rows;
      int32_t w = 0, hh = 0;
      ASSERT_TRUE(avi.GetFrameRowsInFile(i, rows, w, hh)) << i;
      EXPECT_EQ(w, kW4);
      EXPECT_EQ(hh, kH4);
      const size_t n = (size_t(kW4) * 3 + 3) / 4 * 4 * kH4;
      ASSERT_EQ(rows.Length, int64_t(n));
      std::vector<uint8_t> stored(n);
      ASSERT_EQ(::pread(rows.Fd, stored.data(), n, off_t(rows.Offset)), ssize_t(n));
      if (rows.RowBytes > 0) {  // taken last row first
        std::vector<uint8_t> flipped;
        for (int64_t r = int64_t(n) - rows.RowBytes; r >= 0; r -= rows.RowBytes)
          flipped.insert(flipped.end(), stored.begin() + r, stored.begin() + r + rows.RowBytes);
        stored = flipped;
      }
      EXPECT_EQ(rows.RowBytes > 0, path == topDown);
      const std::vector<uint8_t>* dib = decoded.GetFrame(i);
      ASSERT_NE(dib, nullptr);
      EXPECT_TRUE(std::vector<uint8_t>(dib->begin() + 40, dib->end()) == stored) << "frame " << i;
    }
    TFileRange rows;
    int32_t w = 0, hh = 0;
    EXPECT_FALSE(avi.GetFrameRowsInFile(10, rows, w, hh));
  }
}

TEST_F(AviReader, RawFramesLieInTheFileAsTheirDibRows) {
  // Rows that fill whole words, and rows that the file pads as a DIB's are.
  for (const auto& [w, h] : {std::pair{64, 48}, std::pair{kW, kH}}) {
    SCOPED_TRACE(w);
    RawFramesOfSizeLieInTheFile(w, h);
  }
  // A compressed codec, a file read from a stream.
  const std::string mjpeg = TempPath("avi_rows_mjpeg.avi");
  ASSERT_TRUE(MakeVideo(mjpeg, "mjpeg"));
  {
    TAviFile avi;
    ASSERT_TRUE(avi.Open(mjpeg) && avi.GetVideoStream() && avi.GetFrameOpen());
    TFileRange rows;
    int32_t w = 0, hh = 0;
    EXPECT_FALSE(avi.GetFrameRowsInFile(0, rows, w, hh));
  }
  TMemoryStream stream;
  stream.LoadFromFile(TempPath("avi_rows_topdown64x48.avi"));
  TAviFile fromStream;
  ASSERT_TRUE(fromStream.Open(stream) && fromStream.GetVideoStream() && fromStream.GetFrameOpen());
  TFileRange rows;
  int32_t w = 0, hh = 0;
  EXPECT_FALSE(fromStream.GetFrameRowsInFile(0, rows, w, hh));
  EXPECT_NE(fromStream.GetFrame(0), nullptr);
}

TEST_F(AviReader, RefusesWhatItCannotRead) {
  TAviFile avi;
  EXPECT_FALSE(avi.Open(TempPath("no_such_file.avi")));
  EXPECT_FALSE(avi.GetVideoStream());
  EXPECT_EQ(avi.GetFrame(0), nullptr);

  const std::string text = TempPath("avi_not.avi");
  test::WriteText(text, "RIFF this is no video at all");
  EXPECT_FALSE(avi.Open(text));

  // Sound only: the file opens, but there is no video stream.
  const std::string sound = TempPath("avi_sound.avi");
  ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i sine=duration=0.2 -c:a pcm_s16le '" + sound + "'"), 0);
  ASSERT_TRUE(avi.Open(sound));
  EXPECT_FALSE(avi.GetVideoStream());
  TAviStreamInfo info;
  EXPECT_FALSE(avi.StreamInfo(info));
  EXPECT_FALSE(avi.GetFrameOpen());
}

// A file cut short keeps the frames before the cut and refuses those after, without a crash.
TEST_F(AviReader, TruncatedFileGivesTheFramesItHolds) {
  const std::string path = TempPath("avi_cut.avi");
  ASSERT_TRUE(MakeVideo(path, "rawvideo", "-pix_fmt bgr24"));
  const auto ref = ReferenceFrames(path);
  std::vector<uint8_t> bytes = test::ReadBytes(path);
  // Header lists, then 12 chunks of 8 + 62*46*3 bytes: keep 5 whole frames.
  const size_t frameChunk = 8 + size_t(kW) * kH * 3;
  const size_t movi = bytes.size() - 12 * frameChunk - 8 - 16 * 12;  // less the index
  bytes.resize(movi + 5 * frameChunk + 100);
  test::WriteBytes(path, bytes);
  TAviFile avi;
  ASSERT_TRUE(avi.Open(path) && avi.GetVideoStream() && avi.GetFrameOpen());
  int good = 0;
  for (int i = 0; i < 12; ++i) {
    const std::vector<uint8_t>* dib = avi.GetFrame(i);
    if (!dib) break;
    EXPECT_TRUE(DibPixels(*dib) == ref[size_t(i)]) << i;
    ++good;
  }
  EXPECT_EQ(good, 5);
}

// A stream header that claims a million frames is not believed past the
// index: the reader counts what the file holds and gives nothing after it.
TEST_F(AviReader, LengthBeyondTheIndexIsNotBelieved) {
  const std::string path = TempPath("avi_long.avi");
  ASSERT_TRUE(MakeVideo(path, "mjpeg"));
  std::vector<uint8_t> bytes = test::ReadBytes(path);
  const std::string tag = "strh";
  const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
  ASSERT_NE(at, bytes.end());
  const size_t length = size_t(at - bytes.begin()) + 8 + 32;  // dwLength of the stream header
  for (int i = 0; i < 4; ++i) bytes[length + size_t(i)] = uint8_t(1000000 >> (8 * i));
  test::WriteBytes(path, bytes);
  TAviFile avi;
  ASSERT_TRUE(avi.Open(path) && avi.GetVideoStream() && avi.GetFrameOpen());
  TAviStreamInfo info;
  ASSERT_TRUE(avi.StreamInfo(info));
  EXPECT_EQ(info.Length, 12u);
  EXPECT_NE(avi.GetFrame(11), nullptr);
  EXPECT_EQ(avi.GetFrame(12), nullptr);
  EXPECT_EQ(avi.GetFrame(999999), nullptr);
}

// Frames read ahead on other threads are byte for byte those read one at a
// time on the calling thread: in order, after jumps back and ahead (which
// stop the reading ahead and start it again), repeated frames, and a file cut
// short (the same frames, then nothing).
TEST_F(AviReader, ReadingAheadGivesTheFramesOfOneThread) {
  // Cut inside the header of its sixth chunk. (A chunk cut short that the
  // decoder still takes leaves parts of its picture unpainted, holding
  // whatever an earlier picture left in the buffer, which no reading of the
  // file fixes.) Raw frames are not read ahead: the file is compressed.
  const std::string cut = TempPath("avi_ahead_cut.avi");
  ASSERT_TRUE(MakeVideo(cut, "mjpeg"));
  std::vector<uint8_t> bytes = test::ReadBytes(cut);
  const std::string movi = "movi", chunk = "00dc";
  auto sixth = std::search(bytes.begin(), bytes.end(), movi.begin(), movi.end());
  for (int n = 0; n < 6 && sixth != bytes.end(); ++n)
    sixth = std::search(sixth + 4, bytes.end(), chunk.begin(), chunk.end());
  ASSERT_NE(sixth, bytes.end());
  bytes.resize(size_t(sixth - bytes.begin()) + 6);
  test::WriteBytes(cut, bytes);
  const std::string dropped = TempPath("avi_ahead_dropped.avi");
  ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=62x46:rate=10 -vf \"select=not(mod(n\\,3))\" "
                      "-vsync passthrough -frames:v 5 -c:v mjpeg '" + dropped + "'"),
            0);
  std::vector<std::string> files{cut, dropped};
  for (const auto& [codec, extra] : std::vector<std::pair<std::string, std::string>>{
           {"mjpeg", ""}, {"rawvideo", "-pix_fmt bgr24"}, {"mpeg4", "-g 4 -bf 2"}, {"msmpeg4v2", ""}}) {
    files.push_back(TempPath("avi_ahead_" + codec + ".avi"));
    ASSERT_TRUE(MakeVideo(files.back(), codec, extra));
  }
  // In order past the end, then jumps: back, ahead in order, far back, in order again.
  const std::vector<int> order{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 3, 4, 5, 9, 10, 0, 1, 2, 2, 3, 11, 12};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::vector<std::vector<uint8_t>> serial;
    std::vector<bool> had;
    TAviFile one;
    ASSERT_TRUE(one.Open(path) && one.GetVideoStream() && one.GetFrameOpen());
    for (int i : order) {
      const std::vector<uint8_t>* dib = one.GetFrame(i);
      had.push_back(dib != nullptr);
      serial.push_back(dib ? *dib : std::vector<uint8_t>());
    }
    ASSERT_TRUE(had[0]);
    for (int threads : {2, 4, 8}) {
      TAviFile ahead;
      ahead.SetReadAhead(threads);
      ASSERT_TRUE(ahead.Open(path) && ahead.GetVideoStream() && ahead.GetFrameOpen());
      for (size_t k = 0; k < order.size(); ++k) {
        const std::vector<uint8_t>* dib = ahead.GetFrame(order[k]);
        ASSERT_EQ(dib != nullptr, had[k]) << threads << " threads, frame " << order[k] << " at " << k;
        if (dib) {
          EXPECT_TRUE(*dib == serial[k]) << threads << " threads, frame " << order[k] << " at " << k;
        }
      }
    }
  }
}

// Reading ahead stops cleanly whatever the caller does next: closing the
// decoder, the file or the object itself while frames are still in flight,
// or turning the reading ahead off on the way.
TEST_F(AviReader, ReadingAheadStopsAtEveryStep) {
  const std::string path = TempPath("avi_ahead_stop.avi");
  ASSERT_TRUE(MakeVideo(path, "mpeg4", "-g 4"));
  const auto ref = ReferenceFrames(path);
  ASSERT_EQ(ref.size(), 12u);
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    auto avi = std::make_unique<TAviFile>();
    avi->SetReadAhead(4);
    ASSERT_TRUE(avi->Open(path) && avi->GetVideoStream() && avi->GetFrameOpen());
    ASSERT_NE(avi->GetFrame(0), nullptr);
    switch (step) {
      case 0: avi->GetFrameClose(); EXPECT_EQ(avi->GetFrame(1), nullptr); break;
      case 1: avi->Close(); EXPECT_EQ(avi->GetFrame(1), nullptr); break;
      case 2: avi.reset(); break;
      case 3:
        avi->SetReadAhead(1);
        for (int i = 1; i < 12; ++i) {
          const std::vector<uint8_t>* dib = avi->GetFrame(i);
          ASSERT_NE(dib, nullptr) << i;
          EXPECT_TRUE(DibPixels(*dib) == ref[size_t(i)]) << i;
        }
        break;
    }
  }
}

// Threads of this process now.
size_t ThreadCount() {
  size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// One thread is one: with reading ahead off (the default) a codec the
// decoder could spread over threads of its own decodes on the calling
// thread alone; with it on, threads run.
TEST_F(AviReader, OneThreadDecodesOnTheCallingThread) {
  const std::string path = TempPath("avi_one_thread.avi");
  ASSERT_TRUE(MakeVideo(path, "mpeg4", "-g 4"));
  for (int32_t threads : {1, 4}) {
    const size_t before = ThreadCount();
    TAviFile avi;
    avi.SetReadAhead(threads);
    ASSERT_TRUE(avi.Open(path) && avi.GetVideoStream() && avi.GetFrameOpen());
    for (int i = 0; i < 3; ++i) ASSERT_NE(avi.GetFrame(i), nullptr) << i;
    if (threads == 1) {
      EXPECT_EQ(ThreadCount(), before);
    } else {
      EXPECT_GT(ThreadCount(), before);
    }
  }
}

// On a busy machine reading ahead stands down: the frames come on the
// calling thread, the same as on a quiet one.
TEST_F(AviReader, BusyMachineReadsOnTheCallingThread) {
  const std::string path = TempPath("avi_busy.avi");
  ASSERT_TRUE(MakeVideo(path, "mpeg4", "-g 4"));
  std::vector<std::vector<uint8_t>> serial;
  {
    TAviFile one;
    ASSERT_TRUE(one.Open(path) && one.GetVideoStream() && one.GetFrameOpen());
    for (int i = 0; i < 12; ++i) serial.push_back(*one.GetFrame(i));
  }
  for (int32_t idle : {0, 2}) {
    SCOPED_TRACE(idle);
    SetIdleCoresOverride(idle);
    const size_t before = ThreadCount();
    TAviFile avi;
    avi.SetReadAhead(8);
    ASSERT_TRUE(avi.Open(path) && avi.GetVideoStream() && avi.GetFrameOpen());
    for (int i = 0; i < 12; ++i) {
      const std::vector<uint8_t>* dib = avi.GetFrame(i);
      ASSERT_NE(dib, nullptr) << i;
      EXPECT_TRUE(*dib == serial[size_t(i)]) << i;
      EXPECT_EQ(ThreadCount(), before) << i;
    }
  }
}

// A machine that gets busy while a film is read: the reading-ahead threads
// stand down after the frames they hold, the caller decodes on by itself,
// and once cores are free again reading ahead comes back. The frames are
// the same throughout.
TEST_F(AviReader, ReadingAheadStandsDownWhenTheCoresAreTaken) {
  const std::string path = TempPath("avi_stand_down.avi");
  ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=62x46:rate=10 -frames:v 90 -g 6 -c:v mpeg4 '" + path + "'"), 0);
  std::vector<std::vector<uint8_t>> serial;
  {
    TAviFile one;
    ASSERT_TRUE(one.Open(path) && one.GetVideoStream() && one.GetFrameOpen());
    for (int i = 0; i < 90; ++i) serial.push_back(*one.GetFrame(i));
  }
  const size_t before = ThreadCount();
  TAviFile avi;
  avi.SetReadAhead(4);
  ASSERT_TRUE(avi.Open(path) && avi.GetVideoStream() && avi.GetFrameOpen());
  std::vector<size_t> threads;
  for (int i = 0; i < 90; ++i) {
    if (i == 3) SetIdleCoresOverride(0);  // other work takes every core
    if (i == 50) SetIdleCoresOverride(8);  // and leaves again
    const std::vector<uint8_t>* dib = avi.GetFrame(i);
    ASSERT_NE(dib, nullptr) << i;
    EXPECT_TRUE(*dib == serial[size_t(i)]) << i;
    threads.push_back(ThreadCount());
  }
  EXPECT_GT(threads[2], before);   // reading ahead on a quiet machine
  EXPECT_EQ(threads[45], before);  // stood down on the busy one
  EXPECT_GT(threads[89], before);  // back once it is quiet
}

}  // namespace
}  // namespace kv
