// The capture view on the generated test pattern: connecting with its job
// numbers, live frames, freezing, recording and a device that goes away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/views/imager_video_view.h"
#include "platform/media/avi_reader.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_window.h"
#include "platform/ui/std_controls.h"
#include "shown_view_fixture.h"
#include "support/alsa_test_env.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

// Sets or removes the capture test variable for the length of one test. The destructor always
// removes it, so one test's pattern setting never reaches the next. Each test creates it before
// ShowView, so the setting is already in place for the view that is then shown.
class TPatternEnv {
 public:
  explicit TPatternEnv(const char* Value) {
    // The overwrite flag 1 replaces any value that is still set. A null Value removes the variable
    // instead, which DefaultsAndNoDevice relies on.
    if (Value) ::setenv(kCaptureTestSourceVar, Value, 1);
    else ::unsetenv(kCaptureTestSourceVar);
  }
  ~TPatternEnv() { ::unsetenv(kCaptureTestSourceVar); }
};

// Polls Done and calls WaitForMessages(20) between checks, so posted messages and frame callbacks
// get to run while it waits. Returns true as soon as Done holds, and false once Ms have passed, so
// callers can wrap it in ASSERT_TRUE. The 64-bit tick count keeps the deadline sum from wrapping.
template <typename F> bool WaitFor(F Done, uint32_t Ms = 10000) {
  const uint64_t deadline = TickCount64() + Ms;
  while (!Done()) {
    // Done is tested before the deadline, so a condition that already holds returns true even when
    // Ms is 0.
    if (TickCount64() >= deadline) return false;
    WaitForMessages(20);
  }
  return true;
}

class ImagerVideoViewTest : public test::ShownViewTest<TImagerVideoView> {
 protected:
  // The pattern is the last device; cameras of the machine come first.
  void Connect() {
    // Asserting first matters: on an empty list size() - 1 would become index -1.
    ASSERT_FALSE(View->VideoSourceList().empty());
    // The cast comes before the subtraction, so the arithmetic is signed. The last index is the
    // pattern device.
    View->SetVideoSource(int32_t(View->VideoSourceList().size()) - 1);
    View->SetShowVideo(true);
    // ShowVideo reading back true is the proof that the connection worked. LastError is printed
    // only when it did not.
    ASSERT_TRUE(View->ShowVideo()) << View->LastError();
  }
};

// With the variable removed, checks the property defaults and shows that an index past the list
// makes connecting, the format dialog and capture all fail.
TEST_F(ImagerVideoViewTest, DefaultsAndNoDevice) {
  TPatternEnv env(nullptr);
  ShowView(160, 120);
  EXPECT_EQ(View->PreviewRate(), 60);
  EXPECT_EQ(View->CaptureFile(), "Capture.avi");
  EXPECT_EQ(View->CaptureFrameRate(), 15);
  // 1,000,000 / 15 = 66,666.67, rounded to 66667, which matches the default capture rate of 15.
  EXPECT_EQ(View->MicroSecPerFrame(), 66667);
  EXPECT_TRUE(View->FitFreeze());
  EXPECT_TRUE(View->CaptureYield());
  EXPECT_FALSE(View->CaptureAudio());
  EXPECT_EQ(View->VideoFormat().size(), size_t(TImagerVideoView::kFormatBlockSize));
  // Past the last device nothing connects and nothing is shown.
  View->SetVideoSource(int32_t(View->VideoSourceList().size()));
  View->SetShowVideo(true);
  EXPECT_FALSE(View->ShowVideo());
  EXPECT_FALSE(View->ShowVideoFormatDialog());
  EXPECT_FALSE(View->StartCapture());
}

TEST_F(ImagerVideoViewTest, ConnectReportsJobsAndDeliversFrames) {
  TPatternEnv env("120x90@30");
  ShowView(160, 120);
  // The pattern appears as the last entry in the list, after any real cameras.
  EXPECT_EQ(View->VideoSourceList().back(), "Testbild testsrc2");
  std::vector<int> jobs;
  // Records the job sequence. Each job reported while connecting carries a percentage of 0.
  View->OnJob = [&](TObject*, TIMJob Job, int32_t Per) {
    jobs.push_back(int(Job));
    EXPECT_EQ(Per, 0);
  };
  int frames = 0, raw = 0;
  View->SetOnVideoFrame([&](TObject* S, TBitmap* B) {
    EXPECT_EQ(S, View);
    EXPECT_EQ(B->Width(), 120);
    EXPECT_EQ(B->PixelFormat(), pf24bit);
    ++frames;
  });
  // The raw handler receives the format block and the frame data. The test reads a 32-bit width at
  // byte offset 4 of the format, and memcpy avoids an unaligned read.
  View->SetOnVideoFrameRaw([&](TObject*, const void* Format, const void* Data) {
    EXPECT_NE(Data, nullptr);
    int32_t w = 0;
    std::memcpy(&w, static_cast<const uint8_t*>(Format) + 4, 4);
    EXPECT_EQ(w, 120);
    ++raw;
  });
  // The preview rate is set before connecting, so it applies to the preview that Connect starts.
  View->SetPreviewRate(10);
  Connect();
  // Connecting reports imjVideoCapConnecting and then imjNothing. Nothing else is reported in
  // between.
  EXPECT_EQ(jobs, (std::vector<int>{imjVideoCapConnecting, imjNothing}));
  // The rectangle is inclusive: a 120 x 90 frame gives Right 119 and Bottom 89.
  const TRect size = View->GetVideoSize();
  EXPECT_EQ(size.Right, 119);
  EXPECT_EQ(size.Bottom, 89);
  // Both the bitmap handler and the raw handler must see at least 5 frames within the default 10
  // s.
  ASSERT_TRUE(WaitFor([&] { return frames >= 5 && raw >= 5; }));
  // Selection waits for a frozen frame.
  View->Select(1, 1, 10, 10);
  // Without a frozen frame, Select leaves no selection.
  EXPECT_FALSE(View->SelectionExists());

  // Freeze: one frame into the bitmap, fitted to the client area.
  View->SetFitFreeze(false);
  View->SetFreeze(true);
  EXPECT_TRUE(View->Freeze());
  EXPECT_EQ(View->Bitmap().Width(), 120);
  EXPECT_EQ(View->Bitmap().Height(), 90);
  const int before = frames;
  WaitForMessages(200);
  // One extra frame is allowed, for one that was already in flight when the freeze began.
  EXPECT_LE(frames, before + 1);  // frozen: no preview frames
  // GrabFrameNoStop still delivers a frame to the handler while the picture is frozen.
  View->GrabFrameNoStop();
  ASSERT_TRUE(WaitFor([&] { return frames > before; }));
  View->SetFreeze(false);
  // Freezing again with FitFreeze on scales the grabbed frame to the client area instead of 120 x
  // 90.
  View->SetFitFreeze(true);
  View->SetFreeze(true);
  EXPECT_EQ(View->Bitmap().Width(), View->ClientWidth());
  EXPECT_EQ(View->Bitmap().Height(), View->ClientHeight());
  View->SetShowVideo(false);
  // Turning the video off leaves the view disconnected.
  EXPECT_FALSE(View->Connected());
}

// A frame handler that fails leaves neither the picture nor a freeze waiting
// for the frame it was handed.
TEST_F(ImagerVideoViewTest, FailingFrameHandlerKeepsThePictureMoving) {
  TPatternEnv env("120x90@30");
  ShowView(160, 120);
  // This handler throws on every frame. The test shows that frames keep coming and that a freeze
  // still completes.
  int calls = 0;
  View->SetOnVideoFrame([&](TObject*, TBitmap*) {
    ++calls;
    throw EAbort("handler failed");
  });
  Connect();
  // Two calls prove that the preview went on after the first throw.
  ASSERT_TRUE(WaitFor([&] { return calls >= 2; }));
  View->SetFitFreeze(false);
  const uint64_t start = TickCount64();
  View->SetFreeze(true);
  // The freeze finishes in less than kGrabTimeoutMs, so it did not wait out the grab timeout.
  EXPECT_LT(TickCount64() - start, uint64_t(TImagerVideoView::kGrabTimeoutMs));
  EXPECT_EQ(View->Bitmap().Width(), 120);
  EXPECT_EQ(View->Bitmap().Height(), 90);
  View->SetShowVideo(false);
}

TEST_F(ImagerVideoViewTest, RecordsAndReconnectsOnSourceChange) {
  TPatternEnv env("96x64@30");
  ShowView(160, 120);
  Connect();
  test::TScratchFolder dir;
  View->SetCaptureFile(dir.Path() + "/cap.avi");
  View->SetCaptureFrameRate(10);
  // The second StartCapture fails while a recording is already running.
  ASSERT_TRUE(View->StartCapture()) << View->LastError();
  EXPECT_FALSE(View->StartCapture());
  // Session().RecordedFrames counts the frames written so far. Five are awaited before stopping.
  ASSERT_TRUE(WaitFor([&] { return View->Session().RecordedFrames() >= 5; }));
  View->StopCapture();
  EXPECT_FALSE(View->Capturing());
  TAviFile avi;
  TAviStreamInfo info;
  ASSERT_TRUE(avi.Open(dir.Path() + "/cap.avi"));
  ASSERT_TRUE(avi.GetVideoStream());
  ASSERT_TRUE(avi.StreamInfo(info));
  EXPECT_EQ(info.Width, 96);
  // The frame rate is Rate / Scale. The max guards against a Scale of 0, and the result must be
  // the 10 set above.
  EXPECT_EQ(info.Rate / std::max<uint32_t>(info.Scale, 1), 10u);
  // Length counts the video frames in the stream: at least the 5 awaited.
  EXPECT_GE(info.Length, 5u);
  // Choosing the source again while showing reconnects.
  View->SetVideoSource(View->VideoSource());
  EXPECT_TRUE(View->ShowVideo());
  EXPECT_TRUE(View->Connected());
}

// Without yield the recording runs in the foreground: StartCapture returns
// when a frame handler stops it, and no other message runs meanwhile.
TEST_F(ImagerVideoViewTest, CaptureWithoutYieldRunsInTheForeground) {
  TPatternEnv env("64x48@30");
  ShowView(160, 120);
  Connect();
  test::TScratchFolder dir;
  const std::string file = dir.Path() + "/fg.avi";
  View->SetCaptureFile(file);
  View->SetCaptureFrameRate(30);
  View->SetCaptureYield(false);
  int frames = 0;
  // With yield off, this handler stops the capture on the 8th frame. That is what lets
  // StartCapture return in this test.
  View->SetOnVideoFrame([&](TObject*, TBitmap*) {
    if (++frames == 8) View->StopCapture();
  });
  bool other = false;
  // A helper window whose only job is to flag that its message was dispatched.
  const HWND wnd = AllocateHWnd([&](TMessage&) { other = true; });
  // The message is posted before StartCapture, so it is waiting in the queue for the whole
  // foreground recording.
  PostMessage(wnd, WM_USER);
  ASSERT_TRUE(View->StartCapture()) << View->LastError();
  EXPECT_FALSE(View->Capturing());
  EXPECT_EQ(frames, 8);
  EXPECT_FALSE(other);  // still queued
  // Once capture returns, the ordinary message wait dispatches the queued message.
  EXPECT_TRUE(WaitFor([&] { return other; }));
  DeallocateHWnd(wnd);
  TAviFile avi;
  TAviStreamInfo info;
  ASSERT_TRUE(avi.Open(file));
  ASSERT_TRUE(avi.GetVideoStream());
  ASSERT_TRUE(avi.StreamInfo(info));
  EXPECT_EQ(info.Width, 64);
  EXPECT_GE(info.Length, 5u);
}

// A device that ends during a foreground recording ends it too.
TEST_F(ImagerVideoViewTest, CaptureWithoutYieldEndsWithTheDevice) {
  // Under this pattern setting the device stops delivering during the test.
  TPatternEnv env("64x48@30:0.3");
  ShowView(160, 120);
  TScriptedDialogsScope dialogs;
  // The one message box about the lost device is answered with OK, so the test does not block.
  dialogs->Answer(mrOk);
  Connect();
  test::TScratchFolder dir;
  View->SetCaptureFile(dir.Path() + "/gone.avi");
  View->SetCaptureYield(false);
  // StartCapture returns true even though the device ended the recording. By then the view is
  // disconnected, which the next checks show.
  ASSERT_TRUE(View->StartCapture());
  EXPECT_FALSE(View->Capturing());
  EXPECT_FALSE(View->ShowVideo());
  ASSERT_EQ(dialogs->Shown.size(), 1u);
  EXPECT_NE(dialogs->Shown[0].Text.find("liefert keine Bilder mehr"), std::string::npos);
}

// Sound from the sound device (ALSA's file plug-in here) goes into the file
// as a second stream; ffprobe reads both.
TEST_F(ImagerVideoViewTest, RecordsSoundBesideTheFrames) {
  // ffprobe is needed to read the file's streams; without it the test is skipped.
  if (!test::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  TPatternEnv env("64x48@30");
  test::TAlsaTestEnv alsa(test::TAlsaTestEnv::Pattern(22050 * 4));
  ShowView(160, 120);
  Connect();
  test::TScratchFolder dir;
  const std::string file = dir.Path() + "/sound.avi";
  View->SetCaptureFile(file);
  // Audio capture adds a second stream beside the frames.
  View->SetCaptureAudio(true);
  ASSERT_TRUE(View->StartCapture()) << View->LastError();
  // An empty LastError means no warning was recorded while starting the audio.
  EXPECT_EQ(View->LastError(), "");
  ASSERT_TRUE(WaitFor([&] { return View->Session().RecordedFrames() >= 10; }));
  View->StopCapture();
  // Prints one key=value line per field for each stream, with no section wrappers, so plain find
  // calls can check them.
  const std::string probe = test::RunCapture("ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate "
                                             "-of default=nw=1 '" + file + "'");
  // MJPEG video, 16-bit little-endian PCM audio, and the 22050 Hz rate must all appear.
  EXPECT_NE(probe.find("codec_name=mjpeg"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=22050"), std::string::npos) << probe;
}

TEST_F(ImagerVideoViewTest, VanishedDeviceEndsWithAMessage) {
  TPatternEnv env("64x48@30:0.3");
  ShowView(160, 120);
  TScriptedDialogsScope dialogs;
  dialogs->Answer(mrOk);
  Connect();
  test::TScratchFolder dir;
  View->SetCaptureFile(dir.Path() + "/gone.avi");
  ASSERT_TRUE(View->StartCapture());
  // With yield on, the view notices the loss by itself, and WaitFor pumps messages until showing
  // stops.
  ASSERT_TRUE(WaitFor([&] { return !View->ShowVideo(); }));
  EXPECT_FALSE(View->Capturing());
  EXPECT_FALSE(View->Connected());
  ASSERT_EQ(dialogs->Shown.size(), 1u);
  // The message names the pattern device.
  EXPECT_NE(dialogs->Shown[0].Text.find("Testbild"), std::string::npos);
  // The view stays usable: it connects again.
  View->SetShowVideo(true);
  EXPECT_TRUE(View->ShowVideo());
  View->SetShowVideo(false);
}

TEST_F(ImagerVideoViewTest, DialogsOfThePatternRunByScript) {
  TPatternEnv env("96x64@30");
  ShowView(160, 120);
  // Selects the pattern without showing it, so the dialogs run on an unconnected view.
  View->SetVideoSource(int32_t(View->VideoSourceList().size()) - 1);
  TScriptedDialogsScope dialogs;
  // The format dialog offers sizes; choosing 160 x 120 reopens at that size.
  dialogs->AnswerModal([](TCustomForm& F) {
    auto* combo = dynamic_cast<TComboBox*>(F.FindComponent("Setting0"));
    EXPECT_NE(combo, nullptr);
    if (combo) combo->SetItemIndex(combo->IndexOf("160 x 120, 25 Bilder/s"));
    return mrOk;
  });
  ASSERT_TRUE(View->ShowVideoFormatDialog());
  // The dialog connects only while it runs, and the chosen size stays: width 160 gives Right 159.
  EXPECT_FALSE(View->Connected());  // connected for the dialog only
  EXPECT_EQ(View->GetVideoSize().Right, 159);
  dialogs->AnswerModal([](TCustomForm&) { return mrOk; });
  EXPECT_TRUE(View->ShowVideoSourceDialog());
  // The display dialog's edit Setting0 sets the preview rate, read back as 40.
  dialogs->AnswerModal([](TCustomForm& F) {
    auto* e = dynamic_cast<TEdit*>(F.FindComponent("Setting0"));
    if (e) e->SetText("40");
    return mrOk;
  });
  EXPECT_TRUE(View->ShowVideoDisplayDialog());
  EXPECT_EQ(View->PreviewRate(), 40);
  // A cancelled compression dialog makes ShowVideoCompressionDialog return false.
  dialogs->AnswerModal([](TCustomForm&) { return mrCancel; });
  EXPECT_FALSE(View->ShowVideoCompressionDialog());
}

}  // namespace
}  // namespace kv
