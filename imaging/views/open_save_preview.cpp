// The open dialog's preview: the selected file in the single view or the
// frames view, the information lines, zoom, playing, and the enlarged preview.
#include <sys/stat.h>

#include <algorithm>

#include "imaging/formats/file_types.h"
#include "imaging/formats/lzw_hooks.h"
#include "imaging/views/open_save_dialog.h"
#include "imaging/views/open_save_filter.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/ui/forms.h"

namespace kv {

namespace {

// Restores the screen's cursor however the preview ends.
class TBusyCursor {
 public:
  TBusyCursor() : FSaved(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~TBusyCursor() { Screen->SetCursor(FSaved); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  TCursor FSaved;
};

// The enlarged preview window: Escape closes it.
class TPreviewForm : public TForm {
 public:
  explicit TPreviewForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("PreviewForm");
    SetFollowsDesktopFont(false);  // its client size is the picture's
    SetBorderStyle(bsSizeToolWin);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
    // With key preview the form sees Escape before the focused view does, and the Cancel modal
    // result ends ShowModal.
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
      if (Key == VK_ESCAPE) SetModalResult(mrCancel);
    };
    View = new TImagerView(this);
    View->SetParent(this);
    View->SetAlign(alClient);
    View->SetMouseInteract(TIMMouseInteract{miZoom, miScroll});
    View->SetBackground(clWhite);
    View->SetBackgroundStyle(imbsSolid);
    View->SetCenter(true);
    View->SetScrollBars(ssBoth);
  }
  TImagerView* View = nullptr;
};

// 100 for a picture at most 100 wide, its own size below the screen's, else the screen's.
int32_t PreviewSide(int32_t Picture, int32_t ScreenSide) {
  // With a 1024-pixel screen side: 60 gives 100, 800 gives 800, and 3000 gives 1024.
  if (Picture <= 100) return 100;
  return Picture < ScreenSide ? Picture : ScreenSide;
}

}  // namespace

void TOpenImagerDialog::ShowInfo(const TIOParamsVals* Params) {
  TIMPreviewInfo info;
  // Without Params the record stays default-constructed, so all five captions are set empty.
  if (Params) info = PreviewInfo(*Params, FFrameCount, FFileSize, FMsgLanguage);
  PicLabel1->SetCaption(info.PicLabel1);
  PicLabel2->SetCaption(info.PicLabel2);
  PicLabel3->SetCaption(info.PicLabel3);
  InfoLabel1->SetCaption(info.InfoLabel1);
  InfoLabel2->SetCaption(info.InfoLabel2);
}

void TOpenImagerDialog::ClearViews() {
  ImagerView->SetBackground(clWhite);
  ImagerView->Blank();
  if (FFrames) FFrames->Clear();
}

void TOpenImagerDialog::SetPlaying(bool Value) {
  if (FFrames) FFrames->SetPlaying(Value);
  // The play button is shown pressed only when it has a group index. The enlarged preview is
  // allowed only while nothing plays, a frame exists and preview is checked.
  PlayButton->SetDown(Value && PlayButton->GroupIndex() != 0);
  PreviewButton->SetEnabled(!Value && FFrameCount > 0 && PreviewCheck->Checked());
}

void TOpenImagerDialog::PlayClick(TObject*) {
  // Follows the button's own state after the click and disables the enlarged preview while
  // playing.
  if (FFrames) FFrames->SetPlaying(PlayButton->Down());
  PreviewButton->SetEnabled(!PlayButton->Down());
}

void TOpenImagerDialog::ZoomChange(TObject*) {
  const int32_t i = ZoomCombo->ItemIndex();
  if (i < 0) return;
  // Item data holds the zoom percentage; zero or negative means fit to the view.
  const intptr_t zoom = ZoomCombo->ItemData(i);
  if (zoom > 0) ImagerView->SetZoom(static_cast<double>(zoom));
  else ImagerView->Fit();
}

// The frame count is reset so that SetPlaying and the preview button treat the file as empty.
void TOpenImagerDialog::PreviewFailed() {
  ShowInfo(nullptr);
  PreviewButton->SetEnabled(false);
  FFrameCount = 0;
  ClearViews();
}

void TOpenImagerDialog::LoadStill(const std::string& Path) {
  TIOParamsVals& p = FIO->Params();
  // A JPEG decodes no larger than the view needs.
  p.JpegScale = 0;
  // The view's client size is the target size. The max with 1 keeps a collapsed view from asking
  // for zero.
  p.Width = std::max(1, ImagerView->ClientWidth());
  p.Height = std::max(1, ImagerView->ClientHeight());
  FIO->LoadFromFileByExtension(Path);
}

void TOpenImagerDialog::SelectionHandling(TFileDialogSession& S) {
  // The guard's destructor clears the flag on every exit, including an exception while loading. A
  // call that arrives while one runs is dropped, and its OnSelectionChange is dropped with it.
  if (FInSelection) return;
  FInSelection = true;
  struct TLeave {
    bool& Flag;
    ~TLeave() { Flag = false; }
  } leave{FInSelection};
  if (FPreviewEnabled) {
    const std::string path = S.CurrentPath();
    struct stat st{};
    // Only an existing regular file is previewed. Folders, missing paths and an empty path leave
    // the views as they were but still raise OnSelectionChange.
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      FFileSize = static_cast<int64_t>(st.st_size);
      try {
        if (!PreviewCheck->Checked()) {
          // Only the parameters: no pixels are read. The pages are counted all
          // the same: a save over a file of several pages keeps one of them.
          FFrameCount = 1;
          FIO->ReadParamsFromFile(path);
          // TIFF pages and GIF images are counted even without a preview; a count below 1 is taken
          // as 1.
          if (FIO->Params().FileType == ioTIFF) FFrameCount = std::max(1, FIO->GetTiffPageCount(path));
          else if (FIO->Params().FileType == ioGIF) FFrameCount = std::max(1, FIO->GetGifImageCount(path));
          // No information is shown when reading was aborted or no file type was recognised
          // (FileType 0).
          ShowInfo(FIO->Aborted() || FIO->Params().FileType == 0 ? nullptr : &FIO->Params());
        } else {
          TBusyCursor busy;
          ClearViews();
          SetPlaying(false);
          const std::string ext = LowerCase(ExtractFileExt(path));
          bool still = true;
          // Without a frames preview every file loads as a still. AVI always goes to the frames
          // view. A GIF goes there only with the LZW decoder and more than one image, and a .tif
          // only with two or more pages.
          if (FFrames) {
            if (ext == ".avi") still = false;
            else if (ext == ".gif") still = !(IsGifDecoderInstalled() && FIO->GetGifImageCount(path) > 1);
            else if (ext == ".tif") still = FIO->GetTiffPageCount(path) < 2;
          }
          bool ok = false;
          ProgressBar->SetPosition(0);
          ProgressBar->SetVisible(true);
          ProgressBar->BringToFront();
          if (still) {
            ImagerView->SetVisible(true);
            if (ImagerMView) ImagerMView->SetVisible(false);
            ZoomCombo->SetEnabled(true);
            PlayButton->SetEnabled(false);
            FFrameCount = 1;
            LoadStill(path);
            // Success needs no abort and a non-empty bitmap; a failure falls to PreviewFailed
            // below.
            ok = !FIO->Aborted() && !ImagerView->Bitmap().Empty();
            if (ok) ShowInfo(&FIO->Params());
          } else {
            ImagerView->SetVisible(false);
            ImagerMView->SetVisible(true);
            PlayButton->SetEnabled(true);
            ZoomCombo->SetEnabled(false);
            FFrameCount = FFrames->Load(path);
            ok = FFrameCount > 0;
            if (ok) {
              FFrames->SelectFrame(0);
              ShowInfo(FFrames->FrameParams(0));
              // Multi-page TIFFs start playing only with AlwaysAnimate; AVIs and decodable GIFs
              // always do.
              if (FAlwaysAnimate || ext == ".avi" || (ext == ".gif" && IsGifDecoderInstalled())) SetPlaying(true);
            }
          }
          ProgressBar->SetVisible(false);
          if (!ok) {
            PreviewFailed();
          } else {
            // After each successful load the first zoom entry is selected and applied.
            ZoomCombo->SetItemIndex(0);
            ZoomChange(ZoomCombo);
            PreviewButton->SetEnabled(!(FFrames && FFrames->Playing()));
          }
        }
      } catch (...) {
        // A file that cannot be previewed shows nothing; nothing is reported.
        ProgressBar->SetVisible(false);
        PreviewFailed();
      }
    }
  }
  if (OnSelectionChange) OnSelectionChange(this);
}

void TOpenImagerDialog::PreviewCheckClick(TObject*) {
  if (PreviewCheck->Checked()) {
    // Checking the box again re-runs the selection handler on the open dialog to load the current
    // file. With no dialog open nothing is loaded.
    if (FSession) SelectionHandling(*FSession);
    return;
  }
  ShowInfo(nullptr);
  ImagerView->SetBackground(clWhite);
  ImagerView->Blank();
  ImagerView->SetZoom(100);
  if (FFrames) FFrames->Clear();
  PreviewButton->SetEnabled(false);
}

void TOpenImagerDialog::ShowEnlargedPreview() {
  TBitmap picture;
  // When the frames view is showing, the selected frame is copied, and a failed copy opens
  // nothing. Otherwise the single view's bitmap is copied; an empty picture opens nothing.
  if (ImagerMView && ImagerMView->Visible() && FFrames) {
    if (!FFrames->CopyFrame(FFrames->SelectedFrame(), picture)) return;
  } else {
    picture.Assign(&ImagerView->Bitmap());
  }
  if (picture.Empty()) return;
  // The form lives on the stack with no owner and is destroyed when ShowModal returns.
  TPreviewForm form(nullptr);
  form.SetCaption(GetFileName() + ": ");
  form.SetClientSize(PreviewSide(picture.Width(), Screen->Width()), PreviewSide(picture.Height(), Screen->Height()));
  form.View->Bitmap().Assign(&picture);
  form.View->Update();
  form.ShowModal();
}

}  // namespace kv
