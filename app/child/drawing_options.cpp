// The drawing-options window: its settings with their ranges and defaults,
// and the zoom box, slider and buttons that act on the active image.
#include "app/child/drawing_options.h"

#include <algorithm>
#include <cmath>

#include "app/child/child_window.h"
#include "app/child/font_dialog.h"
#include "app/filters/colour_pick.h"
#include "app/helpers/control_helpers.h"
#include "app/helpers/my_combo_box.h"
#include "components/controls/color_font_combo.h"
#include "components/controls/kv_slider.h"
#include "components/controls/kv_spin.h"
#include "components/speedbar/speed_bar.h"
#include "imaging/model/pixel.h"
#include "platform/graphics/font_families.h"
#include "platform/ui/button.h"
#include "platform/ui/memo.h"
#include "platform/ui/page_control.h"
#include "platform/ui/std_controls.h"
#include "app/helpers/text_helpers.h"
#include "app/layer/imager_layer.h"
#include "app/main/forms_on_demand.h"
#include "app/main/main_form.h"
#include "app/settings/form_storage1.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/ui/actions.h"
#include "platform/ui/application.h"
#include "platform/ui/status_bar.h"
#include "imaging/views/ruler_box.h"

namespace kv {

// The one window pointer: the constructor sets it only while it is still null, and the destructor
// clears it only when it points at the window being destroyed, so a later window never replaces
// the first.
TdrawingoptionsForm* drawingoptionsform = nullptr;

namespace {
// The main window's active MDI child, but only when it is an image window; null when there is no
// main window, no active child, or the active child is another kind of form.
Tchild* ActiveImageWindow() { return form1 ? dynamic_cast<Tchild*>(form1->ActiveMDIChild()) : nullptr; }
}  // namespace

TdrawingoptionsForm* DrawingOptionsForm() {
  // An existing window is returned at once. Otherwise a window is made only when tool windows are
  // made on demand and an application exists, so the result can be null and callers such as
  // CurrentDrawingOptions then fall back to defaults.
  if (drawingoptionsform || !ToolWindowsOnDemand() || !Application) return drawingoptionsform;
  TdrawingoptionsForm* f = nullptr;
  // The constructor has already put the new form into drawingoptionsform, so the next call returns
  // it from the first test.
  Application->CreateForm(f);
  if (f->Formstorage1) f->Formstorage1->RestoreFormPlacement();
  // The zoom box shows the active picture's zoom from the start.
  if (Tchild* child = ActiveImageWindow(); child && child->imager1) {
    // Example: a view at zoom 149.6 shows "150 %". ZoomBoxChange gets the child as sender, so only
    // the slider follows and nothing is written back to the view.
    f->SetZoomText(IntToStr(Round(child->imager1->Zoom())) + " %");
    f->ZoomBoxChange(child);
  }
  return f;
}

// The text tool starts with one line; a stored "Memo1.Lines" value replaces it when the store
// restores.
TDrawingOptions::TDrawingOptions() { TextLines.Add("Test Text"); }

// The reference stays valid: either the window's own record, or one function-local default record
// that lives for the process and is shared by every caller while there is no window.
TDrawingOptions& CurrentDrawingOptions() {
  if (TdrawingoptionsForm* f = DrawingOptionsForm()) return f->Options();
  static TDrawingOptions defaults;
  return defaults;
}

TdrawingoptionsForm::TdrawingoptionsForm(TComponent* AOwner) : TForm(AOwner) {
  SetName("drawingoptionsForm");
  SetCaption("Zeichnen");
  SetFormStyle(fsStayOnTop);
  SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
  // Closing unchecks the main window's drawing action (see FormClose).
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  // The store reads its values back whenever the window is shown: hidden by
  // the menu (no close), the window keeps what was set by saving first.
  OnHide = [this](TObject*) {
    // Until the store has restored once, saving would write the creation values over the stored
    // ones, so hiding saves nothing.
    if (!Formstorage1 || !Formstorage1->Restored()) return;
    try {
      Formstorage1->SaveFormPlacement();
    } catch (...) {
      if (Application) Application->HandleException(this);  // hiding goes on
    }
  };
  // Runs after the stores have read their values back, the colour boxes'
  // included: those read the colours of their last save at every showing,
  // while what is drawn may have changed since (a new picture's fill).
  OnShow = [this](TObject*) {
    foreground->SetColor(FOptions.Foreground);
    background->SetColor(FOptions.Background);
    // Runs at every showing, once the placement is known.
    KeepOffMainBars();
  };
  SetClientSize(300, 260);
  // The pages come first: the store's slots, the colour boxes and the speed bars below all use
  // these controls.
  CreatePages();
  // The store hooks the events above, so it comes after them.
  CreateStore();
  // The colours kept by the colour boxes are what is drawn from the start.
  for (TFramehsvform* box : {foreground, background}) box->Formstorage1->RestoreFormPlacement();
  // The record's white-on-black defaults give way to the colours the boxes restored, so the first
  // drawing uses the last saved colours.
  FOptions.Foreground = foreground->Color();
  FOptions.Background = background->Color();
  // Each bar keeps its pressed button in the window's own store.
  for (TSpeedBar* bar : {SpeedBar1, SpeedBar2, SpeedBar3}) bar->SetIniStorage(Formstorage1);
  // After the stored placement is restored the face is applied again.
  Formstorage1->OnRestorePlacement = [this](TObject*) {
    // While FShowing is set, FontComboBox1Change returns, so showing DrawnFontFamily of the stored
    // name does not write the box's name back into TextFont.
    FShowing = true;
    FontComboBox1->SetFontName(DrawnFontFamily(FOptions.TextFont.Name()));
    FShowing = false;
    ApplyFont();
    // The restored tolerance, intensity, line width and text lines reach the controls.
    ShowOptions();
  };
  if (!drawingoptionsform) drawingoptionsform = this;
}

namespace {

// A label of fixed size 110 x 17 at X, Y, owned by and placed on Parent.
TLabel* AddLabel(TWinControl* Parent, int32_t X, int32_t Y, const std::string& Caption) {
  auto* l = new TLabel(Parent);
  l->SetParent(Parent);
  l->SetBounds(X, Y, 110, 17);
  l->SetCaption(Caption);
  return l;
}

TKvSpinEdit* AddSpin(TWinControl* Parent, const std::string& Name, int32_t X, int32_t Y, double Min, double Max) {
  // Owned by the parent's owner rather than by the parent, unlike the labels. The edit's range is
  // its own; the record is clamped again by the change handlers.
  auto* e = new TKvSpinEdit(Parent->Owner());
  e->SetName(Name);
  e->SetParent(Parent);
  e->SetBounds(X, Y, 80, 23);
  e->SetMinValue(Min);
  e->SetMaxValue(Max);
  return e;
}

}  // namespace

TSpeedBar* TdrawingoptionsForm::MakeBar(TTabSheet* Page, const std::string& Name,
                                        const std::vector<std::string>& Captions,
                                        const std::vector<std::string>& Hints, int32_t Down,
                                        void (TdrawingoptionsForm::*Set)(int32_t)) {
  // One section of buttons laid left to right 34 pixels apart, all in group 1. Down picks the
  // button pressed at first; for example PenStyle 4 presses the fifth, "4".
  auto* bar = new TSpeedBar(this);
  bar->SetName(Name);
  bar->SetParent(Page);
  bar->SetAlign(alTop);
  const int32_t section = bar->AddSectionNamed(Name);
  for (size_t i = 0; i < Captions.size(); ++i) {
    // Items are named with a 1-based place, for example "SpeedBar2Item3" for the third line style.
    TSpeedItem* item = bar->NewItem(bar, section, Name + "Item" + IntToStr(int32_t(i) + 1));
    item->SetCaption(Captions[i]);
    item->SetBtnCaption(Captions[i]);
    item->SetHint(Hints[i]);
    item->SetGroupIndex(1);
    item->SetBounds(4 + int32_t(i) * 34, 4, 32, 28);
    item->SetVisible(true);
    item->SetDown(int32_t(i) == Down);
    // The clicked button stays down, even when the button's own grouping
    // let it go up; the bar's pressed place is then the command's number.
    item->OnClick = [this, bar, item, Set](TObject*) {
      // While options are being shown, clicks do nothing, so the setters are not entered again.
      if (FShowing) return;
      item->SetDown(true);
      (this->*Set)(LastDownSpeedItem(*bar));
    };
  }
  return bar;
}

void TdrawingoptionsForm::CreatePages() {
  PageControl1 = new TPageControl(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetAlign(alClient);
  // The captions are in TDrawingPage order, so Sheets[dpText] through Sheets[dpZoom] index the
  // matching tabs.
  const char* const captions[kDrawingPageCount] = {"Text", "Farbe", "Füllart", "Linienart", "Pinselart", "Zoom"};
  for (int32_t i = 0; i < kDrawingPageCount; ++i) {
    auto* sheet = new TTabSheet(this);
    sheet->SetName("TabSheet" + IntToStr(i + 1));
    sheet->SetPageControl(PageControl1);
    sheet->SetCaption(captions[i]);
    Sheets[i] = sheet;
  }

  // "Text"
  TTabSheet* text = Sheets[dpText];
  FontDialog1 = new TTextFontDialog(this);
  FontComboBox1 = new TFontComboBox(this);
  FontComboBox1->SetName("FontComboBox1");
  FontComboBox1->SetParent(text);
  FontComboBox1->SetBounds(4, 4, 170, 23);
  // The box starts on the family for the record's font name.
  FontComboBox1->SetFontName(DrawnFontFamily(FOptions.TextFont.Name()));
  FontComboBox1->OnChange = [this](TObject* S) { FontComboBox1Change(S); };
  FontButton = new TButton(this);
  FontButton->SetName("FontButton");
  FontButton->SetParent(text);
  FontButton->SetBounds(180, 3, 110, 25);
  FontButton->SetCaption("Schrift Optionen...");
  FontButton->OnClick = [this](TObject* S) { FontButtonClick(S); };
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(text);
  Memo1->SetBounds(4, 34, 286, 180);
  Memo1->SetLines(FOptions.TextLines);
  Memo1->OnChange = [this](TObject*) {
    // Only user edits copy the memo into TextLines; while ShowOptions fills the memo, the lines
    // are not copied onto themselves.
    if (!FShowing) Memo1->GetLines(FOptions.TextLines);
  };

  // "Farbe"
  TTabSheet* colour = Sheets[dpColor];
  AddLabel(colour, 4, 4, "Vordergrund");
  foreground = new TFramehsvform(this);
  foreground->SetName("foreground");
  foreground->SetParent(colour);
  foreground->SetBounds(4, 22, 200, 90);
  AddLabel(colour, 4, 116, "Hintergrund");
  background = new TFramehsvform(this);
  background->SetName("background");
  background->SetParent(colour);
  background->SetBounds(4, 134, 200, 90);
  foreground->SetColor(FOptions.Foreground);
  // Each colour box gets the record's default both as its colour and as its stored default.
  foreground->SetStoredDefault(FOptions.Foreground);
  background->SetColor(FOptions.Background);
  background->SetStoredDefault(FOptions.Background);
  // Both change and click copy the box's colour into the record, so drawing commands use a new
  // pick at once.
  foreground->OnChange = foreground->OnClick = [this](TObject*) { FOptions.Foreground = foreground->Color(); };
  background->OnChange = background->OnClick = [this](TObject*) { FOptions.Background = background->Color(); };

  // "Füllart"
  SpeedBar3 = MakeBar(Sheets[dpFill], "SpeedBar3", {"■", "□", "≡", "‖", "/", "\\", "+", "×"},
                      {"Voll", "Leer", "Waagerecht", "Senkrecht", "Diagonal steigend", "Diagonal fallend", "Gitter",
                       "Diagonales Gitter"},
                      FOptions.FillStyle, &TdrawingoptionsForm::SetFillStyle);
  FillGroup = new TGroupBox(this);
  FillGroup->SetName("GroupBox1");
  FillGroup->SetParent(Sheets[dpFill]);
  FillGroup->SetBounds(4, 44, 286, 80);
  FillGroup->SetCaption("Farbfüllen / Auto Auswahl");
  AddLabel(FillGroup, 8, 22, "Toleranz (%)");
  KvSpinEdit2 = AddSpin(FillGroup, "KvSpinEdit2", 130, 18, 0, 100);
  AddLabel(FillGroup, 8, 50, "Intensität (%)");
  KvSpinEdit3 = AddSpin(FillGroup, "KvSpinEdit3", 130, 46, 0, 100);
  KvSpinEdit2->OnChange = [this](TObject*) {
    // The record keeps 0 to 100 whatever the edit reports.
    if (!FShowing) FOptions.Tolerance = std::clamp(KvSpinEdit2->Value(), 0.0, 100.0);
  };
  KvSpinEdit3->OnChange = [this](TObject*) {
    if (!FShowing) FOptions.Intensity = std::clamp(KvSpinEdit3->Value(), 0.0, 100.0);
  };

  // "Linienart"
  SpeedBar2 = MakeBar(Sheets[dpLine], "SpeedBar2", {"—", "- -", "···", "-·", "-··", " "},
                      {"Durchgezogen", "Gestrichelt", "Gepunktet", "Strich Punkt", "Strich Punkt Punkt", "Unsichtbar"},
                      FOptions.LineStyle, &TdrawingoptionsForm::SetLineStyle);
  AddLabel(Sheets[dpLine], 4, 48, "Liniendicke");
  KvSpinEdit1 = AddSpin(Sheets[dpLine], "KvSpinEdit1", 130, 44, 1, 100000);
  KvSpinEdit1->OnChange = [this](TObject*) {
    // Line width stays between 1 and 100000 in the record.
    if (!FShowing) FOptions.LineWidth = std::clamp(KvSpinEdit1->Value(), 1.0, 100000.0);
  };

  // "Pinselart"
  SpeedBar1 = MakeBar(Sheets[dpBrush], "SpeedBar1", {"0", "1", "2", "3", "4"},
                      {"Pinsel 0", "Pinsel 1", "Pinsel 2", "Pinsel 3", "Pinsel 4"}, FOptions.PenStyle,
                      &TdrawingoptionsForm::SetPenStyle);

  // "Zoom"
  TTabSheet* zoom = Sheets[dpZoom];
  mycombobox1 = new mycombobox(this);
  mycombobox1->SetName("mycombobox1");
  // A zoom is typed as well as chosen.
  mycombobox1->SetEditable(true);
  mycombobox1->SetParent(zoom);
  mycombobox1->SetBounds(4, 4, 100, 23);
  for (const std::string& item : ZoomItems()) mycombobox1->AddItem(item);
  mycombobox1->SetText(FZoomText);
  // A typed zoom applies on Enter or when the box is left: applied at every
  // key, the image window wrote "2 %" back while "250" was being typed.
  mycombobox1->OnChange = [this](TObject*) {
    if (FShowing) return;
    FZoomText = mycombobox1->Text();
    // A pick from the list (ItemIndex >= 0) applies at once. Typed text only updates FZoomText
    // until OnEditDone.
    if (mycombobox1->ItemIndex() >= 0) ZoomBoxChange(mycombobox1);
  };
  mycombobox1->OnEditDone = [this](TObject*) {
    if (FShowing) return;
    FZoomText = mycombobox1->Text();
    // Example: typing "250" then Enter stores "250", and ZoomBoxChange reads 250 as the zoom for
    // the active image.
    ZoomBoxChange(mycombobox1);
  };
  KvSlider1 = new TKvSlider(this);
  KvSlider1->SetName("KvSlider1");
  KvSlider1->SetParent(zoom);
  KvSlider1->SetBounds(110, 2, 180, 28);
  KvSlider1->SetMinValue(1);
  KvSlider1->SetMaxValue(500);
  // The slider runs from 1 to 500 and starts at 100, matching the initial "100 %".
  KvSlider1->SetValue(100);
  KvSlider1->OnChange = [this](TObject*) {
    if (!FShowing) ZoomSliderChange(KvSlider1->Value());
  };
  int32_t i = 0;
  for (const std::string& caption : ZoomButtonCaptions()) {
    auto* b = new TButton(this);
    b->SetParent(zoom);
    // Three buttons per row: button i goes to column i % 3 and row i / 3. For example "Markierung"
    // (i = 7) sits at x = 4 + 96 = 100 and y = 40 + 60 = 100.
    b->SetBounds(4 + (i % 3) * 96, 40 + (i / 3) * 30, 90, 25);
    b->SetCaption(caption);
    b->OnClick = [this, caption](TObject*) { ZoomButtonClick(caption); };
    ZoomButtons.push_back(b);
    ++i;
  }
  // Index 7 is "Markierung" in ZoomButtonCaptions. It stays disabled until
  // SetSelectionZoomEnabled(true).
  ZoomButtons[7]->SetEnabled(FSelectionZoomEnabled);
  // A page is shown from the start; as pages come and go with the tool, the
  // page control moves on to one that is there.
  PageControl1->SetActivePage(Sheets[dpText]);
  // Puts the record's values into the controls while their change handlers are muted.
  ShowOptions();
}

// Every control handler tests FShowing, so writing values here leaves the record alone. The
// setters call this only when FShowing is false, which stops recursion.
void TdrawingoptionsForm::ShowOptions() {
  FShowing = true;
  auto press = [](TSpeedBar* Bar, int32_t Place) {
    // Presses the button at Place in section 0 and releases every other one there.
    for (int32_t k = 0; k < Bar->ItemCountOf(0); ++k)
      if (TSpeedItem* item = Bar->ItemAt(0, k)) item->SetDown(k == Place);
  };
  press(SpeedBar3, FOptions.FillStyle);
  press(SpeedBar2, FOptions.LineStyle);
  press(SpeedBar1, FOptions.PenStyle);
  KvSpinEdit1->SetValue(FOptions.LineWidth);
  KvSpinEdit2->SetValue(FOptions.Tolerance);
  KvSpinEdit3->SetValue(FOptions.Intensity);
  Memo1->SetLines(FOptions.TextLines);
  foreground->SetColor(FOptions.Foreground);
  background->SetColor(FOptions.Background);
  FShowing = false;
}

void TdrawingoptionsForm::SetPageVisible(TDrawingPage Page, bool Value) {
  // The flag is kept even before the sheets exist; the tab follows once there is one.
  FPages[Page] = Value;
  if (Sheets[Page]) Sheets[Page]->SetTabVisible(Value);
}

void TdrawingoptionsForm::ShowToolPage(int32_t Tool) {
  // Acts only when the tool changes, so a page picked by hand survives repeated calls for the same
  // tool.
  if (Tool == FPageTool) return;
  FPageTool = Tool;
  // The first tab still visible in page order wins; for example, with Text hidden, Farbe comes to
  // the front.
  for (TTabSheet* sheet : Sheets)
    if (sheet && sheet->TabVisible()) {
      PageControl1->SetActivePage(sheet);
      return;
    }
}

void TdrawingoptionsForm::SetSelectionZoomEnabled(bool Value) {
  FSelectionZoomEnabled = Value;
  // The button list is checked first, in case this is called before the buttons are made.
  if (ZoomButtons.size() > 7) ZoomButtons[7]->SetEnabled(Value);  // "Markierung"
}

// The memo shows the text in the text tool's font.
void TdrawingoptionsForm::ApplyFont() { Memo1->Font().Assign(FOptions.TextFont); }

void TdrawingoptionsForm::FontButtonClick(TObject*) {
  TFont font;
  font.Assign(FOptions.TextFont);
  // The dialog works on a copy, so Cancel leaves TextFont untouched.
  if (!FontDialog1->Execute(font)) return;
  FOptions.TextFont.Assign(font);
  FShowing = true;
  // FShowing keeps FontComboBox1Change from setting the font name back to the box's family.
  FontComboBox1->SetFontName(DrawnFontFamily(font.Name()));
  FShowing = false;
  ApplyFont();
}

void TdrawingoptionsForm::FontComboBox1Change(TObject*) {
  // An empty face name from the box is ignored, and the current one is kept.
  if (FShowing || FontComboBox1->FontName().empty()) return;
  FOptions.TextFont.SetName(FontComboBox1->FontName());
  ApplyFont();
}

void TdrawingoptionsForm::SetZoomText(const std::string& Value) {
  FZoomText = Value;
  FShowing = true;
  // The combo's change handler sees FShowing and does nothing, so no zoom reaches the view.
  mycombobox1->SetText(Value);
  FShowing = false;
}

void SetDrawingColor(bool Background, TColor Value) {
  // Writes through CurrentDrawingOptions, so with no window the shared defaults change. The colour
  // box follows only if a window exists by then.
  TDrawingOptions& o = CurrentDrawingOptions();
  (Background ? o.Background : o.Foreground) = Value;
  if (drawingoptionsform) (Background ? drawingoptionsform->background : drawingoptionsform->foreground)->SetColor(Value);
}

void KeepDrawingColorVisible(TColor Fill) {
  const auto luma = [](TColor C) {
    const TColorRef p = ColorToRGB(C);
    return int32_t(GrayLevel(GetRValue(p), GetGValue(p), GetBValue(p)));
  };
  // Example: a fill grey of 230 with a foreground grey of 200 differ by 30, less than 64, so the
  // foreground becomes black because 230 >= 128. A fill of 40 with a foreground of 90 gives white.
  const int32_t fill = luma(Fill);
  // A difference of kVisibleLumaDistance or more counts as visible, and nothing changes.
  if (std::abs(luma(CurrentDrawingOptions().Foreground) - fill) >= kVisibleLumaDistance) return;
  SetDrawingColor(false, fill >= 128 ? clBlack : clWhite);
}

void TdrawingoptionsForm::CreateStore() {
  Formstorage1 = new tformstorage1(this);
  Formstorage1->SetName("Formstorage1");
  // All slots are added between BeginLoading and Loaded.
  Formstorage1->BeginLoading();
  // Named after the fields that show them: the face box, the text memo and the three number fields.
  struct TSlot {
    const char* Name;
    std::function<std::string()> Get;
    std::function<void(const std::string&)> Set;
    bool Decimal = false;
  };
  // Each slot pairs a stored name with a getter and a setter on the record; Decimal marks the
  // numeric ones.
  const TSlot slots[] = {
      {"FontComboBox1.FontName", [this] { return FOptions.TextFont.Name(); },
       [this](const std::string& V) {
         // An empty stored face keeps the current font name.
         if (!V.empty()) FOptions.TextFont.SetName(V);
       }},
      {"Memo1.Lines", [this] { return FOptions.TextLines.CommaText(); },
       [this](const std::string& V) { FOptions.TextLines.SetCommaText(V); }},
      {"KvSpinEdit2.Value", [this] { return FloatToStr(FOptions.Tolerance); },
       [this](const std::string& V) { SetTolerance(StrToFloatVal(V)); }, true},
      {"KvSpinEdit3.Value", [this] { return FloatToStr(FOptions.Intensity); },
       [this](const std::string& V) { SetIntensity(StrToFloatVal(V)); }, true},
      {"KvSpinEdit1.Value", [this] { return FloatToStr(FOptions.LineWidth); },
       [this](const std::string& V) { SetLineWidth(StrToFloatVal(V)); }, true},
  };
  for (const TSlot& slot : slots) {
    TStoredValue* v = Formstorage1->StoredValues().Add();
    v->SetName(slot.Name);
    // The value at creation is the record's current one, for example FloatToStr of a tolerance of
    // 10.
    v->SetValue(TVariant(slot.Get()));
    if (slot.Decimal) v->SetDecimal();
    // Saving reads the record at that moment, not the control.
    v->OnSave = [get = slot.Get](TObject*, TVariant& Value) { Value = TVariant(get()); };
    // A value never stored reads back as the one taken at creation.
    v->OnRestore = [set = slot.Set](TObject*, TVariant& Value) { set(Value.AsString()); };
  }
  Formstorage1->Loaded();
}

TdrawingoptionsForm::~TdrawingoptionsForm() {
  if (drawingoptionsform == this) drawingoptionsform = nullptr;
}

void TdrawingoptionsForm::SetFillStyle(int32_t Value) {
  // Example: SetFillStyle(9) gives 7, the last of 8 patterns, and SetFillStyle(-1) gives 0.
  FOptions.FillStyle = ClampInt(Value, 0, kFillStyleCount - 1);
  // The bars then show the clamped place. Calls made during ShowOptions skip this, so there is no
  // recursion.
  if (!FShowing) ShowOptions();
}
void TdrawingoptionsForm::SetLineStyle(int32_t Value) {
  FOptions.LineStyle = ClampInt(Value, 0, kLineStyleCount - 1);
  if (!FShowing) ShowOptions();
}
void TdrawingoptionsForm::SetPenStyle(int32_t Value) {
  FOptions.PenStyle = ClampInt(Value, 0, kBrushSizeCount - 1);
  if (!FShowing) ShowOptions();
}
void TdrawingoptionsForm::SetLineWidth(double Value) {
  FOptions.LineWidth = std::clamp(Value, 1.0, 100000.0);
  // The controls are refreshed only once the line-width edit exists.
  if (!FShowing && KvSpinEdit1) ShowOptions();
}
void TdrawingoptionsForm::SetTolerance(double Value) {
  FOptions.Tolerance = std::clamp(Value, 0.0, 100.0);
  if (!FShowing && KvSpinEdit2) ShowOptions();
}
void TdrawingoptionsForm::SetIntensity(double Value) {
  FOptions.Intensity = std::clamp(Value, 0.0, 100.0);
  if (!FShowing && KvSpinEdit3) ShowOptions();
}

// Each item starts with its number, which ZoomBoxChange reads as the zoom.
const std::vector<std::string>& TdrawingoptionsForm::ZoomItems() {
  static const std::vector<std::string> items = {"500 %", "300 %", "200 %", "150 %", "100 %",
                                                 " 75 %", " 50 %", " 25 %", " 10 %"};
  return items;
}

// The order matters: ZoomButtonClick switches on the index, and index 7 is the button that
// SetSelectionZoomEnabled enables.
const std::vector<std::string>& TdrawingoptionsForm::ZoomButtonCaptions() {
  static const std::vector<std::string> captions = {"1:1", "Kleiner", "Größer", "1:2", "1:3",
                                                    "2:1", "3:1", "Markierung", "Fenster"};
  return captions;
}

void TdrawingoptionsForm::ZoomBoxChange(TObject* Sender) {
  // Example: "0 %" gives 1, the lowest zoom that is applied.
  const int32_t zoom = std::max(1, StrToIntVal(FZoomText));
  // An image window tells the box its own zoom: setting it back would only loop.
  if (!dynamic_cast<Tchild*>(Sender))
    if (Tchild* child = ActiveImageWindow(); child && child->imager1) child->imager1->SetZoom(zoom);
  // The slider holds only 1 to 500: "750 %" sets the view to 750 but leaves the slider at 500.
  FZoomSlider = std::clamp(zoom, 1, 500);
  if (KvSlider1) {
    FShowing = true;
    // FShowing keeps the slider's OnChange from calling ZoomSliderChange and looping back here.
    KvSlider1->SetValue(FZoomSlider);
    FShowing = false;
  }
}

void TdrawingoptionsForm::ZoomSliderChange(int32_t Position) {
  // The sender is this form, not an image window, so the active view takes the new zoom.
  SetZoomText(IntToStr(Position) + " %");
  ZoomBoxChange(this);
}

bool TdrawingoptionsForm::ZoomButtonClick(const std::string& Caption) {
  // Both sides are stripped and lowered, so "Fenster..." or "&Fenster" find "Fenster".
  const std::string wanted = LowerCase(StripMenuCaption(Caption));
  const auto& captions = ZoomButtonCaptions();
  const auto it = std::find_if(captions.begin(), captions.end(),
                               [&](const std::string& c) { return LowerCase(StripMenuCaption(c)) == wanted; });
  if (it == captions.end()) return false;
  Tchild* child = ActiveImageWindow();
  // A known caption with no image window still counts as handled.
  if (!child || !child->imager1) return true;
  timagerlayer& view = *child->imager1;
  switch (it - captions.begin()) {
    case 0: view.SetZoom(100); break;
    // Halving stops at 1 percent, so 1.5 becomes 1 rather than 0.75. Doubling has no upper limit
    // here.
    case 1: view.SetZoom(std::max(1.0, view.Zoom() / 2)); break;
    case 2: view.SetZoom(view.Zoom() * 2); break;
    case 3: view.SetZoom(50); break;
    case 4: view.SetZoom(33); break;
    case 5: view.SetZoom(200); break;
    case 6: view.SetZoom(300); break;
    case 7: view.ZoomSelection(); break;
    // Index 8, "Fenster", fits the picture to the window.
    default: view.SetZoom(WindowFitZoom(*child)); break;
  }
  return true;
}

void TdrawingoptionsForm::FormClose(TObject*, TCloseAction&) {
  if (!form1) return;
  // The action is looked up on the main form first, then in its action list. Unchecking it lets
  // the menu show that the window is closed.
  TComponent* found = form1->FindComponent("zeichnenaction");
  if (!found && form1->ActionList1) found = form1->ActionList1->FindComponent("zeichnenaction");
  if (auto* action = dynamic_cast<TCustomAction*>(found)) action->SetChecked(false);
}

void TdrawingoptionsForm::KeepOffMainBars() {
  // With the main window hidden, there are no bars to avoid.
  if (!form1 || !form1->Visible()) return;
  const TRect client = form1->MDIClientRect();
  const TPoint origin = form1->ClientToScreen(Point(client.Left, client.Top));
  // True when the window's top lies above the MDI client's top on screen while the window overlaps
  // the main window both vertically and horizontally.
  const bool overBars = Top() < origin.Y && Top() + Height() > form1->Top() && Left() < form1->Left() + form1->Width() &&
                        Left() + Width() > form1->Left();
  if (!overBars) return;
  constexpr int32_t kGap = 8;
  // The window moves to the client's top-right corner, kGap inside. Example: a client at screen
  // (10, 90), 1000 wide, and a window 300 wide give x = 702 and y = 98. A window wider than the
  // client stays at the client's left edge.
  SetBounds(std::max(origin.X, origin.X + client.Width() - Width() - kGap), origin.Y + kGap, Width(), Height());
}

int32_t WindowFitZoom(Tchild& Child) {
  // Without a view, the zoom is 100.
  if (!Child.imager1) return 100;
  const TBitmap& bmp = Child.imager1->Bitmap();
  int32_t h = Child.ClientHeight();
  int32_t w = Child.ClientWidth();
  // Each visible status bar or ruler takes its size plus one pixel from the space.
  if (Child.StatusBar1 && Child.StatusBar1->Visible()) h -= Child.StatusBar1->Height() + 1;
  if (Child.RulerBox1 && Child.RulerBox1->Visible()) h -= Child.RulerBox1->Height() + 1;
  if (Child.RulerBox2 && Child.RulerBox2->Visible()) w -= Child.RulerBox2->Width() + 1;
  // An empty bitmap gives 100, which also avoids a division by zero.
  if (bmp.Width() <= 0 || bmp.Height() <= 0) return 100;
  // Rounded down, and with the half pixel the view adds to a picture's size:
  // a zoom rounded up made the picture a pixel too large for its window,
  // which then kept scroll bars although the picture was meant to fit.
  constexpr double kViewSizeMargin = 0.5;
  const double zoom =
      std::min(h * 100.0 / (bmp.Height() + kViewSizeMargin), w * 100.0 / (bmp.Width() + kViewSizeMargin));
  const int32_t whole = Trunc32(zoom);
  // A negative zoom (bars larger than the client) gives 100, and a picture far larger than its
  // space still gets at least 1.
  return whole < 0 ? 100 : std::max(whole, 1);
}

}  // namespace kv
