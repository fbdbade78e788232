// The webcam window's recording to an AVI file and its playback.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/layer/imager_layer.h"
#include "app/webcam/video_form.h"
#include "components/controls/file_dir_edit.h"
#include "components/controls/kv_spin.h"
#include "imaging/views/imager_video_view.h"
#include "platform/media/avi_reader.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_window.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/track_bar.h"

namespace kv {

namespace {

// A packed 24-bit (or 1-bit) DIB as the AVI reader gives it, into a 24-bit bitmap.
bool DibToBitmap(const std::vector<uint8_t>& Dib, TBitmap& Into) {
  // Reads the 40-byte header's width (offset 4), height (offset 8) and bit count (offset 14); a
  // negative height marks rows stored top-down. For 1-bit data two 4-byte palette entries follow
  // the header. Rows are padded to 4 bytes: width 10 at 24 bits gives (240+31)/32*4 = 32 bytes,
  // and at 1 bit gives 4 bytes. Data shorter than header, palette and all rows is rejected before
  // any row is read.
  if (Dib.size() < 40) return false;
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  std::memcpy(&w, &Dib[4], 4);
  std::memcpy(&h, &Dib[8], 4);
  std::memcpy(&bits, &Dib[14], 2);
  const bool topDown = h < 0;
  h = std::abs(h);
  if (w <= 0 || h <= 0 || (bits != 24 && bits != 1)) return false;
  const size_t palette = bits == 1 ? 8 : 0;
  const size_t row = size_t(((w * bits + 31) / 32) * 4);
  if (Dib.size() < 40 + palette + row * size_t(h)) return false;
  Into.AllocateForOverwrite(w, h, pf24bit);
  for (int32_t y = 0; y < h; ++y) {
    // Bottom-up data keeps its last stored row first on screen, so output row y reads stored row
    // h-1-y.
    const uint8_t* src = &Dib[40 + palette + row * size_t(topDown ? y : h - 1 - y)];
    auto* dst = static_cast<uint8_t*>(Into.ScanLine(y));
    if (bits == 24) {
      std::memcpy(dst, src, size_t(w) * 3);
    } else {
      for (int32_t x = 0; x < w; ++x) {
        // Bit 7 - x%8 of byte x/8 picks palette entry 0 or 1, and its first three bytes become the
        // pixel.
        const uint8_t* c = &Dib[40 + 4 * ((src[x / 8] >> (7 - x % 8)) & 1)];
        dst[3 * x] = c[0];
        dst[3 * x + 1] = c[1];
        dst[3 * x + 2] = c[2];
      }
    }
  }
  return true;
}

}  // namespace

// Fields must hold at least four edits, filled as hours, minutes, seconds, hundredths: 3723450 ms
// shows 1, 2, 3, 45.
void Tvideoform::ShowTime(TEdit* const* Fields, int64_t Ms) {
  const TVideoTime t = SplitVideoTime(Ms);
  const int32_t v[4] = {t.Hours, t.Minutes, t.Seconds, t.Hundredths};
  for (int i = 0; i < 4; ++i) Fields[i]->SetText(IntToStr(v[i]));
}

// Clearing the name makes the next play reopen the file, and FShownFrame -1 keeps the first
// picture from being skipped as already shown. PlayerState goes to 0 only from playback, so a
// running recording (2) keeps its state.
void Tvideoform::ClosePlayback() {
  if (FPlayFile) FPlayFile->Close();
  FPlayFile.reset();
  FPlayName.clear();
  SetPlayRunning(false);
  FShownFrame = -1;
  if (PlayerState == 1) PlayerState = 0;
}

// Every early return still calls UpdateEnabled. PlayerState becomes 2 and FRecordStart is set only
// after the capture has started, so Timer1 counts from that moment.
void Tvideoform::RecordClick() {
  if (PlayerState == 1) ClosePlayback();
  const std::string file = FilenameEdit3->FileName();
  if (FileExists(file) &&
      MessageDlgSafe(Format("Datei %s existiert. Überschreiben?", file), mtConfirmation, mbOKCancel, mbCancel) != mrOk) {
    UpdateEnabled();
    return;
  }
  if (!ImagerVideoView2->ShowVideo()) {
    ShowMessage("Video ist nicht an!");
    UpdateEnabled();
    return;
  }
  ImagerVideoView2->SetCaptureFile(file);
  // The rate is at least 1 and truncated: 0.5 gives 1, 12.7 gives 12.
  ImagerVideoView2->SetCaptureFrameRate(int32_t(std::max(1.0, RecordRate->Value())));
  ImagerVideoView2->SetCaptureAudio(CheckBox4->Checked());
  if (!ImagerVideoView2->StartCapture()) {
    MessageDlg("Die Aufnahme lässt sich nicht starten: " + ImagerVideoView2->LastError(), mtWarning,
               TMsgDlgButtons{mbOK}, 0);
    UpdateEnabled();
    return;
  }
  FRecordStart = double(Now());
  PlayerState = 2;
  UpdateEnabled();
}

void Tvideoform::StopClick() {
  // The state returns to 0 whether or not the file was saved, so the buttons leave recording mode
  // either way.
  if (PlayerState == 2) {
    const bool saved = ImagerVideoView2->StopCapture();
    PlayerState = 0;
    // The file under the name is still the earlier one, or none: said, not passed off as recorded.
    if (!saved)
      MessageDlg("Die Aufnahme lässt sich nicht speichern: " + FilenameEdit3->FileName() + "\r" +
                     ImagerVideoView2->LastError(),
                 mtWarning, TMsgDlgButtons{mbOK}, 0);
  } else if (PlayerState == 1) {
    ClosePlayback();
  }
  UpdateEnabled();
}

void Tvideoform::PlayClick() {
  const std::string file = FilenameEdit3->FileName();
  // Another file name, compared without case, closes the open file; the same one only resumes,
  // with the clock restarted from the current position.
  if (PlayerState == 1 && !SameText(file, FPlayName)) ClosePlayback();
  if (PlayerState == 1) {
    FPlayStartTick = TickCount64();
    FPlayStartPos = FPlayPosMs;
    SetPlayRunning(true);
    return;
  }
  if (!FileExists(file)) {
    ShowMessage("Datei nicht gefunden.");
    return;
  }
  auto avi = std::make_unique<TAviFile>();
  TAviStreamInfo info;
  // A zero Scale or Rate is refused here because the frame rate below divides by them.
  if (!avi->Open(file) || !avi->GetVideoStream() || !avi->StreamInfo(info) || !avi->GetFrameOpen() ||
      info.Scale == 0 || info.Rate == 0) {
    MessageDlg("Die Datei " + file + " lässt sich nicht abspielen.", mtWarning, TMsgDlgButtons{mbOK}, 0);
    return;
  }
  FPlayFile = std::move(avi);
  FPlayName = file;
  // Frames per second as Rate/Scale, e.g. 30000/1001 ≈ 29.97; 300 frames at 25 fps give a length
  // of 12000 ms.
  FPlayRate = double(info.Rate) / info.Scale;
  FPlayFrames = int32_t(info.Length);
  FPlayLengthMs = int64_t(FPlayFrames * 1000.0 / FPlayRate);
  PlayerState = 1;
  // The slider takes an int32 position, so the range is capped at its largest value.
  PositionBar->SetRange(0, int32_t(std::min<int64_t>(FPlayLengthMs, 0x7FFFFFFF)));
  ShowTime(TotalFields, FPlayLengthMs);
  FPlayPosMs = 0;
  FShownFrame = -1;
  ShowPlayFrame();
  FPlayStartTick = TickCount64();
  FPlayStartPos = 0;
  SetPlayRunning(true);
  UpdateEnabled();
}

void Tvideoform::ShowPlayPicture() {
  if (!FPlayFile) return;
  // At 25 fps, 1000 ms is frame 25; the clamp makes the end position (the full length) show the
  // last frame, and an unchanged index decodes nothing.
  const int32_t index = std::clamp(int32_t(FPlayPosMs * FPlayRate / 1000.0), 0, std::max(0, FPlayFrames - 1));
  if (index == FShownFrame) return;
  // A missing frame or an unreadable DIB keeps the old picture and FShownFrame, so the next call
  // tries that index again.
  if (const std::vector<uint8_t>* dib = FPlayFile->GetFrame(index)) {
    TBitmap frame;
    if (DibToBitmap(*dib, frame)) {
      frameie->Bitmap().Assign(&frame);
      frameie->Update();
      frameie->Fit();
      FrameViewChanged();
      FShownFrame = index;
    }
  }
}

void Tvideoform::ShowPlayPosition() {
  // Setting the fields must not read them back as a typed position halfway.
  FShowingPosition = true;
  // The guard clears the flag however the method ends.
  struct TGuard {
    bool& B;
    ~TGuard() { B = false; }
  } guard{FShowingPosition};
  PositionBar->SetPosition(int32_t(FPlayPosMs));
  const TVideoTime t = SplitVideoTime(FPlayPosMs);
  const int32_t v[4] = {t.Hours, t.Minutes, t.Seconds, t.Hundredths};
  // A field already showing its value is not written again.
  for (int i = 0; i < 4; ++i)
    if (int32_t(PosFields[i]->Value()) != v[i]) PosFields[i]->SetValue(v[i]);
}

void Tvideoform::ShowPlayFrame() {
  ShowPlayPicture();
  ShowPlayPosition();
}

void Tvideoform::SetPlayRunning(bool Value) {
  // Running needs an open file and a positive rate; the timer fires once per frame, 40 ms at 25
  // fps, never under 1 ms.
  FPlayRunning = Value && FPlayFile && FPlayRate > 0;
  if (FPlayRunning) PlayTimer->SetInterval(uint32_t(std::max(1L, std::lround(1000.0 / FPlayRate))));
  PlayTimer->SetEnabled(FPlayRunning);
}

void Tvideoform::AdvancePlayClock() {
  if (PlayerState != 1 || !FPlayRunning) return;
  // The position is measured from the tick at the last start, pause or seek, not summed per tick,
  // so late timer calls cause no drift.
  FPlayPosMs = FPlayStartPos + int64_t(TickCount64() - FPlayStartTick);
  if (FPlayPosMs >= FPlayLengthMs) {
    FPlayPosMs = FPlayLengthMs;
    SetPlayRunning(false);
  }
}

void Tvideoform::PlayTimerTick() {
  // The picture at the file's own rate; Timer1 moves the slider and the fields.
  const bool running = FPlayRunning;
  AdvancePlayClock();
  ShowPlayPicture();
  if (running && !FPlayRunning) ShowPlayPosition();  // the end shows at once
}

void Tvideoform::SetPlayPosition(int64_t Ms) {
  if (PlayerState != 1) return;
  FPlayPosMs = std::clamp<int64_t>(Ms, 0, FPlayLengthMs);
  // Restarting the clock base here makes a running playback continue from the new position.
  FPlayStartTick = TickCount64();
  FPlayStartPos = FPlayPosMs;
  ShowPlayFrame();
}

// Turns the current position into a frame index, adds Delta, and converts back rounding up, so the
// result maps to that frame again. At 29.97 fps, frame 30 gives ceil(1001.0) = 1002 ms, and 1002
// ms maps back to index 30. Indexes below 0 become 0.
int64_t Tvideoform::FramePosition(int32_t Delta) const {
  if (FPlayRate <= 0) return FPlayPosMs;
  const int32_t index = int32_t(FPlayPosMs * FPlayRate / 1000.0) + Delta;
  return int64_t(std::ceil(std::max(0, index) * 1000.0 / FPlayRate));
}

void Tvideoform::StepFrame(int32_t Delta) {
  if (PlayerState != 1 || FPlayRate <= 0) return;
  // Stepping pauses playback first, so the chosen frame stays on screen.
  SetPlayRunning(false);
  SetPlayPosition(FramePosition(Delta));
}

void Tvideoform::Timer1Tick() {
  if (PlayerState == 2) {
    // Now() counts in days: the difference times 86400000 gives the elapsed milliseconds.
    ShowTime(TotalFields, int64_t((double(Now()) - FRecordStart) * 86400000.0));
  } else if (PlayerState == 1 && FPlayRunning) {
    AdvancePlayClock();
    // When the clock has just reached the end, the last picture is shown here as well.
    if (!FPlayRunning) ShowPlayPicture();
    ShowPlayPosition();
  }
}

}  // namespace kv
