// The webcam window's frames: which are taken, the per-frame batch, the date
// stamp, new images, and the JPEG the HTTP server hands out.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>

#include "app/batch/batch_list_frame.h"
#include "app/child/child_window.h"
#include "app/helpers/folder_helpers.h"
#include "app/interpreter/interpreter.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/webcam/video_form.h"
#include "components/controls/kv_spin.h"
#include "imaging/views/imager_video_view.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/font_dialog.h"
#include "platform/ui/message_window.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"

namespace kv {

bool MotionDetectedIn(const TBitmap& Frame, TBitmap& Reference, int32_t Sensitivity) {
  const int64_t n = int64_t(Frame.Width()) * Frame.Height();
  if (n <= 0) return false;
  Sensitivity = std::min(Sensitivity, 255);
  bool result = false;
  if (Reference.Width() == Frame.Width() && Reference.Height() == Frame.Height() &&
      Frame.PixelFormat() == pf24bit && Reference.PixelFormat() == pf24bit) {
    // 64 bits: 255 * 3 per pixel over a large frame would wrap 32.
    uint64_t sum = 0;
    const int32_t bytes = Frame.Width() * 3;
    for (int32_t y = 0; y < Frame.Height(); ++y) {
      const auto* a = static_cast<const uint8_t*>(Frame.ScanLine(y));
      const auto* b = static_cast<const uint8_t*>(Reference.ScanLine(y));
      uint64_t row = 0;
      for (int32_t x = 0; x < bytes; ++x) row += uint64_t(std::abs(int32_t(a[x]) - int32_t(b[x])));
      sum += row / 3;
    }
    const uint64_t mean = sum / uint64_t(n);
    result = int64_t(255 - Sensitivity) < int64_t(mean);
  }
  Reference.Assign(&Frame);
  return result;
}

TVideoTime SplitVideoTime(int64_t Ms) {
  return TVideoTime{int32_t((Ms / 3600000) % 255), int32_t((Ms / 60000) % 60), int32_t((Ms / 1000) % 60),
                    int32_t((Ms / 10) % 100)};
}

bool Tvideoform::MotionDetected(const TBitmap& Frame, int32_t Sensitivity) {
  return MotionDetectedIn(Frame, *FMotionRef, Sensitivity);
}

void Tvideoform::ImagerVideoView2VideoFrame(TObject*, TBitmap* Bitmap) {
  if (!Bitmap) return;
  if (RadioGroup1->ItemIndex() == 2 && !FFrameFromTimer) {
    ++FramesIgnored;
    return;
  }
  FFrameFromTimer = false;
  if (Mode == 0) return;
  // The step that needs the flag runs (here or in another webcam window)
  // further down the stack, inside its own message loop: waiting for it here
  // would never end. The next frame comes soon enough.
  if (WebcamBusy && NeedsBusyFlag()) {
    ++FramesBusy;
    return;
  }
  bool take = false;
  if (NowButton->Down()) {
    NowButton->SetDown(false);
    take = true;
  } else if (RadioButton1->Checked()) {
    take = true;
  } else if (RadioButton4->Checked()) {
    const double now = double(Now());
    if ((now - FLastTaken) * 86400 > KvSpinEdit2->Value()) {
      FLastTaken = now;
      take = true;
    }
  } else if (RadioButton3->Checked()) {
    take = MotionDetected(*Bitmap, Round32(KvSpinEdit1->Value()));
  }
  if (!take) return;
  ++FramesTaken;
  ProcessTakenFrame(*Bitmap);
}

namespace {

// Holds a flag while one step runs, however it ends.
class TFlagScope {
 public:
  explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
};

// Holds WebcamBusy while one webcam step runs; frames that would need it
// meanwhile are dropped by the frame handler.
struct TWebcamBusyScope : TFlagScope {
  TWebcamBusyScope() : TFlagScope(WebcamBusy) {}
};

}  // namespace

void Tvideoform::ProcessTakenFrame(const TBitmap& Frame) {
  FWork->Bitmap().Assign(&Frame);
  // A frame whose batch failed goes no further: it would pass as processed.
  if (!RunFrameBatch()) return;
  StampDate();
  frameie->Bitmap().Assign(&FWork->Bitmap());
  frameie->Update();
  FrameViewChanged();
  if (sleeptimer->Enabled()) return;
  const bool grab = Mode == 2 && GrabButton->Down();
  if (!grab && !(Mode == 1 && GoButton->Down())) return;
  // Saving and the protocol steps let messages run: a frame that comes
  // meanwhile must not start a second save or cycle on top of the one running.
  if (FSending) {
    ++SendsSkipped;
    return;
  }
  bool done = false;
  {
    TFlagScope running(FSending);
    // A frame that could not be saved has released its button already.
    done = grab ? GrabTakenFrame() : SendingCycle();
  }
  if (done && grab) GrabButton->SetDown(AutoGrabCheck->Checked());
  if (done && !grab) GoButton->SetDown(RepeatCheck->Checked());
}

bool Tvideoform::NeedsBusyFlag() const {
  const bool batch = CheckBox2 && CheckBox2->Checked() && batchlistFrame1 && !batchlistFrame1->SelectedProgram().empty();
  const bool newImage = Mode == 2 && GrabButton && GrabButton->Down() && RadioButton12 && RadioButton12->Checked();
  return batch || newImage;
}

bool Tvideoform::RunFrameBatch() {
  if (!CheckBox2->Checked() || !form1) return true;
  const std::string program = batchlistFrame1 ? batchlistFrame1->SelectedProgram() : std::string();
  if (program.empty()) return true;
  const std::string failure = PlayFrameBatch(program);
  if (failure.empty()) return true;
  // Switched off before the message: frames keep coming while it is shown,
  // and none of them may run the batch again and raise another one.
  CheckBox2->SetChecked(false);
  const std::size_t cut = failure.find('\r');
  const std::string message = "Die Batch \"" + ExtractFileName(program) +
                              "\" ist fehlgeschlagen, \"Batch ausführen\" ist ausgeschaltet: " +
                              failure.substr(0, cut);
  StopRule(Mode == 1 ? GoButton : GrabButton, message, cut == std::string::npos ? "" : failure.substr(cut));
  return false;
}

std::string Tvideoform::PlayFrameBatch(const std::string& Program) {
  // One removed since it was chosen would raise its box on every frame.
  if (!FileExists(Program)) return "die Datei wurde nicht gefunden";
  if (!FBatchChild) {
    FBatchChild = new Tchild(form1);
    // The main window owns it and may free it first (at exit, or a line of
    // the batch closes it): this window learns of it.
    FBatchChild->FreeNotification(this);
    FBatchChild->SetFormStyle(fsNormal);
    FBatchChild->SetVisible(false);
    BringToFront();
  }
  form1->OverrideChild = FBatchChild;
  // Quiet: the commands of a frame neither repaint the main window nor
  // rebuild its menus, many times a second. A failing line is not shown by
  // the interpreter: the caller says it once, with the rule stopped.
  std::string report;
  struct TRestore {
    bool Quiet = form1->Quiet;
    std::function<void(const std::string&)> OnFailure = form1->Interpreter().OnFailure;
    ~TRestore() {
      if (!form1) return;
      form1->OverrideChild = nullptr;
      form1->Quiet = Quiet;
      form1->Interpreter().OnFailure = std::move(OnFailure);
    }
  } restore;
  form1->Quiet = true;
  form1->Interpreter().OnFailure = [&report](const std::string& Message) {
    if (report.empty()) report = Message;
  };
  if (timagerlayer* img = FBatchChild->imager1) {
    img->Bitmap().Assign(&FWork->Bitmap());
    img->Update();
  }
  std::string reason;
  try {
    TWebcamBusyScope busy;
    // The list gives the program with its folder.
    form1->playbatch(Program);
  } catch (const Exception& E) {
    reason = E.Message().empty() ? std::string("Fehler") : E.Message();
  } catch (const std::exception& E) {
    reason = *E.what() ? E.what() : "Fehler";
  }
  if (!reason.empty()) return report.empty() ? reason : reason + "\r\r" + report;
  // Taken from the batch's own window only: one a line closed is gone, and
  // the picture of any other window must never go out as the frame.
  if (FBatchChild && FBatchChild->imager1) FWork->Bitmap().Assign(&FBatchChild->imager1->Bitmap());
  return {};
}

void Tvideoform::StampDate() {
  if (!CheckBox1->Checked()) return;
  TCanvas& c = FWork->Bitmap().Canvas();
  c.Font().Assign(&FontDialog1->Font());
  c.Brush().SetColor(clBlack);
  c.Brush().SetStyle(bsSolid);
  c.TextOut(0, 0, DateTimeToStr(Now()));
}

bool Tvideoform::GrabTakenFrame() {
  if (!form1) return true;
  if (RadioButton12->Checked()) {
    TWebcamBusyScope busy;
    form1->interpreter(this, "NewImage width=" + IntToStr(frameie->Bitmap().Width()) +
                                 " height=" + IntToStr(frameie->Bitmap().Height()));
    if (timagerlayer* img = form1->getimager()) {
      img->Bitmap().Assign(&frameie->Bitmap());
      img->Update();
    }
  } else if (RadioButton5->Checked()) {
    return SaveGrabbedFrame();
  }
  return true;
}

void Tvideoform::StopRule(TSpeedButton* Button, const std::string& Message, const std::string& Details) {
  // Released before the message: frames keep coming while it is shown, and
  // none of them may try again and raise another one.
  if (Button) Button->SetDown(false);
  if (StatusLabel) StatusLabel->SetCaption(Message);
  MessageDlg(Message + Details, mtWarning, TMsgDlgButtons{mbOK}, 0);
}

std::unique_ptr<timagerlayer> Tvideoform::FrameSnapshot() const {
  auto shot = std::make_unique<timagerlayer>(nullptr);
  shot->Assign(frameie);  // the picture with the I/O parameters
  shot->SetOnProgress(frameie->GetOnProgress());
  return shot;
}

void Tvideoform::FrameViewChanged() {
  FJpeg.reset();
  ++FFrameViewChanges;
}

std::shared_ptr<const std::vector<uint8_t>> Tvideoform::CurrentJpeg() {
  if (FJpeg) return FJpeg;
  // Once per frame, however many clients ask.
  const uint64_t frame = FFrameViewChanges;
  TMemoryStream s;
  FrameSnapshot()->SaveToStreamJpeg(s);
  auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(s.Size()));
  if (!bytes->empty()) std::memcpy(bytes->data(), s.Memory(), bytes->size());
  ++FJpegEncodings;
  // A frame that came while encoding is newer than these bytes: they answer
  // the request that asked, and the next one encodes the new frame.
  if (frame == FFrameViewChanges) FJpeg = bytes;
  return bytes;
}

}  // namespace kv
