/*
 * Frames for entering a picture size: a length row that keeps a value in pixels and shows it in a
 * chosen unit, a resolution row that keeps dots per inch, and a group that joins two lengths and a
 * resolution with a "Proportional" box, a pixel-area limit and a memory estimate. Typed numbers
 * take the path edit → EditChange → conversion to pixels or dpi → OnClick → the Tsizeframe
 * handler, which keeps the proportion, limits the area and reports through ChangedBy and
 * OnSizeChange. Each row's store restores its unit and number under the names of the controls that
 * show them. FShowing and FQuiet stop the programmatic writes from feeding back into these
 * handlers. Two "Spezial" frames pop up menus of preset sizes, resolutions and device values;
 * Attach ties them to a size frame or resolution row, and the whole group should get its size and
 * resolution before show() records them as the start values.
 */
#include "app/dialogs/size_frames.h"

#include <algorithm>
#include <cmath>

#include "app/helpers/text_helpers.h"
#include "app/layer/imager_layer.h"
#include "app/layer/layer_helpers.h"
#include "app/main/main_form.h"
#include "app/settings/form_storage1.h"
#include "components/controls/calc_edit.h"
#include "components/controls/kv_spin.h"
#include "imaging/formats/twain_params.h"
#include "platform/graphics/bmp_format.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/system/printer.h"
#include "platform/ui/button.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/forms.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/std_controls.h"

namespace kv {

// While this is true, the up and down buttons of every length row ignore clicks; the resolution
// row does not check it.
bool PrintDialogBusy = false;

// NaN, infinity, zero and negative values fall back to kDefaultFrameResolution, so conversions
// never divide by a bad resolution: 0 gives the default and 300 stays 300.
double UsableResolution(double Dpi) { return std::isfinite(Dpi) && Dpi > 0 ? Dpi : kDefaultFrameResolution; }

// The highest number of pixels a picture may have; it caps each length and the area width ×
// height.
int64_t MaxFramePixels() { return kMaxBitmapPixels; }

namespace {

// A unit list: the names of units 0 to Count - 1, the first selected.
void FillUnitCombo(TComboBox& Combo, int32_t Count, std::string (*Name)(int32_t)) {
  // The list is cleared first, so filling a combo twice gives no duplicate units.
  Combo.ClearItems();
  for (int32_t i = 0; i < Count; ++i) Combo.AddItem(Name(i));
  Combo.SetItemIndex(0);
}

}  // namespace

void FillLengthUnitCombo(TComboBox& Combo) { FillUnitCombo(Combo, kLengthUnitCount, LengthUnitName); }

void FillResolutionUnitCombo(TComboBox& Combo) { FillUnitCombo(Combo, kResolutionUnitCount, ResolutionUnitName); }

// Without a main window the factor is 1. A stored float that is not above zero (NaN as well) is
// tried again as an integer, and anything still not positive gives 1, so the user unit is always
// positive.
double StoredUserUnit() {
  if (!form1) return 1;
  double unit = form1->StoredFloat("Userunit");
  if (!(unit > 0)) unit = form1->StoredInt("Userunit");
  return unit > 0 ? unit : 1;
}

namespace {

// NaN, both infinities and negatives become 0; anything else is capped at the bitmap limit, so
// 1e20 becomes MaxFramePixels() and -5 becomes 0.
double ClampPixels(double Pixels) {
  if (!std::isfinite(Pixels) || Pixels < 0) return 0;
  return std::min(Pixels, double(MaxFramePixels()));
}

// The frame's store keeps the unit and the number under the names of the
// controls that show them.
tformstorage1* MakeFrameStore(TFrame* Frame, TComboBox* Combo, TKvCalcEdit* Edit,
                              const std::function<void(double Number)>& Restored,
                              Tconverterframe* Length = nullptr) {
  // The store is owned by the frame and lives as long as it does; its values are all added between
  // BeginLoading and Loaded.
  auto* store = new tformstorage1(Frame);
  store->SetName("formstorage1");
  store->BeginLoading();
  if (Length) {
    // The pixels as well, read first: a length shown in "%" is back at its
    // size even though the size it was a percentage of is not known yet.
    TStoredValue* pixels = store->StoredValues().Add();
    pixels->SetName("Pixels");
    pixels->SetDecimal();
    // The pixels are written as a decimal string and read back with StrToFloatVal, so the round
    // trip keeps fractions.
    pixels->OnSave = [Length](TObject*, TVariant& V) { V = TVariant(FloatToStr(Length->Value())); };
    pixels->OnRestore = [Length](TObject*, TVariant& V) {
      // SetValue clamps the restored pixels and shows them in whatever unit the combo holds at
      // that moment.
      if (V.VarType() != varEmpty && !V.AsString().empty()) Length->SetValue(StrToFloatVal(V.AsString()));
    };
  }
  TStoredValue* unit = store->StoredValues().Add();
  unit->SetName("_mycombobox1.Itemindex");
  unit->OnSave = [Combo](TObject*, TVariant& V) { V = TVariant(Combo->ItemIndex()); };
  // A value never stored reads back empty: the frame keeps what its owner set.
  unit->OnRestore = [Combo](TObject*, TVariant& V) {
    if (V.VarType() == varEmpty || V.AsString().empty()) return;
    const int32_t i = StrToIntVal(V.AsString());
    // An index outside the current list is dropped and the combo keeps its selection.
    if (i >= 0 && i < Combo->Count()) Combo->SetItemIndex(i);
  };
  TStoredValue* number = store->StoredValues().Add();
  number->SetName("_KvCalcEdit1.Value");
  number->SetDecimal();
  number->OnSave = [Edit](TObject*, TVariant& V) { V = TVariant(FloatToStr(Edit->Value())); };
  // The number goes to the callback and not straight into the edit, so each kind of row decides
  // how to convert it with its own unit.
  number->OnRestore = [Restored](TObject*, TVariant& V) {
    if (V.VarType() != varEmpty && !V.AsString().empty()) Restored(StrToFloatVal(V.AsString()));
  };
  store->Loaded();
  return store;
}

// Unit combo, number edit with 6 decimals, diagonal spin button.
void BuildNumberRow(TFrame* Frame, TComboBox*& Combo, TKvCalcEdit*& Edit, TKvSpinButton*& Spin) {
  // Fixed layout: the edit spans 0–95, the spin button 96–116 and the unit combo 120–230.
  Frame->SetBounds(0, 0, 230, 25);
  Edit = new TKvCalcEdit(Frame);
  Edit->SetName("_KvCalcEdit1");
  Edit->SetParent(Frame);
  Edit->SetBounds(0, 1, 95, 23);
  Edit->SetDecimalPlaces(6);
  Edit->SetZeroEmpty(false);
  Spin = new TKvSpinButton(Frame);
  Spin->SetName("SpinButton1");
  Spin->SetParent(Frame);
  Spin->SetBounds(96, 1, 20, 23);
  Combo = new TComboBox(Frame);
  Combo->SetName("mycombobox1");
  Combo->SetParent(Frame);
  Combo->SetBounds(120, 1, 110, 23);
}

}  // namespace

// ---- Tconverterframe ----

Tconverterframe::Tconverterframe(TComponent* AOwner) : TFrame(AOwner) {
  BuildNumberRow(this, mycombobox1, _KvCalcEdit1, SpinButton1);
  FillLengthUnitCombo(*mycombobox1);
  // A new unit keeps the pixels and only changes the number shown: 300 px at 300 dpi shows 1 after
  // switching to inches.
  mycombobox1->OnChange = [this](TObject*) { ShowValue(); };
  // A typed number is converted to pixels and announced; see EditChange.
  _KvCalcEdit1->OnChange = [this](TObject*) { EditChange(); };
  SpinButton1->OnTopClick = [this](TObject* S) { UpClick(S); };
  SpinButton1->OnBottomClick = [this](TObject* S) { DownClick(S); };
  // A percentage stored without the size it was of means nothing: the frame
  // keeps its stored pixels, so a dialog reopened in "%" shows 100 % of them.
  formstorage1 = MakeFrameStore(this, mycombobox1, _KvCalcEdit1, [this](double N) {
    // Here the pixels have already been restored. With no base, a "%" number cannot be converted,
    // so the row just shows its pixels; in any other case the number is converted with the current
    // unit, resolution and base, and OnClick fires.
    if (UnitIndex() == kPercentUnit && !(FBase > 0))
      ShowValue();
    else
      SetShown(N);
  }, this);
  // Shows the starting FValue in the first unit.
  ShowValue();
}

double Tconverterframe::ToPixels(double Number) const {
  // The base is needed only by the percent unit, and the resolution goes through UsableResolution
  // so a zero dpi cannot take part.
  return UnitToPixels(UnitIndex(), FBase, UsableResolution(FResolution), Number, StoredUserUnit());
}

double Tconverterframe::FromPixels(double Pixels) const {
  return PixelsToUnit(UnitIndex(), FBase, UsableResolution(FResolution), Pixels, StoredUserUnit());
}

// A combo with nothing selected (index -1) counts as unit 0.
int32_t Tconverterframe::UnitIndex() const { return std::max(0, mycombobox1->ItemIndex()); }

void Tconverterframe::SetUnitIndex(int32_t Unit) {
  // An index outside the length units is ignored; a valid one changes only the shown number and
  // fires no OnClick.
  if (Unit < 0 || Unit >= kLengthUnitCount) return;
  mycombobox1->SetItemIndex(Unit);
  ShowValue();
}

double Tconverterframe::Shown() const { return _KvCalcEdit1->Value(); }

void Tconverterframe::ShowValue() {
  // While FShowing is set, the edit's own change event returns early, so the shown and possibly
  // rounded number is never converted back over FValue.
  FShowing = true;
  // A pixel is whole: a proportional height of 766.79 shows as 767, the
  // size the picture will get.
  const double shown = FromPixels(FValue);
  // The rounding is only shown: FValue keeps 766.79, and any unit other than pixels shows the
  // exact conversion.
  _KvCalcEdit1->SetValue(FWholePixels && UnitIndex() == kPixelUnit ? double(Round(shown)) : shown);
  FShowing = false;
}

double Tconverterframe::Clamped(double Pixels) const {
  // A signed row keeps the sign and caps the size: -5 stays -5 and a huge negative becomes minus
  // the limit. An unsigned row turns -5 into 0.
  if (FSigned && std::isfinite(Pixels) && Pixels < 0) return -ClampPixels(-Pixels);
  return ClampPixels(Pixels);
}

void Tconverterframe::SetWholePixels(bool Value) {
  FWholePixels = Value;
  ShowValue();
}

// Stores silently; use SetValueNotify when the owner must react.
void Tconverterframe::SetValue(double Pixels) {
  FValue = Clamped(Pixels);
  ShowValue();
}

void Tconverterframe::SetValueNotify(double Pixels) {
  SetValue(Pixels);
  if (OnClick) OnClick(this);
}

void Tconverterframe::SetResolution(double Dpi) {
  // The pixels stay the same: 600 px shows as 2 inches at 300 dpi and as 4 inches at 150 dpi.
  FResolution = Dpi;
  ShowValue();
}

void Tconverterframe::SetResolutionNotify(double Dpi) {
  SetResolution(Dpi);
  if (OnClick) OnClick(this);
}

void Tconverterframe::SetBase(double Pixels) {
  // The pixel size that "%" treats as 100.
  FBase = Pixels;
  ShowValue();
}

void Tconverterframe::StoreNumber(double Number) {
  const double pixels = ToPixels(Number);
  // Unlike SetValue, the edit is left alone when nothing was clamped, so the text being typed is
  // not rewritten under the cursor.
  FValue = Clamped(pixels);
  // A number beyond what a bitmap can hold is shown as the limit it became.
  if (FValue != pixels) ShowValue();
}

void Tconverterframe::EditChange() {
  // Returns early on changes made by ShowValue or SetShown themselves.
  if (FShowing) return;
  StoreNumber(Shown());
  if (OnClick) OnClick(this);
}

void Tconverterframe::SetShown(double Number) {
  // The edit is written silently, so the conversion and the single OnClick below run once and not
  // a second time through EditChange.
  FShowing = true;
  _KvCalcEdit1->SetValue(Number);
  FShowing = false;
  StoreNumber(Number);
  if (OnClick) OnClick(this);
}

void Tconverterframe::UpClick(TObject*) {
  if (PrintDialogBusy) return;
  // One step in the shown unit: 2.5 inches becomes 3.5 inches.
  SetShown(Shown() + 1);
}

void Tconverterframe::DownClick(TObject*) {
  if (PrintDialogBusy) return;
  const double shown = Shown();
  // Steps down only from above 1: 1.5 becomes 0.5, while 1 or less stays.
  if (shown > 1) SetShown(shown - 1);
}

// ---- Tdpiframeform ----

Tdpiframeform::Tdpiframeform(TComponent* AOwner) : TFrame(AOwner) {
  BuildNumberRow(this, mycombobox1, _KvCalcEdit1, SpinButton1);
  FillResolutionUnitCombo(*mycombobox1);
  mycombobox1->OnChange = [this](TObject*) { ShowValue(); };
  _KvCalcEdit1->OnChange = [this](TObject*) { EditChange(); };
  SpinButton1->OnTopClick = [this](TObject* S) { UpClick(S); };
  SpinButton1->OnBottomClick = [this](TObject* S) { DownClick(S); };
  // A restored resolution number is converted from its unit and announced like a typed one.
  formstorage1 = MakeFrameStore(this, mycombobox1, _KvCalcEdit1, [this](double N) { SetShown(N); });
  ShowValue();
}

int32_t Tdpiframeform::UnitIndex() const { return std::max(0, mycombobox1->ItemIndex()); }

void Tdpiframeform::SetUnitIndex(int32_t Unit) {
  if (Unit < 0 || Unit >= kResolutionUnitCount) return;
  mycombobox1->SetItemIndex(Unit);
  ShowValue();
}

double Tdpiframeform::Shown() const { return _KvCalcEdit1->Value(); }

void Tdpiframeform::ShowValue() {
  FShowing = true;
  // Converts the dpi held in FValue into the number of the selected resolution unit.
  _KvCalcEdit1->SetValue(ResolutionUnitFactor(UnitIndex(), FValue));
  FShowing = false;
}

void Tdpiframeform::SetValue(double Dpi) {
  // Values set in code are checked with UsableResolution, so 0 becomes the default resolution.
  FValue = UsableResolution(Dpi);
  ShowValue();
}

void Tdpiframeform::SetValueNotify(double Dpi) {
  SetValue(Dpi);
  if (OnClick) OnClick(this);
}

void Tdpiframeform::EditChange() {
  if (FShowing) return;
  // Typed numbers are stored as converted without that check; Tsizeframe::Resolution applies
  // UsableResolution when it reads them.
  FValue = InchResolutionFromUnit(UnitIndex(), Shown());
  if (OnClick) OnClick(this);
}

void Tdpiframeform::SetShown(double Number) {
  FShowing = true;
  _KvCalcEdit1->SetValue(Number);
  FShowing = false;
  EditChange();
}

// Unlike the length row, there is no PrintDialogBusy check here.
void Tdpiframeform::UpClick(TObject*) { SetShown(Shown() + 1); }

void Tdpiframeform::DownClick(TObject*) {
  const double shown = Shown();
  // As for lengths, steps down only from above 1.
  if (shown > 1) SetShown(shown - 1);
}

// ---- the sources of the special menus ----

TSizeSources& SizeSources() {
  // Built once on first use, as a static local; each source fills its two values and returns false
  // when there is no value.
  static TSizeSources sources = [] {
    TSizeSources s;
    // The printer the program prints on: the chosen queue, else the default
    // one (or the PDF file being printed into). Without any there is no value.
    s.PrintablePage = [](double& W, double& H) {
      TPrinter& p = Printer();
      // With no chosen queue and no output file there is no page to measure.
      if (p.QueueName().empty() && p.OutputFileName().empty()) return false;
      W = p.PageWidth();
      H = p.PageHeight();
      return W > 0 && H > 0;
    };
    s.PrinterResolution = [](double& X, double& Y) {
      TPrinter& p = Printer();
      if (p.QueueName().empty() && p.OutputFileName().empty()) return false;
      X = Y = p.Resolution();
      // One printer resolution is reported for both axes.
      return X > 0;
    };
    // The scanner of the main window's acquisition, when one is set up.
    s.ScannerResolution = [](double& X, double& Y) {
      // Needs the main window, its imager layer and at least one listed scan source.
      if (!form1 || !form1->imagerlayer1) return false;
      TIMTWainParams& t = form1->imagerlayer1->TWainParams();
      if (t.SourceList().empty()) return false;
      X = t.XResolution().CurrentValue();
      Y = t.YResolution().CurrentValue();
      return X > 0 && Y > 0;
    };
    s.ScannerFrame = [](double& W, double& H) {
      double x = 0, y = 0;
      // A false result here also means form1 and its imager layer were present, which the next
      // line relies on.
      if (!SizeSources().ScannerResolution || !SizeSources().ScannerResolution(x, y)) return false;
      const TIMAcquireFrame& f = form1->imagerlayer1->TWainParams().AcquireFrame;
      // The frame's extent times the scanner's resolution per axis: an extent of 8.5 at 300 gives
      // 2550.
      W = (f.Right - f.Left) * x;
      H = (f.Bottom - f.Top) * y;
      return W > 0 && H > 0;
    };
    return s;
  }();
  return sources;
}

namespace {

timagerlayer* ActiveImager() { return form1 ? form1->getimager() : nullptr; }

// The item of a caption path ("Monitor|800 x 600") in a menu; nullptr when none.
const TPopupItem* FindPopupItem(const std::vector<TPopupItem>& Items, const std::string& Path) {
  // Only the first "|" splits the path. The first sibling whose caption equals the head decides
  // the result, so later items with the same caption are never searched.
  const size_t bar = Path.find('|');
  const std::string head = bar == std::string::npos ? Path : Path.substr(0, bar);
  for (const TPopupItem& it : Items) {
    if (it.Caption != head) continue;
    if (bar == std::string::npos) return &it;
    return FindPopupItem(it.Items, Path.substr(bar + 1));
  }
  return nullptr;
}

bool RunPopupPath(TPopupMenu& Menu, const std::string& Path) {
  const TPopupItem* it = FindPopupItem(Menu.Items(), Path);
  // Groups and items without a handler are not run, and the call returns false.
  if (!it || !it->Items.empty() || !it->OnClick) return false;
  // The handler is copied before the call, so it does not depend on the item staying where it is
  // in the menu while it runs.
  const TNotifyEvent click = it->OnClick;
  click(&Menu);
  return true;
}

void PopupRightOf(TControl& Button, TPopupMenu& Menu) {
  // The menu opens at the button's top-right corner, converted to screen coordinates.
  const TPoint p = Button.ClientToScreen(Point(Button.Width(), 0));
  Menu.SetPopupComponent(&Button);
  Menu.Popup(p.X, p.Y);
}

// The "Spezial" button both special frames show, and the menu it pops up.
void BuildSpecialButton(TFrame* Frame, TButton*& Button, TPopupMenu*& Menu) {
  Frame->SetBounds(0, 0, 75, 25);
  Button = new TButton(Frame);
  Button->SetName("SpecialButton");
  Button->SetParent(Frame);
  Button->SetCaption("Spezial");
  Button->SetBounds(0, 0, 75, 25);
  Menu = new TPopupMenu(Frame);
  Menu->SetName("PopupMenu1");
}

TPopupItem MenuItem(const std::string& Caption, std::function<void()> Action) {
  TPopupItem i;
  i.Caption = Caption;
  // The sender is dropped; the action is moved into the handler.
  i.OnClick = [Action = std::move(Action)](TObject*) { Action(); };
  return i;
}

TPopupItem MenuLine() {
  TPopupItem line;
  // "-" makes the item a separator line.
  line.Caption = "-";
  return line;
}

// The string-table text that marks a caption in inches.
const char kInchMark[] = "Zoll x";

}  // namespace

// ---- Tsizespecialform ----

Tsizespecialform::Tsizespecialform(TComponent* AOwner) : TFrame(AOwner) {
  BuildSpecialButton(this, SpecialButton, PopupMenu1);
  SpecialButton->OnClick = [this](TObject* S) { SpecialButtonClick(S); };
  // The menu is built once; its captions are the paths Choose accepts.
  BuildMenu();
}

void Tsizespecialform::SpecialButtonClick(TObject*) { PopupRightOf(*SpecialButton, *PopupMenu1); }

// Runs a menu entry by its caption path, e.g. "Monitor|800 x 600", as if it had been clicked.
bool Tsizespecialform::Choose(const std::string& Path) { return RunPopupPath(*PopupMenu1, Path); }

void Tsizespecialform::Entry(void (Tsizespecialform::*Action)()) {
  // Without an attached size frame (set by Attach) nothing happens. "Proportional" is unchecked
  // before the action, so later edits are no longer tied to the start proportions.
  if (!FSizes) return;
  FSizes->CheckBox1->SetChecked(false);
  (this->*Action)();
}

void Tsizespecialform::BuildMenu() {
  // A fixed entry calls a member through Entry; a "sized" entry reads its size from its own
  // caption through ApplyCaption.
  auto item = [this](const std::string& Caption, void (Tsizespecialform::*Action)()) {
    return MenuItem(Caption, [this, Action] { Entry(Action); });
  };
  auto sized = [this](const std::string& Caption) {
    return MenuItem(Caption, [this, Caption] {
      if (!FSizes) return;
      FSizes->CheckBox1->SetChecked(false);
      ApplyCaption(Caption);
    });
  };
  auto group = [&](const std::string& Caption, const std::vector<std::string>& Sizes) {
    TPopupItem g;
    g.Caption = Caption;
    for (const std::string& s : Sizes) g.Items.push_back(sized(s));
    return g;
  };
  // One separator, copied into every place it appears.
  const TPopupItem line = MenuLine();

  std::vector<TPopupItem>& items = PopupMenu1->Items();
  // The captions are matched exactly by Choose, including their spelling.
  items = {item("Doppelte", &Tsizespecialform::Doubled),
           item("Hälfte", &Tsizespecialform::Halved),
           item("Breite und Höhe tauschen", &Tsizespecialform::Swapped),
           line,
           item("Re-Proportioniere Breite", &Tsizespecialform::ReproportionWidth),
           item("Re-Proportioniere Höhe", &Tsizespecialform::ReproportionHeight),
           item("Reproportioniere (eingepasst)", &Tsizespecialform::ReproportionFitted),
           item("Reproportioniere (abgeschnitten)", &Tsizespecialform::ReproportionCovered),
           line,
           item("Aktuelles Bild", &Tsizespecialform::ActiveImage),
           item("Aus Zwischenablage", &Tsizespecialform::FromClipboard),
           item("Orignalgröße", &Tsizespecialform::Original),
           item("Druckbarer Bereich", &Tsizespecialform::Printable),
           item("vom Scanner", &Tsizespecialform::FromScanner),
           line};
  // Only the first preset of a group carries "(Pixel)"; ApplyCaption reads every caption without
  // "mm x" or the inch mark as pixels.
  TPopupItem monitor = group("Monitor", {"640 x 480 (Pixel)", "800 x 600", "1024 x 768", "1280 x 1024", "1600 x 1200"});
  // "Aktuellen Wert" and a separator go in front of the monitor presets.
  monitor.Items.insert(monitor.Items.begin(), {item("Aktuellen Wert", &Tsizespecialform::MonitorSize), line});
  items.push_back(monitor);
  items.push_back(group("Banner", {"400 x 40 (Pixel)", "468 x 60"}));
  items.push_back(group("Icon", {"16 x 16 (Pixel)", "32 x 32", "64 x 64"}));
  items.push_back(group("Papierformat (Europa)",
                        {"A3 (297 mm x 420 mm)", "A4 (210 mm x 297 mm) - Standardgröße", "A5 (148 mm x 210 mm)",
                         "A6 (105 mm x 148 mm)", "C4 (229 mm x 324 mm)", "C5 (162 mm x 229 mm)",
                         "C6 (114 mm x 162 mm)", "C65 (114 mm x 229 mm)", "DL (110 mm x 220 mm)"}));
  items.push_back(group("Papierformate (US)",
                        {"A (8.5 Zoll x 11 Zoll)", "B (11 Zoll x 17 Zoll)", "C (17 Zoll x 22 Zoll)",
                         "B3 (353 mm x 500 mm)", "B4 (250 mm x 353 mm)", "Business (4.125 Zoll x 9.5 Zoll)",
                         "Executive (7.25 Zoll x 10.5 Zoll)", "Halfletter (5.5 Zoll x 8.5 Zoll)",
                         "Letter (8.5 Zoll x 11 Zoll)", "Legal (8.5 Zoll x 14 Zoll)"}));
  items.push_back(group("Foto", {"90 mm x 130 mm", "100 mm x 150 mm", "130 mm x 180 mm", "35 mm x 35 mm"}));
}

bool Tsizespecialform::ApplyCaption(const std::string& Caption) {
  if (!FSizes) return false;
  // The unit is chosen by the first mark found: "mm x" gives unit 3, the inch mark unit 1, and
  // otherwise unit 0 with the caption split at its first "x".
  const std::string c = StripMenuCaption(Caption);
  int32_t unit = 0;
  double w = 0, h = 0;
  const auto physical = [&](const std::string& Mark, int32_t Unit) {
    const size_t at = c.find(Mark);
    if (at == std::string::npos) return false;
    const size_t open = c.find('(');
    // The width is read from just after "(", or from the start when there is no "(", e.g. "90 mm x
    // 130 mm". The height is read from after the mark.
    w = StrToFloatVal(open == std::string::npos ? c : c.substr(open + 1));
    h = StrToFloatVal(c.substr(at + Mark.size()));
    unit = Unit;
    return true;
  };
  // "mm x" is tried first, so "B3 (353 mm x 500 mm)" in the US group is read in millimetres.
  if (!physical("mm x", 3) && !physical(kInchMark, 1)) {
    const size_t x = c.find('x');
    // A caption with no "x" at all changes nothing and returns false.
    if (x == std::string::npos) return false;
    w = StrToFloatVal(c.substr(0, x));
    h = StrToFloatVal(c.substr(x + 1));
  }
  Tconverterframe& fw = *FSizes->converterframe1;
  Tconverterframe& fh = *FSizes->converterframe2;
  // Both rows are switched to the caption's unit so that ToPixels converts its numbers at the
  // rows' current resolution; SetSize then receives pixels.
  fw.SetUnitIndex(unit);
  fh.SetUnitIndex(unit);
  FSizes->SetSize(fw.ToPixels(w), fh.ToPixels(h));
  return true;
}

// No bounds are checked here; SetSize clamps each side and the area.
void Tsizespecialform::Doubled() { FSizes->SetSize(FSizes->WidthPixels() * 2, FSizes->HeightPixels() * 2); }
void Tsizespecialform::Halved() { FSizes->SetSize(FSizes->WidthPixels() / 2, FSizes->HeightPixels() / 2); }
void Tsizespecialform::Swapped() { FSizes->SetSize(FSizes->HeightPixels(), FSizes->WidthPixels()); }

void Tsizespecialform::ReproportionWidth() {
  const double h = FSizes->HeightPixels();
  // Keeps the height and takes the width from the start proportions.
  FSizes->SetSize(ScaleByRatio(h, FSizes->StartHeight(), FSizes->StartWidth()), h);
}

void Tsizespecialform::ReproportionHeight() {
  const double w = FSizes->WidthPixels();
  // Keeps the width and scales the height by start height / start width: with a 400 × 300 start, a
  // width of 800 gives 600.
  FSizes->SetSize(w, MulDivSafe(w, FSizes->StartHeight(), FSizes->StartWidth()));
}

void Tsizespecialform::ReproportionFitted() {
  int32_t w = 0, h = 0;
  // The start size and the current box are both rounded to whole pixels before ProportionalSize
  // computes the new size.
  ProportionalSize(Round32(FSizes->StartWidth()), Round32(FSizes->StartHeight()), Round32(FSizes->WidthPixels()),
                   Round32(FSizes->HeightPixels()), w, h);
  FSizes->SetSize(w, h);
}

void Tsizespecialform::ReproportionCovered() {
  int32_t w = 0, h = 0;
  // Same inputs as above, passed to ProportionalCoverSize.
  ProportionalCoverSize(Round32(FSizes->StartWidth()), Round32(FSizes->StartHeight()),
                        Round32(FSizes->WidthPixels()), Round32(FSizes->HeightPixels()), w, h);
  FSizes->SetSize(w, h);
}

void Tsizespecialform::ActiveImage() {
  // Does nothing when there is no active picture.
  if (timagerlayer* im = ActiveImager()) FSizes->SetSize(im->Bitmap().Width(), im->Bitmap().Height());
}

void Tsizespecialform::FromClipboard() {
  TBitmap bmp(0, 0, pf24bit);
  // Only a bitmap that was read and is wider than 0 changes the size.
  if (Clipboard().GetBitmap(bmp) && bmp.Width() > 0) FSizes->SetSize(bmp.Width(), bmp.Height());
}

void Tsizespecialform::Original() { FSizes->SetSize(FSizes->StartWidth(), FSizes->StartHeight()); }

void Tsizespecialform::Printable() {
  double w = 0, h = 0;
  // A missing source, or one without a value, leaves the size as it is.
  if (SizeSources().PrintablePage && SizeSources().PrintablePage(w, h)) FSizes->SetSize(w, h);
}

void Tsizespecialform::FromScanner() {
  double w = 0, h = 0;
  if (SizeSources().ScannerFrame && SizeSources().ScannerFrame(w, h)) FSizes->SetSize(w, h);
}

void Tsizespecialform::MonitorSize() {
  // Uses the whole screen size in pixels; nothing happens without a Screen object.
  if (Screen) FSizes->SetSize(Screen->Width(), Screen->Height());
}

// ---- Tframedpispecialform ----

Tframedpispecialform::Tframedpispecialform(TComponent* AOwner) : TFrame(AOwner) {
  BuildSpecialButton(this, SpecialButton, PopupMenu1);
  SpecialButton->OnClick = [this](TObject* S) { SpecialButtonClick(S); };
  BuildMenu();
}

void Tframedpispecialform::SpecialButtonClick(TObject*) { PopupRightOf(*SpecialButton, *PopupMenu1); }

bool Tframedpispecialform::Choose(const std::string& Path) { return RunPopupPath(*PopupMenu1, Path); }

void Tframedpispecialform::Set(double Dpi) {
  // Notifies, so the owning size frame re-runs its resolution handler and the lengths are shown
  // anew; without an attached row nothing happens.
  if (FResolution) FResolution->SetValueNotify(Dpi);
}

void Tframedpispecialform::BuildMenu() {
  // A plain pointer to MenuItem.
  const auto item = MenuItem;
  auto numbers = [&](TPopupItem& Group, const std::vector<int32_t>& Values) {
    Group.Items.push_back(MenuLine());
    for (int32_t v : Values) {
      const std::string caption = IntToStr(v);
      // The number is kept as caption text and parsed back when clicked.
      Group.Items.push_back(item(caption, [this, caption] { Set(StrToFloatVal(caption)); }));
    }
  };
  // A device value of none leaves the field as it is.
  auto device = [this](const std::function<bool(double&, double&)>& Source, bool Horizontal) {
    double x = 0, y = 0;
    // Horizontal takes the x value, otherwise y.
    if (Source && Source(x, y)) Set(Horizontal ? x : y);
  };

  std::vector<TPopupItem>& items = PopupMenu1->Items();
  items.push_back(item("Aktuelles Bild", [this] {
    if (timagerlayer* im = ActiveImager()) Set(im->IOParams().DpiX);
  }));
  items.push_back(item("Originalauflösung", [this] {
    // StartValue is the resolution recorded by Tsizeframe::show.
    if (FResolution) Set(FResolution->StartValue());
  }));
  items.push_back(item("Monitor", [this] {
    if (Screen) Set(Screen->PixelsPerInch());
  }));
  TPopupItem printer;
  printer.Caption = "Drucker";
  // The lambda captures device by value, so the item does not depend on BuildMenu's locals.
  printer.Items.push_back(item("Aktuellen Wert (Horizontal)", [device] { device(SizeSources().PrinterResolution, true); }));
  printer.Items.push_back(item("Aktuellen Wert (Vertikal)", [device] { device(SizeSources().PrinterResolution, false); }));
  numbers(printer, {300, 600, 720, 1440});
  items.push_back(printer);
  TPopupItem scanner;
  scanner.Caption = "Scanner";
  scanner.Items.push_back(item("Aktuellen Wert (horizontal)", [device] { device(SizeSources().ScannerResolution, true); }));
  scanner.Items.push_back(item("Aktuellen Wert (vertikal)", [device] { device(SizeSources().ScannerResolution, false); }));
  numbers(scanner, {100, 150, 200, 300, 600, 900, 1200, 2400, 4800, 7200, 9600});
  items.push_back(scanner);
}

// ---- Tsizeframe ----

Tsizeframe::Tsizeframe(TComponent* AOwner) : TFrame(AOwner) {
  // Fixed layout: labels at left 10, input rows at left 100, the special buttons at left 336.
  SetBounds(0, 0, 420, 200);
  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetName("GroupBox1");
  GroupBox1->SetParent(this);
  GroupBox1->SetCaption("Größe");
  GroupBox1->SetAlign(alClient);

  auto label = [this](const std::string& Caption, int32_t Left, int32_t Top, int32_t Width) {
    auto* l = new TLabel(this);
    l->SetParent(GroupBox1);
    l->SetCaption(Caption);
    l->SetAutoSize(false);
    l->SetBounds(Left, Top, Width, 17);
    return l;
  };
  label("Breite", 10, 24, 90);
  label("Höhe", 10, 52, 90);
  label("Auflösung", 10, 80, 90);
  // The information rows sit below "Proportional", which has a row of its own.
  label("Hauptspeicher:", 10, 130, 110);
  label("Originalgröße:", 10, 152, 110);
  label("Originalauflösung:", 10, 174, 110);

  auto length = [this](const char* Name, int32_t Top) {
    auto* f = new Tconverterframe(this);
    f->SetName(Name);
    f->SetParent(GroupBox1);
    f->SetBounds(100, Top, 230, 25);
    return f;
  };
  converterframe1 = length("converterframe1", 20);
  converterframe2 = length("converterframe2", 48);
  dpiframeform1 = new Tdpiframeform(this);
  dpiframeform1->SetName("dpiframeform1");
  dpiframeform1->SetParent(GroupBox1);
  dpiframeform1->SetBounds(100, 76, 230, 25);

  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetName("CheckBox1");
  CheckBox1->SetParent(GroupBox1);
  CheckBox1->SetCaption("Proportional");
  CheckBox1->SetBounds(100, 104, 230, 21);
  // The three information captions sit to the right of their fixed labels.
  memorylabel = label("", 125, 130, 200);
  memorylabel->SetName("memorylabel");
  origlabel = label("", 125, 152, 200);
  origlabel->SetName("origlabel");
  orres = label("", 125, 174, 200);
  orres->SetName("orres");

  sizespecialform1 = new Tsizespecialform(this);
  sizespecialform1->SetName("sizespecialform1");
  sizespecialform1->SetParent(GroupBox1);
  sizespecialform1->SetBounds(336, 20, 75, 25);
  // The size menu acts on this whole frame; the resolution menu only on its resolution row.
  sizespecialform1->Attach(this);
  framedpispecialform1 = new Tframedpispecialform(this);
  framedpispecialform1->SetName("framedpispecialform1");
  framedpispecialform1->SetParent(GroupBox1);
  framedpispecialform1->SetBounds(336, 76, 75, 25);
  framedpispecialform1->Attach(dpiframeform1);

  converterframe1->OnClick = [this](TObject* S) { converterframe1Click(S); };
  converterframe2->OnClick = [this](TObject* S) { converterframe2Click(S); };
  dpiframeform1->OnClick = [this](TObject* S) { dpiframeform1Click(S); };
  CheckBox1->OnClick = [this](TObject* S) { CheckBox1Click(S); };

  formstorage1 = new tformstorage1(this);
  formstorage1->SetName("formstorage1");
  formstorage1->BeginLoading();
  // "proportional" defaults to false and is read by show(). BeforeStorage copies the box state
  // into it at save time, so the value is never updated while the box is clicked.
  TStoredValue* proportional = formstorage1->StoredValues().Add();
  proportional->SetName("proportional");
  proportional->SetValue(TVariant(false));
  formstorage1->BeforeStorage = [this, proportional](TObject*) {
    proportional->SetValue(TVariant(CheckBox1->Checked()));
  };
  formstorage1->Loaded();

  // FQuiet keeps the length handlers from reproportioning while the defaults are set: 400 × 400
  // pixels at the default resolution.
  FQuiet = true;
  dpiframeform1->SetValue(kDefaultFrameResolution);
  converterframe1->SetResolution(kDefaultFrameResolution);
  converterframe2->SetResolution(kDefaultFrameResolution);
  converterframe1->SetValue(400);
  converterframe2->SetValue(400);
  FQuiet = false;
  // Fills the memory label and notifies once for all of the defaults.
  Changed();
}

double Tsizeframe::WidthPixels() const { return converterframe1->Value(); }
double Tsizeframe::HeightPixels() const { return converterframe2->Value(); }
// A typed resolution of 0 or less reads as the default.
double Tsizeframe::Resolution() const { return UsableResolution(dpiframeform1->Value()); }

void Tsizeframe::LimitArea(bool WidthChanged) {
  // Both sides are rounded and counted as at least 1, so a zero side cannot divide.
  const double w = std::max<double>(1, Round(WidthPixels()));
  const double h = std::max<double>(1, Round(HeightPixels()));
  const double limit = double(MaxFramePixels());
  // When the area is too large, the side that was just changed gives way: after a width change,
  // the width becomes floor(limit / height).
  if (w * h <= limit) return;
  if (WidthChanged)
    converterframe1->SetValue(std::floor(limit / h));
  else
    converterframe2->SetValue(std::floor(limit / w));
}

void Tsizeframe::SetSize(double Width, double Height) {
  converterframe1->SetValue(Width);
  converterframe2->SetValue(Height);
  // A preset always keeps its height and, if needed, shrinks its width.
  LimitArea(true);
  // The special frame is reported as the source, so OnSizeChange can tell a menu choice apart from
  // typing.
  ChangedBy(sizespecialform1);
}

void Tsizeframe::Changed() { ChangedBy(this); }

void Tsizeframe::ChangedBy(TObject* Source) {
  // 3 bytes per pixel, multiplied in 64 bits: 400 × 400 gives 480000 bytes.
  const int64_t bytes = int64_t(Round(WidthPixels())) * int64_t(Round(HeightPixels())) * 3;
  memorylabel->SetCaption(FormatByteSize(bytes));
  if (OnSizeChange) OnSizeChange(Source);
}

void Tsizeframe::show() {
  // The current size and resolution become the start values for "%", the proportion and
  // "Original", so the owner must set them before this call.
  FStartWidth = WidthPixels();
  FStartHeight = HeightPixels();
  const double res = Resolution();
  converterframe1->SetBase(FStartWidth);
  converterframe2->SetBase(FStartHeight);
  dpiframeform1->SetStartValue(res);
  ShowOriginal(FStartWidth, FStartHeight, res);
  Show();
  const TStoredValue* v = formstorage1->StoredValues().FindValue("proportional");
  const TVariant stored = v ? v->Value() : TVariant(false);
  const std::string text = stored.VarType() == varEmpty ? "" : Trim(stored.AsString());
  // A stored "True" (any case) or a non-zero number checks the box; the box is set quietly, so
  // nothing is reproportioned here.
  SetProportionalQuietly(SameText(text, "True") || StrToIntVal(text) != 0);
  Changed();
}

void Tsizeframe::ShowOriginal(double Width, double Height, double Dpi) {
  origlabel->SetCaption(IntToStr(Round(Width)) + " x " + IntToStr(Round(Height)) + " Pixel");
  // Resolutions below 1 leave the label empty.
  orres->SetCaption(Dpi >= 1 ? IntToStr(Round(Dpi)) + " dpi" : "");
}

void Tsizeframe::SetProportionalQuietly(bool Value) {
  // With FQuiet set, CheckBox1Click returns early, so setting the box changes no size.
  FQuiet = true;
  CheckBox1->SetChecked(Value);
  FQuiet = false;
}

void Tsizeframe::CheckBox1Click(TObject*) {
  if (FQuiet) return;
  // Checking fits the current size to the start proportions. Unchecking changes no size and only
  // notifies.
  if (CheckBox1->Checked()) {
    int32_t w = 0, h = 0;
    ProportionalSize(Round32(FStartWidth), Round32(FStartHeight), Round32(WidthPixels()), Round32(HeightPixels()), w,
                     h);
    converterframe1->SetValue(w);
    converterframe2->SetValue(h);
    Changed();
  } else if (OnSizeChange) {
    OnSizeChange(this);
  }
}

void Tsizeframe::converterframe1Click(TObject*) {
  if (FQuiet) return;
  // With "Proportional" on, the height follows the width: with a 400 × 300 start, 800 gives 600.
  // The area limit is applied after that, to the width.
  if (CheckBox1->Checked()) converterframe2->SetValue(MulDivSafe(WidthPixels(), FStartHeight, FStartWidth));
  LimitArea(true);
  Changed();
}

void Tsizeframe::converterframe2Click(TObject*) {
  if (FQuiet) return;
  // The width follows the height by the start ratio, and then the height gives way if the area is
  // too large.
  if (CheckBox1->Checked()) converterframe1->SetValue(ScaleByRatio(HeightPixels(), FStartHeight, FStartWidth));
  LimitArea(false);
  Changed();
}

void Tsizeframe::dpiframeform1Click(TObject*) {
  const double res = Resolution();
  // The pixels stay and are shown anew in physical units; the width and
  // height handlers run as for a typed length (proportion, pixel limit).
  converterframe1->SetResolutionNotify(res);
  converterframe2->SetResolutionNotify(res);
  Changed();
}

}  // namespace kv
