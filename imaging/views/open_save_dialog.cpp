// The open and save dialogs with preview: their controls, properties and the
// run of the platform dialog. The preview itself is in open_save_preview.cpp.
#include "imaging/views/open_save_dialog.h"

#include "imaging/views/frames_preview_mview.h"
#include "imaging/views/imager_mio.h"
#include "imaging/views/io_previews.h"
#include "imaging/views/open_save_filter.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/ui/dialogs.h"

namespace kv {

namespace {

// The dialog buttons' pictures, drawn here.
void SetGlyph(TSpeedButton* Button, bool Play) {
  // Play draws a green triangle; otherwise the glyph is a white circle with a handle line out to
  // the lower right corner.
  TBitmap g(16, 16, pf24bit);
  TCanvas& c = g.Canvas();
  c.Brush().SetColor(clBtnFace);
  c.FillRect(TRect{0, 0, 16, 16});
  c.Pen().SetColor(clBlack);
  c.Brush().SetColor(Play ? clGreen : clWhite);
  if (Play) {
    c.Polygon(std::vector<TPoint>{{4, 2}, {13, 8}, {4, 14}});
  } else {
    c.Ellipse(1, 1, 11, 11);
    c.MoveTo(9, 9);
    c.LineTo(15, 15);
  }
  Button->SetGlyph(g);
}

template <class T>
T* Make(TComponent* Owner, TWinControl* Parent, int32_t L, int32_t Top, int32_t W, int32_t H) {
  T* c = new T(Owner);
  // A null Parent leaves the control without a parent. The panels made that way are placed into
  // the platform dialog's areas later, in ShowHandling.
  if (Parent) c->SetParent(Parent);
  c->SetBounds(L, Top, W, H);
  return c;
}

TLabel* MakeLabel(TComponent* Owner, TWinControl* Parent, int32_t Top) {
  TLabel* l = new TLabel(Owner);
  l->SetParent(Parent);
  l->SetLeft(6);
  // The labels start empty and share x 6, so each caller sets only the top.
  l->SetTop(Top);
  l->SetCaption("");
  return l;
}

}  // namespace

// ---- TIMCommonDialog ----

TIMCommonDialog::TIMCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
TIMCommonDialog::~TIMCommonDialog() = default;

void TIMCommonDialog::DoShow() {
  if (OnShow) OnShow(this);
}

void TIMCommonDialog::DoClose() {
  if (OnClose) OnClose(this);
}

const TPropertyTable& TIMCommonDialog::PropertyTable() const {
  // The table is built once, on the first call, and extends TComponent's table with the four
  // dialog options.
  static const auto& table = TPropertyTable::Make<TIMCommonDialog>(TComponent::PropertyTable(), [](auto& p) {
    p.Bool("Ctl3D", &TIMCommonDialog::Ctl3D, &TIMCommonDialog::SetCtl3D);
    p.Integer("HelpContext", &TIMCommonDialog::HelpContext, &TIMCommonDialog::SetHelpContext);
    p.Bool("ShowPlacesBar", &TIMCommonDialog::ShowPlacesBar, &TIMCommonDialog::SetShowPlacesBar);
    p.Bool("ExtendedDialog", &TIMCommonDialog::ExtendedDialog, &TIMCommonDialog::SetExtendedDialog);
  });
  return table;
}

// ---- TOpenImagerDialog ----

TOpenImagerDialog::TOpenImagerDialog(TComponent* AOwner) : TIMCommonDialog(AOwner) {
  // The filter is set at construction; Execute rebuilds it only when AutoSetFilter is set.
  FFilter = BuildOpenFilter();

  PicturePanel = Make<TPanel>(this, nullptr, 204, 5, 169, 200);
  PicturePanel->SetName("PicturePanel");
  PicturePanel->SetCaption("");
  PicturePanel->SetBevelOuter(bvNone);
  PicturePanel->SetBorderWidth(6);
  // alLeft applies only until ShowHandling moves the panel into the dialog's side area with
  // alClient.
  PicturePanel->SetAlign(alLeft);

  ZoomCombo = Make<TComboBox>(this, PicturePanel, 6, 5, 50, 21);
  ZoomCombo->SetName("ZoomCombo");
  ZoomCombo->SetHint("Zoom");
  ZoomCombo->OnChange = [this](TObject* Sender) { ZoomChange(Sender); };

  PreviewButton = Make<TSpeedButton>(this, PicturePanel, 60, 5, 23, 22);
  PreviewButton->SetName("PreviewButton");
  PreviewButton->SetFlat(true);
  SetGlyph(PreviewButton, false);
  PreviewButton->SetEnabled(false);
  // Hints take FMsgLanguage's text at construction; UpdateWords refreshes them when a run starts.
  PreviewButton->SetHint(IMGetMsg(0, FMsgLanguage));
  PreviewButton->OnClick = [this](TObject*) { ShowEnlargedPreview(); };

  PlayButton = Make<TSpeedButton>(this, PicturePanel, 85, 5, 23, 22);
  PlayButton->SetName("PlayButton");
  PlayButton->SetFlat(true);
  SetGlyph(PlayButton, true);
  // As a toggle button, PlayButton stays down while frames play and can be released again.
  PlayButton->SetGroupIndex(1);
  PlayButton->SetAllowAllUp(true);
  PlayButton->SetEnabled(false);
  PlayButton->SetHint(IMGetMsg(87, FMsgLanguage));
  PlayButton->OnClick = [this](TObject* Sender) { PlayClick(Sender); };

  // ImagerView and the frames view share the bounds 6, 36, 133, 139. The frames view starts
  // hidden.
  ImagerView = Make<TImagerView>(this, PicturePanel, 6, 36, 133, 139);
  ImagerView->SetName("ImagerView");
  ImagerView->SetTabOrder(0);
  ImagerView->SetMouseInteract(TIMMouseInteract{miScroll});
  ImagerView->SetBackground(clWhite);
  ImagerView->SetBackgroundStyle(imbsSolid);
  ImagerView->SetBorderStyle(bsSingle);
  ImagerView->SetCenter(true);
  ImagerView->OnDblClick = [this](TObject*) { ShowEnlargedPreview(); };

  {
    const TIMFramesPreviewMaker& maker = FramesPreviewMaker();
    // A registered maker replaces the default frames preview. A null result leaves FFrames null,
    // so no frame callbacks are set.
    FFrames = maker ? maker(this, PicturePanel) : MakeMViewFramesPreview(this, PicturePanel);
    if (FFrames) {
      ImagerMView = FFrames->View();
      ImagerMView->SetBounds(6, 36, 133, 139);
      ImagerMView->SetVisible(false);
      ImagerMView->OnDblClick = [this](TObject*) { ShowEnlargedPreview(); };
      // Selecting a frame shows that frame's parameters in the info labels.
      FFrames->OnFrameSelect = [this](int32_t Index) { ShowInfo(FFrames->FrameParams(Index)); };
      FFrames->OnProgress = [this](int32_t Per) { ProgressBar->SetPosition(Per); };
      FFrames->OnWarning = [](const std::string& Text) {
        MessageDlg(Text, mtWarning, TMsgDlgButtons{mbOK}, 0);
      };
    }
  }

  // The three labels sit 23 pixels apart below the preview.
  PicLabel1 = MakeLabel(this, PicturePanel, 180);
  PicLabel1->SetName("PicLabel1");
  PicLabel2 = MakeLabel(this, PicturePanel, 203);
  PicLabel2->SetName("PicLabel2");
  PicLabel3 = MakeLabel(this, PicturePanel, 226);
  PicLabel3->SetName("PicLabel3");

  // The info panel gets a parent only in an extended dialog that has a bottom area.
  InfoPanel = Make<TPanel>(this, nullptr, 204, 5, 169, 200);
  InfoPanel->SetName("InfoPanel");
  InfoPanel->SetCaption("");
  InfoPanel->SetBevelOuter(bvNone);
  InfoPanel->SetBorderWidth(6);
  InfoLabel1 = MakeLabel(this, InfoPanel, 6);
  InfoLabel1->SetName("InfoLabel1");
  InfoLabel2 = MakeLabel(this, InfoPanel, 29);
  InfoLabel2->SetName("InfoLabel2");

  // The open dialog keeps this button hidden; the save dialog shows it through sdShowAdvanced.
  AdvancedButton = Make<TButton>(this, nullptr, 474, 0, 75, 23);
  AdvancedButton->SetName("AdvancedButton");
  AdvancedButton->SetVisible(false);

  PreviewCheck = Make<TCheckBox>(this, nullptr, 195, 24, 80, 23);
  PreviewCheck->SetName("PreviewCheck");
  PreviewCheck->SetChecked(true);
  PreviewCheck->SetCaption(IMGetMsg(0, FMsgLanguage));
  PreviewCheck->SetVisible(false);
  PreviewCheck->OnClick = [this](TObject* Sender) { PreviewCheckClick(Sender); };

  ProgressBar = Make<TProgressBar>(this, PicturePanel, 0, 55, 127, 19);
  ProgressBar->SetName("ProgressBar");
  // FIO and the frames preview both report progress from 0 to 100 on this bar.
  ProgressBar->SetRange(0, 100);
  ProgressBar->SetVisible(false);

  FIO = new TImagerIO(this);
  // Files loaded through FIO are shown in ImagerView.
  FIO->SetAttachedImager(ImagerView);
  FIO->OnProgress = [this](TObject*, int32_t Per) { ProgressBar->SetPosition(Per); };
}

TOpenImagerDialog::~TOpenImagerDialog() {
  // The frames preview's view belongs to the panel; the preview goes first.
  if (FFrames) FFrames->OnFrameSelect = nullptr;
}

void TOpenImagerDialog::SetInitialDir(const std::string& Value) {
  std::string v = Value;
  const size_t n = v.size();
  // A trailing separator is dropped unless it is the only character or follows a ':'. "/photos/"
  // becomes "/photos", while "/" and "C:\" stay as they are.
  if (n > 1 && (v[n - 1] == '/' || v[n - 1] == '\\') && v[n - 2] != ':') v.pop_back();
  FInitialDir = v;
}

void TOpenImagerDialog::SetPreviewBorderStyle(TIMDBorderStyle Value) {
  FPreviewBorderStyle = Value;
  // Values other than the three listed are stored but leave the view as it was.
  switch (Value) {
    case impsDefault:
      ImagerView->SetBackgroundStyle(imbsSolid);
      ImagerView->SetBorderStyle(bsSingle);
      break;
    case impsCropped:
      ImagerView->SetBackgroundStyle(imbsCropped);
      ImagerView->SetBorderStyle(bsNone);
      break;
    case impsCropShadow:
      ImagerView->SetBackgroundStyle(imbsCropShadow);
      ImagerView->SetBorderStyle(bsNone);
      break;
  }
}

void TOpenImagerDialog::UpdateWords() {
  PreviewCheck->SetCaption(IMGetMsg(0, FMsgLanguage));
  PreviewButton->SetHint(IMGetMsg(0, FMsgLanguage));
  PlayButton->SetHint(IMGetMsg(87, FMsgLanguage));
}

// While the dialog is open, the live index comes from the session; otherwise the index stored by
// the last run is returned.
int32_t TOpenImagerDialog::FilterIndex() const { return FSession ? FSession->FilterIndex() : FFilterIndex; }

std::string TOpenImagerDialog::GetFileName() const {
  if (!FSession) return FFileName;
  return FSession->CurrentPath();
}

bool TOpenImagerDialog::Execute() {
  // The open dialog always uses the preview template, and so always gets the side area.
  FTemplate = "IDD_IMTEMPLATE";
  FPreviewEnabled = true;
  UpdateWords();
  PreviewCheck->SetVisible(true);
  AdvancedButton->SetVisible(false);
  if (FAutoSetFilter) FFilter = BuildOpenFilter();
  return RunDialog(false);
}

bool TOpenImagerDialog::RunDialog(bool Save) {
  TFileDialogRequest r;
  r.Save = Save;
  // Each option is copied from FOptions, so options changed after Execute have no effect on this
  // run.
  r.MultiSelect = FOptions.Contains(ofAllowMultiSelect);
  r.FileMustExist = FOptions.Contains(ofFileMustExist);
  r.OverwritePrompt = FOptions.Contains(ofOverwritePrompt);
  r.PlacesBar = FShowPlacesBar;
  r.Title = FTitle;
  r.InitialDir = FInitialDir;
  r.FileName = FFileName;
  r.Filter = FFilter;
  // A preselected "x.jpg" opens on the JPEG entry, whatever entry was last.
  const int32_t index = FilterIndexForName(FFilter, FFilterIndex, FFileName);
  r.FilterIndex = index;
  const auto entries = SplitDialogFilter(FFilter);
  // The index is 1-based: index 2 reads entries[1]. An index out of range gives an empty pattern.
  const std::string pattern = index >= 1 && index <= static_cast<int32_t>(entries.size())
                                  ? entries[static_cast<size_t>(index - 1)].second
                                  : std::string();
  // The default extension comes from DefaultExt, then from the file name without its dot ("x.jpg"
  // gives "jpg"), then from the first extension in the selected pattern.
  std::string ext = FDefaultExt;
  if (ext.empty()) {
    ext = ExtractFileExt(FFileName);
    if (!ext.empty()) ext.erase(0, 1);
  }
  if (ext.empty()) ext = FirstPatternExtension(pattern);
  r.DefaultExt = ext;
  FDialogDefaultExt = ext;
  FCurrentFilter = pattern;
  // Only the preview template gets a side area, 181 wide; the save template without preview gets
  // none.
  r.SideWidth = FTemplate == "IDD_IMTEMPLATE" ? 181 : 0;
  r.BottomHeight = 56;
  r.OnShow = [this](TFileDialogSession& S) {
    // FSession is set only while the dialog is up; FilterIndex and GetFileName read it in that
    // window.
    FSession = &S;
    FCurrentFilter = S.FilterPattern();
    ShowHandling(S);
  };
  r.OnSelectionChange = [this](TFileDialogSession& S) { SelectionHandling(S); };
  r.OnFolderChange = [this](TFileDialogSession&) {
    if (OnFolderChange) OnFolderChange(this);
  };
  r.OnTypeChange = [this](TFileDialogSession& S) { TypeChange(S); };
  r.OnNameEdit = [this](TFileDialogSession& S) { NameEdited(S); };
  // OnCanClose can veto by setting can to false, which keeps the dialog open.
  r.OnFileOK = [this](TFileDialogSession&, const std::vector<std::string>&) {
    bool can = true;
    if (OnCanClose) OnCanClose(this, can);
    return can;
  };
  r.OnClose = [this](TFileDialogSession& S) { CloseHandling(S); };

  TFileDialogResult result;
  bool ok = false;
  try {
    ok = RunFileDialog(r, result);
  } catch (...) {
    // The session is cleared even when the run throws, so no later call reads a dialog that is
    // gone.
    FSession = nullptr;
    throw;
  }
  FSession = nullptr;
  // On cancel, FileName, Files and FilterIndex keep their values from before the run.
  if (!ok) return false;
  FFiles.Clear();
  for (const std::string& f : result.Files) FFiles.Add(f);
  FFileName = result.Files.front();
  FFilterIndex = result.FilterIndex;
  return true;
}

void TOpenImagerDialog::ShowHandling(TFileDialogSession& S) {
  // Nothing is selected yet: no lines about the file of an earlier run.
  ShowInfo(nullptr);
  if (TWinControl* side = S.SideArea()) {
    PicturePanel->SetParent(side);
    PicturePanel->SetAlign(alClient);
  }
  ZoomCombo->ClearItems();
  // "Fit" carries no value; each percentage item carries its number as data, for example "150%"
  // with 150.
  ZoomCombo->AddItem("Fit");
  for (int32_t z : {25, 50, 75, 100, 125, 150, 175, 200, 300, 400}) ZoomCombo->AddItem(IntToStr(z) + "%", z);
  ZoomCombo->SetItemIndex(0);
  // Each run starts with no frames and with playing stopped, so the play button is disabled until
  // frames are found.
  FFrameCount = 0;
  SetPlaying(false);
  PlayButton->SetEnabled(false);
  if (TWinControl* bottom = S.BottomArea()) {
    // Without the extended dialog, the info panel is detached instead of placed.
    InfoPanel->SetParent(FExtendedDialog ? bottom : nullptr);
    InfoPanel->SetBounds(0, 0, 360, 56);
    PreviewCheck->SetParent(bottom);
    PreviewCheck->SetBounds(366, 4, 120, 23);
    AdvancedButton->SetParent(bottom);
    AdvancedButton->SetBounds(366, 29, 100, 23);
  }
  if (!FExtendedDialog) {
    PicLabel1->SetVisible(false);
    PicLabel2->SetVisible(false);
    PicLabel3->SetVisible(false);
    ZoomCombo->SetVisible(false);
  }
  // OnShow fires after the panels are placed, so a handler sees the final layout.
  DoShow();
}

void TOpenImagerDialog::DoClose() {
  TIMCommonDialog::DoClose();
  // Playing stops and the views are cleared after the user's OnClose.
  SetPlaying(false);
  ClearViews();
}

void TOpenImagerDialog::CloseHandling(TFileDialogSession&) {
  DoClose();
  // The panels go back to the component; the dialog's areas go with the dialog.
  for (TControl* c : {static_cast<TControl*>(PicturePanel), static_cast<TControl*>(InfoPanel),
                      static_cast<TControl*>(PreviewCheck), static_cast<TControl*>(AdvancedButton)})
    c->SetParent(nullptr);
}

void TOpenImagerDialog::TypeChange(TFileDialogSession& S) {
  // The pattern and default extension are updated on every call; OnTypeChange fires only when the
  // index really changed.
  FCurrentFilter = S.FilterPattern();
  FDialogDefaultExt = FirstPatternExtension(FCurrentFilter);
  S.SetDefaultExt(FDialogDefaultExt);
  const int32_t index = S.FilterIndex();
  if (index != FFilterIndex) {
    FFilterIndex = index;
    if (OnTypeChange) OnTypeChange(this);
  }
}

void TOpenImagerDialog::NameEdited(TFileDialogSession& S) {
  // The entry matching the typed name's extension is picked; if it is already selected, nothing
  // happens.
  const int32_t index = FilterIndexForName(FFilter, S.FilterIndex(), S.FileNameText());
  if (index == S.FilterIndex()) return;
  // The filter follows the typed extension; the name is left as typed.
  S.ShowFilter(index);
  // The qualified call skips TSaveImagerDialog::TypeChange, which would rewrite the extension of
  // the typed name.
  TOpenImagerDialog::TypeChange(S);
}

const TPropertyTable& TOpenImagerDialog::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TOpenImagerDialog>(TIMCommonDialog::PropertyTable(), [](auto& p) {
    p.String("Filter", &TOpenImagerDialog::Filter, &TOpenImagerDialog::SetFilter);
    p.Integer("FilterIndex", &TOpenImagerDialog::FilterIndex, &TOpenImagerDialog::SetFilterIndex);
    p.String("DefaultExt", &TOpenImagerDialog::DefaultExt, &TOpenImagerDialog::SetDefaultExt);
    p.String("FileName", &TOpenImagerDialog::FileName, &TOpenImagerDialog::SetFileName);
    p.String("InitialDir", &TOpenImagerDialog::InitialDir, &TOpenImagerDialog::SetInitialDir);
    p.String("Title", &TOpenImagerDialog::Title, &TOpenImagerDialog::SetTitle);
    p.Bool("AutoSetFilter", &TOpenImagerDialog::AutoSetFilter, &TOpenImagerDialog::SetAutoSetFilter);
    p.Bool("AlwaysAnimate", &TOpenImagerDialog::AlwaysAnimate, &TOpenImagerDialog::SetAlwaysAnimate);
    // Older forms store it; it is read and has no effect.
    p.String("FileEditStyle", [](const TOpenImagerDialog&) { return std::string(); },
             [](TOpenImagerDialog&, const std::string&) {});
  });
  return table;
}

// ---- TSaveImagerDialog ----

TSaveImagerDialog::TSaveImagerDialog(TComponent* AOwner)
    : TOpenImagerDialog(AOwner), FSpare(std::make_unique<TIOParamsVals>(nullptr)) {
  // FSpare holds a copy of the attached parameters, taken before a save run and written back when
  // the run is cancelled.
  FFilter = InitialSaveFilter();
  AdvancedButton->OnClick = [this](TObject* Sender) { AdvancedClick(Sender); };
}

// Detaching removes the free notification that was registered on the attached component.
TSaveImagerDialog::~TSaveImagerDialog() { SetAttachedImagerIO(nullptr); }

void TSaveImagerDialog::SetAttachedImagerIO(TComponent* Value) {
  // Only TImagerIO, TImagerMIO or null are accepted.
  if (Value && !dynamic_cast<TImagerIO*>(Value) && !dynamic_cast<TImagerMIO*>(Value)) return;  // ignored
  if (Value == FAttachedIO) return;
  if (FAttachedIO) FAttachedIO->RemoveFreeNotification(this);
  FAttachedIO = Value;
  // With the free notification, Notification clears FAttachedIO when that component is freed, so
  // the pointer never outlives it.
  if (FAttachedIO) FAttachedIO->FreeNotification(this);
}

TIOParamsVals* TSaveImagerDialog::AttachedParams() const {
  if (auto* io = dynamic_cast<TImagerIO*>(FAttachedIO)) return &io->Params();
  // A multi-frame component yields its first frame's parameters, which can be null when it has no
  // frames.
  if (auto* mio = dynamic_cast<TImagerMIO*>(FAttachedIO)) return mio->ImageParams(0);
  return nullptr;
}

void TSaveImagerDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TOpenImagerDialog::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FAttachedIO) FAttachedIO = nullptr;
}

std::string TSaveImagerDialog::GetFileName() const {
  if (!FSession) return FFileName;
  const std::string typed = FSession->FileNameText();
  // An empty name gives the current path, and a name starting with '/' is taken as it stands.
  // Otherwise the open folder is prefixed: folder "/home/a" with "b.png" gives "/home/a/b.png".
  if (typed.empty()) return FSession->CurrentPath();
  if (typed[0] == '/') return typed;
  return IncludeTrailingPathDelimiter(FSession->Folder()) + typed;
}

bool TSaveImagerDialog::Execute() {
  FPreviewEnabled = FExOptions.Contains(sdShowPreview);
  FTemplate = FPreviewEnabled ? "IDD_IMTEMPLATE" : "IDD_IMTEMPLATE1";
  if (FAutoSetFilter) FFilter = BuildSaveFilter();
  AdvancedButton->SetVisible(FExOptions.Contains(sdShowAdvanced));
  AdvancedButton->SetCaption(IMGetMsg(45, FMsgLanguage) + "...");
  UpdateWords();
  PreviewCheck->SetVisible(FExOptions.Contains(sdShowPreview));
  // A multi-frame component saves the parameters of its first frame; without frames there is nothing to save.
  if (dynamic_cast<TImagerMIO*>(FAttachedIO) && !AttachedParams()) return false;
  // The copy lets edits made through Advanced be undone if the dialog is cancelled.
  if (TIOParamsVals* p = AttachedParams()) FSpare->Assign(*p);
  const bool ok = RunDialog(true);
  if (!ok) {
    if (TIOParamsVals* p = AttachedParams()) p->Assign(*FSpare);
    return false;
  }
  // A name with no extension gets the first extension of the chosen entry: "photo" with "*.png"
  // becomes "photo.png". The first entry of Files is updated to match.
  if (ExtractFileExt(ExtractFileName(FFileName)).empty()) {
    const auto entries = SplitDialogFilter(FFilter);
    if (FFilterIndex >= 1 && FFilterIndex <= static_cast<int32_t>(entries.size())) {
      const std::string ext = FirstPatternExtension(entries[static_cast<size_t>(FFilterIndex - 1)].second);
      if (!ext.empty()) {
        FFileName += "." + ext;
        if (FFiles.Count() > 0) FFiles.Put(0, FFileName);
      }
    }
  }
  return true;
}

void TSaveImagerDialog::TypeChange(TFileDialogSession& S) {
  // Only the extension changes: "my.photo.jpg" becomes "my.photo.png".
  const std::string ext = FirstPatternExtension(S.FilterPattern());
  const std::string typed = S.FileNameText();
  // An empty typed name, or a pattern with no extension, leaves the name as it is.
  if (!ext.empty() && !typed.empty()) S.SetFileNameText(ReplaceNameExtension(typed, ext));
  TOpenImagerDialog::TypeChange(S);
}

void TSaveImagerDialog::AdvancedClick(TObject*) {
  std::string def = FDefaultExt.empty() ? FDialogDefaultExt : FDefaultExt;
  // Page 0 means no parameters page fits the name or extension; then, or with nothing attached,
  // the click does nothing.
  const int32_t page = AdvancedPageFor(GetFileName(), def);
  if (page == 0 || !FAttachedIO) return;
  // The parameters dialog is installed on the first click that needs it, unless a maker is already
  // registered.
  if (!IOPreviewsDialogMaker()) InstallIOPreviewsDialog();
  if (auto* io = dynamic_cast<TImagerIO*>(FAttachedIO)) io->ShowPreviewsDialog(page);
  else if (auto* mio = dynamic_cast<TImagerMIO*>(FAttachedIO)) mio->ShowPreviewsDialog(0, page);
  // Back in the file dialog the name is what Return accepts, not this button.
  if (FSession) FSession->FocusFileName();
}

}  // namespace kv
