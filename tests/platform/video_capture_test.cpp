// The capture layer on the generated test pattern, checked against ffmpeg's
// own rendering and ffprobe; cameras only where a /dev/video node exists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/v4l2_device.h"
#include "platform/devices/video_capture.h"
#include "platform/graphics/bitmap.h"
#include "platform/media/avi_reader.h"
#include "platform/ui/message_window.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using test::HaveTool;
using test::RunCapture;

// Offers the pattern for the time of one test.
class TTestSourceEnv {
 public:
  // The overwrite flag 1 replaces any value already set. The destructor removes the variable, so
  // the pattern is offered only while this object lives.
  explicit TTestSourceEnv(const std::string& Value) { ::setenv(kCaptureTestSourceVar, Value.c_str(), 1); }
  ~TTestSourceEnv() { ::unsetenv(kCaptureTestSourceVar); }
};

// The spec goes into Path, for example "160x120@30". The end-of-source test below adds a ":0.3"
// suffix and expects the source to end.
TCaptureDevice Pattern(const std::string& Spec) {
  TCaptureDevice d;
  d.Name = "Testbild";
  d.Path = Spec;
  d.Kind = cskTestPattern;
  return d;
}

// Polls Done and waits up to 50 ms for messages between checks, so deliveries queued for this
// thread run meanwhile. The deadline is checked before each wait. With the default 10000 ms, it
// returns false after about ten seconds plus at most one 50 ms wait.
template <typename F> bool WaitFor(F Done, uint32_t Ms = 10000) {
  const uint64_t deadline = TickCount64() + Ms;
  while (!Done()) {
    if (TickCount64() >= deadline) return false;
    WaitForMessages(50);
  }
  return true;
}

TEST(VideoCaptureTest, TestPatternIsListedOnlyWhenAskedFor) {
  // Without the variable, no listed device is the pattern. With it set, the pattern comes last.
  for (const TCaptureDevice& d : ListCaptureDevices()) EXPECT_NE(d.Kind, cskTestPattern);
  TTestSourceEnv env("160x120@30");
  const std::vector<TCaptureDevice> list = ListCaptureDevices();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().Kind, cskTestPattern);
  EXPECT_EQ(list.back().Name, "Testbild");
  // The three bytes give the three numbers: 0x05 is 5, 0x0A is 10 and 0x03 is 3.
  EXPECT_EQ(V4l2VersionText(0x050A03), "5.10.3");
}

// The first frame of the pattern against ffmpeg's rendering of the same frame.
TEST(VideoCaptureTest, GrabMatchesFfmpegRendering) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  ASSERT_TRUE(CaptureLibrariesAvailable());
  TBitmap frame;
  std::string err;
  ASSERT_TRUE(GrabSingleFrame(Pattern("160x120@30"), frame, &err)) << err;
  ASSERT_EQ(frame.Width(), 160);
  ASSERT_EQ(frame.Height(), 120);
  test::TScratchFolder dir;
  const std::string raw = dir.Path() + "/ref.bgr";
  // One bgr24 frame holds 160*120*3 = 57600 bytes, with rows of 160*3 = 480 bytes. This is the
  // stride used in the comparison below.
  ASSERT_EQ(test::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=30 -frames:v 1 -f rawvideo "
                      "-pix_fmt bgr24 '" + raw + "'"),
            0);
  const std::vector<uint8_t> ref = test::ReadBytes(raw);
  ASSERT_EQ(ref.size(), size_t(160 * 120 * 3));
  int64_t sum = 0;
  int worst = 0;
  for (int y = 0; y < 120; ++y) {
    // This compares each row byte by byte with the reference. It relies on the frame's rows
    // holding the same three bytes per pixel in the same order as bgr24.
    const auto* row = static_cast<const uint8_t*>(frame.ScanLine(y));
    for (int x = 0; x < 160 * 3; ++x) {
      const int d = std::abs(int(row[x]) - int(ref[size_t(y) * 480 + x]));
      sum += d;
      worst = std::max(worst, d);
    }
  }
  // Both convert the same YUV frame; only the chroma filters may differ.
  EXPECT_LT(double(sum) / (160 * 120 * 3), 3.0);
  // The mean bound means the total difference stays under 3*57600 = 172800. Separately, no single
  // byte may differ by 96 or more.
  EXPECT_LT(worst, 96);
}

TEST(VideoCaptureTest, FramesReachTheUiThreadAndSlowHandlersDrop) {
  TCaptureSession s;
  std::string err;
  ASSERT_TRUE(s.Open(Pattern("96x64@60"), &err)) << err;
  EXPECT_EQ(s.Format().Width, 96);
  EXPECT_EQ(s.Format().Height, 64);
  EXPECT_NEAR(s.Format().FrameRate, 60, 0.01);
  const std::thread::id ui = std::this_thread::get_id();
  int frames = 0;
  bool onUi = true;
  // Every call runs on the thread that opened the session. Otherwise onUi turns false and stays
  // false.
  s.OnFrame = [&](const TBitmap& F) {
    onUi = onUi && std::this_thread::get_id() == ui;
    EXPECT_EQ(F.PixelFormat(), pf24bit);
    ++frames;
    // A handler slower than the source: frames meanwhile must be dropped.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(80);
    // The handler takes 80 ms, while a frame comes about every 16.7 ms at 60 fps. About four
    // frames arrive per call, and they must be dropped rather than queued. That keeps the pending
    // messages at two or fewer.
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  ASSERT_TRUE(WaitFor([&] { return frames >= 5; }));
  EXPECT_TRUE(onUi);
  EXPECT_GT(s.DroppedFrames(), 0u);
  EXPECT_EQ(s.DeliveredFrames(), uint64_t(frames));
  EXPECT_LE(PendingMessageCount(), 2);
  // Off: nothing is delivered until a frame is asked for.
  s.SetDelivering(false);
  WaitForMessages(100);
  const int before = frames;
  s.RequestFrame();
  // Only one extra frame may come after the request. A second delivery would skip past before+1,
  // and the wait would time out.
  ASSERT_TRUE(WaitFor([&] { return frames == before + 1; }));
  s.Close();
  EXPECT_FALSE(s.IsOpen());
}

TEST(VideoCaptureTest, EndOfSourceEndsTheSessionWithAMessage) {
  TCaptureSession s;
  // OnEnded is set after Open. It must still be called once the 0.3 suffix ends the source, and
  // its message names the device.
  ASSERT_TRUE(s.Open(Pattern("64x48@30:0.3")));
  std::string message;
  s.OnEnded = [&](const std::string& M) { message = M; };
  ASSERT_TRUE(WaitFor([&] { return !message.empty(); }));
  EXPECT_NE(message.find("Testbild"), std::string::npos);
  EXPECT_FALSE(s.IsOpen());
}

// An old recording under the name stays whole until the new one has ended.
TEST(VideoCaptureTest, RecordingIsAnMjpegAviOfTheRightLength) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  test::TScratchFolder dir;
  const std::string file = dir.Path() + "/rec.avi";
  test::WriteText(file, "old recording");
  TCaptureSession s;
  ASSERT_TRUE(s.Open(Pattern("176x144@30")));
  std::string err;
  // The session records at 15 fps from a 30 fps source. A second start while recording is refused.
  ASSERT_TRUE(s.StartRecording(file, 15, &err)) << err;
  EXPECT_FALSE(s.StartRecording(file, 15, &err));
  ASSERT_TRUE(WaitFor([&] { return s.RecordedFrames() >= 45; }, 20000));
  // After 45 recorded frames (three seconds at 15 fps), the old file under the name is still
  // unchanged.
  EXPECT_EQ(test::ReadText(file), "old recording");
  ASSERT_TRUE(s.StopRecording(&err)) << err;
  // After the stop, the folder holds only the one file, with no leftover side file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
  s.Close();
  const std::string probe =
      RunCapture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                 "stream=codec_name,width,height,nb_read_frames,r_frame_rate -of default=nw=1 '" + file + "'");
  EXPECT_NE(probe.find("codec_name=mjpeg"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=176"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=144"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=15/1"), std::string::npos) << probe;
  const size_t at = probe.find("nb_read_frames=");
  ASSERT_NE(at, std::string::npos);
  // 15 is the length of "nb_read_frames=", so atoi reads the number that follows.
  const int n = std::atoi(probe.c_str() + at + 15);
  EXPECT_GE(n, 45);
  // The range 45 to 50 allows for frames recorded between the wait and the stop.
  EXPECT_LE(n, 50);
  // Our own reader plays it back.
  TAviFile avi;
  ASSERT_TRUE(avi.Open(file));
  ASSERT_TRUE(avi.GetVideoStream());
  ASSERT_TRUE(avi.GetFrameOpen());
  EXPECT_NE(avi.GetFrame(0), nullptr);
}

TEST(VideoCaptureTest, UnwritableRecordingFileIsRefused) {
  TCaptureSession s;
  ASSERT_TRUE(s.Open(Pattern("64x48@30")));
  std::string err;
  // A file in a folder that does not exist is refused. The call fills the error text and recording
  // does not start.
  EXPECT_FALSE(s.StartRecording("/nonexistent-folder/x.avi", 15, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(s.Recording());
}

TEST(VideoCaptureTest, RealCamera) {
  std::vector<TCaptureDevice> cams;
  for (const TCaptureDevice& d : ListCaptureDevices())
    if (d.Kind == cskCamera) cams.push_back(d);
  // Only devices of the camera kind count, and the test is skipped when there are none.
  if (cams.empty()) GTEST_SKIP() << "no camera at /dev/video*";
  std::vector<TV4l2Format> formats;
  ASSERT_TRUE(QueryV4l2Formats(cams[0].Path, formats));
  EXPECT_FALSE(formats.empty());
  std::vector<TV4l2Control> controls;
  EXPECT_TRUE(QueryV4l2Controls(cams[0].Path, controls));
  TBitmap frame;
  std::string err;
  ASSERT_TRUE(GrabSingleFrame(cams[0], frame, &err)) << err;
  EXPECT_GT(frame.Width(), 0);
}

}  // namespace
}  // namespace kv
