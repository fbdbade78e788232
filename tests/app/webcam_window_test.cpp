// The webcam window in its three modes, fed by the generated test pattern or
// by frames handed to its frame handler; its HTTP server asked by curl, its
// uploads taken by pyftpdlib and its mails by aiosmtpd.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/actions/main_actions.h"
#include "app/batch/batch_list_frame.h"
#include "app/helpers/folder_helpers.h"
#include "app/helpers/registry_helpers.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "app/settings/form_storage1.h"
#include "app/webcam/inet_targets.h"
#include "app/webcam/screen_driver_form.h"
#include "app/webcam/video_form.h"
#include "app/workflows/auto_save.h"
#include "command_fixture.h"
#include "support/file_size_limit.h"
#include "platform/ui/peer.h"
#include "components/controls/file_dir_edit.h"
#include "components/controls/combo_edit.h"
#include "components/controls/kv_spin.h"
#include "imaging/views/imager_video_view.h"
#include "net/peer_servers.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/file_utils.h"
#include "platform/system/registry.h"
#include "platform/ui/button.h"
#include "platform/ui/check_list_box.h"
#include "platform/ui/font_dialog.h"
#include "platform/ui/list_box.h"
#include "platform/ui/message_window.h"
#include "platform/ui/page_control.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "support/outside_tools.h"
#include "support/window_manager.h"
#include "support/x_window.h"

namespace kv {
namespace {

template <typename F> bool WaitFor(F Done, uint32_t Ms = 15000) {
  const uint64_t deadline = TickCount64() + Ms;
  while (!Done()) {
    if (TickCount64() >= deadline) return false;
    WaitForMessages(20);
  }
  return true;
}

// A shell command on a thread while the message loop runs (our servers
// answer from it); its output.
std::string RunWhilePumping(const std::string& Command) {
  std::atomic<bool> done{false};
  std::string out;
  std::thread t([&] {
    out = test::RunCapture(Command);
    done = true;
  });
  WaitFor([&] { return done.load(); }, 60000);
  t.join();
  return out;
}

std::unique_ptr<TBitmap> Solid(int32_t W, int32_t H, uint8_t V) {
  auto b = std::make_unique<TBitmap>(W, H, pf24bit);
  for (int32_t y = 0; y < H; ++y) std::memset(b->ScanLine(y), V, size_t(b->RowBytes()));
  return b;
}

// ---- the motion test and the time fields ----

TEST(WebcamMotionTest, SensitivityTable) {
  struct TCase {
    uint8_t First, Second;
    int32_t Sensitivity;
    bool Motion;
  } cases[] = {
      {0, 0, 255, false},    // no change
      {0, 1, 255, true},     // any mean above 0 at 255
      {0, 255, 0, false},    // 0 never
      {0, 55, 200, false},   // the default needs a mean above 55
      {0, 56, 200, true},
      {0, 56, 999, true},    // limited to 255
  };
  for (const TCase& c : cases) {
    TBitmap ref;
    EXPECT_FALSE(MotionDetectedIn(*Solid(16, 16, c.First), ref, c.Sensitivity));  // first frame: the reference
    EXPECT_EQ(MotionDetectedIn(*Solid(16, 16, c.Second), ref, c.Sensitivity), c.Motion)
        << int(c.First) << " -> " << int(c.Second) << " at " << c.Sensitivity;
  }
  // Another size is no motion but becomes the reference; an empty frame changes nothing.
  TBitmap ref;
  MotionDetectedIn(*Solid(16, 16, 0), ref, 255);
  EXPECT_FALSE(MotionDetectedIn(*Solid(8, 8, 200), ref, 255));
  EXPECT_EQ(ref.Width(), 8);
  TBitmap empty;
  EXPECT_FALSE(MotionDetectedIn(empty, ref, 255));
  EXPECT_EQ(ref.Width(), 8);
  // 256 x 256 = 65536 pixels like any other size.
  MotionDetectedIn(*Solid(256, 256, 0), ref, 255);
  EXPECT_TRUE(MotionDetectedIn(*Solid(256, 256, 10), ref, 250));
}

// Full differences over more than 16.8 million pixels pass 2^32 in the sum.
TEST(WebcamMotionTest, LargeFrameSumDoesNotWrap) {
  TBitmap ref;
  MotionDetectedIn(*Solid(4200, 4100, 0), ref, 1);
  EXPECT_TRUE(MotionDetectedIn(*Solid(4200, 4100, 255), ref, 1));
}

TEST(WebcamMotionTest, TimeFields) {
  const TVideoTime t = SplitVideoTime(3600000 + 2 * 60000 + 3 * 1000 + 450);
  EXPECT_EQ(t.Hours, 1);
  EXPECT_EQ(t.Minutes, 2);
  EXPECT_EQ(t.Seconds, 3);
  EXPECT_EQ(t.Hundredths, 45);
  EXPECT_EQ(SplitVideoTime(int64_t(255) * 3600000).Hours, 0);
}

// ---- targets ----

TEST(WebcamTargetsTest, TextsCaptionsAndLineBreaks) {
  const std::string mail = "Mode=\"email\" SMTP=\"mx\" From=\"a@b\" To=\"c@d\"";
  EXPECT_TRUE(IsEmailTarget(mail));
  EXPECT_EQ(InetTargetCaption(mail), "c@d (a@b)");
  EXPECT_EQ(InetTargetCaption("Mode=\"FTP\" Host=\"ftp.example.org\""), "ftp.example.org");
  EXPECT_FALSE(IsEmailTarget("Host=\"x\""));
  EXPECT_EQ(InetTargetLineBreakKey("Mode=\"FTP\" Host=\"h\" Dir=\"a\rDELE b\""), "Dir");
  EXPECT_EQ(InetTargetLineBreakKey(mail), "");
}

// A stored timeout outside 1 to 3600 seconds would mean no deadline at all.
TEST(WebcamTargetsTest, TimeoutsAreHeldToAnHour) {
  const std::pair<const char*, int32_t> cases[] = {
      {"", 240}, {"Timeout=\"60\"", 60}, {"Timeout=\"-5\"", 1}, {"Timeout=\"0\"", 1},
      {"Timeout=\"2147483647\"", 3600}, {"Timeout=\"99999999999999999999\"", 3600}, {"Timeout=\"bald\"", 240}};
  for (const auto& [target, held] : cases) EXPECT_EQ(InetTargetTimeout(target, 240), held) << target;
}

class WebcamWindowTest : public test::CommandTest {
 protected:
  void SetUp() override {
    test::CommandTest::SetUp();
    ::setenv(kCaptureTestSourceVar, "96x72@30", 1);
    // The user's pictures folder, where a bare webcam file name goes.
    Pictures = Dir + "pictures/";
    ForceDirectories(Pictures);
    ForceDirectories(Dir + "config");
    test::WriteText(Dir + "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + Pictures + "\"\n");
  }
  void TearDown() override {
    if (Window) {
      Window->VideoOnButton->SetDown(false);
      Window->ImagerVideoView2->SetShowVideo(false);
    }
    delete Window;
    Window = nullptr;
    ::unsetenv(kCaptureTestSourceVar);
    test::CommandTest::TearDown();
  }
  Tvideoform& Open(int32_t Mode) {
    Window = new Tvideoform(Form.get());
    Window->Mode = Mode;
    Window->Show();
    Pump();
    return *Window;
  }
  // Chooses the test pattern and switches the video on.
  void VideoOn() {
    const int32_t n = Window->mycombobox2->Count();
    const int32_t pattern = Window->Mode == 0 ? n - 1 : n - 2;
    ASSERT_GE(pattern, 0);
    Window->mycombobox2->Select(pattern);
    Window->VideoOnButton->SetDown(true);
    Window->VideoOnClick();
    ASSERT_TRUE(Window->ImagerVideoView2->ShowVideo());
  }
  void Frame(uint8_t V = 100) {
    auto b = Solid(40, 30, V);
    Window->ImagerVideoView2VideoFrame(Window->ImagerVideoView2, b.get());
  }
  // The window with the video on, about to record at Rate over an earlier
  // recording (EarlierRecording()), which it has been allowed to replace.
  Tvideoform& ReadyToRecordOverAnEarlierFile(int32_t Rate) {
    Tvideoform& w = Open(0);
    test::WriteText(EarlierRecording(), "the earlier recording");
    w.FilenameEdit3->SetText(EarlierRecording());
    VideoOn();
    w.RecordRate->SetValue(Rate);
    (*Dialogs)->Answer(mrOk);  // the earlier file may be replaced
    return w;
  }
  std::string EarlierRecording() const { return Dir + "rec.avi"; }
  // The earlier recording is as it was, and nothing half written is left beside it.
  void ExpectEarlierRecordingKept() {
    EXPECT_EQ(test::ReadText(EarlierRecording()), "the earlier recording");
    for (const auto& e : std::filesystem::directory_iterator(Dir))
      EXPECT_EQ(e.path().filename().string().find(".rec.avi"), std::string::npos) << e.path();
  }
  Tvideoform* Window = nullptr;
  std::string Pictures;
};

TEST_F(WebcamWindowTest, PagesAndSourcesByMode) {
  struct TCase {
    int32_t Mode;
    bool Grab, Webcam, Server, Record, Frame;
  } cases[] = {{0, false, false, false, true, false}, {1, false, true, true, false, true}, {2, true, false, false, false, true}};
  for (const TCase& c : cases) {
    Tvideoform& w = Open(c.Mode);
    EXPECT_EQ(w.GrabSheet->TabVisible(), c.Grab);
    EXPECT_EQ(w.WebcamSheet->TabVisible(), c.Webcam);
    EXPECT_EQ(w.ServerSheet->TabVisible(), c.Server);
    EXPECT_EQ(w.RecordSheet->TabVisible(), c.Record);
    EXPECT_EQ(w.FrameSheet->TabVisible(), c.Frame);
    EXPECT_TRUE(w.VideoSheet->TabVisible());
    const int32_t n = w.mycombobox2->Count();
    ASSERT_GT(n, 0);
    EXPECT_EQ(w.mycombobox2->Item(n - 1) == "Bildschirm", c.Mode != 0);
    EXPECT_EQ(w.Caption(), "Video");
    // The controls of the other modes' pages are freed, and nothing points at them.
    for (TTabSheet* page : {w.GrabSheet, w.WebcamSheet, w.ServerSheet, w.RecordSheet, w.FrameSheet})
      if (!page->TabVisible()) {
        EXPECT_EQ(page->ControlCount(), 0) << page->Caption();
      }
    EXPECT_EQ(w.GrabButton != nullptr && w.autosaveframe1 != nullptr, c.Grab);
    EXPECT_EQ(w.GoButton != nullptr && w.ListBox1 != nullptr, c.Webcam);
    EXPECT_EQ(w.Edit7 != nullptr, c.Server);
    EXPECT_EQ(w.PlayButton != nullptr && w.PosFields[3] != nullptr, c.Record);
    EXPECT_EQ(w.CheckBox2 != nullptr && w.batchlistFrame1 != nullptr, c.Frame);
    // Closed, shown again and working.
    w.Close();
    Pump();
    w.Show();
    Pump();
    EXPECT_TRUE(w.Visible());
    w.VideoOnButton->SetDown(true);
    w.VideoOnClick();
    EXPECT_TRUE(w.ImagerVideoView2->ShowVideo() || w.ScreenSource);
    w.VideoOnButton->SetDown(false);
    w.VideoOnClick();
    delete Window;
    Window = nullptr;
  }
}

// The settings come back in the next window; one whose page another mode
// freed keeps its stored value through that mode's window.
TEST_F(WebcamWindowTest, SettingsOfFreedPagesAreKept) {
  Open(1).Edit7->SetText("8123");
  Window->KvSpinEdit3->SetValue(1234);
  delete Window;
  Window = nullptr;
  Tvideoform& w0 = Open(0);
  EXPECT_EQ(w0.Edit7, nullptr);
  EXPECT_EQ(int32_t(w0.KvSpinEdit3->Value()), 1234);
  delete Window;
  Window = nullptr;
  EXPECT_EQ(Open(1).Edit7->Text(), "8123");
}

// Numbers in the settings file are held to the ranges the window's controls
// offer as the window reads them, whatever the file holds; the window opens,
// and stamps its frames, on what was held.
TEST_F(WebcamWindowTest, HostileStoredNumbersAreHeldToTheControlsRanges) {
  struct TCase {
    const char* Name;
    const char* Stored;
    const char* Held;
  } cases[] = {
      {"KvSpinEdit3.Value", "2147483647", "3600000"},
      {"KvSpinEdit3.Value", "-9", "1"},
      {"KvSpinEdit4.Value", "99999999999999999999", "9999"},
      {"KvSpinEdit1.Value", "viel", "200"},  // no number: the default stays
      {"KvSpinEdit2.Value", "-1e300", "0"},
      {"myKvSpinEdit6.Value", "-2147483648", "0"},
      {"KvSpinEdit7.Value", "2147483647", "10000"},
      {"RadioGroup1.ItemIndex", "2147483647", "2"},
      {"RadioGroup1.ItemIndex", "-9", "-1"},
      {"Edit7.Text", "2147483647", "65535"},
      {"Edit7.Text", "-9", "1"},
      {"Edit7.Text", "http", "http"},  // a service name stays
      {"FontDialog1.Font", "Arial,-2147483648,-9,2147483647", "Arial,-500,0,15"},
      {"FontDialog1.Font", "Arial,2147483647,99999999999,x", "Arial,500,16777215,0"},
      {"FontDialog1.Font", "Arial,hoch,bunt", "Arial,-11,16777215"},
  };
  std::string section;
  {
    Tvideoform probe(Form.get());
    section = probe.Formstorage1->IniSection();
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "=" + c.Stored);
    {
      TRegIniFile r(ProgramStorageKey);
      r.WriteString(section, c.Name, c.Stored);
      r.WriteString(section, "CheckBox1.Checked", "1");
    }
    Tvideoform& w = Open(1);
    const TStoredValue* v = w.Formstorage1->StoredValues().FindValue(c.Name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Value().AsString(), c.Held);
    const TFont& f = w.FontDialog1->Font();
    EXPECT_LE(std::abs(f.Height()), 500);
    EXPECT_TRUE(f.Color() >= 0 && f.Color() <= 0xFFFFFF);
    EXPECT_GE(w.RadioGroup1->ItemIndex(), -1);
    EXPECT_LT(w.RadioGroup1->ItemIndex(), w.RadioGroup1->Count());
    // A frame is stamped with the held font.
    VideoOn();
    Frame(100);
    EXPECT_NE(static_cast<const uint8_t*>(w.frameie->Bitmap().ScanLine(0))[0], 100);
    w.VideoOnButton->SetDown(false);
    w.ImagerVideoView2->SetShowVideo(false);
    delete Window;
    Window = nullptr;
  }
}

TEST_F(WebcamWindowTest, FrameRules) {
  Tvideoform& w = Open(2);
  w.CheckBox1->SetChecked(false);
  // "schnellst möglich": every frame.
  Frame();
  Frame();
  EXPECT_EQ(w.FramesTaken, 2u);
  // "nach" 2 seconds: more than 2 seconds since the last one taken by the rule.
  w.RadioButton4->SetChecked(true);
  EXPECT_FALSE(w.RadioButton1->Checked());
  const TDateTime start = Now();
  SetNowForTesting(start);
  Frame();
  EXPECT_EQ(w.FramesTaken, 3u);
  SetNowForTesting(TDateTime(double(start) + 1.5 / 86400));
  Frame();
  EXPECT_EQ(w.FramesTaken, 3u);
  SetNowForTesting(TDateTime(double(start) + 2.5 / 86400));
  Frame();
  EXPECT_EQ(w.FramesTaken, 4u);
  SetNowForTesting(std::nullopt);
  // "bei Bewegung": the first frame is the reference, a change is motion.
  w.RadioButton3->SetChecked(true);
  w.KvSpinEdit1->SetValue(250);
  Frame(10);
  Frame(10);
  EXPECT_EQ(w.FramesTaken, 4u);
  Frame(90);
  EXPECT_EQ(w.FramesTaken, 5u);
  // "Manuell": only "Jetzt!", which comes up again.
  w.RadioButton2->SetChecked(true);
  Frame();
  EXPECT_EQ(w.FramesTaken, 5u);
  w.NowButton->SetDown(true);
  Frame();
  EXPECT_EQ(w.FramesTaken, 6u);
  EXPECT_FALSE(w.NowButton->Down());
  // "Hintergrund": only frames the timer asked for.
  w.RadioButton1->SetChecked(true);
  w.RadioGroup1->SetItemIndex(2);
  Frame();
  EXPECT_EQ(w.FramesTaken, 6u);
  EXPECT_EQ(w.FramesIgnored, 1u);
}

TEST_F(WebcamWindowTest, DateStampAndNewImagesFromTheLivePattern) {
  Tvideoform& w = Open(2);
  const int32_t before = Windows();
  VideoOn();
  // Without the stamp the frame view shows the frame as it came.
  w.CheckBox1->SetChecked(false);
  Frame(100);
  EXPECT_EQ(static_cast<const uint8_t*>(w.frameie->Bitmap().ScanLine(0))[0], 100);
  w.CheckBox1->SetChecked(true);
  Frame(100);
  EXPECT_EQ(static_cast<const uint8_t*>(w.frameie->Bitmap().ScanLine(0))[0], 0);  // the stamp's black ground
  // "Schrift-Optionen..." is the font dialog; its font writes the stamp.
  AnswerFontDialog([](TFont& F) {
    F.SetColor(clRed);
    F.SetHeight(-14);
    return true;
  });
  w.FontButton->OnClick(nullptr);
  Frame(100);
  int32_t red = 0;
  const TBitmap& stamped = w.frameie->Bitmap();
  for (int32_t y = 0; y < stamped.Height(); ++y)
    for (int32_t x = 0; x < stamped.Width(); ++x) {
      const auto* p = static_cast<const uint8_t*>(stamped.ScanLine(y)) + 3 * x;
      if (p[2] > 200 && p[1] < 60 && p[0] < 60) ++red;
    }
  EXPECT_GT(red, 0);
  // "Einfangen" with "als": one new image of the frame's size per press.
  w.GrabButton->SetDown(true);
  ASSERT_TRUE(WaitFor([&] { return Windows() == before + 1; }));
  EXPECT_FALSE(w.GrabButton->Down());
  EXPECT_EQ(Form->getimager()->Bitmap().Width(), 96);
  EXPECT_EQ(Form->getimager()->Bitmap().Height(), 72);
  // With the automatic toggle it stays down and images keep coming.
  w.AutoGrabCheck->SetChecked(true);
  w.GrabButton->SetDown(true);
  ASSERT_TRUE(WaitFor([&] { return Windows() >= before + 3; }));
  w.GrabButton->SetDown(false);
  EXPECT_FALSE(WebcamBusy);
}

TEST_F(WebcamWindowTest, GrabbedFramesAreAutoSavedUnderTheirNames) {
  Tvideoform& w = Open(2);
  w.CheckBox1->SetChecked(false);
  w.RadioButton5->SetChecked(true);
  EXPECT_FALSE(w.RadioButton12->Checked());
  const std::string folder = Dir + "shots";
  ForceDirectories(folder);
  w.autosaveframe1->DirectoryEdit1->SetText(folder);
  w.autosaveframe1->Edit3->SetText("Cam");
  w.autosaveframe1->KvSpinEdit6->SetValue(7);
  w.AutoGrabCheck->SetChecked(true);
  w.GrabButton->SetDown(true);
  Frame(10);
  Frame(20);
  EXPECT_EQ(int32_t(w.autosaveframe1->KvSpinEdit6->Value()), 9);
  const std::string text = w.autosaveframe1->GetParams();
  for (int32_t n : {7, 8}) {
    const std::string name = AutoSaveFileName("", text, n);
    EXPECT_TRUE(FileExists(name)) << name;
    if (test::HaveTool("identify")) {
      EXPECT_EQ(test::RunCapture("identify -format '%wx%h' '" + name + "'"), "40x30") << name;
    }
  }
  EXPECT_NE(AutoSaveFileName("", text, 7).find("cam"), std::string::npos);
}

TEST_F(WebcamWindowTest, BatchRunsOnEachTakenFrame) {
  ForceDirectories(BatchFolder());
  test::WriteText(BatchFolder() + "small.atp", "RESIZE Width=12 Height=9 Resolution=72 Resample=1\r\n");
  Tvideoform& w = Open(1);
  w.batchlistFrame1->ReadFileList();
  w.batchlistFrame1->FileListBox1->SetItemIndex(w.batchlistFrame1->FileListBox1->Items().IndexOf("small.atp"));
  ASSERT_EQ(ExtractFileName(w.batchlistFrame1->SelectedProgram()), "small.atp");
  w.CheckBox1->SetChecked(false);
  w.CheckBox2->SetChecked(true);
  Frame();
  EXPECT_EQ(w.frameie->Bitmap().Width(), 12);
  EXPECT_EQ(w.frameie->Bitmap().Height(), 9);
  EXPECT_EQ(Form->OverrideChild, nullptr);
  EXPECT_FALSE(WebcamBusy);
}

// At exit the main window frees its components, the batch child of a webcam
// window that ran a per-frame batch among them: the window learns of it and
// nothing is freed twice; its settings and targets are stored as on a close.
TEST_F(WebcamWindowTest, ExitAfterAPerFrameBatchFreesOnceAndStores) {
  ForceDirectories(BatchFolder());
  test::WriteText(BatchFolder() + "small.atp", "RESIZE Width=12 Height=9 Resolution=72 Resample=1\r\n");
  Tvideoform& w = Open(1);
  w.batchlistFrame1->ReadFileList();
  w.batchlistFrame1->FileListBox1->SetItemIndex(w.batchlistFrame1->FileListBox1->Items().IndexOf("small.atp"));
  w.CheckBox1->SetChecked(false);
  w.CheckBox2->SetChecked(true);
  Frame();
  ASSERT_EQ(w.frameie->Bitmap().Width(), 12);
  w.Edit7->SetText("8124");
  const std::string target = "Mode=\"FTP\" Host=\"exit.example.org\"";
  w.SetTargets({target});
  Window = nullptr;  // the main window's to free
  Form.reset();
  Pump();
  TStringList stored;
  ReadInetTargets(stored);
  ASSERT_EQ(stored.Count(), 1);
  EXPECT_EQ(stored.Strings(0), target);
  ShowMainWindow(900, 700);
  Tvideoform& again = Open(1);
  EXPECT_EQ(again.Edit7->Text(), "8124");
  EXPECT_TRUE(again.CheckBox2->Checked());
  EXPECT_EQ(again.Targets(), std::vector<std::string>{target});
}

// A frame that comes while another webcam window's batch runs (its player
// lets messages run) is dropped: waiting for that batch to end, nested inside
// it, would wait for ever.
TEST_F(WebcamWindowTest, FrameDuringAnotherWindowsBatchIsDropped) {
  ForceDirectories(BatchFolder());
  test::WriteText(BatchFolder() + "small.atp", "RESIZE Width=12 Height=9 Resolution=72 Resample=1\r\n");
  auto withBatch = [](Tvideoform& W) {
    W.batchlistFrame1->ReadFileList();
    W.batchlistFrame1->FileListBox1->SetItemIndex(W.batchlistFrame1->FileListBox1->Items().IndexOf("small.atp"));
    W.CheckBox1->SetChecked(false);
    W.CheckBox2->SetChecked(true);
  };
  Tvideoform& a = Open(1);
  withBatch(a);
  std::unique_ptr<Tvideoform> b(new Tvideoform(Form.get()));
  b->Mode = 1;
  b->Show();
  Pump();
  EXPECT_EQ(a.Name(), "videoform");
  EXPECT_EQ(b->Name(), "videoform2");
  withBatch(*b);
  // B's frame arrives from inside A's batch; the watchdog would end a wait.
  bool watchdog = false;
  TTimer dog(nullptr);
  dog.SetInterval(3000);
  dog.SetOnTimer([&](TObject*) {
    watchdog = true;
    WebcamBusy = false;
  });
  dog.SetEnabled(true);
  auto frameB = Solid(40, 30, 50);
  bool quiet = false;
  const HWND post = AllocateHWnd([&](TMessage& M) {
    if (M.Msg != WM_USER + 7) return;
    // The commands of a frame neither repaint nor rebuild the menus.
    quiet = Form->Quiet && Form->OverrideChild;
    b->ImagerVideoView2VideoFrame(b->ImagerVideoView2, frameB.get());
  });
  PostMessage(post, WM_USER + 7);
  Frame();
  dog.SetEnabled(false);
  DeallocateHWnd(post);
  EXPECT_FALSE(watchdog);
  EXPECT_TRUE(quiet);
  EXPECT_EQ(b->FramesBusy, 1u);
  EXPECT_EQ(b->FramesTaken, 0u);
  EXPECT_EQ(a.FramesTaken, 1u);
  EXPECT_EQ(a.frameie->Bitmap().Width(), 12);
  EXPECT_FALSE(WebcamBusy);
  // Once A is done, B's frames run their batch again, and the main window speaks again.
  b->ImagerVideoView2VideoFrame(b->ImagerVideoView2, frameB.get());
  EXPECT_EQ(b->FramesTaken, 1u);
  EXPECT_EQ(b->frameie->Bitmap().Width(), 12);
  EXPECT_FALSE(Form->Quiet);
}

// A webcam file that cannot be written stops the sending, or the grabbing
// into files, with one message that says why; frames go on to the view.
TEST_F(WebcamWindowTest, UnwritableFileStopsTheRuleWithOneMessage) {
  test::WriteText(Dir + "plainfile", "x");
  const std::string unwritable = Dir + "plainfile/sub";  // below a file: no one can write there
  for (int32_t mode : {1, 2}) {
    Tvideoform& w = Open(mode);
    w.CheckBox1->SetChecked(false);
    TSpeedButton* button = mode == 1 ? w.GoButton : w.GrabButton;
    if (mode == 1) {
      w.FilenameEdit1->SetText(unwritable + "/webcam.jpg");
      w.RepeatCheck->SetChecked(true);
    } else {
      w.RadioButton5->SetChecked(true);
      w.autosaveframe1->DirectoryEdit1->SetText(unwritable);
      w.AutoGrabCheck->SetChecked(true);
    }
    const size_t before = Shown().size();
    button->SetDown(true);
    for (uint8_t v : {10, 20, 30}) Frame(v);
    EXPECT_FALSE(button->Down()) << mode;
    ASSERT_EQ(Shown().size(), before + 1) << mode;
    EXPECT_NE(Shown().back().Text.find("kann nicht gespeichert werden"), std::string::npos) << Shown().back().Text;
    if (mode == 1) {
      EXPECT_NE(Shown().back().Text.find(unwritable), std::string::npos) << Shown().back().Text;
      EXPECT_EQ(w.StatusLabel->Caption(), Shown().back().Text);
    }
    EXPECT_EQ(w.FramesTaken, 3u);
    EXPECT_EQ(static_cast<const uint8_t*>(w.frameie->Bitmap().ScanLine(0))[0], 30);
    delete Window;
    Window = nullptr;
  }
}

// A batch line that fails stops the rule with one message that names the
// batch, the reason and the line: "Batch ausführen" goes off, "Los!" or
// "Einfangen" comes up, and the failed frame is neither sent nor saved. So
// does a batch removed after it was chosen.
TEST_F(WebcamWindowTest, FailingBatchStopsTheRuleWithOneMessage) {
  ForceDirectories(BatchFolder());
  test::WriteText(BatchFolder() + "bad.atp", "RESIZE Width=12 Height=9 Resample=1 ResampleFilter=99\r\n");
  test::WriteText(BatchFolder() + "gone.atp", "RESIZE Width=12 Height=9 Resolution=72 Resample=1\r\n");
  struct TCase {
    int32_t Mode;
    const char* Program;
    const char* Reason;
  } cases[] = {{1, "bad.atp", "Unbekannter Resampling-Filter"},
               {2, "bad.atp", "Unbekannter Resampling-Filter"},
               {1, "gone.atp", "nicht gefunden"}};
  for (const TCase& c : cases) {
    Tvideoform& w = Open(c.Mode);
    w.batchlistFrame1->ReadFileList();
    w.batchlistFrame1->FileListBox1->SetItemIndex(w.batchlistFrame1->FileListBox1->Items().IndexOf(c.Program));
    ASSERT_EQ(ExtractFileName(w.batchlistFrame1->SelectedProgram()), c.Program);
    if (std::string(c.Program) == "gone.atp") DeleteFile(w.batchlistFrame1->SelectedProgram());
    w.CheckBox1->SetChecked(false);
    w.CheckBox2->SetChecked(true);
    const std::string shots = Dir + "shots" + std::to_string(c.Mode);
    TSpeedButton* button = c.Mode == 1 ? w.GoButton : w.GrabButton;
    if (c.Mode == 1) {
      w.FilenameEdit1->SetText(Dir + "webcam.jpg");
      w.RepeatCheck->SetChecked(true);
    } else {
      ForceDirectories(shots);
      w.RadioButton5->SetChecked(true);
      w.autosaveframe1->DirectoryEdit1->SetText(shots);
      w.AutoGrabCheck->SetChecked(true);
    }
    const size_t before = Shown().size();
    button->SetDown(true);
    for (uint8_t v : {10, 20, 30}) Frame(v);
    ASSERT_EQ(Shown().size(), before + 1) << c.Program;
    const std::string& m = Shown().back().Text;
    EXPECT_NE(m.find("\"" + std::string(c.Program) + "\" ist fehlgeschlagen"), std::string::npos) << m;
    EXPECT_NE(m.find("\"Batch ausführen\" ist ausgeschaltet"), std::string::npos) << m;
    EXPECT_NE(m.find(c.Reason), std::string::npos) << m;
    if (std::string(c.Program) == "bad.atp") {
      EXPECT_NE(m.find("ResampleFilter=99"), std::string::npos) << m;  // the line
    }
    EXPECT_FALSE(w.CheckBox2->Checked());
    EXPECT_FALSE(button->Down());
    EXPECT_FALSE(FileExists(Dir + "webcam.jpg"));
    if (c.Mode == 2) {
      EXPECT_TRUE(std::filesystem::is_empty(shots));
    }
    // The window goes on without the batch, and the main window is itself again.
    EXPECT_EQ(w.FramesTaken, 3u);
    EXPECT_EQ(static_cast<const uint8_t*>(w.frameie->Bitmap().ScanLine(0))[0], 30);
    EXPECT_EQ(Form->OverrideChild, nullptr);
    EXPECT_FALSE(Form->Quiet);
    EXPECT_FALSE(WebcamBusy);
    delete Window;
    Window = nullptr;
  }
}

// Whether every byte of the picture in File lies within 4 of V (JPEG loses a little).
::testing::AssertionResult PictureIs(const std::string& File, int32_t W, int32_t H, uint8_t V) {
  if (!FileExists(File)) return ::testing::AssertionFailure() << File << " is missing";
  timagerlayer img(nullptr);
  img.LoadFromFileByExtension(File);
  const TBitmap& b = img.Bitmap();
  if (b.Width() != W || b.Height() != H || b.PixelFormat() != pf24bit)
    return ::testing::AssertionFailure() << File << ": " << b.Width() << "x" << b.Height();
  int32_t wrong = 0, first = -1;
  for (int32_t y = 0; y < H; ++y) {
    const auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
    bool bad = false;
    for (int32_t x = 0; x < W * 3; ++x) bad = bad || std::abs(int32_t(p[x]) - V) > 4;
    if (bad && first < 0) first = y;
    wrong += bad;
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << File << ": " << wrong << " of " << H << " rows are not " << int(V)
                                       << ", the first row " << first;
}

// A frame that comes while a save lets messages run changes the frame view,
// never the picture being written: the grabbed auto-save, the webcam file and
// the HTTP server's JPEG hold the first frame. The pictures have 1 MP, which
// the JPEG writer codes in strips on threads; a second frame of another size
// gives the view a new pixel block.
TEST_F(WebcamWindowTest, FrameDuringASaveLeavesThePictureWritten) {
  const auto first = Solid(1280, 800, 10), same = Solid(1280, 800, 200), smaller = Solid(640, 480, 200);
  int32_t arrived = 0;  // one frame each time
  auto arrive = [&](const TBitmap* B) {
    if (arrived > 0) return;
    arrived = 1;
    Window->ImagerVideoView2VideoFrame(Window->ImagerVideoView2, const_cast<TBitmap*>(B));
  };
  // The saves show their progress in the main window, whose message loop
  // delivers a frame posted before.
  const TBitmap* posted = nullptr;
  const HWND post = AllocateHWnd([&](TMessage& M) {
    if (M.Msg == WM_USER + 8) arrive(posted);
  });
  struct TFree {
    HWND H;
    ~TFree() { DeallocateHWnd(H); }
  } freePost{post};
  auto postFrame = [&](const TBitmap* B) {
    arrived = 0;
    posted = B;
    PostMessage(post, WM_USER + 8);
  };
  auto viewValue = [&] { return static_cast<const uint8_t*>(Window->frameie->Bitmap().ScanLine(0))[0]; };

  // "Einfangen" into files.
  Tvideoform& g = Open(2);
  g.CheckBox1->SetChecked(false);
  g.RadioButton5->SetChecked(true);
  const std::string folder = Dir + "shots";
  ForceDirectories(folder);
  g.autosaveframe1->DirectoryEdit1->SetText(folder);
  g.autosaveframe1->Edit3->SetText("Cam");
  g.autosaveframe1->KvSpinEdit6->SetValue(7);
  postFrame(same.get());
  g.GrabButton->SetDown(true);
  g.ImagerVideoView2VideoFrame(g.ImagerVideoView2, first.get());
  ASSERT_EQ(arrived, 1);
  // It came during the save, was shown, and started no second one.
  EXPECT_EQ(g.SendsSkipped, 1u);
  EXPECT_EQ(viewValue(), 200);
  const std::string text = g.autosaveframe1->GetParams();
  EXPECT_TRUE(PictureIs(AutoSaveFileName("", text, 7), 1280, 800, 10));
  EXPECT_FALSE(FileExists(AutoSaveFileName("", text, 8)));
  delete Window;
  Window = nullptr;

  // The webcam file.
  Tvideoform& w = Open(1);
  w.CheckBox1->SetChecked(false);
  w.FilenameEdit1->SetText(Dir + "webcam.jpg");
  w.KvSpinEdit5->SetValue(0);
  postFrame(smaller.get());
  w.GoButton->SetDown(true);
  w.ImagerVideoView2VideoFrame(w.ImagerVideoView2, first.get());
  ASSERT_EQ(arrived, 1);
  EXPECT_EQ(w.SendsSkipped, 1u);  // during the cycle, whose only wait without targets is the save
  EXPECT_EQ(w.frameie->Bitmap().Width(), 640);
  EXPECT_TRUE(PictureIs(Dir + "webcam.jpg", 1280, 800, 10));

  // The HTTP server's JPEG, the frame from the encoding's progress: the bytes
  // show the frame they were made of, and the next request gets the new one.
  w.ImagerVideoView2VideoFrame(w.ImagerVideoView2, first.get());
  EXPECT_EQ(viewValue(), 10);
  arrived = 0;
  w.frameie->SetOnProgress([&](TObject*, int32_t) { arrive(same.get()); });
  const uint64_t encodings = w.JpegEncodings();
  test::WriteBytes(Dir + "http1.jpg", *w.CurrentJpeg());
  ASSERT_EQ(arrived, 1);
  EXPECT_TRUE(PictureIs(Dir + "http1.jpg", 1280, 800, 10));
  test::WriteBytes(Dir + "http2.jpg", *w.CurrentJpeg());
  EXPECT_TRUE(PictureIs(Dir + "http2.jpg", 1280, 800, 200));
  EXPECT_EQ(w.JpegEncodings(), encodings + 2);
}

// The webcam file's default and any bare name lie in the user's pictures folder.
TEST_F(WebcamWindowTest, WebcamFileLiesInThePicturesFolder) {
  Tvideoform& w = Open(1);
  EXPECT_EQ(w.FilenameEdit1->Text(), Pictures + "webcam.jpg");
  w.FilenameEdit1->SetText("cam.jpg");
  w.GoButton->SetDown(true);
  Frame();
  EXPECT_TRUE(FileExists(Pictures + "cam.jpg"));
  EXPECT_FALSE(FileExists(Dir + "cam.jpg"));
}

// A webcam file chosen with "..." in a folder with a blank shows in quotes;
// the frame is saved there and "Los!" goes on without a message.
TEST_F(WebcamWindowTest, WebcamFileInAFolderWithABlankIsSaved) {
  ForceDirectories(Dir + "mit Blank");
  const std::string file = Dir + "mit Blank/cam.jpg";
  test::WriteText(file, "old");
  Tvideoform& w = Open(1);
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(file);
    S.PressOK();
  });
  w.FilenameEdit1->Button()->PerformButtonClick();
  ASSERT_EQ(w.FilenameEdit1->Text(), "\"" + file + "\"");
  const size_t before = Shown().size();
  w.GoButton->SetDown(true);
  Frame();
  EXPECT_EQ(Shown().size(), before) << Shown().back().Text;
  const std::vector<uint8_t> saved = test::ReadBytes(file);
  ASSERT_GE(saved.size(), 2u);
  EXPECT_EQ(saved[0], 0xFF);  // a JPEG now
  EXPECT_EQ(saved[1], 0xD8);
}

// "Löschen" takes the ticked entries, not the one merely highlighted, and
// only after the question.
TEST_F(WebcamWindowTest, DeleteTakesTheTickedTargetsAfterAsking) {
  Tvideoform& w = Open(1);
  const std::vector<std::string> targets = {"Mode=\"FTP\" Host=\"a\"", "Mode=\"FTP\" Host=\"b\"",
                                            "Mode=\"FTP\" Host=\"c\""};
  w.SetTargets(targets);
  w.ListBox1->SetItemIndex(1);
  // Nothing ticked: nothing goes, and the user hears why.
  w.DeleteTargets();
  EXPECT_EQ(w.Targets(), targets);
  EXPECT_NE(Shown().back().Text.find("ankreuzen"), std::string::npos);
  w.ListBox1->SetChecked(0, true);
  w.ListBox1->SetChecked(2, true);
  (*Dialogs)->Answer(mrCancel);
  w.DeleteTargets();
  EXPECT_EQ(w.Targets(), targets);
  EXPECT_EQ(Shown().back().Text, "Sind Sie sicher, dass Sie die markierten Einstellungen löschen möchten?");
  (*Dialogs)->Answer(mrOk);
  w.DeleteTargets();
  EXPECT_EQ(w.Targets(), std::vector<std::string>{targets[1]});
}

// Opening the same kind of window twice gives two working windows; a closed
// one is shown again on the next opening instead of a third.
TEST_F(WebcamWindowTest, SecondOpeningGivesASecondWindow) {
  TAction* a = MainAction(*Form, "WebCam");
  ASSERT_NE(a, nullptr);
  const int32_t before = Form->ComponentCount();
  a->Execute();
  a->Execute();
  Pump();
  ASSERT_EQ(Form->ComponentCount(), before + 2);
  auto* first = dynamic_cast<Tvideoform*>(Form->Components(before));
  auto* second = dynamic_cast<Tvideoform*>(Form->Components(before + 1));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->Name(), second->Name());
  EXPECT_TRUE(first->Visible() && second->Visible());
  second->Close();
  Pump();
  a->Execute();
  Pump();
  EXPECT_EQ(Form->ComponentCount(), before + 2);
  EXPECT_TRUE(second->Visible());
  delete first;
  delete second;
}

// Without a camera the window says so and names the screen as its source,
// in German.
TEST_F(WebcamWindowTest, NoCameraIsToldAndTheScreenNamed) {
  ::unsetenv(kCaptureTestSourceVar);
  Tvideoform& w = Open(1);
  if (w.mycombobox2->Count() > 1) GTEST_SKIP() << "this machine has a camera";
  EXPECT_TRUE(w.ScreenSource);
  EXPECT_EQ(w.mycombobox2->Item(w.mycombobox2->ItemIndex()), "Bildschirm");
  EXPECT_NE(w.SourceNote->Caption().find("Keine Kamera gefunden"), std::string::npos);
  EXPECT_NE(w.SourceNote->Caption().find("Bildschirm"), std::string::npos);
  EXPECT_EQ(w.StatusLabel->Caption(), "Inaktiv");
}

// curl gets the current frame as JPEG at "/", and nothing at any other path,
// however the request names a file beside the program.
TEST_F(WebcamWindowTest, HttpServerServesOnlyTheCurrentFrame) {
  if (!test::HaveTool("curl")) GTEST_SKIP() << "curl missing";
  test::WriteText(Dir + "secret.txt", "not for the web");
  Tvideoform& w = Open(1);
  const std::string port = std::to_string(test::FreePort());
  w.mycombobox3->SetItemIndex(w.mycombobox3->IndexOf("127.0.0.1"));
  w.Edit7->SetText(port);
  w.ServerButton->SetDown(true);
  w.ServerClick();
  ASSERT_TRUE(w.HttpServer1->Listening());
  Frame(120);
  const std::string url = "http://127.0.0.1:" + port;
  const std::string got = Dir + "got.jpg";
  std::string head =
      RunWhilePumping("curl -s -D - -o '" + got + "' " + url + "/ && curl -s -o /dev/null " + url + "/ && curl -s -o /dev/null " + url + "/");
  EXPECT_NE(head.find("200 OK"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Type: image/jpeg"), std::string::npos) << head;
  const auto jpeg = w.CurrentJpeg();
  EXPECT_EQ(test::ReadBytes(got), *jpeg);
  EXPECT_EQ(w.JpegEncodings(), 1u);  // three answers, one encoding
  if (test::HaveTool("identify")) {
    EXPECT_EQ(test::RunCapture("identify -format '%wx%h %m' '" + got + "'"), "40x30 JPEG");
  }
  for (const char* path : {"/secret.txt", "/kavrelin", "/../secret.txt", "/index.html"}) {
    const std::string code = RunWhilePumping("curl -s -o /dev/null -w '%{http_code}' --path-as-is " + url + path);
    EXPECT_EQ(code, "404") << path;
  }
  // The status line is ours, whatever version (with a bare CR in it) the request claimed.
  const std::string raw = RunWhilePumping(
      std::string(test::kSystemPython) +
      " -c \"import socket,sys; s=socket.create_connection(('127.0.0.1'," + port +
      ")); s.sendall(b'GET / HTTP/9.9\\rX\\r\\n\\r\\n'); sys.stdout.write(repr(s.recv(20)))\"");
  EXPECT_EQ(raw, "b'HTTP/1.0 200 OK\\r\\nCon'");
  // HEAD: the header with the length, no body.
  head = RunWhilePumping("curl -s -I " + url + "/");
  EXPECT_NE(head.find("Content-Length: " + std::to_string(jpeg->size())), std::string::npos) << head;
  // A new frame, a new picture.
  Frame(30);
  EXPECT_NE(*w.CurrentJpeg(), *jpeg);
  w.ServerButton->SetDown(false);
  w.ServerClick();
  EXPECT_FALSE(w.HttpServer1->Listening());
}

// Closed while it listens, the server stops; reopened, its "Los!" is up and
// the address and port can be changed, and pressing it starts it again.
TEST_F(WebcamWindowTest, ServerIsReleasedByClosingTheWindow) {
  Tvideoform& w = Open(1);
  w.mycombobox3->SetItemIndex(w.mycombobox3->IndexOf("127.0.0.1"));
  w.Edit7->SetText(std::to_string(test::FreePort()));
  w.ServerButton->SetDown(true);
  w.ServerClick();
  ASSERT_TRUE(w.HttpServer1->Listening());
  EXPECT_FALSE(w.Edit7->Enabled());
  w.Close();
  Pump();
  EXPECT_FALSE(w.HttpServer1->Listening());
  w.Show();
  Pump();
  EXPECT_FALSE(w.ServerButton->Down());
  EXPECT_TRUE(w.Edit7->Enabled());
  EXPECT_TRUE(w.mycombobox3->Enabled());
  w.ServerButton->SetDown(true);
  w.ServerClick();
  EXPECT_TRUE(w.HttpServer1->Listening());
  w.ServerButton->SetDown(false);
  w.ServerClick();
}

TEST_F(WebcamWindowTest, PortBelow1024IsReportedWithAnother) {
  Tvideoform& w = Open(1);
  // Held here, so that the server cannot have it whatever its rights.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(1023);
  const bool held = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(s, 1) == 0;
  (void)held;
  w.mycombobox3->SetItemIndex(w.mycombobox3->IndexOf("127.0.0.1"));
  w.Edit7->SetText("1023");
  (*Dialogs)->Answer(mrOk);
  w.ServerButton->SetDown(true);
  w.ServerClick();
  ::close(s);
  EXPECT_FALSE(w.HttpServer1->Listening());
  EXPECT_FALSE(w.ServerButton->Down());
  ASSERT_FALSE(Shown().empty());
  const std::string& m = Shown().back().Text;
  EXPECT_NE(m.find("1023"), std::string::npos) << m;
  EXPECT_NE(m.find("über 1024"), std::string::npos) << m;
}

// Serves Root for kv/secret; with a file "fail" in Root every upload is cut
// off after part of the file has arrived; with "slow" uploads take a second.
const char* kFtpServer = R"(
import sys, os, time, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
root = sys.argv[1]
a = DummyAuthorizer()
a.add_user('kv', 'secret', root, perm='elradfmwMT')
class H(FTPHandler):
    authorizer = a
    def ftp_STOR(self, file, mode='w'):
        if os.path.exists(os.path.join(root, 'fail')):
            open(file, 'wb').write(b'partial')
            self.respond('426 Connection closed; transfer aborted.')
            return
        if os.path.exists(os.path.join(root, 'slow')):
            time.sleep(1)
        return FTPHandler.ftp_STOR(self, file, mode)
s = FTPServer(('127.0.0.1', 0), H)
print(s.socket.getsockname()[1], flush=True)
s.serve_forever()
)";

TEST_F(WebcamWindowTest, FtpUploadsAndAnInterruptedOneKeepsTheLastGoodFile) {
  if (!test::HavePythonModule("pyftpdlib")) GTEST_SKIP() << "pyftpdlib not installed";
  const std::string root = Dir + "ftproot";
  std::filesystem::create_directories(root + "/cam");
  test::TPeerProcess server;
  ASSERT_TRUE(server.Start({test::kSystemPython, "-c", kFtpServer, root}));
  Tvideoform& w = Open(1);
  w.FilenameEdit1->SetText(Dir + "webcam.jpg");
  w.KvSpinEdit5->SetValue(0);
  w.SetTargets({"Mode=\"FTP\" Host=\"127.0.0.1\" User=\"kv\" Pass=\"secret\" Adv=1 Dir=\"cam\" Passive=1 "
                "Timeout=\"20\" Port=\"" + server.FirstLine() + "\""});
  w.ListBox1->SetChecked(0, true);
  w.GoButton->SetDown(true);
  Frame(200);
  EXPECT_FALSE(w.GoButton->Down());  // without the repeat toggle: one cycle
  EXPECT_EQ(w.StatusLabel->Caption(), "Rename  war erfolgreich");
  const std::vector<uint8_t> good = test::ReadBytes(root + "/cam/webcam.jpg");
  EXPECT_EQ(good, test::ReadBytes(Dir + "webcam.jpg"));
  EXPECT_FALSE(FileExists(root + "/cam/webcam.jpgp"));

  // The server cuts the next upload off: the picture of the last cycle stays.
  test::WriteText(root + "/fail", "");
  w.GoButton->SetDown(true);
  Frame(20);
  EXPECT_EQ(w.StatusLabel->Caption(), "Upload  schlug fehl");
  EXPECT_EQ(test::ReadBytes(root + "/cam/webcam.jpg"), good);
  std::filesystem::remove(root + "/fail");

  // A host with a line break never reaches a protocol line.
  w.SetTargets({"Mode=\"FTP\" Host=\"127.0.0.1\rDELE cam/webcam.jpg\" User=\"kv\" Pass=\"secret\""});
  w.ListBox1->SetChecked(0, true);
  w.GoButton->SetDown(true);
  Frame(60);
  EXPECT_NE(w.StatusLabel->Caption().find("schlug fehl"), std::string::npos);
  EXPECT_EQ(test::ReadBytes(root + "/cam/webcam.jpg"), good);

  // No target chosen.
  w.ListBox1->SetChecked(0, false);
  w.GoButton->SetDown(true);
  Frame(60);
  EXPECT_EQ(w.TargetLabel->Caption(), "Fehler, keine Internet-Einstellungen gewählt");
}

// Frames keep coming while a slow upload lets messages run: none of them
// starts a second cycle on top of the one running.
TEST_F(WebcamWindowTest, FramesDuringASlowUploadStartNoSecondSend) {
  if (!test::HavePythonModule("pyftpdlib")) GTEST_SKIP() << "pyftpdlib not installed";
  const std::string root = Dir + "ftproot";
  std::filesystem::create_directories(root);
  test::WriteText(root + "/slow", "");
  test::TPeerProcess server;
  ASSERT_TRUE(server.Start({test::kSystemPython, "-c", kFtpServer, root}));
  Tvideoform& w = Open(1);
  w.FilenameEdit1->SetText(Dir + "webcam.jpg");
  w.KvSpinEdit5->SetValue(0);
  w.CheckBox1->SetChecked(false);
  w.SetTargets({"Mode=\"FTP\" Host=\"127.0.0.1\" User=\"kv\" Pass=\"secret\" Adv=1 Passive=1 Port=\"" +
                server.FirstLine() + "\""});
  w.ListBox1->SetChecked(0, true);
  int during = 0;
  TTimer more(nullptr);
  more.SetInterval(50);
  more.SetOnTimer([&](TObject*) {
    if (!w.Sending()) return;
    ++during;
    Frame(uint8_t(during));
  });
  more.SetEnabled(true);
  w.GoButton->SetDown(true);
  Frame(1);
  more.SetEnabled(false);
  EXPECT_GT(during, 0);
  EXPECT_EQ(w.SendsSkipped, uint64_t(during));
  EXPECT_EQ(w.StatusLabel->Caption(), "Rename  war erfolgreich");
  EXPECT_TRUE(FileExists(root + "/webcam.jpg"));
}

const char* kSmtpServer = R"(
import asyncio, os, sys
from aiosmtpd.smtp import SMTP
out = sys.argv[1]
class H:
    async def handle_DATA(self, server, session, envelope):
        open(os.path.join(out, 'mail.eml'), 'wb').write(envelope.original_content)
        open(os.path.join(out, 'mail.env'), 'w').write(envelope.mail_from + '\n' + '\n'.join(envelope.rcpt_tos))
        return '250 OK'
loop = asyncio.new_event_loop()
srv = loop.run_until_complete(loop.create_server(lambda: SMTP(H(), decode_data=False), '127.0.0.1', 0))
print(srv.sockets[0].getsockname()[1], flush=True)
loop.run_forever()
)";

const char* kAttachment = R"(
import email, sys
from email import policy
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)
print(m['Subject'])
for part in m.walk():
    for d in part.defects:
        print('defect:', type(d).__name__)
    if part.get_filename():
        open(sys.argv[2], 'wb').write(part.get_payload(decode=True))
        print(part.get_filename())
)";

TEST_F(WebcamWindowTest, MailCarriesTheFrame) {
  if (!test::HavePythonModule("aiosmtpd")) GTEST_SKIP() << "aiosmtpd not installed";
  const std::string out = Dir + "mail";
  std::filesystem::create_directories(out);
  test::TPeerProcess server;
  ASSERT_TRUE(server.Start({test::kSystemPython, "-c", kSmtpServer, out}));
  Tvideoform& w = Open(1);
  w.FilenameEdit1->SetText(Dir + "webcam.jpg");
  w.KvSpinEdit5->SetValue(0);
  w.SetTargets({"Mode=\"EMAIL\" SMTP=\"127.0.0.1\" From=\"cam@example.org\" To=\"me@example.org\" Adv=1 "
                "Timeout=\"20\" Port=\"" + server.FirstLine() + "\" Signon=\"kvtest\""});
  EXPECT_EQ(w.ListBox1->Items().Strings(0), "me@example.org (cam@example.org)");
  w.ListBox1->SetChecked(0, true);
  w.GoButton->SetDown(true);
  Frame(150);
  EXPECT_EQ(w.StatusLabel->Caption(), "Mail  war erfolgreich");
  ASSERT_TRUE(FileExists(out + "/mail.eml"));
  EXPECT_EQ(test::ReadText(out + "/mail.env"), "cam@example.org\nme@example.org");
  const std::string parts = test::RunCapture(std::string(test::kSystemPython) + " -c \"" + kAttachment + "\" '" +
                                             out + "/mail.eml' '" + Dir + "attached.jpg'");
  EXPECT_NE(parts.find("Webcam Schnappschuss mit Kavrelin"), std::string::npos) << parts;
  EXPECT_NE(parts.find("webcam.jpg"), std::string::npos) << parts;
  EXPECT_EQ(parts.find("defect"), std::string::npos) << parts;
  EXPECT_EQ(test::ReadBytes(Dir + "attached.jpg"), test::ReadBytes(Dir + "webcam.jpg"));
}

// POP3 sign-in before the mail, against dovecot: a refused password ends the
// target before any mail goes out; the right one lets the mail follow.
TEST_F(WebcamWindowTest, Pop3SignInComesBeforeTheMail) {
  if (!test::HavePythonModule("aiosmtpd")) GTEST_SKIP() << "aiosmtpd not installed";
  if (!std::filesystem::exists("/usr/sbin/dovecot")) GTEST_SKIP() << "no dovecot";
  const std::string pop = Dir, out = Dir + "smtp";
  std::filesystem::create_directories(out);
  test::TPeerProcess dovecot, ready, smtp;
  std::string popPort;
  ASSERT_TRUE(test::StartDovecotPop3(pop, dovecot, ready, popPort)) << test::ReadText(pop + "dovecot.log");
  ASSERT_TRUE(smtp.Start({test::kSystemPython, "-c", kSmtpServer, out}));
  Tvideoform& w = Open(1);
  w.FilenameEdit1->SetText(Dir + "webcam.jpg");
  w.KvSpinEdit5->SetValue(0);
  w.CheckBox1->SetChecked(false);
  auto target = [&](const std::string& Pass) {
    return "Mode=\"EMAIL\" SMTP=\"127.0.0.1\" From=\"cam@example.org\" To=\"me@example.org\" Adv=1 Timeout=\"20\" "
           "Port=\"" + smtp.FirstLine() + "\" Signon=\"kvtest\" Pop3Ident=1 Pop3=\"127.0.0.1\" PPort=\"" + popPort +
           "\" User=\"kv\" Pass=\"" + Pass + "\"";
  };
  // The server refuses the password: no mail.
  w.SetTargets({target("wrong")});
  w.ListBox1->SetChecked(0, true);
  w.GoButton->SetDown(true);
  Frame(80);
  EXPECT_EQ(w.StatusLabel->Caption(), "POP3-Passwort  schlug fehl");
  // dovecot writes the refusal when its login process lets the connection go,
  // which may come after the client has read the answer.
  EXPECT_TRUE(WaitFor([&] { return test::ReadText(pop + "dovecot.log").find("auth failed") != std::string::npos; }))
      << test::ReadText(pop + "dovecot.log");
  EXPECT_FALSE(FileExists(out + "/mail.eml"));
  // Signed in, the mail goes out.
  w.SetTargets({target("secret")});
  w.ListBox1->SetChecked(0, true);
  w.GoButton->SetDown(true);
  Frame(160);
  EXPECT_EQ(w.StatusLabel->Caption(), "Mail  war erfolgreich");
  EXPECT_TRUE(FileExists(out + "/mail.eml"));
  EXPECT_TRUE(WaitFor([&] { return test::ReadText(pop + "dovecot.log").find("Login: user=<kv>") != std::string::npos; }))
      << test::ReadText(pop + "dovecot.log");
}

TEST_F(WebcamWindowTest, TargetListIsStoredInAFileOnlyTheUserReads) {
  Tvideoform& w = Open(1);
  (*Dialogs)->AnswerModal([](TCustomForm& F) {
    auto& f = dynamic_cast<Tinetoptionform&>(F);
    f.FtpHost->SetText("ftp.example.org");
    f.FtpPass->SetText("geheim");
    return mrOk;
  });
  w.AddTarget(false);
  (*Dialogs)->AnswerModal([](TCustomForm& F) {
    auto& f = dynamic_cast<Tinetoptionform&>(F);
    EXPECT_TRUE(f.EmailShown());
    f.MailTo->SetText("me@example.org");
    f.MailFrom->SetText("cam@example.org");
    return mrOk;
  });
  w.AddTarget(true);
  ASSERT_EQ(w.Targets().size(), 2u);
  EXPECT_EQ(w.ListBox1->Items().Strings(0), "me@example.org (cam@example.org)");  // new ones at the top
  EXPECT_EQ(w.ListBox1->Items().Strings(1), "ftp.example.org");
  const std::string ftp = w.Targets()[1];
  // All nine keys in order, the hidden advanced ones too.
  EXPECT_EQ(ftp, "Mode=\"FTP\" Host=\"ftp.example.org\" User=\"\" Pass=\"geheim\" Adv=0 Dir=\"\" Passive=0 "
                 "Timeout=\"240\" Port=\"21\"");
  // A store file left readable by others (an older version wrote it so)
  // is the user's alone once the targets with their passwords go in.
  const std::string hive = Dir + "reg/HKEY_CURRENT_USER.reg";
  if (FileExists(hive)) ::chmod(hive.c_str(), 0644);
  w.Close();
  Pump();
  TStringList stored;
  ReadInetTargets(stored);
  ASSERT_EQ(stored.Count(), 2);
  EXPECT_EQ(stored.Strings(1), ftp);
  struct stat st{};
  ASSERT_EQ(::stat(hive.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(test::ReadText(hive).find("geheim"), std::string::npos);
}

// Webcam windows of two runs of the editor, each with the target list as it
// was when it opened: each stores what it changed on top of what the other
// stored meanwhile, and one that changed nothing stores nothing.
TEST_F(WebcamWindowTest, TargetsTheOtherRunStoredMeanwhileStay) {
  const auto target = [](const std::string& Host) { return "Mode=\"FTP\" Host=\"" + Host + ".example.org\""; };
  const auto store = [](const std::vector<std::string>& Targets) {
    TStringList l;
    for (const std::string& t : Targets) l.Add(t);
    WriteRegistryList(l, InetTargetsKey);
  };
  const auto stored = [] {
    TStringList l;
    ReadInetTargets(l);
    std::vector<std::string> out;
    for (int32_t i = 0; i < l.Count(); ++i) out.push_back(l.Strings(i));
    return out;
  };
  store({target("old")});
  Tvideoform& w = Open(1);
  store({target("theirs"), target("old")});
  w.SetTargets({target("mine")});  // one added, the old one deleted
  w.Close();
  Pump();
  EXPECT_EQ(stored(), (std::vector<std::string>{target("mine"), target("theirs")}));

  w.Show();
  Pump();
  store({target("later")});
  w.Close();
  Pump();
  EXPECT_EQ(stored(), std::vector<std::string>{target("later")});
}

// "Hinzufügen" while the webcam sends: the targets ticked before stay ticked,
// so the running webcam goes on sending to them.
TEST_F(WebcamWindowTest, AddingATargetKeepsTheOthersTicks) {
  Tvideoform& w = Open(1);
  w.SetTargets({"Mode=\"FTP\" Host=\"a.example.org\"", "Mode=\"FTP\" Host=\"b.example.org\""});
  w.ListBox1->SetChecked(1, true);
  (*Dialogs)->AnswerModal([](TCustomForm& F) {
    dynamic_cast<Tinetoptionform&>(F).FtpHost->SetText("c.example.org");
    return mrOk;
  });
  w.AddTarget(false);
  ASSERT_EQ(w.ListBox1->Items().Count(), 3);
  EXPECT_EQ(w.ListBox1->Items().Strings(0), "c.example.org");
  EXPECT_FALSE(w.ListBox1->Checked(0));
  EXPECT_FALSE(w.ListBox1->Checked(1));
  EXPECT_TRUE(w.ListBox1->Checked(2)) << "b.example.org lost its tick";
}

TEST_F(WebcamWindowTest, TargetDialogKinds) {
  Tinetoptionform f(nullptr);
  f.string2form("Mode=\"email\" SMTP=\"mx\" To=\"x@y\" Adv=1 Pop3Ident=0");
  EXPECT_TRUE(f.EmailShown());
  EXPECT_EQ(f.MailSmtp->Text(), "mx");
  EXPECT_TRUE(f.MailTimeout->Visible());
  EXPECT_FALSE(f.MailPop3->Enabled());
  f.MailPop3Ident->SetChecked(true);
  EXPECT_TRUE(f.MailPop3->Enabled());
  f.string2form("", false);
  EXPECT_FALSE(f.EmailShown());
  EXPECT_FALSE(f.FtpPort->Visible());
  f.FtpHost->SetText("bad\nhost");
  (*Dialogs)->AnswerModal([](TCustomForm&) { return mrOk; });
  (*Dialogs)->Answer(mrOk);
  (*Dialogs)->AnswerModal([](TCustomForm&) { return mrCancel; });
  EXPECT_FALSE(f.Execute("", false));
  EXPECT_EQ(Shown()[Shown().size() - 2].Kind, dkMessageDlg);
}

TEST_F(WebcamWindowTest, RecordAndPlayBack) {
  Tvideoform& w = Open(0);
  const std::string file = Dir + "rec.avi";
  w.FilenameEdit3->SetText(file);
  // Video off: nothing starts.
  (*Dialogs)->Answer(mrOk);
  w.RecordClick();
  EXPECT_EQ(Shown().back().Text, "Video ist nicht an!");
  EXPECT_EQ(w.PlayerState, 0);
  (*Dialogs)->Answer(mrOk);
  w.PlayClick();
  EXPECT_EQ(Shown().back().Text, "Datei nicht gefunden.");
  VideoOn();
  w.RecordRate->SetValue(10);
  w.RecordClick();
  ASSERT_EQ(w.PlayerState, 2);
  EXPECT_FALSE(w.FilenameEdit3->Enabled());
  ASSERT_TRUE(WaitFor([&] { return w.ImagerVideoView2->Session().RecordedFrames() >= 10; }));
  w.StopClick();
  EXPECT_EQ(w.PlayerState, 0);
  w.PlayClick();
  ASSERT_EQ(w.PlayerState, 1);
  EXPECT_GE(w.PlayLength(), 900);
  EXPECT_EQ(w.frameie->Bitmap().Width(), 96);
  w.SetPlayPosition(500);
  EXPECT_EQ(w.PlayPosition(), 500);
  w.StepFrame(1);
  EXPECT_EQ(w.PlayPosition(), 600);
  // The time fields' arrows move the position by their step, the hundredths'
  // by one frame, and the fields carry over.
  w.PauseButton->OnClick(nullptr);
  ASSERT_GE(w.PlayLength(), 1000);
  w.SetPlayPosition(900);
  w.PosFields[3]->UpClick(nullptr);
  EXPECT_EQ(w.PlayPosition(), 1000);
  EXPECT_EQ(int(w.PosFields[2]->Value()), 1);
  EXPECT_EQ(int(w.PosFields[3]->Value()), 0);
  w.PosFields[3]->DownClick(nullptr);
  EXPECT_EQ(w.PlayPosition(), 900);
  w.PosFields[2]->DownClick(nullptr);  // not below 0
  EXPECT_EQ(w.PlayPosition(), 0);
  w.PosFields[1]->UpClick(nullptr);  // not past the end
  EXPECT_EQ(w.PlayPosition(), w.PlayLength());
  w.SetPlayPosition(600);
  w.PlayClick();  // play on the open file goes on from there
  ASSERT_TRUE(WaitFor([&] { return w.PlayPosition() >= w.PlayLength(); }));
  // Recording over an existing file asks first; Cancel leaves it.
  w.StopClick();
  (*Dialogs)->Answer(mrCancel);
  w.RecordClick();
  EXPECT_EQ(w.PlayerState, 0);
  EXPECT_NE(Shown().back().Text.find("existiert. Überschreiben?"), std::string::npos);
}

// A recording that cannot be written (a file-size limit stands in for a full
// disk) leaves the file it was to replace as it was, and Stop says that it
// could not be saved instead of ending as if it had been.
TEST_F(WebcamWindowTest, RecordingOnAFullDiskKeepsTheEarlierFileAndSaysSo) {
  Tvideoform& w = ReadyToRecordOverAnEarlierFile(10);
  test::TFileSizeLimit fullDisk(16384);
  ASSERT_TRUE(fullDisk.Active());
  w.RecordClick();
  const bool recording = w.PlayerState == 2;
  const bool framesCame = recording && WaitFor([&] { return w.ImagerVideoView2->Session().RecordedFrames() >= 30; });
  const size_t shown = Shown().size();
  (*Dialogs)->Answer(mrOk);
  w.StopClick();
  fullDisk.Lift();
  ASSERT_TRUE(recording);
  ASSERT_TRUE(framesCame);
  EXPECT_EQ(w.PlayerState, 0);
  ASSERT_GT(Shown().size(), shown) << "the recording ended as if it had been saved";
  EXPECT_NE(Shown().back().Text.find("Die Aufnahme lässt sich nicht speichern"), std::string::npos)
      << Shown().back().Text;
  EXPECT_NE(Shown().back().Text.find(EarlierRecording()), std::string::npos) << Shown().back().Text;
  ExpectEarlierRecordingKept();
}

// The same when the device ends the recording: its message says so too.
TEST_F(WebcamWindowTest, RecordingEndedByTheDeviceOnAFullDiskSaysSo) {
  ::setenv(kCaptureTestSourceVar, "96x72@30:1.5", 1);
  Tvideoform& w = ReadyToRecordOverAnEarlierFile(30);
  test::TFileSizeLimit fullDisk(16384);
  ASSERT_TRUE(fullDisk.Active());
  w.RecordClick();
  const bool again = w.PlayerState == 2;
  const size_t before = Shown().size();
  (*Dialogs)->Answer(mrOk);
  const bool ended = again && WaitFor([&] { return Shown().size() > before; });
  fullDisk.Lift();
  ASSERT_TRUE(again);
  ASSERT_TRUE(ended);
  EXPECT_NE(Shown().back().Text.find("liefert keine Bilder mehr"), std::string::npos) << Shown().back().Text;
  EXPECT_NE(Shown().back().Text.find("Die Aufnahme lässt sich nicht speichern"), std::string::npos)
      << Shown().back().Text;
  ExpectEarlierRecordingKept();
}

// The pattern ends after half a second, as an unplugged camera would: the
// window reports it, its video and recording stop, what was recorded stays
// playable, and the video can be switched on again.
TEST_F(WebcamWindowTest, VanishedDeviceEndsCaptureAndLeavesTheWindowUsable) {
  ::setenv(kCaptureTestSourceVar, "96x72@30:0.5", 1);
  Tvideoform& w = Open(0);
  const std::string file = Dir + "cut.avi";
  w.FilenameEdit3->SetText(file);
  VideoOn();
  w.RecordClick();
  ASSERT_EQ(w.PlayerState, 2);
  const size_t shown = Shown().size();
  (*Dialogs)->Answer(mrOk);
  ASSERT_TRUE(WaitFor([&] { return Shown().size() > shown; }));
  EXPECT_NE(Shown().back().Text.find("liefert keine Bilder mehr"), std::string::npos) << Shown().back().Text;
  EXPECT_FALSE(w.VideoOnButton->Down());
  EXPECT_FALSE(w.ImagerVideoView2->ShowVideo());
  EXPECT_EQ(w.PlayerState, 0);
  EXPECT_TRUE(w.RecordButton->Enabled());
  EXPECT_TRUE(w.FilenameEdit3->Enabled());
  w.PlayClick();
  ASSERT_EQ(w.PlayerState, 1);
  EXPECT_GT(w.PlayLength(), 0);
  w.StopClick();
  w.VideoOnButton->SetDown(true);
  w.VideoOnClick();
  EXPECT_TRUE(w.ImagerVideoView2->ShowVideo());
  w.VideoOnButton->SetDown(false);
  w.VideoOnClick();
  EXPECT_FALSE(w.ImagerVideoView2->ShowVideo());
}

TEST_F(WebcamWindowTest, MainWindowActionsOpenWorkingWindows) {
  struct TCase {
    const char* Action;
    int32_t Mode;
  } cases[] = {{"Videoaction", 0}, {"WebCam", 1}, {"FrameGrabber", 2}};
  for (const TCase& c : cases) {
    TAction* a = MainAction(*Form, c.Action);
    ASSERT_NE(a, nullptr) << c.Action;
    const int32_t before = Form->ComponentCount();
    a->Execute();
    Pump();
    ASSERT_EQ(Form->ComponentCount(), before + 1) << c.Action;
    auto* w = dynamic_cast<Tvideoform*>(Form->Components(before));
    ASSERT_NE(w, nullptr) << c.Action;
    EXPECT_EQ(w->Mode, c.Mode);
    EXPECT_TRUE(w->Visible());
    // It works: the pattern's frames reach it.
    const int32_t n = w->mycombobox2->Count();
    w->mycombobox2->Select(c.Mode == 0 ? n - 1 : n - 2);
    w->VideoOnButton->SetDown(true);
    w->VideoOnClick();
    EXPECT_TRUE(w->ImagerVideoView2->ShowVideo()) << c.Action;
    if (c.Mode != 0) {
      ASSERT_TRUE(WaitFor([&] { return w->FramesTaken > 0; }));
    }
    w->VideoOnButton->SetDown(false);
    w->VideoOnClick();
    delete w;
  }
}

// Under a real X server: the screen source with a window chosen in the
// picker by its title; each background tick copies it at its current size.
TEST_F(WebcamWindowTest, ScreenWindowSourceFollowsTheWindow) {
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (KV_TEST_DISPLAY)";
  test::TDisplayEnv env(display);
  test::TXWindow win("kv webcam probe", 0x0000FF00, 50, 40);  // green
  ASSERT_NE(win.Id, 0u);
  Tvideoform& w = Open(1);
  w.CheckBox1->SetChecked(false);
  w.mycombobox2->Select(w.mycombobox2->Count() - 1);
  ASSERT_TRUE(w.ScreenSource);
  (*Dialogs)->AnswerModal([](TCustomForm& F) {
    auto& f = dynamic_cast<Tscreendriverform&>(F);
    EXPECT_EQ(f.Entries()[0].Text, "Desktop");
    const int32_t i = f.ListBox1->Items().IndexOf("kv webcam probe");
    EXPECT_GT(i, 0);
    f.ListBox1->SetItemIndex(i);
    f.OkClick(&f);
    return mrNone;
  });
  w.QuelleClick();
  ASSERT_EQ(w.ScreenWindow, win.Id);
  EXPECT_EQ(w.SizeLabel->Caption(), "Videogröße: 50 x 40");
  w.KvSpinEdit3->SetValue(100);
  w.VideoOnButton->SetDown(true);
  w.VideoOnClick();
  ASSERT_TRUE(WaitFor([&] { return w.FramesTaken > 0; }));
  EXPECT_EQ(w.frameie->Bitmap().Width(), 50);
  const auto* p = static_cast<const uint8_t*>(w.frameie->Bitmap().ScanLine(20)) + 25 * 3;
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[0], 0);
  win.Resize(70, 30);
  ASSERT_TRUE(WaitFor([&] { return w.frameie->Bitmap().Width() == 70; }));
  EXPECT_EQ(w.SizeLabel->Caption(), "Videogröße: 70 x 30");
  w.VideoOnButton->SetDown(false);
  w.VideoOnClick();
}

#ifdef KV_PROGRAM_DIR
// What users run: a batch with "Screenshot" and the window's handle.
TEST_F(WebcamWindowTest, ScreenshotOfAWindowFromABatch) {
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (KV_TEST_DISPLAY)";
  if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  test::TDisplayEnv env(display);
  display = env.Name();
  test::TXWindow win("kv batch probe", 0x000000FF, 33, 22);  // blue
  ASSERT_NE(win.Id, 0u);
  const std::string out = Dir + "shot.png";
  std::string escaped;
  for (char c : out) escaped += c == '/' ? std::string("//") : std::string(1, c);
  test::WriteText(Dir + "job.atp", "SCREENSHOT Window=" + std::to_string(win.Id) + "\r\nSAVEAS FileName=\"" +
                                       escaped + "\"\r\nQUIT\r\n");
  const test::TToolRun run = test::RunTool("cd " + Dir + " && env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen DISPLAY=" +
                                           display + " XDG_RUNTIME_DIR=" + Dir + " XDG_CONFIG_HOME=" + Dir +
                                           "config HOME=" + Dir + " " + KV_PROGRAM_DIR + "kavrelin job.atp 2>&1");
  ASSERT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Output;
  ASSERT_TRUE(FileExists(out)) << run.Output;
  EXPECT_EQ(test::RunCapture("identify -format '%wx%h' '" + out + "'"), "33x22");
  EXPECT_NE(test::RunCapture("convert '" + out + "' -crop 1x1+16+11 -depth 8 txt:-").find("#0000FF"), std::string::npos);
}
#endif

// Under a window manager the webcam window and the window picker open with
// their whole frame, title bar included, on the screen and not in its corner
// (where the main window's menu is).
TEST_F(WebcamWindowTest, WindowAndPickerOpenWithTheirFramesOnTheScreen) {
  if (const char* child = std::getenv("KV_PLACEMENT_CHILD"); child && *child) {
    const std::string display = std::getenv("DISPLAY");
    auto report = [&](TCustomForm& F) {
      const std::string id = std::to_string(PeerWidget(&F)->winId());
      test::TFrameRect r;
      WaitFor([&] { return (r = test::FrameRect(display, id)).Width > 0; });
      test::Run("DISPLAY=" + display + " import -window root /tmp/kv_placed_" + F.ClassName() + ".png 2>/dev/null");
      std::printf("@%s %d %d %d %d\n", F.ClassName().c_str(), r.X, r.Y, r.Width, r.Height);
      std::fflush(stdout);
    };
    report(Open(1));
    (*Dialogs)->AnswerModal([&](TCustomForm& F) {
      report(F);
      return mrCancel;
    });
    uint32_t window = 0;
    ChooseScreenWindow(window);
    // What it printed is all the parent reads; Qt's windows left for the exit
    // handlers would meet Qt's own statics already gone on this platform.
    std::fflush(stdout);
    std::_Exit(0);
  }
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (KV_TEST_DISPLAY)";
  test::TTestDisplayLock lock(display);
  display = lock.Name();
  const std::string out = test::RunThisTestOnDisplay(
      display, "WebcamWindowTest.WindowAndPickerOpenWithTheirFramesOnTheScreen", "KV_PLACEMENT_CHILD=1");
  int32_t sw = 0, sh = 0;
  const std::string dims = test::RunCapture(std::string("DISPLAY=") + display + " xdpyinfo 2>/dev/null");
  const size_t d = dims.find("dimensions:");
  ASSERT_NE(d, std::string::npos);
  ASSERT_EQ(std::sscanf(dims.c_str() + d, "dimensions: %dx%d", &sw, &sh), 2);
  for (const std::string name : {"Tvideoform", "Tscreendriverform"}) {
    const size_t at = out.find("@" + name + " ");
    ASSERT_NE(at, std::string::npos) << out;
    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at + name.size() + 2, "%d %d %d %d", &x, &y, &w, &h), 4) << out;
    EXPECT_GT(w, 0) << name << " was never framed";
    EXPECT_GE(x, 0) << name;
    EXPECT_GE(y, 0) << name;
    EXPECT_LE(x + w, sw) << name;
    EXPECT_LE(y + h, sh) << name;
    EXPECT_FALSE(x < 50 && y < 50) << name << " lies in the corner at " << x << "," << y;
  }
}

TEST_F(WebcamWindowTest, WindowPickerWithoutWindowsListsTheDesktop) {
  const char* display = std::getenv("DISPLAY");
  const std::string old = display ? display : "";
  ::unsetenv("DISPLAY");
  Tscreendriverform f(nullptr);
  if (!old.empty()) ::setenv("DISPLAY", old.c_str(), 1);
  ASSERT_EQ(f.Entries().size(), 1u);
  EXPECT_EQ(f.Entries()[0].Text, "Desktop");
  EXPECT_EQ(f.ListBox1->ItemIndex(), 0);
  EXPECT_EQ(f.Caption(), "Fenster auswählen");
}

}  // namespace
}  // namespace kv
