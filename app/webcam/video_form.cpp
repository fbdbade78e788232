// The webcam window: its controls, pages by mode, source choice, enabling,
// background timer, stored settings and closing.
#include "app/webcam/video_form.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

#include "app/batch/batch_list_frame.h"
#include "app/child/child_window.h"
#include "app/helpers/folder_helpers.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/params/format_params.h"
#include "app/settings/form_storage1.h"
#include "app/webcam/inet_targets.h"
#include "app/workflows/auto_save.h"
#include "app/webcam/screen_driver_form.h"
#include "components/controls/file_dir_edit.h"
#include "components/controls/kv_spin.h"
#include "imaging/views/imager_video_view.h"
#include "net/ftp_client.h"
#include "net/pop3_client.h"
#include "net/smtp_client.h"
#include "platform/devices/screen_windows.h"
#include "platform/devices/video_capture.h"
#include "platform/media/avi_reader.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/system/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/check_list_box.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/font_dialog.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "platform/ui/track_bar.h"

namespace kv {

bool WebcamBusy = false;

namespace {

// Size of the box that the live view and the frame pane below it each fit into. ShowVideoSize
// scales the video down to it.
constexpr int32_t kBoxWidth = 345, kBoxHeight = 214;

std::string FloatText(double V) { return FloatToStr(V); }

// The date stamp's font height in pixels, either sign.
constexpr int32_t kMaxStampFontHeight = 500;

// "Name,Height,Color,Style" as the webcam window stores its date stamp font.
std::string HeldStampFont(const std::string& Text) {
  TStringList parts;
  parts.SetCommaText(Text);
  // A text with fewer than the three fields name, height and colour is returned unchanged.
  if (parts.Count() < 3) return Text;
  TFont def;
  def.SetColor(clWhite);
  // The height keeps its sign and is held to ±500, falling back to a default font's height.
  parts.Put(1, IntToStr(HeldStoredInt(parts.Strings(1), def.Height(), -kMaxStampFontHeight, kMaxStampFontHeight)));
  // The colour is held to a 24-bit RGB value, falling back to white. The style is a mask of at
  // most four bits.
  parts.Put(2, IntToStr(HeldStoredInt(parts.Strings(2), int32_t(def.Color()), 0, 0xFFFFFF)));
  if (parts.Count() > 3) parts.Put(3, IntToStr(HeldStoredInt(parts.Strings(3), 0, 0, 0xF)));
  return parts.CommaText();
}

// A port given as a number is one a socket can have; a service name stays.
std::string HeldPort(const std::string& Text) {
  const std::string t = Trim(Text);
  // A leading sign is skipped only to decide whether the text is numeric. Example: " 8080" is held
  // to 1..65535, while "smtp" and an empty text come back unchanged.
  const size_t digit = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (digit >= t.size() || t[digit] < '0' || t[digit] > '9') return Text;
  return IntToStr(HeldStoredInt(t, 80, 1, 65535));
}

}  // namespace

TWebcamRadio::TWebcamRadio(TComponent* AOwner, int32_t Group) : TCheckBox(AOwner), FGroup(Group) {}

// Acts as one radio button among those of the same FGroup under the same parent. Ticking one
// unticks its siblings, and unticking the only ticked one ticks it again.
void TWebcamRadio::Click() {
  if (Parent()) {
    if (Checked()) {
      for (int32_t i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TWebcamRadio*>(Parent()->Controls(i)); r && r != this && r->FGroup == FGroup)
          r->SetChecked(false);
    } else {
      // A radio button is unticked only by ticking another one.
      bool any = false;
      for (int32_t i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TWebcamRadio*>(Parent()->Controls(i)); r && r->FGroup == FGroup && r->Checked())
          any = true;
      if (!any) {
        // Returns before TCheckBox::Click, so the refused untick does not notify anyone.
        SetChecked(true);
        return;
      }
    }
  }
  TCheckBox::Click();
}

Tvideoform::Tvideoform(TComponent* AOwner) : TForm(AOwner) {
  // Several capture windows may be open at once, each owned by the main
  // window under a name of its own; the stored settings go by the class.
  std::string name = "videoform";
  // Tries "videoform", then "videoform2", "videoform3" and so on until the owner has no component
  // of that name.
  for (int32_t n = 2; AOwner && AOwner->FindComponent(name); ++n) name = "videoform" + IntToStr(n);
  SetName(name);
  SetCaption("Video");
  FMotionRef = std::make_unique<TBitmap>();
  // FMotionRef and FWork are owned by this form through unique_ptr rather than by the component
  // tree.
  FWork = std::make_unique<timagerlayer>(nullptr);
  // Set before the settings stores hook these events: a store restores its
  // values and then passes the showing on, so FormShow sees them.
  OnShow = [this](TObject* S) { FormShow(S); };
  OnCloseQuery = [this](TObject* S, bool& C) { FormCloseQuery(S, C); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
  // Controls must exist before BuildStore, whose value lambdas read each control's current value
  // and range.
  BuildControls();
  // The user's data folder, made here: the program's folder is not the user's.
  FilenameEdit3->SetText(WindowsFolder() + "record.avi");
  BuildStore();
}

Tvideoform::~Tvideoform() {
  // Set first so that a timer tick or UpdateEnabled running during teardown leaves the background
  // timer off.
  FClosing = true;
  if (dummycapturetimer) dummycapturetimer->SetEnabled(false);
  if (HttpServer1 && HttpServer1->Listening()) HttpServer1->Stop();
  ClosePlayback();
  if (ImagerVideoView2) {
    // The view's callbacks are cleared before its owner frees the view, so a late frame or end
    // notice does not reach a half-destroyed form.
    ImagerVideoView2->SetOnVideoFrame(nullptr);
    ImagerVideoView2->OnVideoEnded = nullptr;
  }
  // At exit the main window may be freeing its components: what the user
  // set goes into the store as on a close.
  StoreTargets();
  FreeBatchChild();
}

void Tvideoform::FreeBatchChild() {
  if (!FBatchChild) return;
  // The member is cleared before the delete, so the Notification raised by the deletion no longer
  // matches it.
  Tchild* child = std::exchange(FBatchChild, nullptr);
  if (form1 && form1->OverrideChild == child) form1->OverrideChild = nullptr;
  // Removed before the delete so that the child no longer calls this form back.
  child->RemoveFreeNotification(this);
  delete child;
}

void Tvideoform::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  // The batch child belongs to the main window, which frees it at exit, and a
  // batch line may close it: the pointer goes with it.
  if (Operation == opRemove && AComponent && AComponent == FBatchChild &&
      AComponent->ComponentState().Contains(csDestroying)) {
    if (form1 && form1->OverrideChild == FBatchChild) form1->OverrideChild = nullptr;
    FBatchChild = nullptr;
  }
}

void Tvideoform::BuildControls() {
  SetBounds(0, 0, 760, 520);
  // Centred until a stored placement puts it where the user left it.
  SetPosition(poScreenCenter);
  // The live view and the frame pane are stacked inside one box of the same size on the left. The
  // page control sits on the right.
  ImagerVideoView2 = new TImagerVideoView(this);
  ImagerVideoView2->SetName("ImagerVideoView2");
  ImagerVideoView2->SetParent(this);
  ImagerVideoView2->SetBounds(8, 8, kBoxWidth, kBoxHeight);
  ImagerVideoView2->SetOnVideoFrame([this](TObject* S, TBitmap* B) { ImagerVideoView2VideoFrame(S, B); });
  ImagerVideoView2->OnVideoEnded = [this](TObject*, const std::string& M) { ReportEnded(M); };
  frameie = new timagerlayer(this);
  frameie->SetName("frameie");
  frameie->SetParent(this);
  frameie->SetBackground(clBlack);
  frameie->SetBounds(8, 230, kBoxWidth, kBoxHeight);
  // No picture before the first frame: the panes show their background, not
  // the picture of its own size that a new view starts with.
  ImagerVideoView2->Bitmap().SetSize(0, 0);
  frameie->Bitmap().SetSize(0, 0);

  PageControl1 = new TPageControl(this);
  PageControl1->SetParent(this);
  PageControl1->SetBounds(362, 8, 390, 470);
  // Pages are created in display order. FormShow later hides, and empties, those that do not
  // belong to the current Mode.
  auto sheet = [this](const std::string& Caption, const std::string& Name) {
    auto* t = new TTabSheet(this);
    t->SetName(Name);
    t->SetPageControl(PageControl1);
    t->SetCaption(Caption);
    return t;
  };
  GrabSheet = sheet("Bild einfangen", "GrabSheet");
  WebcamSheet = sheet("Webcam", "WebcamSheet");
  ServerSheet = sheet("Webcam Server", "ServerSheet");
  RecordSheet = sheet("Aufnahme", "RecordSheet");
  FrameSheet = sheet("Frame", "FrameSheet");
  VideoSheet = sheet("Videofenster", "VideoSheet");

  int32_t top = 8;
  auto label = [this, &top](TWinControl* P, const std::string& Text, int32_t X = 8, int32_t W = 170) {
    auto* l = new TLabel(this);
    l->SetParent(P);
    l->SetCaption(Text);
    l->SetBounds(X, top + 3, W, 18);
    return l;
  };
  auto button = [this, &top](TWinControl* P, const std::string& Name, const std::string& Text, int32_t X,
                             int32_t W = 110) {
    auto* b = new TButton(this);
    b->SetParent(P);
    b->SetName(Name);
    b->SetCaption(Text);
    b->SetBounds(X, top, W, 25);
    return b;
  };
  auto toggle = [this, &top](TWinControl* P, const std::string& Name, const std::string& Text, int32_t X,
                             int32_t W = 90) {
    auto* b = new TSpeedButton(this);
    b->SetParent(P);
    b->SetName(Name);
    b->SetCaption(Text);
    // Gives each toggle a nonzero group index taken from a hash of its name, with AllowAllUp set,
    // so the speed button stays down when pressed and comes up on a second press.
    b->SetGroupIndex(int32_t(std::hash<std::string>{}(Name) % 100000) + 1);
    b->SetAllowAllUp(true);
    b->SetBounds(X, top, W, 25);
    return b;
  };
  auto check = [this, &top](TWinControl* P, const std::string& Name, const std::string& Text, int32_t X = 8,
                            int32_t W = 360) {
    auto* c = new TCheckBox(this);
    c->SetParent(P);
    c->SetName(Name);
    c->SetCaption(Text);
    c->SetBounds(X, top, W, 22);
    return c;
  };
  auto spin = [this, &top](TWinControl* P, const std::string& Name, double Min, double Max, double Value,
                           bool Float, int32_t X = 190, int32_t W = 90) {
    auto* s = new TKvSpinEdit(this);
    s->SetParent(P);
    s->SetName(Name);
    if (Float) {
      s->SetValueType(vtFloat);
      s->SetDecimal(1);
    }
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    s->SetValue(Value);
    s->SetBounds(X, top, W, 22);
    return s;
  };
  auto radio = [this, &top](TWinControl* P, const std::string& Name, const std::string& Text, int32_t Group,
                            int32_t X = 8, int32_t W = 170) {
    auto* r = new TWebcamRadio(this, Group);
    r->SetParent(P);
    r->SetName(Name);
    r->SetCaption(Text);
    r->SetBounds(X, top, W, 22);
    return r;
  };
  auto combo = [this, &top](TWinControl* P, const std::string& Name, int32_t X, int32_t W) {
    auto* c = new TComboBox(this);
    c->SetParent(P);
    c->SetName(Name);
    c->SetBounds(X, top, W, 22);
    return c;
  };
  auto edit = [this, &top](TWinControl* P, const std::string& Name, const std::string& Text, int32_t X, int32_t W) {
    auto* e = new TEdit(this);
    e->SetParent(P);
    e->SetName(Name);
    e->SetText(Text);
    e->SetBounds(X, top, W, 22);
    return e;
  };

  // ---- Videofenster ----
  top = 8;
  label(VideoSheet, "Treiber");
  mycombobox2 = combo(VideoSheet, "mycombobox2", 90, 280);
  // Choosing a source stops the video and switches to that source at once.
  mycombobox2->OnChange = [this](TObject*) { SourceChanged(); };
  top += 32;
  QuelleButton = button(VideoSheet, "QuelleButton", "&Quelle", 8, 85);
  QuelleButton->OnClick = [this](TObject*) { QuelleClick(); };
  FormatButton = button(VideoSheet, "FormatButton", "&Format", 98, 85);
  FormatButton->OnClick = [this](TObject*) { FormatClick(); };
  DisplayButton = button(VideoSheet, "DisplayButton", "&Display", 188, 85);
  DisplayButton->OnClick = [this](TObject*) { DisplayClick(); };
  OverlayCheck = check(VideoSheet, "OverlayCheck", "Overlay", 280, 90);
  OverlayCheck->OnClick = [this](TObject*) {
    ImagerVideoView2->SetDisplayMode(OverlayCheck->Checked() ? dmOverlay : dmPreview);
    UpdateEnabled();
  };
  top += 32;
  label(VideoSheet, "Vorschau Bilder/s");
  KvSpinEdit4 = spin(VideoSheet, "KvSpinEdit4", 1, 9999, 15, false);
  KvSpinEdit4->OnChange = [this](TObject*) {
    // Turns frames per second into a preview interval in ms. Example: 15 gives 1000/15, rounded to
    // 67. The value is held to at least 1, so it never divides by zero.
    const double fps = std::max(1.0, KvSpinEdit4->Value());
    ImagerVideoView2->SetPreviewRate(int32_t(std::lround(1000.0 / fps)));
  };
  top += 30;
  SizeLabel = label(VideoSheet, "Videogröße:", 8, 360);
  top += 30;
  label(VideoSheet, "Bildrate Hintergrund");
  // The background frame interval in ms, from 1 ms to one hour. UpdateEnabled copies it into
  // dummycapturetimer.
  KvSpinEdit3 = spin(VideoSheet, "KvSpinEdit3", 1, 3600000, 3000, false);
  label(VideoSheet, "ms", 290, 40);
  KvSpinEdit3->OnChange = [this](TObject*) { UpdateEnabled(); };
  top += 30;
  label(VideoSheet, "Bilder erzeugen, wenn Videofenster im...", 8, 360);
  top += 24;
  // Item 0 makes frames only while the window is in front. Items 1 and 2 also run the background
  // timer, and item 2 additionally freezes the live camera view.
  RadioGroup1 = combo(VideoSheet, "RadioGroup1", 8, 360);
  RadioGroup1->SetItems({"... Vordergrund (zur Präsentation)", "... Vorder-/Hintergrund (zum weiter arbeiten)",
                         "... Hintergrund (bei mehreren Videofenstern)"});
  RadioGroup1->SetItemIndex(1);
  RadioGroup1->OnChange = [this](TObject*) { UpdateEnabled(); };

  // Under the frame view, on every page: what the source is when no camera was found.
  top = 448;
  // Placed on the form itself rather than on a page, so it stays visible whatever page or mode is
  // shown.
  SourceNote = label(this, "", 8, kBoxWidth);
  SourceNote->SetName("SourceNote");

  // ---- buttons under the pages ----
  top = 486;
  VideoOnButton = toggle(this, "VideoOnButton", "&Video an", 362, 100);
  VideoOnButton->OnClick = [this](TObject*) { VideoOnClick(); };
  HelpButton = button(this, "HelpButton", "&Hilfe", 552, 95);
  HelpButton->OnClick = [](TObject*) {
    if (Application) Application->HelpContext(4111);
  };
  CloseButton = button(this, "CloseButton", "B&eenden", 652, 100);
  CloseButton->OnClick = [this](TObject*) {
    // The toggle is released before Close so that FormCloseQuery finds the video already off.
    VideoOnButton->SetDown(false);
    Close();
  };

  // ---- Frame ----
  top = 8;
  // Group 1 is how the Frame page decides when to make a frame. Group 2, on the capture page,
  // decides whether a frame is imported or saved.
  RadioButton1 = radio(FrameSheet, "RadioButton1", "schnellst möglich", 1);
  RadioButton1->SetChecked(true);
  top += 26;
  RadioButton4 = radio(FrameSheet, "RadioButton4", "nach", 1, 8, 80);
  KvSpinEdit2 = spin(FrameSheet, "KvSpinEdit2", 0, 32000000, 2, true, 100);
  label(FrameSheet, "Sekunden", 200, 80);
  top += 26;
  RadioButton3 = radio(FrameSheet, "RadioButton3", "bei Bewegung", 1, 8, 120);
  label(FrameSheet, "Sensitivität", 140, 80);
  KvSpinEdit1 = spin(FrameSheet, "KvSpinEdit1", 0, 255, 200, false, 230);
  top += 26;
  RadioButton2 = radio(FrameSheet, "RadioButton2", "Manuell", 1);
  NowButton = toggle(FrameSheet, "NowButton", "Jetzt!", 190);
  top += 34;
  CheckBox1 = check(FrameSheet, "CheckBox1", "Datum und Uhrzeit einblenden", 8, 220);
  CheckBox1->SetChecked(true);
  FontButton = button(FrameSheet, "FontButton", "Schrift-Optionen...", 235, 130);
  // FontDialog1 is created a few lines below. The click handler only reads it later, when the user
  // presses the button.
  FontButton->OnClick = [this](TObject*) { FontDialog1->Execute(); };
  FontDialog1 = new TFontDialog(this);
  FontDialog1->SetName("FontDialog1");
  FontDialog1->Font().SetColor(clWhite);
  top += 30;
  CheckBox2 = check(FrameSheet, "CheckBox2", "Batch ausführen");
  top += 26;
  batchlistFrame1 = new TbatchlistFrame(this);
  batchlistFrame1->SetName("batchlistFrame1");
  batchlistFrame1->SetParent(FrameSheet);
  batchlistFrame1->SetBounds(8, top, 360, 200);
  // Only the list: the player and buttons belong to the automation window.
  if (batchlistFrame1->MediaPanel) batchlistFrame1->MediaPanel->SetVisible(false);
  if (batchlistFrame1->ButtonPanel) batchlistFrame1->ButtonPanel->SetVisible(false);

  // ---- Bild einfangen ----
  top = 8;
  GrabButton = toggle(GrabSheet, "GrabButton", "Einfangen", 8, 100);
  AutoGrabCheck = check(GrabSheet, "AutoGrabCheck", "automatisch", 120, 200);
  top += 34;
  label(GrabSheet, "Neuer Frame wird", 8, 130);
  top += 24;
  label(GrabSheet, "importiert", 8, 80);
  RadioButton12 = radio(GrabSheet, "RadioButton12", "als", 2, 100, 60);
  RadioButton12->SetChecked(true);
  TargetKindCombo = combo(GrabSheet, "TargetKindCombo", 170, 120);
  TargetKindCombo->SetItems({"Bild"});
  TargetKindCombo->SetItemIndex(0);
  top += 26;
  RadioButton5 = radio(GrabSheet, "RadioButton5", "gespeichert", 2, 100, 120);
  top += 30;
  autosaveframe1 = new Tautosaveframe(this);
  autosaveframe1->SetName("autosaveframe1");
  autosaveframe1->SetParent(GrabSheet);
  autosaveframe1->SetBounds(8, top, 370, 260);

  // ---- Webcam ----
  top = 8;
  GoButton = toggle(WebcamSheet, "GoButton", "Los!", 8);
  GoButton->OnClick = [this](TObject*) { GoClick(); };
  RepeatCheck = check(WebcamSheet, "RepeatCheck", "wiederholen", 110, 120);
  label(WebcamSheet, "Warte", 240, 50);
  KvSpinEdit5 = spin(WebcamSheet, "KvSpinEdit5", 0, 32000000, 60, true, 290, 80);
  top += 30;
  StatusLabel = label(WebcamSheet, "Inaktiv", 8, 360);
  top += 22;
  TargetLabel = label(WebcamSheet, "", 8, 360);
  top += 26;
  label(WebcamSheet, "Webcam-Datei", 8, 100);
  FilenameEdit1 = new TFilenameEdit(this);
  FilenameEdit1->SetParent(WebcamSheet);
  FilenameEdit1->SetName("FilenameEdit1");
  FilenameEdit1->SetBounds(110, top, 170, 22);
  FilenameEdit1->SetText(XdgUserDir("PICTURES") + "webcam.jpg");
  ParamsButton = button(WebcamSheet, "ParamsButton", "Parameter ...", 285, 90);
  ParamsButton->OnClick = [this](TObject*) { ParamsClick(); };
  top += 30;
  ListBox1 = new TCheckListBox(this);
  ListBox1->SetParent(WebcamSheet);
  ListBox1->SetName("ListBox1");
  ListBox1->SetBounds(8, top, 240, 200);
  ListBox1->OnClick = [this](TObject*) { UpdateEnabled(); };
  ListBox1->OnDblClick = [this](TObject*) { EditTarget(); };
  AddFtpButton = button(WebcamSheet, "AddFtpButton", "Hinzufügen (FTP)", 255, 120);
  AddFtpButton->OnClick = [this](TObject*) { AddTarget(false); };
  top += 30;
  AddMailButton = button(WebcamSheet, "AddMailButton", "Hinzufügen (Email)", 255, 120);
  AddMailButton->OnClick = [this](TObject*) { AddTarget(true); };
  top += 30;
  EditButton = button(WebcamSheet, "EditButton", "Bearbeiten", 255, 120);
  EditButton->OnClick = [this](TObject*) { EditTarget(); };
  top += 30;
  DeleteButton = button(WebcamSheet, "DeleteButton", "Löschen", 255, 120);
  DeleteButton->OnClick = [this](TObject*) { DeleteTargets(); };
  top += 30;
  WwwButton = button(WebcamSheet, "WwwButton", "WWW-Seite...", 255, 120);
  WwwButton->OnClick = [](TObject*) {
    if (Application) Application->HelpContext(4113);
  };

  // ---- Webcam Server ----
  top = 8;
  label(ServerSheet, "Adresse", 8, 80);
  mycombobox3 = combo(ServerSheet, "mycombobox3", 90, 180);
  UpdateButton = button(ServerSheet, "UpdateButton", "Update", 280, 80);
  UpdateButton->OnClick = [this](TObject*) { UpdateAddresses(); };
  top += 32;
  label(ServerSheet, "Port", 8, 80);
  Edit7 = edit(ServerSheet, "Edit7", "80", 90, 80);
  ServerButton = toggle(ServerSheet, "ServerButton", "Los!", 280, 80);
  ServerButton->OnClick = [this](TObject*) { ServerClick(); };
  // A change of address or port while the server is listening restarts it by releasing the button
  // and pressing it again through ServerClick, so the new values take effect.
  auto restart = [this](TObject*) {
    if (HttpServer1->Listening()) {
      ServerButton->SetDown(false);
      ServerClick();
      ServerButton->SetDown(true);
      ServerClick();
    }
  };
  mycombobox3->OnChange = restart;
  Edit7->OnChange = restart;
  top += 32;
  label(ServerSheet, "Aktive Verbindungen", 8, 170);
  Edit8 = edit(ServerSheet, "Edit8", "0", 190, 80);
  Edit8->SetReadOnly(true);
  top += 32;
  label(ServerSheet, "Time-out (sec, 0 = keiner)", 8, 180);
  myKvSpinEdit6 = spin(ServerSheet, "myKvSpinEdit6", 0, 3600, 0, false);
  top += 32;
  label(ServerSheet, "Max. Verbindungen (0 = unbegrenzt)", 8, 180);
  KvSpinEdit7 = spin(ServerSheet, "KvSpinEdit7", 0, 10000, 0, false);
  HttpServer1 = new THttpServer(this);
  HttpServer1->SetName("HttpServer1");

  // ---- Aufnahme ----
  top = 8;
  // Creates eight speed buttons in a row, 45 pixels apart. Each is named after its caption with
  // "Button" appended, and each pointer is written through the matching member address.
  const char* captions[8] = {"Play", "Pause", "Stop", "Next", "Prev", "Step", "Back", "Rec"};
  TSpeedButton** buttons[8] = {&PlayButton, &PauseButton, &StopButton, &NextButton,
                               &PrevButton, &StepButton,  &BackButton, &RecordButton};
  for (int i = 0; i < 8; ++i) {
    auto* b = new TSpeedButton(this);
    b->SetParent(RecordSheet);
    b->SetName(std::string(captions[i]) + "Button");
    b->SetCaption(captions[i]);
    b->SetBounds(8 + i * 45, top, 43, 25);
    *buttons[i] = b;
  }
  PlayButton->OnClick = [this](TObject*) { PlayClick(); };
  PauseButton->OnClick = [this](TObject*) { SetPlayRunning(false); };
  StopButton->OnClick = [this](TObject*) { StopClick(); };
  // "Next" jumps to the end of the playback and "Prev" jumps to its start.
  NextButton->OnClick = [this](TObject*) { SetPlayPosition(FPlayLengthMs); };
  PrevButton->OnClick = [this](TObject*) { SetPlayPosition(0); };
  StepButton->OnClick = [this](TObject*) { StepFrame(1); };
  BackButton->OnClick = [this](TObject*) { StepFrame(-1); };
  RecordButton->OnClick = [this](TObject*) { RecordClick(); };
  top += 34;
  label(RecordSheet, "Datei", 8, 60);
  FilenameEdit3 = new TFilenameEdit(this);
  FilenameEdit3->SetParent(RecordSheet);
  FilenameEdit3->SetName("FilenameEdit3");
  FilenameEdit3->SetBounds(70, top, 300, 22);
  top += 30;
  label(RecordSheet, "Bilder/s", 8, 60);
  RecordRate = spin(RecordSheet, "RecordRate", 1, 9999, 15, false, 70, 80);
  CheckBox4 = check(RecordSheet, "CheckBox4", "mit Sound", 160, 100);
  CheckBox4->SetChecked(true);
  CompressionButton = button(RecordSheet, "CompressionButton", "Kompression...", 265, 105);
  CompressionButton->OnClick = [this](TObject*) { ImagerVideoView2->ShowVideoCompressionDialog(); };
  top += 34;
  PositionBar = new TTrackBar(this);
  PositionBar->SetParent(RecordSheet);
  PositionBar->SetName("PositionBar");
  PositionBar->SetBounds(8, top, 360, 30);
  PositionBar->SetRange(0, 0);
  PositionBar->OnChange = [this](TObject*) {
    // Seeks only in player state 1, and only when the bar differs from the current position, so
    // moving the bar from code does not seek again.
    if (PlayerState == 1 && PositionBar->Position() != FPlayPosMs) SetPlayPosition(PositionBar->Position());
  };
  top += 36;
  label(RecordSheet, "Zeit:", 8, 50);
  // The arrows move the position by the field's step (the hundredths by one
  // frame), so a step past 59 carries into the next field; typing sets it.
  const int64_t steps[3] = {3600000, 60000, 1000};
  for (int i = 0; i < 4; ++i) {
    auto* s = new TmyKvSpinEdit(this);
    s->SetParent(RecordSheet);
    s->SetName("PosField" + std::to_string(i));
    s->SetMinValue(0);
    // Hours go up to 254, minutes and seconds up to 59, and hundredths up to 99.
    s->SetMaxValue(i == 0 ? 254 : (i == 3 ? 99 : 59));
    s->SetValue(0);
    s->SetBounds(60 + i * 75, top, 70, 22);
    PosFields[i] = s;
    s->OnChange = [this](TObject*) {
      // FShowingPosition marks the form writing the fields itself. Those writes must not be taken
      // as a seek by the user.
      if (PlayerState != 1 || FShowingPosition) return;
      // Example: 0 h 1 min 2 s 50 hundredths gives 60000 + 2000 + 500 = 62500 ms.
      const int64_t ms = int64_t(PosFields[0]->Value()) * 3600000 + int64_t(PosFields[1]->Value()) * 60000 +
                         int64_t(PosFields[2]->Value()) * 1000 + int64_t(PosFields[3]->Value()) * 10;
      // A typed time past the end goes to the end.
      if (ms != FPlayPosMs) SetPlayPosition(std::min(ms, FPlayLengthMs));
    };
    if (i == 3) {
      // The hundredths field steps by one frame through FramePosition rather than by a fixed time.
      s->OnTopClick = [this](TObject*) { SetPlayPosition(FramePosition(1)); };
      s->OnBottomClick = [this](TObject*) { SetPlayPosition(FramePosition(-1)); };
    } else {
      const int64_t step = steps[i];
      s->OnTopClick = [this, step](TObject*) { SetPlayPosition(FPlayPosMs + step); };
      // Stepping back is held at 0. Stepping forward is not held here.
      s->OnBottomClick = [this, step](TObject*) { SetPlayPosition(std::max<int64_t>(0, FPlayPosMs - step)); };
    }
  }
  top += 30;
  label(RecordSheet, "Total:", 8, 50);
  for (int i = 0; i < 4; ++i) {
    TotalFields[i] = edit(RecordSheet, "TotalField" + std::to_string(i), "0", 60 + i * 75, 70);
    TotalFields[i]->SetReadOnly(true);
  }

  // ---- timers ----
  Timer1 = new TTimer(this);
  // Timer1 runs every 200 ms from the start. The other three timers start off and are switched on
  // by their own code paths.
  Timer1->SetInterval(200);
  Timer1->SetOnTimer([this](TObject*) { Timer1Tick(); });
  Timer1->SetEnabled(true);
  dummycapturetimer = new TTimer(this);
  dummycapturetimer->SetEnabled(false);
  dummycapturetimer->SetOnTimer([this](TObject*) { DummyCaptureTick(); });
  PlayTimer = new TTimer(this);
  PlayTimer->SetEnabled(false);
  PlayTimer->SetOnTimer([this](TObject*) { PlayTimerTick(); });
  sleeptimer = new TTimer(this);
  sleeptimer->SetEnabled(false);
  sleeptimer->SetOnTimer([this](TObject*) { SleepTimerFired(); });
}

void Tvideoform::BuildStore() {
  // Created after BuildControls and between BeginLoading and Loaded, so every stored value is
  // registered before the store restores anything.
  Formstorage1 = new tformstorage1(this);
  Formstorage1->SetName("Formstorage1");
  Formstorage1->BeginLoading();
  // Each value reads and writes its control through the member pointer: a
  // control freed with a page of another mode (null then) is skipped, and
  // the store keeps the value it was restored with.
  // A number is held to the range its control offers as the settings file
  // is read (Ranged), so no control or stored text meets one out of range.
  struct TIO {
    std::function<bool(std::string&)> Get;
    std::function<void(const std::string&)> Set;
    bool Ranged = false;
    double Min = 0, Max = 0;
    bool Decimals = false;
    // Texts holding numbers: each number held as the text is read.
    std::function<std::string(const std::string&)> Hold = nullptr;
  };
  // The lambdas bind to the member pointer itself, not to its current value. A control freed later
  // is then seen as null and skipped.
  auto checked = [](auto*& C) -> TIO {
    return {[&C](std::string& V) {
              if (C) V = C->Checked() ? "1" : "0";
              return C != nullptr;
            },
            [&C](const std::string& V) {
              // Accepts "1" or "true" in any case. An empty stored text leaves the control as it
              // is.
              if (C && !V.empty()) C->SetChecked(V == "1" || SameText(V, "true"));
            }};
  };
  auto value = [](auto*& S) -> TIO {
    return {[&S](std::string& V) {
              if (S) V = FloatText(S->Value());
              return S != nullptr;
            },
            [&S](const std::string& V) {
              // A non-numeric text keeps the control's current value.
              if (S && !V.empty()) S->SetValue(StrToFloatDef(V, S->Value()));
            },
            true, S->MinValue(), S->MaxValue(), S->ValueType() == vtFloat};
  };
  auto index = [](TComboBox*& C) -> TIO {
    return {[&C](std::string& V) {
              if (C) V = IntToStr(C->ItemIndex());
              return C != nullptr;
            },
            [&C](const std::string& V) {
              if (!C || V.empty()) return;
              const int32_t i = StrToIntDef(V, -1);
              // An index outside the list as filled right now is ignored.
              if (i >= 0 && i < C->Count()) C->SetItemIndex(i);
            },
            // Lists filled on showing (sources, addresses) are bounded above by the check above.
            true, -1, C->Count() > 0 ? C->Count() - 1 : double(INT32_MAX)};
  };
  auto text = [](auto*& C) -> TIO {
    return {[&C](std::string& V) {
              if (C) V = C->Text();
              return C != nullptr;
            },
            [&C](const std::string& V) {
              if (C && !V.empty()) C->SetText(V);
            }};
  };
  auto port = [&text](TEdit*& C) {
    TIO io = text(C);
    io.Hold = HeldPort;
    return io;
  };
  // The names are keys in the settings file and must not change, or stored values would no longer
  // be found. The value is stored as text: for example "2" for an index, "1"/"0" for a tick, or
  // "Arial,-13,16777215,1" for the font.
  const std::pair<const char*, TIO> slots[] = {
      {"mycombobox2.Itemindex", index(mycombobox2)},
      {"RadioButton1.Checked", checked(RadioButton1)},
      {"RadioButton12.Checked", checked(RadioButton12)},
      {"RadioButton2.Checked", checked(RadioButton2)},
      {"RadioButton3.Checked", checked(RadioButton3)},
      {"RadioButton4.Checked", checked(RadioButton4)},
      {"RadioButton5.Checked", checked(RadioButton5)},
      {"FilenameEdit1.Text", text(FilenameEdit1)},
      {"FilenameEdit3.Text", text(FilenameEdit3)},
      {"CheckBox1.Checked", checked(CheckBox1)},
      {"CheckBox2.Checked", checked(CheckBox2)},
      {"KvSpinEdit3.Value", value(KvSpinEdit3)},
      {"KvSpinEdit1.Value", value(KvSpinEdit1)},
      {"KvSpinEdit2.Value", value(KvSpinEdit2)},
      {"KvSpinEdit4.Value", value(KvSpinEdit4)},
      {"mycombobox3.Itemindex", index(mycombobox3)},
      {"KvSpinEdit7.Value", value(KvSpinEdit7)},
      {"FontDialog1.Font",
       {[this](std::string& V) {
          const TFont& f = FontDialog1->Font();
          V = f.Name() + "," + IntToStr(f.Height()) + "," + IntToStr(int32_t(f.Color())) + "," +
              IntToStr(int32_t(f.Style().ToMask()));
          return true;
        },
        [this](const std::string& V) {
          TStringList parts;
          parts.SetCommaText(V);
          if (parts.Count() < 3) return;
          TFont& f = FontDialog1->Font();
          f.SetName(parts.Strings(0));
          f.SetHeight(StrToIntDef(parts.Strings(1), f.Height()));
          f.SetColor(TColor(StrToIntDef(parts.Strings(2), int32_t(f.Color()))));
          // Only the low four style bits are taken from the stored mask.
          if (parts.Count() > 3) f.SetStyle(TFontStyles::FromMask(uint32_t(StrToIntDef(parts.Strings(3), 0)) & 0xF));
        },
        false, 0, 0, false, HeldStampFont}},
      {"CheckBox4.Checked", checked(CheckBox4)},
      {"Edit7.Text", port(Edit7)},
      {"myKvSpinEdit6.Value", value(myKvSpinEdit6)},
      {"RadioGroup1.ItemIndex", index(RadioGroup1)},
      {"Params",
       {[this](std::string& V) {
          V = FParams;
          return true;
        },
        [this](const std::string& V) { FParams = V; }}},
  };
  for (const auto& [name, io] : slots) {
    TStoredValue* v = Formstorage1->StoredValues().Add();
    v->SetName(name);
    if (io.Ranged) v->SetRange(io.Min, io.Max, io.Decimals);
    // Starts as the control's current text, so there is something to save before anything is
    // restored.
    auto last = std::make_shared<std::string>();
    io.Get(*last);
    v->SetValue(TVariant(*last));
    // When the control is gone, Get leaves *last as it is, so the value that was restored or last
    // saved is written back unchanged.
    v->OnSave = [get = io.Get, last](TObject*, TVariant& Value) {
      get(*last);
      Value = TVariant(*last);
    };
    v->OnRestore = [set = io.Set, hold = io.Hold, last](TObject*, TVariant& Value) {
      // Hold rewrites the value in place before it is applied, so the control receives the held
      // text.
      if (hold) Value = TVariant(hold(Value.AsString()));
      const std::string text = Value.AsString();
      // An empty restored text neither replaces the last value nor changes the control.
      if (!text.empty()) *last = text;
      set(text);
    };
  }
  // "Params" follows the frame view's parameters just before each save.
  Formstorage1->BeforeStorage = [this](TObject*) { StoreParams(); };
  Formstorage1->Loaded();
}

void Tvideoform::FormShow(TObject*) {
  // Pages of other modes go.
  TTabSheet* const all[6] = {GrabSheet, WebcamSheet, ServerSheet, RecordSheet, FrameSheet, VideoSheet};
  // Mode 0 shows Aufnahme, Mode 1 shows Webcam, Server and Frame, and Mode 2 shows Bild einfangen
  // and Frame. Videofenster is shown in every mode.
  const bool shown[6] = {Mode == 2, Mode == 1, Mode == 1, Mode == 0, Mode == 1 || Mode == 2, true};
  for (int i = 0; i < 6; ++i)
    if (all[i]) {
      all[i]->SetTabVisible(shown[i]);
      // Pages that are not shown are emptied of their controls, and the matching members become
      // null. Later code tests those members before using them.
      if (!shown[i]) FreePageControls(all[i]);
    }
  PageControl1->SetActivePage(Mode == 0 ? RecordSheet : (Mode == 1 ? WebcamSheet : GrabSheet));
  VideoOnButton->SetDown(false);
  ImagerVideoView2->SetFreeze(false);
  ImagerVideoView2->SetShowVideo(false);
  // The stored index is read before SetItems replaces the list.
  const int32_t stored = mycombobox2->ItemIndex();
  mycombobox2->SetItems(ImagerVideoView2->VideoSourceList());
  const bool noCamera = mycombobox2->Count() == 0;
  // Screen capture is offered only outside Mode 0, as the last item of the list.
  if (Mode != 0) mycombobox2->AddItem("Bildschirm");
  if (Mode != 0 && noCamera) ScreenSource = true;
  // Without a camera the screen is the source: the user is told, not left guessing.
  SourceNote->SetCaption(!noCamera ? std::string()
                         : Mode != 0 ? "Keine Kamera gefunden. Quelle ist der Bildschirm (\"Bildschirm\")."
                                     : "Keine Kamera gefunden.");
  // Example: two cameras, a stored index of 2 and Mode 1 give the items cam0, cam1, Bildschirm, so
  // the screen entry is selected again.
  if (ScreenSource || (Mode != 0 && stored == mycombobox2->Count() - 1 && stored > 0)) {
    ScreenSource = Mode != 0;
    mycombobox2->SetItemIndex(mycombobox2->Count() - 1);
  } else {
    // Otherwise uses the stored index, or the view's own source when none was stored, held to the
    // list's range. An empty list ends with no selection.
    mycombobox2->SetItemIndex(std::clamp(stored >= 0 ? stored : ImagerVideoView2->VideoSource(), 0,
                                         std::max(0, mycombobox2->Count() - 1)));
    if (mycombobox2->Count() == 0) mycombobox2->SetItemIndex(-1);
  }
  // The first press of "Video an" after showing runs SourceChanged, so the selected source is
  // actually opened.
  FFirstPress = true;
  if (Mode == 1) UpdateAddresses();
  HttpServer1->SetClientClass([this](TComponent* Owner) {
    auto* c = new myTHttpConnection(Owner);
    c->Webcam = this;
    return c;
  });
  HttpServer1->OnClientConnect = [this](TObject*, TObject* Client, uint16_t) {
    if (auto* c = dynamic_cast<myTHttpConnection*>(Client)) c->Webcam = this;
    // Counts live HTTP connections for Edit8. A disconnect never takes the count below 0.
    ++Connections;
    if (Edit8) Edit8->SetText(IntToStr(Connections));
  };
  HttpServer1->OnClientDisconnect = [this](TObject*, TObject*, uint16_t) {
    Connections = std::max(0, Connections - 1);
    if (Edit8) Edit8->SetText(IntToStr(Connections));
  };
  if (Mode == 1) {
    LoadParams();
    TStringList list;
    ReadInetTargets(list);
    std::vector<std::string> targets;
    for (int32_t i = 0; i < list.Count(); ++i) targets.push_back(list.Strings(i));
    SetTargets(targets);
    // Remembers the list as read, for the merge in StoreTargets.
    FTargetsStored = targets;
    FTargetsRead = true;
  }
  if (batchlistFrame1 && batchlistFrame1->FileListBox1) {
    const int32_t n = batchlistFrame1->FileListBox1->Items().Count();
    // Selects the last batch file, if there are any.
    if (n > 0) batchlistFrame1->FileListBox1->SetItemIndex(n - 1);
  }
  UpdateEnabled();
}

void Tvideoform::FreePageControls(TTabSheet* Page) {
  // Runs from showing the window, never from a handler of a control on the
  // page. The members that point onto the page are cleared first, so every
  // later use sees that the control is gone.
  std::set<const TComponent*> gone;
  // Collects every control on the page recursively, nested ones included, so a member pointing
  // into a panel on the page is cleared too.
  std::function<void(TWinControl*)> collect = [&](TWinControl* P) {
    for (int32_t i = 0; i < P->ControlCount(); ++i) {
      TControl* c = P->Controls(i);
      gone.insert(c);
      if (auto* w = dynamic_cast<TWinControl*>(c)) collect(w);
    }
  };
  collect(Page);
  if (gone.empty()) return;
  // Sets each given member to null if it points to a control on this page and leaves it unchanged
  // otherwise.
  auto forget = [&gone](auto*&... P) { ((P = (P && gone.count(P)) ? nullptr : P), ...); };
  forget(RadioButton1, RadioButton4, KvSpinEdit2, RadioButton3, KvSpinEdit1, RadioButton2, NowButton, CheckBox1,
         FontButton, CheckBox2, batchlistFrame1);                                                  // Frame
  forget(GrabButton, AutoGrabCheck, RadioButton12, RadioButton5, TargetKindCombo, autosaveframe1);  // Bild einfangen
  forget(GoButton, RepeatCheck, KvSpinEdit5, StatusLabel, TargetLabel, FilenameEdit1, ParamsButton, ListBox1,
         AddFtpButton, AddMailButton, EditButton, DeleteButton, WwwButton);  // Webcam
  forget(mycombobox3, UpdateButton, Edit7, ServerButton, Edit8, myKvSpinEdit6, KvSpinEdit7);  // Webcam Server
  forget(PlayButton, PauseButton, StopButton, NextButton, PrevButton, StepButton, BackButton, RecordButton,
         FilenameEdit3, RecordRate, CheckBox4, CompressionButton, PositionBar);  // Aufnahme
  for (TKvSpinEdit*& f : PosFields) forget(f);
  for (TEdit*& f : TotalFields) forget(f);
  // A parent frees its children with it.
  while (Page->ControlCount() > 0) delete Page->Controls(Page->ControlCount() - 1);
}

void Tvideoform::SetTargets(const std::vector<std::string>& Targets) {
  FTargets = Targets;
  // The targets are kept even when the Webcam page is gone. Only the list box display is skipped.
  if (!ListBox1) return;
  ListBox1->Items().Clear();
  for (const std::string& t : FTargets) ListBox1->Items().Add(InetTargetCaption(t));
  UpdateEnabled();
}

void Tvideoform::UpdateEnabled() {
  // Controls of pages of other modes are gone (null).
  if (ListBox1) {
    const bool selected = ListBox1->ItemIndex() >= 0;
    EditButton->SetEnabled(selected);
    DeleteButton->SetEnabled(selected);
  }
  // Controls on the Videofenster page are never freed, because that page is shown in every mode,
  // so they are used without a null check.
  KvSpinEdit4->SetEnabled(!ScreenSource && !OverlayCheck->Checked());
  FormatButton->SetEnabled(!ScreenSource);
  DisplayButton->SetEnabled(!ScreenSource);
  // Background frames.
  dummycapturetimer->SetInterval(uint32_t(std::max(1.0, KvSpinEdit3->Value())));
  const int32_t bg = RadioGroup1->ItemIndex();
  // Background frames run only while the video is on, with item 1 or 2 chosen, and not while
  // closing.
  dummycapturetimer->SetEnabled(VideoOnButton->Down() && (bg == 1 || bg == 2) && !FClosing);
  // The live camera view is frozen exactly when frames are wanted in the background only (item 2).
  // A screen source is never frozen.
  if (!ScreenSource && ImagerVideoView2->ShowVideo() && ImagerVideoView2->Freeze() != (bg == 2))
    ImagerVideoView2->SetFreeze(bg == 2);
  // Recording controls.
  if (!PlayButton) return;
  // PlayerState 0 leaves file, rate, sound and compression editable. State 1 enables pause,
  // stepping and the position controls. State 2 disables Play.
  const bool idle = PlayerState == 0;
  PlayButton->SetEnabled(PlayerState != 2);
  RecordButton->SetEnabled(PlayerState == 0);
  StopButton->SetEnabled(PlayerState != 0);
  for (TSpeedButton* b : {PauseButton, NextButton, PrevButton, StepButton, BackButton}) b->SetEnabled(PlayerState == 1);
  FilenameEdit3->SetEnabled(idle);
  RecordRate->SetEnabled(idle);
  CheckBox4->SetEnabled(idle);
  CompressionButton->SetEnabled(idle);
  PositionBar->SetEnabled(PlayerState == 1);
  for (int i = 0; i < 4; ++i) {
    PosFields[i]->SetEnabled(PlayerState == 1);
    TotalFields[i]->SetEnabled(!idle);
  }
}

void Tvideoform::ShowVideoSize() {
  int32_t w = 0, h = 0;
  if (ScreenSource) {
    w = CaptureRect.Width();
    h = CaptureRect.Height();
  } else {
    const TRect r = ImagerVideoView2->GetVideoSize();
    if (r.Right > 0 || r.Bottom > 0) {
      // The view reports the right and bottom edges as inclusive, so the size is one more than
      // each. Zero for both means no size is known.
      w = r.Right + 1;
      h = r.Bottom + 1;
    }
  }
  SizeLabel->SetCaption("Videogröße: " + IntToStr(w) + " x " + IntToStr(h));
  if (w <= 0 || h <= 0) return;
  // Fitted into the box with its aspect kept; the frame view follows.
  const double scale = std::min(double(kBoxWidth) / w, double(kBoxHeight) / h);
  const int32_t bw = std::max(1, int32_t(std::lround(w * scale))), bh = std::max(1, int32_t(std::lround(h * scale)));
  ImagerVideoView2->SetBounds(8, 8, bw, bh);
  frameie->SetBounds(8, 230, bw, bh);
  // The frame pane's bitmap takes the full source size. Only its control is scaled.
  frameie->Bitmap().SetSize(w, h);
}

void Tvideoform::SourceChanged() {
  // A deliberate source choice makes the first-press switch in VideoOnClick unnecessary.
  FFirstPress = false;
  const int32_t i = mycombobox2->ItemIndex();
  // The screen is chosen only when the last item is selected and its text is "Bildschirm", so a
  // camera at the last position is not taken for the screen.
  ScreenSource = Mode != 0 && i >= 0 && i == mycombobox2->Count() - 1 &&
                 mycombobox2->Item(i) == "Bildschirm";
  VideoOnButton->SetDown(false);
  // The video is stopped only when there is more than one source to switch between.
  if (mycombobox2->Count() > 1) {
    ImagerVideoView2->SetShowVideo(false);
    ImagerVideoView2->SetFreeze(false);
  }
  if (ScreenSource) {
    // Window 0 means the whole screen, as the "Desktop" entry of the window chooser does.
    ScreenWindow = 0;
    int32_t w = 0, h = 0;
    ScreenWindowSize(0, w, h);
    CaptureRect = Rect(0, 0, w, h);
    ImagerVideoView2->Bitmap().SetSize(w, h);
  } else if (i >= 0) {
    ImagerVideoView2->SetVideoSource(i);
  }
  ShowVideoSize();
  UpdateEnabled();
}

void Tvideoform::QuelleClick() {
  // For the screen, "Quelle" picks a window to capture. A cancelled choice keeps the current
  // window and size.
  if (ScreenSource) {
    uint32_t window = 0;
    if (ChooseScreenWindow(window)) {
      ScreenWindow = window;
      int32_t w = 0, h = 0;
      ScreenWindowSize(window, w, h);
      CaptureRect = Rect(0, 0, w, h);
      ImagerVideoView2->Bitmap().SetSize(w, h);
    }
  } else {
    ImagerVideoView2->ShowVideoSourceDialog();
  }
  ShowVideoSize();
}

void Tvideoform::FormatClick() {
  if (ScreenSource) return;
  ImagerVideoView2->ShowVideoFormatDialog();
  ShowVideoSize();
}

void Tvideoform::DisplayClick() {
  if (ScreenSource) return;
  ImagerVideoView2->ShowVideoDisplayDialog();
  ShowVideoSize();
}

void Tvideoform::VideoOnClick() {
  if (FFirstPress) {
    // SourceChanged releases the button, so its state is saved before the call and restored after
    // it.
    const bool down = VideoOnButton->Down();
    SourceChanged();
    VideoOnButton->SetDown(down);
  }
  if (!ScreenSource) {
    ImagerVideoView2->SetFreeze(false);
    ImagerVideoView2->SetShowVideo(VideoOnButton->Down());
    // When the device does not start, the button is released and the view's last error is shown.
    if (VideoOnButton->Down() && !ImagerVideoView2->ShowVideo()) {
      VideoOnButton->SetDown(false);
      MessageDlg("Das Videogerät lässt sich nicht verbinden: " + ImagerVideoView2->LastError(), mtWarning,
                 TMsgDlgButtons{mbOK}, 0);
    }
    if (ImagerVideoView2->ShowVideo()) ShowVideoSize();
  } else if (VideoOnButton->Down() && ScreenWindow != 0) {
    // With a single window as the source, that window is brought forward so that it is captured
    // uncovered.
    RaiseScreenWindow(ScreenWindow);
  }
  UpdateEnabled();
}

void Tvideoform::ReportEnded(const std::string& Message) {
  // The device went away: the window stays usable with the video off.
  VideoOnButton->SetDown(false);
  // A recording in progress ends with the device, and the controls return to idle.
  if (PlayerState == 2) PlayerState = 0;
  UpdateEnabled();
  MessageDlg(Message, mtWarning, TMsgDlgButtons{mbOK}, 0);
}

void Tvideoform::DummyCaptureTick() {
  // Neither a tick running inside another tick nor a tick during closing does anything. The guard
  // clears the flag on every return.
  if (FTickRunning || FClosing) return;
  FTickRunning = true;
  struct TGuard {
    bool& B;
    ~TGuard() { B = false; }
  } guard{FTickRunning};
  FFrameFromTimer = true;
  if (ScreenSource) {
    TBitmap shot;
    std::string err;
    if (!GrabSingleFrame(ScreenCaptureDevice(ScreenWindow), shot, &err)) {
      FFrameFromTimer = false;
      return;
    }
    // A window that has changed size resizes the capture rectangle and the layout before the frame
    // is shown.
    if (shot.Width() != CaptureRect.Width() || shot.Height() != CaptureRect.Height()) {
      CaptureRect = Rect(0, 0, shot.Width(), shot.Height());
      ShowVideoSize();
    }
    ImagerVideoView2->Bitmap().Assign(&shot);
    ImagerVideoView2->Update();
    // A screen frame goes through the same frame handler as a camera frame, marked by
    // FFrameFromTimer as coming from the timer.
    ImagerVideoView2VideoFrame(ImagerVideoView2, &ImagerVideoView2->Bitmap());
  } else if (VideoOnButton->Down()) {
    ImagerVideoView2->GrabFrameNoStop();
  }
}

void Tvideoform::FormCloseQuery(TObject*, bool& CanClose) {
  dummycapturetimer->SetEnabled(false);
  if (CheckBox2) CheckBox2->SetChecked(false);
  if (!ScreenSource) ImagerVideoView2->SetShowVideo(false);
  VideoOnButton->SetDown(false);
  // Stopping happens whatever the answer, but the window stays open while the main window reports
  // that it is busy.
  CanClose = !(form1 && form1->Busy());
}

void Tvideoform::FormClose(TObject*, TCloseAction& Action) {
  FClosing = true;
  // The batch child is freed before anything else, so it does not outlive a hidden window.
  FreeBatchChild();
  FMotionRef->SetSize(0, 0);
  StoreTargets();
  // Released as the user would: the server stops and its fields open again,
  // so the reopened window shows what is so.
  if (ServerButton && ServerButton->Down()) {
    ServerButton->SetDown(false);
    ServerClick();
  }
  if (HttpServer1->Listening()) HttpServer1->Stop();
  ClosePlayback();
  // The window is hidden, not freed, and can be shown again. FClosing is reset for the next
  // showing.
  Action = caHide;
  FClosing = false;
}

void Tvideoform::StoreTargets() {
  // Nothing is written unless targets were read (Mode 1) and the Webcam page still exists and is
  // visible.
  if (!FTargetsRead || !WebcamSheet || !WebcamSheet->TabVisible()) return;
  StoreInetTargetChanges(FTargetsStored, FTargets);
  // After storing, the current list becomes the baseline, so a second call, as from the destructor
  // after a close, writes only changes made since.
  FTargetsStored = FTargets;
}

void Tvideoform::LoadParams() {
  // Restores the frame's save parameters for the webcam file's format, and only when some were
  // stored.
  if (!FParams.empty() && FilenameEdit1) ReadFormatParams(FParams, frameie->IOParams(), FilenameEdit1->FileName());
}

void Tvideoform::StoreParams() {
  // Runs before every save of the store. It updates FParams only while the Webcam page and its
  // file field exist, and otherwise keeps the value that was restored.
  if (WebcamSheet->TabVisible() && FilenameEdit1) FParams = WriteFormatParams(frameie->IOParams(), FilenameEdit1->FileName());
}

}  // namespace kv
