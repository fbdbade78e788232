/*
 * Builds and runs the slide-show options window: four tab pages of controls made in code, whose
 * state Settings() reads into a TSlideSettings and SetSettings() writes back. The buttons pass
 * those settings to the main form's interpreter, a batch file, the HTML gallery, and the CD,
 * screen-saver and wallpaper exports. A form storage saves the settings as one command line, the
 * interval value and the open page, and restores them when the window shows. After that restore,
 * ApplyPreset puts a catalog given to ShowSlideShowSetup over the restored source. The storage is
 * hooked only once every control exists.
 */
#include "app/workflows/slide_form.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>

#include "app/batch/batch_list_frame.h"
#include "app/batch/batch_recorder.h"
#include "app/batch/batch_window.h"
#include "app/catalog/image_source.h"
#include "app/catalog/image_source_frame.h"
#include "app/filters/colour_pick.h"
#include "app/helpers/folder_helpers.h"
#include "app/helpers/my_combo_box.h"
#include "app/main/direction_frame.h"
#include "app/main/main_form.h"
#include "app/params/file_kinds.h"
#include "app/params/param_strings.h"
#include "app/settings/form_storage1.h"
#include "app/workflows/slide_exports.h"
#include "app/workflows/slide_html.h"
#include "app/workflows/slide_text_file.h"
#include "components/controls/file_dir_edit.h"
#include "components/controls/kv_spin.h"
#include "platform/graphics/canvas.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/check_list_box.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/font_dialog.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/radio_button.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

// Layout in pixels: kSlideRow is the vertical step each Add helper adds to Y, kColumn is the width
// of one column of controls, and kPageW and kPageH size the tab control and, through it, the
// window.
constexpr int32_t kLeft = 10, kColumn = 300, kSlideRow = 27, kPageW = 640, kPageH = 420;

// The colour frame speaks red first, the window system's colours blue first.
uint32_t PackedOf(TColor C) {
  const uint32_t v = uint32_t(C) & 0xFFFFFF;
  // Swaps the low and high bytes of the 24-bit value and keeps the middle one, so 0x0000FF becomes
  // 0xFF0000; the top byte is dropped first.
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

TColor ColourOfPacked(uint32_t Packed) {
  // This is the same swap, so ColourOfPacked(PackedOf(c)) gives back the low 24 bits of c.
  return TColor(((Packed & 0xFF) << 16) | (Packed & 0xFF00) | ((Packed >> 16) & 0xFF));
}

// The size in points whichever way the height is given: a cell height (positive,
// as the default 38) gives a negative size.
int32_t FontPoints(const TFont& Font) { return std::max(1, std::abs(Font.Size())); }

}  // namespace

// The form owns every control the helpers create. Y advances by one row, so successive calls stack
// downward, and a spin edit placed at Y - kSlideRow sits on the check's own row.
TCheckBox* Tslideform::AddCheck(TWinControl* Parent, const std::string& Caption, int32_t X, int32_t& Y, bool Checked) {
  auto* c = new TCheckBox(this);
  c->SetParent(Parent);
  c->SetCaption(Caption);
  c->SetBounds(X, Y, kColumn - 110, 21);
  c->SetChecked(Checked);
  Y += kSlideRow;
  return c;
}

TRadioButton* Tslideform::AddRadio(TWinControl* Parent, const std::string& Caption, int32_t X, int32_t& Y) {
  auto* r = new TRadioButton(this);
  r->SetParent(Parent);
  r->SetCaption(Caption);
  r->SetBounds(X, Y, kColumn, 21);
  Y += kSlideRow;
  return r;
}

// Unlike the other helpers, this one takes Y by value and does not advance it, so the edit can sit
// beside a check or radio already placed.
TKvSpinEdit* Tslideform::AddSpin(TWinControl* Parent, int32_t X, int32_t Y, int32_t W, double Min, double Max,
                                 double Value) {
  auto* e = new TKvSpinEdit(this);
  e->SetParent(Parent);
  e->SetBounds(X, Y, W, 23);
  e->SetMinValue(Min);
  e->SetMaxValue(Max);
  e->SetValue(Value);
  return e;
}

// The label is set 4 pixels lower to line up with the combo's text, and the combo starts at item
// 0.
TComboBox* Tslideform::AddCombo(TWinControl* Parent, const std::string& Caption, int32_t X, int32_t& Y,
                                const std::vector<std::string>& Items) {
  auto* l = new TLabel(this);
  l->SetParent(Parent);
  l->SetCaption(Caption);
  l->SetBounds(X, Y + 4, 100, 17);
  auto* c = new TComboBox(this);
  c->SetParent(Parent);
  c->SetBounds(X + 105, Y, kColumn - 105, 23);
  c->SetItems(Items);
  c->SetItemIndex(0);
  Y += kSlideRow;
  return c;
}

Tslideform::Tslideform(TComponent* AOwner) : TForm(AOwner) {
  SetName("slideform");
  SetCaption("Optionen für Diashow");
  SetPosition(poScreenCenter);
  FStore = new tformstorage1(this);
  FStore->SetName("formstorage1");
  FStore->BeginLoading();
  FStore->StoredValues().Add()->SetName("Settings");
  // The command holds -1 while "nächstes Bild nach" is off: the edit's own value is kept beside it.
  FStore->StoredValues().Add()->SetName("IntervalEdit.Value");
  FStore->StoredValues().Add()->SetName("PageControl1.ActivePage");
  // Before saving, the whole current state becomes one command line, so storing and restoring go
  // through the same text the show itself uses.
  FStore->BeforeStorage = [this](TObject*) {
    if (TStoredValue* v = FStore->StoredValues().FindValue("Settings")) v->SetValue(TVariant(getcmdstring()));
    if (TStoredValue* v = FStore->StoredValues().FindValue("IntervalEdit.Value"))
      v->SetValue(TVariant(Trim(WriteParamFloat("Interval", IntervalEdit->Value()))));  // "." whatever the language
    if (TStoredValue* v = FStore->StoredValues().FindValue("PageControl1.ActivePage"))
      v->SetValue(TVariant(IntToStr(PageControl1->ActivePageIndex())));
  };
  // Restores in this order: the settings from the command, then the separately stored interval,
  // then the page, and last ApplyPreset, so that a preset catalog replaces the restored source.
  FStore->OnRestorePlacement = [this](TObject*) {
    auto stored = [this](const char* Name) {
      TStoredValue* v = FStore->StoredValues().FindValue(Name);
      // A missing or empty stored value gives an empty string, which each step below treats as
      // nothing to restore.
      return v && v->Value().VarType() != varEmpty ? Trim(v->Value().AsString()) : std::string();
    };
    if (const std::string line = stored("Settings"); !line.empty()) SetSettings(SlideSettingsFromCommand(line));
    // A stored 12.5 brings the edit back to 12.5 even though the command held -1; a value of 0 or
    // one that cannot be read leaves what SetSettings set, and values above the edit's maximum are
    // capped.
    if (const double seconds = ReadParamFloat(stored("IntervalEdit.Value"), "Interval", 0); seconds > 0)
      IntervalEdit->SetValue(std::min(seconds, IntervalEdit->MaxValue()));
    const int32_t page = StrToIntDef(stored("PageControl1.ActivePage"), 0);
    // A page index outside 0 to PageCount - 1 is ignored.
    if (page >= 0 && page < PageControl1->PageCount()) PageControl1->SetActivePageIndex(page);
    ApplyPreset();
  };

  PageControl1 = new TPageControl(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetBounds(5, 5, kPageW, kPageH);
  const char* pageNames[4] = {"Darstellung", "Hintergrundfarbe", "Fenster", "Bilder"};
  TTabSheet* pages[4] = {};
  for (int i = 0; i < 4; ++i) {
    pages[i] = new TTabSheet(this);
    pages[i]->SetCaption(pageNames[i]);
    pages[i]->SetPageControl(PageControl1);
  }
  // Pages 1 and 3 hold only the colour frame and the image source frame.
  TTabSheet* const display = pages[0];
  TTabSheet* const window = pages[2];

  int32_t y = 10;
  ImageSizeBox =
      AddCombo(display, "Bildgröße", kLeft, y, {"Originalgröße", "Voll (eingepasst)", "Voll (abgeschnitten)"});
  {
    auto* l = new TLabel(this);
    l->SetParent(display);
    l->SetCaption("Ausrichtung");
    l->SetBounds(kLeft, y + 4, 100, 17);
    directionframe1 = new Tdirectionframe(this);
    directionframe1->SetName("directionframe1");
    directionframe1->SetParent(display);
    directionframe1->SetBounds(kLeft + 105, y, 75, 75);
    // A new user's shows are centred: the frame's own store starts from the centre too.
    directionframe1->SetDefault(0);
    y += 80;
  }
  // 1. The filter list, "Keinen" first.
  FilterBox =
      AddCombo(display, "Filter", kLeft, y, {"Keinen", "Triangle", "Hermite", "Bell", "BSpline", "Lanczos3", "Mitchell"});
  EffectsCheck = AddCheck(display, "Überblendungseffekte", kLeft, y, true);
  // AddCheck has already advanced y, so y - kSlideRow puts the edit on the check's own row.
  EffectTimeEdit = AddSpin(display, kLeft + 200, y - kSlideRow, 80, 1, 1000000, 2);
  {
    // The sound choices on a panel of their own: radio buttons choose among their siblings.
    auto* panel = new TPanel(this);
    panel->SetParent(display);
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(kLeft, y, kColumn, 4 * kSlideRow);
    int32_t py = 0;
    const char* sounds[3] = {"Kein Sound", "Hintergrundmusik abspielen:", "Tonkommentar abspielen (falls vorhanden)"};
    for (int i = 0; i < 3; ++i) {
      // After the second radio, the file edit takes a row of its own, so the panel holds four rows
      // for three radios.
      SoundRadio[i] = AddRadio(panel, sounds[i], 0, py);
      if (i == 1) {
        SoundFileEdit = new TFilenameEdit(this);
        SoundFileEdit->SetParent(panel);
        SoundFileEdit->SetBounds(20, py, kColumn - 20, 23);
        // 2. The sound kinds; the dialog starts in the pictures folder.
        SoundFileEdit->SetFilter(SoundFilter());
        SoundFileEdit->SetInitialDir(ImagesFolder());
        // Clicking the edit or opening its dialog checks the music radio, so picking a file also
        // picks the music mode.
        SoundFileEdit->OnClick = [this](TObject*) { SoundRadio[1]->SetChecked(true); };
        SoundFileEdit->OnBeforeDialog = [this](TObject*, std::string&, bool&) { SoundRadio[1]->SetChecked(true); };
        py += kSlideRow;
      }
    }
    SoundRadio[0]->SetChecked(true);
    y += 4 * kSlideRow;
  }
  const int32_t right = kLeft + kColumn + 10;
  y = 10;
  {
    auto* l = new TLabel(this);
    l->SetParent(display);
    l->SetCaption("Zusätzliche Informationen");
    l->SetBounds(right, y, kColumn, 17);
    y += 20;
    InfoList = new TCheckListBox(this);
    InfoList->SetParent(display);
    InfoList->SetBounds(right, y, kColumn, 220);
    // One item per tImageInfo value in enum order; Settings and SetSettings rely on item i
    // matching tImageInfo(i).
    for (int i = 0; i < kImageInfoCount; ++i) InfoList->Items().Add(ImageInfoText(tImageInfo(i)));
    y += 230;
  }
  FontDialog1 = new TFontDialog(this);
  TSlideFontItems().ToFont(FontDialog1->Font());
  FontButton = new TButton(this);
  FontButton->SetParent(display);
  FontButton->SetCaption("Schrift-Optionen...");
  FontButton->SetBounds(right, y, 140, 25);
  FontButton->OnClick = [this](TObject*) { FontClick(); };
  FontSizeEdit = AddSpin(display, right + 150, y, 80, 1, 9999, FontPoints(FontDialog1->Font()));
  // Editing the size writes straight into the dialog font. SetSettings and FontClick mute this
  // handler while they set the edit from the font, so the absolute size that FontPoints shows is
  // not written back over a negative size.
  FontSizeEdit->OnChange = [this](TObject*) { FontDialog1->Font().SetSize(int32_t(FontSizeEdit->Value())); };

  ColorFrame = new TFrameColorForm(this);
  ColorFrame->SetName("ColorFrame");
  ColorFrame->SetParent(pages[1]);
  // Black is the starting background, converted to the frame's byte order.
  ColorFrame->SetPacked(PackedOf(clBlack));

  y = 10;
  {
    auto* panel = new TPanel(this);
    panel->SetParent(window);
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(kLeft, y, kColumn + 200, 4 * kSlideRow);
    int32_t py = 0;
    const char* canvases[3] = {"Vollbild", "Bildgröße", "Größe festlegen:"};
    for (int i = 0; i < 3; ++i) {
      CanvasRadio[i] = AddRadio(panel, canvases[i], 0, py);
    }
    // The width and height edits share the row after the third radio, "Größe festlegen:";
    // updateall enables them only while that radio is checked.
    WidthEdit = AddSpin(panel, 20, py, 80, 1, 100000, 400);
    HeightEdit = AddSpin(panel, 110, py, 80, 1, 100000, 400);
    CanvasRadio[0]->SetChecked(true);
    y += 4 * kSlideRow;
  }
  NoBorderCheck = AddCheck(window, "kein Fensterrahmen", kLeft, y, true);
  HideMouseCheck = AddCheck(window, "Maus verstecken", kLeft, y, false);
  MoveCheck = AddCheck(window, "verschiebbar", kLeft, y, true);
  IntervalCheck = AddCheck(window, "nächstes Bild nach", kLeft, y, true);
  IntervalEdit = AddSpin(window, kLeft + 200, y - kSlideRow, 80, 0, 1000000, 10);
  IntervalEdit->SetValueType(vtFloat);
  IntervalEdit->SetValue(10);
  ForeverCheck = AddCheck(window, "nach Beenden wiederhohlen", kLeft, y, true);

  imageSourceframe1 = new TimageSourceframe(this);
  imageSourceframe1->SetName("imageSourceframe1");
  imageSourceframe1->SetParent(pages[3]);
  imageSourceframe1->SetBounds(kLeft, 10, 360, 120);
  // 4. Only the catalog and folder sources: a show plays pictures from files.
  imageSourceframe1->SetKindCount(2);
  // The frame restores its own settings when the window shows; a preset catalog still wins.
  imageSourceframe1->formstorage1->OnRestorePlacement = [this](TObject*) { ApplyPreset(); };
  // Only these controls change what updateall enables.
  for (TCheckBox* c : {EffectsCheck, IntervalCheck}) c->OnClick = [this](TObject*) { updateall(); };
  for (TRadioButton* r : CanvasRadio) r->OnClick = [this](TObject*) { updateall(); };
  PageControl1->SetActivePageIndex(0);

  const int32_t by = kPageH + 15;
  // The buttons form a grid below the page control, with columns 157 pixels apart and rows 30
  // pixels apart.
  auto button = [&](const std::string& Caption, int32_t Column, int32_t Row) {
    auto* b = new TButton(this);
    b->SetParent(this);
    b->SetCaption(Caption);
    b->SetBounds(kLeft + Column * 157, by + Row * 30, 150, 25);
    return b;
  };
  ShowButton = button("Diashow", 0, 0);
  ShowButton->SetDefault(true);
  ShowButton->OnClick = [this](TObject*) { DiashowClick(); };
  SaveButton = button("Speichern ...", 1, 0);
  SaveButton->OnClick = [this](TObject*) { SaveClick(); };
  WebButton = button("Webseite ...", 2, 0);
  WebButton->OnClick = [this](TObject*) { WebClick(); };
  CDButton = button("Auf CD ...", 3, 0);
  // Each export reads Settings() at click time, so it uses the window's current state.
  CDButton->OnClick = [this](TObject*) { ExportCDFolder(Settings()); };
  ScreenSaverButton = button("Bildschirmschoner ...", 0, 1);
  ScreenSaverButton->OnClick = [this](TObject*) { ExportScreenSaver(Settings()); };
  ConfigureButton = button("Konfigurieren...", 1, 1);
  ConfigureButton->OnClick = [](TObject*) { ConfigureScreenSaver(); };
  WallpaperButton = button("Hintergrund ...", 2, 1);
  WallpaperButton->OnClick = [this](TObject*) { ExportWallpaperChanger(Settings()); };
  HelpButton = button("&Hilfe", 3, 1);
  HelpButton->OnClick = [](TObject*) {
    // The help call is skipped when no Application object exists.
    if (Application) Application->HelpContext(4112);
  };
  CloseButton = button("Beenden", 3, 2);
  CloseButton->SetCancel(true);
  // Beenden closes the modal window through its modal result, and SetCancel also ties it to the
  // Escape key.
  CloseButton->SetModalResult(TModalResult(2));
  // The client area holds the page control plus three button rows.
  SetClientSize(kPageW + 10, by + 3 * 30 + 10);

  // 3. The default information set.
  TSlideSettings defaults;
  for (int i = 0; i < kImageInfoCount; ++i) InfoList->SetChecked(i, defaults.Info.Contains(tImageInfo(i)));
  LastCommand.clear();
  // Sets the enabled states to match the starting checks and radios before anything is restored.
  updateall();
  // Only now, with every control made, does the store hook the window's
  // showing and closing: until then it neither restored nor saved anything.
  FStore->Loaded();
}

// Enables each value edit only while its option is on. It changes no values, so a disabled edit
// keeps its value for when the option comes back.
void Tslideform::updateall() {
  EffectTimeEdit->SetEnabled(EffectsCheck->Checked());
  IntervalEdit->SetEnabled(IntervalCheck->Checked());
  WidthEdit->SetEnabled(CanvasRadio[2]->Checked());
  HeightEdit->SetEnabled(CanvasRadio[2]->Checked());
}

// Reads every control into a fresh TSlideSettings. Each radio group becomes the index of its
// checked button, or 0 if none is checked. SetSettings reverses the same mapping.
TSlideSettings Tslideform::Settings() const {
  TSlideSettings s;
  s.Imagesizemode = ImageSizeBox->ItemIndex();
  s.Anchor = directionframe1->Direction();
  s.Filter = FilterBox->ItemIndex();
  s.Effects = EffectsCheck->Checked();
  s.EffectsTime = int32_t(EffectTimeEdit->Value());
  s.Soundmode = 0;
  for (int i = 0; i < 3; ++i)
    if (SoundRadio[i]->Checked()) s.Soundmode = i;
  // The frame's packed colour is turned back into a TColor.
  s.Color = ColourOfPacked(ColorFrame->Packed());
  s.Info = tImageInfoset();
  for (int i = 0; i < kImageInfoCount; ++i)
    if (InfoList->Checked(i)) s.Info.Include(tImageInfo(i));
  s.Font.FromFont(FontDialog1->Font());
  s.Canvasmode = 0;
  for (int i = 0; i < 3; ++i)
    if (CanvasRadio[i]->Checked()) s.Canvasmode = i;
  s.Canvasmode2width = int32_t(WidthEdit->Value());
  s.Canvasmode2height = int32_t(HeightEdit->Value());
  s.noBorder = NoBorderCheck->Checked();
  s.Hidemouse = HideMouseCheck->Checked();
  s.Move = MoveCheck->Checked();
  s.IntervalOn = IntervalCheck->Checked();
  s.Interval = IntervalEdit->Value();
  s.forever = ForeverCheck->Checked();
  s.SoundFile = SoundFileEdit->FileName();
  // The same fields the frame writes, so the line carries the frame's text.
  const TimageSourceframe& src = *imageSourceframe1;
  s.Source.Kind = src.SourceMode();
  s.Source.Catalog = src.FilenameEdit1->FileName();
  s.Source.Dir = src.DirectoryEdit1->Directory();
  s.Source.Subdirs = src.CheckBox6->Checked();
  // Separate is set to false whatever the frame shows.
  s.Source.Separate = false;
  s.Source.Options = src.options->Text();
  return s;
}

// Indexes from the settings are clamped to each control's range. For example, a Soundmode of 5
// checks radio 2 instead of reaching past the three-element array.
void Tslideform::SetSettings(const TSlideSettings& S) {
  ImageSizeBox->SetItemIndex(std::clamp(S.Imagesizemode, 0, 2));
  directionframe1->SetDirection(S.Anchor);
  FilterBox->SetItemIndex(std::clamp(S.Filter, 0, 6));
  EffectsCheck->SetChecked(S.Effects);
  EffectTimeEdit->SetValue(S.EffectsTime);
  SoundRadio[std::clamp(S.Soundmode, 0, 2)]->SetChecked(true);
  ColorFrame->SetPacked(PackedOf(S.Color));
  for (int i = 0; i < kImageInfoCount; ++i) InfoList->SetChecked(i, S.Info.Contains(tImageInfo(i)));
  // The font is applied before the size edit is set, because the edit shows the size taken from
  // that font.
  S.Font.ToFont(FontDialog1->Font());
  {
    const TNotifyEvent keep = FontSizeEdit->OnChange;
    FontSizeEdit->OnChange = nullptr;
    FontSizeEdit->SetValue(FontPoints(FontDialog1->Font()));
    FontSizeEdit->OnChange = keep;
  }
  CanvasRadio[std::clamp(S.Canvasmode, 0, 2)]->SetChecked(true);
  WidthEdit->SetValue(S.Canvasmode2width);
  HeightEdit->SetValue(S.Canvasmode2height);
  NoBorderCheck->SetChecked(S.noBorder);
  HideMouseCheck->SetChecked(S.Hidemouse);
  MoveCheck->SetChecked(S.Move);
  IntervalCheck->SetChecked(S.IntervalOn);
  IntervalEdit->SetValue(S.Interval);
  ForeverCheck->SetChecked(S.forever);
  SoundFileEdit->SetText(S.SoundFile);
  // The source is passed as parameter text, so the frame parses the same form it would get from a
  // command.
  imageSourceframe1->SetParams(ImageSourceParams(S.Source));
  updateall();
}

// Each of these builds Settings() and calls the namespace function of the same name; the kv::
// qualifier keeps the call from reaching the member itself.
std::string Tslideform::getSlideShowOKValues() const { return kv::getSlideShowOKValues(Settings()); }
std::string Tslideform::getCmdWithoutSourcesound() const { return kv::getCmdWithoutSourcesound(Settings()); }
std::string Tslideform::getcmdstring() const { return kv::getcmdstring(Settings()); }

// With no preset, the source is left alone. Otherwise the frame is switched to catalog mode on
// PresetCatalog, with the frame's current options text appended after a space.
void Tslideform::ApplyPreset() {
  if (PresetCatalog.empty()) return;
  imageSourceframe1->SetParams(WriteParamInt("SourceMode", ismCatalog) + WriteParamString("catalog", PresetCatalog) +
                               " " + imageSourceframe1->options->Text());
}

void Tslideform::DiashowClick() {
  // LastCommand is updated even when there is no main form to run it.
  LastCommand = getcmdstring();
  if (form1) form1->interpreter(this, LastCommand);
}

void Tslideform::SaveClick() {
  if (MessageDlg("Diese Funktion speichert Ihre Diashow als Batch-Datei.\rSie können die gespeicherte Show jederzeit "
                 "starten, indem Sie die Batch-Datei ausführen.\rBatch-Dateien können Sie im Batch-Fenster ausführen, "
                 "welches Sie im Menu \"Anicht/Batch Fenster\" aktivieren.\r\rMöchten Sie fortfahren?",
                 mtConfirmation, mbOKCancel, 0) != mrOk)
    return;
  std::string name;
  const char* prompt = "Bitte geben Sie einen Namen für die Aufnahme an";
  if (!InputQuery(prompt, prompt, name)) return;
  name = Trim(name);
  // The name stays inside the batch folder.
  if (!IsPlainFileName(name)) {
    MessageDlg("Der Name \"" + name + "\" ist kein gültiger Dateiname: er darf weder \"/\" noch \"..\" enthalten.",
               mtError, TMsgDlgButtons{mbOK}, 0);
    return;
  }
  // For example, "Urlaub" becomes BatchFolder() + "Urlaub.atp".
  const std::string file = BatchFolder() + name + ".atp";
  // An existing file is replaced only after the user agrees, and the question defaults to No.
  if (FileExists(file) && MessageDlgSafe("Die Datei " + file + " existiert bereits.\rMöchten Sie sie ersetzen?",
                                         mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, mbNo) != mrYes)
    return;
  ForceDirectories(BatchFolder());
  // Written as every batch file is, so that the player reads back the same line.
  TStringList lines;
  lines.Add(getcmdstring());
  SaveBatchFile(lines, file);
  // An open batch window rereads its list so that the new file appears in it.
  if (batchwindowform && batchwindowform->batchlistFrame1) {
    batchwindowform->batchlistFrame1->ReadFileList();
    batchwindowform->batchlistFrame1->updateall();
  }
}

// A cancelled dialog changes nothing. Otherwise the size edit shows the new font's size, with its
// handler muted as in SetSettings.
void Tslideform::FontClick() {
  if (!FontDialog1->Execute()) return;
  const TNotifyEvent keep = FontSizeEdit->OnChange;
  FontSizeEdit->OnChange = nullptr;
  FontSizeEdit->SetValue(FontPoints(FontDialog1->Font()));
  FontSizeEdit->OnChange = keep;
}

void Tslideform::WebClick() { ExportHtmlGallery(Settings()); }

void ShowSlideShowSetup(const std::string& CatalogFile) {
  // The unique_ptr owns the form and frees it when ShowModal returns. ApplyPreset runs here before
  // showing, and the restore handlers apply the preset again after the stored settings load.
  auto form = std::make_unique<Tslideform>(nullptr);
  form->PresetCatalog = CatalogFile;
  form->ApplyPreset();
  form->ShowModal();
}

}  // namespace kv
