/*
 * Builds and runs the print dialog, which turns its controls into one "Print" command line. While
 * the dialog exists, SizeSources reads the printable page and resolution from printFrame1, and the
 * destructor restores the previous sources. After FormShow reads the printer page, each control
 * change calls Preview: it builds the command, has printFrame1 lay it out, and notes any part of
 * the picture that will not be printed. FUpdating silences the change handlers during programmatic
 * updates, and FShown holds them off until the dialog has shown. "Drucken" keeps the command, and
 * ShowPrintDialog runs it through RunActionLine once the dialog is gone.
 */
#include "app/workflows/print_dialog.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "app/actions/main_actions.h"
#include "app/catalog/catalog_frame.h"
#include "app/catalog/catalog_window.h"
#include "app/catalog/thumbnail_cache.h"
#include "app/dialogs/size_frames.h"
#include "app/helpers/size_units.h"
#include "app/main/direction_frame.h"
#include "app/main/main_form.h"
#include "app/params/file_kinds.h"
#include "app/params/param_strings.h"
#include "app/settings/form_storage1.h"
#include "components/controls/kv_label.h"
#include "components/controls/kv_spin.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/system/printer.h"
#include "platform/ui/button.h"
#include "platform/ui/check_list_box.h"
#include "platform/ui/font_dialog.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

// Formats with two decimals; for example, 2.5 becomes "2.50".
std::string Fixed2(double V) { return FormatFloat("0.00", V); }

// While the dialog lays out, the length frames' arrows wait (they would
// change what is being laid out).
class TPrintBusyScope {
 public:
  // The previous value is kept and put back on destruction, so nested scopes leave PrintDialogBusy
  // as the outer scope set it. Copying is deleted so the value is restored exactly once.
  TPrintBusyScope() : FWas(PrintDialogBusy) { PrintDialogBusy = true; }
  ~TPrintBusyScope() { PrintDialogBusy = FWas; }
  TPrintBusyScope(const TPrintBusyScope&) = delete;
  TPrintBusyScope& operator=(const TPrintBusyScope&) = delete;

 private:
  bool FWas;
};

}  // namespace

Tprintform::Tprintform(TComponent* AOwner, int32_t Mode, timagerlayer* Image, const TStrings* CatalogFiles)
    : TForm(AOwner), FMode(std::clamp(Mode, 0, 3)), FImage(FMode == 3 ? nullptr : Image) {
  SetName("printform");
  SetCaption("Drucken");
  SetPosition(poScreenCenter);
  SetClientSize(900, 720);
  if (FImage) FSource = PrintSourceOf(*FImage);
  FSource.CatalogFiles = CatalogFiles;
  // An empty parameter text gives FFont ReadParamFont's default before the store can restore a
  // saved font.
  ReadParamFont("", FFont);
  // "Druckbarer Bereich" and the printer's resolution in the "Spezial" menus
  // are this dialog's printer page.
  FOldPrintablePage = SizeSources().PrintablePage;
  // The previous sources are kept so the destructor can reinstall them.
  FOldPrinterResolution = SizeSources().PrinterResolution;
  // Both lambdas capture this, so they are only valid while the dialog lives. They report false
  // while the page is still zero-sized, which is the case before FillPrinterPage.
  SizeSources().PrintablePage = [this](double& W, double& H) {
    W = printFrame1->PageWidth;
    H = printFrame1->PageHeight;
    return W > 0 && H > 0;
  };
  SizeSources().PrinterResolution = [this](double& X, double& Y) {
    // The printer's one dpi value is reported for both axes.
    X = Y = printFrame1->Device.Dpi;
    return X > 0;
  };
  // Set before the frames hook the form, so their stores restore first and
  // the layout then writes its geometry over what they restored.
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  // Before the stores' own close handlers: a cancelled dialog stores nothing.
  OnCloseQuery = [this](TObject*, bool&) {
    if (ModalResult() == mrCancel) DiscardStoredChanges(*this);
  };

  auto label = [this](TWinControl* Parent, const std::string& Caption, int32_t X, int32_t Y, int32_t W = 110) {
    auto* l = new TLabel(this);
    l->SetParent(Parent);
    l->SetCaption(Caption);
    l->SetBounds(X, Y + 3, W, 17);
    return l;
  };
  // The three size buttons share group 2 with AllowAllUp: at most one is down and all may be up,
  // which SpecialSize reports as 0.
  auto speed = [this](const char* Name, const std::string& Caption, int32_t Group, int32_t X, int32_t Y, int32_t W) {
    auto* b = new TSpeedButton(this);
    b->SetName(Name);
    b->SetParent(this);
    b->SetCaption(Caption);
    b->SetGroupIndex(Group);
    b->SetAllowAllUp(true);
    b->SetBounds(X, Y, W, 25);
    return b;
  };
  auto button = [this](const char* Name, const std::string& Caption, int32_t X, int32_t Y, int32_t W) {
    auto* b = new TButton(this);
    b->SetName(Name);
    b->SetParent(this);
    b->SetCaption(Caption);
    b->SetBounds(X, Y, W, 25);
    return b;
  };
  auto check = [this](const char* Name, const std::string& Caption, int32_t X, int32_t Y) {
    auto* c = new TCheckBox(this);
    c->SetName(Name);
    c->SetParent(this);
    c->SetCaption(Caption);
    c->SetBounds(X, Y, 170, 21);
    return c;
  };
  // Offsets are signed so they can be negative, and fractional. A click on a length frame goes to
  // PositionChanged, which drops the direction choice.
  auto length = [this](const char* Name, int32_t X, int32_t Y) {
    auto* f = new Tconverterframe(this);
    f->SetName(Name);
    f->SetParent(this);
    f->SetBounds(X, Y, 230, 25);
    f->SetSigned(true);
    f->SetWholePixels(false);
    f->OnClick = [this](TObject*) { PositionChanged(); };
    return f;
  };

  FitButton = speed("FitButton", "Voll (eingepasst)", 2, 10, 10, 110);
  FillButton = speed("FillButton", "Voll (abgeschnitten)", 2, 125, 10, 120);
  OriginalButton = speed("OriginalButton", "Originalgröße", 2, 250, 10, 100);
  // "Originalgröße" is the starting choice, so SpecialSize is 3 unless FormShow presses "Voll
  // (abgeschnitten)" in mode 2.
  OriginalButton->SetDown(true);
  for (TSpeedButton* b : {FitButton, FillButton, OriginalButton})
    b->OnClick = [this](TObject* Sender) { SizeChanged(Sender); };

  directionframe1 = new Tdirectionframe(this);
  directionframe1->SetName("directionframe1");
  directionframe1->SetParent(this);
  directionframe1->SetBounds(10, 45, 75, 75);
  // A direction choice lays the picture out and writes the resulting position back into the length
  // frames.
  directionframe1->OnClick = [this](TObject*) {
    if (FUpdating || !FShown) return;
    Preview();
    WriteBackGeometry();
  };

  label(this, "Abstand", 95, 42);
  label(this, "Links", 95, 64, 45);
  leftframe = length("leftframe", 145, 62);
  label(this, "Oben", 95, 92, 45);
  topframe = length("topframe", 145, 90);
  WithOffsetBox = check("WithOffsetBox", "Ränder hinzurechnen", 95, 120);
  WithOffsetBox->OnClick = [this](TObject*) { Preview(); };

  sizeframe1 = new Tsizeframe(this);
  sizeframe1->SetName("sizeframe1");
  sizeframe1->SetParent(this);
  sizeframe1->SetBounds(10, 148, 420, 200);
  // The printer decides the resolution the lengths are converted with.
  sizeframe1->dpiframeform1->SetEnabled(false);
  sizeframe1->framedpispecialform1->SetEnabled(false);
  // Printer pixels place the picture to a fraction: the line keeps it.
  for (Tconverterframe* f : {sizeframe1->converterframe1, sizeframe1->converterframe2}) f->SetWholePixels(false);
  sizeframe1->OnSizeChange = [this](TObject* Sender) { SizeChanged(Sender); };
  HalfButton = button("HalfButton", "/ 2", 10, 354, 50);
  // Both halving and doubling go through the size frame, whose own change event then reaches
  // SizeChanged.
  HalfButton->OnClick = [this](TObject*) { ScaleSize(0.5); };
  DoubleButton = button("DoubleButton", "x 2", 65, 354, 50);
  DoubleButton->OnClick = [this](TObject*) { ScaleSize(2); };

  CutLinesBox = check("CutLinesBox", "Schneidelinien", 130, 356);
  CutLinesBox->OnClick = [this](TObject*) { Preview(); };

  label(this, "Schriftgröße", 10, 386, 90);
  FontSizeEdit = new TKvSpinEdit(this);
  FontSizeEdit->SetName("FontSizeEdit");
  FontSizeEdit->SetParent(this);
  FontSizeEdit->SetBounds(105, 386, 70, 23);
  FontSizeEdit->SetMinValue(1);
  FontSizeEdit->SetMaxValue(9999);
  // The edit's minimum is 1, so a font size of 0 or less is shown as 1.
  FontSizeEdit->SetValue(std::max(1, FFont.Size()));
  FontSizeEdit->OnChange = [this](TObject*) {
    if (FUpdating) return;
    FFont.SetSize(std::max(1, FontSizeEdit->AsInteger()));
    Preview();
  };
  FontButton = button("FontButton", "Schrift-Optionen...", 185, 385, 140);
  FontButton->OnClick = [this](TObject*) {
    TFontDialog dialog(nullptr);
    dialog.Font().Assign(FFont);
    if (!dialog.Execute()) return;
    FFont.Assign(dialog.Font());
    // With FUpdating set, the edit's OnChange returns at once, so the preview runs only once,
    // below.
    FUpdating = true;
    FontSizeEdit->SetValue(std::max(1, FFont.Size()));
    FUpdating = false;
    Preview();
  };

  label(this, "Zusätzliche Informationen", 10, 414, 200);
  InfoList = new TCheckListBox(this);
  InfoList->SetName("InfoList");
  InfoList->SetParent(this);
  InfoList->SetBounds(10, 436, 200, 150);
  // Item i is tImageInfo(i). BuildCommand and the stored "InfoList.Set" slot both rely on this
  // index order.
  for (int32_t i = 0; i < kImageInfoCount; ++i) InfoList->Items().Add(ImageInfoText(tImageInfo(i)));
  InfoList->OnClickCheck = [this](TObject*) { Preview(); };

  label(this, "Anzahl der Drucke", 220, 436, 120);
  CopiesEdit = new TKvSpinEdit(this);
  CopiesEdit->SetName("CopiesEdit");
  CopiesEdit->SetParent(this);
  CopiesEdit->SetBounds(220, 458, 80, 23);
  CopiesEdit->SetMinValue(1);
  CopiesEdit->SetMaxValue(10000);
  CopiesEdit->SetValue(1);

  PrinterBox = new TGroupBox(this);
  PrinterBox->SetName("PrinterBox");
  PrinterBox->SetParent(this);
  PrinterBox->SetCaption("Drucker");
  PrinterBox->SetBounds(10, 596, 420, 110);
  PrinterNameLabel = label(PrinterBox, "", 10, 15, 330);
  ResolutionLabel = label(PrinterBox, "", 10, 38, 200);
  PageSizeLabel = label(PrinterBox, "", 10, 60, 200);
  MarginsLabel = label(PrinterBox, "", 10, 82, 240);
  auto unitBox = [this](const char* Name, int32_t Y, void (*Fill)(TComboBox&)) {
    auto* c = new TComboBox(this);
    c->SetName(Name);
    c->SetParent(PrinterBox);
    c->SetBounds(255, Y, 150, 21);
    Fill(*c);
    // A unit change refills the printer labels and frame bases only; the command does not change.
    c->OnChange = [this](TObject*) { FillPrinterPage(); };
    return c;
  };
  ResolutionUnit = unitBox("ResolutionUnit", 36, FillResolutionUnitCombo);
  PageSizeUnit = unitBox("PageSizeUnit", 58, FillLengthUnitCombo);
  MarginsUnit = unitBox("MarginsUnit", 80, FillLengthUnitCombo);
  // Item 3 is the starting unit for page size and margins, and the store may replace it.
  PageSizeUnit->SetItemIndex(3);
  MarginsUnit->SetItemIndex(3);
  SetupButton = button("SetupButton", "Druck-Einstellungen...", 270, 10, 135);
  SetupButton->SetParent(PrinterBox);
  SetupButton->OnClick = [this](TObject*) { PrinterSetup(); };

  printFrame1 = new TprintFrame(this);
  printFrame1->SetParent(this);
  printFrame1->SetBounds(440, 5, 455, 670);
  printFrame1->Source = &FSource;
  // Before the dialog has shown, the frame gets an empty command and so has nothing to lay out.
  printFrame1->CommandSource = [this] { return FShown ? BuildCommand() : std::string(); };

  PrintButton = button("PrintButton", "&Drucken", 700, 685, 90);
  // Enter prints through the default button; Escape closes with mrCancel, which the close query
  // turns into discarding stored changes.
  PrintButton->SetDefault(true);
  PrintButton->OnClick = [this](TObject*) { PrintClick(); };
  PrintedPartLabel = new TKvLabel(this);
  PrintedPartLabel->SetName("PrintedPartLabel");
  PrintedPartLabel->SetParent(this);
  PrintedPartLabel->SetAutoSize(false);
  PrintedPartLabel->SetWordWrap(true);
  PrintedPartLabel->SetShadowSize(0);
  PrintedPartLabel->SetBounds(440, 677, 250, 40);
  PrintedPartLabel->Font().SetColor(clRed);
  CancelButton = button("CancelButton", "Abbrechen", 800, 685, 90);
  CancelButton->SetCancel(true);
  CancelButton->SetModalResult(mrCancel);

  // The store comes after OnShow: it restores first, then the dialog shows.
  formstorage1 = new tformstorage1(this);
  formstorage1->SetName("formstorage1");
  formstorage1->BeginLoading();
  // Each slot pairs a stored name with a getter and a setter. The getter's value at construction
  // becomes the stored value's starting value.
  struct TSlot {
    std::string Name;
    std::function<std::string()> Get;
    std::function<void(const std::string&)> Set;
  };
  std::vector<TSlot> slots;
  auto checkSlot = [&](const std::string& Name, TCheckBox* C) {
    // A check box is stored as "1" or "0". On restore, any nonzero integer checks the box, and
    // unreadable text unchecks it.
    slots.push_back({Name + ".Checked", [C] { return std::string(C->Checked() ? "1" : "0"); },
                     [C](const std::string& V) { C->SetChecked(StrToIntDef(Trim(V), 0) != 0); }});
  };
  auto comboSlot = [&](TComboBox* C) {
    slots.push_back({C->Name() + ".ItemIndex", [C] { return IntToStr(C->ItemIndex()); },
                     [C](const std::string& V) {
                       // An unreadable or out-of-range index leaves the combo box unchanged; for
                       // example, "7" with 4 items is ignored.
                       const int32_t i = StrToIntDef(Trim(V), -1);
                       if (i >= 0 && i < C->Count()) C->SetItemIndex(i);
                     }});
  };
  checkSlot("CutLinesBox", CutLinesBox);
  checkSlot("WithOffsetBox", WithOffsetBox);
  for (TComboBox* c : {ResolutionUnit, PageSizeUnit, MarginsUnit}) comboSlot(c);
  slots.push_back({"CopiesEdit.Value", [this] { return IntToStr(CopiesEdit->AsInteger()); },
                   [this](const std::string& V) { CopiesEdit->SetValue(std::max(1, StrToIntDef(Trim(V), 1))); }});
  slots.push_back({"InfoList.Set",
                   [this] {
                     tImageInfoset set;
                     for (int32_t i = 0; i < kImageInfoCount; ++i)
                       if (InfoList->Checked(i)) set.Include(tImageInfo(i));
                     return WriteParamImageInfoset("Info", set);
                   },
                   [this](const std::string& V) {
                     // The set is stored as parameter text under the name "Info". Every list entry
                     // is set from it, so absent entries become unchecked.
                     const tImageInfoset set = ReadParamImageInfoset(V, "Info");
                     for (int32_t i = 0; i < kImageInfoCount; ++i) InfoList->SetChecked(i, set.Contains(tImageInfo(i)));
                   }});
  slots.push_back({"Font", [this] { return WriteParamFont(FFont); },
                   [this](const std::string& V) {
                     // An empty stored font keeps the current FFont.
                     if (!Trim(V).empty()) ReadParamFont(V, FFont);
                   }});
  for (const TSlot& slot : slots) {
    TStoredValue* v = formstorage1->StoredValues().Add();
    v->SetName(slot.Name);
    v->SetValue(TVariant(slot.Get()));
    // Get and Set are copied into the callbacks because the slots vector is local and is destroyed
    // when the constructor ends.
    v->OnSave = [get = slot.Get](TObject*, TVariant& Value) { Value = TVariant(get()); };
    v->OnRestore = [set = slot.Set](TObject*, TVariant& Value) { set(Value.AsString()); };
  }
  formstorage1->Loaded();
}

Tprintform::~Tprintform() {
  SizeSources().PrintablePage = FOldPrintablePage;
  SizeSources().PrinterResolution = FOldPrinterResolution;
}

int32_t Tprintform::DirectionPos() const { return directionframe1->Direction(); }

// The result is 1 for fit, 2 for fill, 3 for original size, and 0 when all three buttons are up.
int32_t Tprintform::SpecialSize() const {
  if (FitButton->Down()) return 1;
  if (FillButton->Down()) return 2;
  if (OriginalButton->Down()) return 3;
  return 0;
}

std::string Tprintform::BuildCommand() const {
  tImageInfoset set;
  for (int32_t i = 0; i < kImageInfoCount; ++i)
    if (InfoList->Checked(i)) set.Include(tImageInfo(i));
  const Tconverterframe& width = *sizeframe1->converterframe1;
  const Tconverterframe& height = *sizeframe1->converterframe2;
  // Each length goes out as shown in its frame's own unit, together with that unit's index. The
  // checked info entries go out in list order.
  return "Print" + WriteParamInt("Mode", FMode) + WriteParamInt("Specialsize", SpecialSize()) +
         WriteParamInt("DirectionPos", DirectionPos()) + WriteParamInt("NumPrints", CopiesEdit->AsInteger()) +
         WriteParamBool("Withoffset", WithOffsetBox->Checked()) + WriteParamFloat("left", leftframe->Shown()) +
         WriteParamInt("vleft", leftframe->UnitIndex()) + WriteParamFloat("top", topframe->Shown()) +
         WriteParamInt("vtop", topframe->UnitIndex()) + WriteParamFloat("width", width.Shown()) +
         WriteParamInt("vwidth", width.UnitIndex()) + WriteParamFloat("height", height.Shown()) +
         WriteParamInt("vheight", height.UnitIndex()) + WriteParamBool("cutlines", CutLinesBox->Checked()) +
         WriteParamFont(FFont) + WriteParamImageInfoset("ImageInfoSet", set);
}

void Tprintform::Preview() {
  if (FUpdating || !FShown) return;
  // While the layout is computed, the length frames' arrows wait, and any remaining lines after
  // this scope run again.
  TPrintBusyScope busy;
  printFrame1->Command = BuildCommand();
  printFrame1->ComputePreview();
  ShowPrintedPart();
}

// One picture on one page: a part beyond the page's edges is not printed.
// Copies and catalogs print only cells wholly on the page: none may fit.
// Posters lay out pages of their own.
void Tprintform::ShowPrintedPart() {
  std::string note;
  const TPrintGeometry& g = printFrame1->Geometry;
  // Modes 1 and 3 get the note only after a successful layout with a positive picture size in
  // which no cell fits on the page.
  if ((FMode == 1 || FMode == 3) && printFrame1->LayoutError.empty() && g.Width > 0 && g.Height > 0 &&
      g.CellsPerPage == 0)
    note = kNoCellOnThePage;
  if (FMode == 0 && printFrame1->LayoutError.empty() && g.Width > 0 && g.Height > 0) {
    const bool paperEdge = WithOffsetBox->Checked();
    // With "Ränder hinzurechnen" checked, the printer offset is subtracted so that left and top
    // compare with a printable page starting at 0.
    const double left = g.Left - (paperEdge ? printFrame1->Device.OffsetX : 0);
    const double top = g.Top - (paperEdge ? printFrame1->Device.OffsetY : 0);
    const auto shown = [](double From, double Length, double Page) {
      // This is the visible length, clamped to 0..Length. For example, From -100, Length 1000,
      // Page 800 gives min(900, 800) - max(-100, 0) = 800.
      return std::clamp(std::min(From + Length, Page) - std::max(From, 0.0), 0.0, Length);
    };
    const double w = shown(left, g.Width, printFrame1->PageWidth), h = shown(top, g.Height, printFrame1->PageHeight);
    // Half a printer pixel is no part of the picture anyone misses.
    if (w < g.Width - 0.5 || h < g.Height - 0.5) {
      // Flooring keeps a nearly whole side from showing 100; for example, 800 of 1000 shows 80.
      const auto percent = [](double Part, double Whole) { return IntToStr(int32_t(std::floor(Part * 100 / Whole))); };
      note = "Das Bild ist in dieser Größe größer als die Seite: gedruckt werden nur " + percent(w, g.Width) +
             " % seiner Breite und " + percent(h, g.Height) + " % seiner Höhe.";
    }
  }
  PrintedPartLabel->SetCaption(note);
}

void Tprintform::SpecialUp() {
  for (TSpeedButton* b : {FitButton, FillButton, OriginalButton}) b->SetDown(false);
}

void Tprintform::SizeChanged(TObject* Sender) {
  if (FUpdating || !FShown) return;
  const bool special = Sender == FitButton || Sender == FillButton || Sender == OriginalButton;
  // A button press keeps its own button state. Any other size change releases all three, so the
  // typed size applies.
  if (!special) SpecialUp();
  Preview();
  // Only the size buttons and sizespecialform1 let the layout choose the size, so only they copy
  // the result back into the frames; typed sizes stay as typed.
  if (special || Sender == sizeframe1->sizespecialform1) WriteBackGeometry();
}

void Tprintform::PositionChanged() {
  if (FUpdating || !FShown) return;
  // A typed offset clears the direction choice so that the offset is what places the picture.
  directionframe1->Clear();
  Preview();
}

// "/ 2" and "x 2": the sizes in every unit scale with the pixels.
void Tprintform::ScaleSize(double Factor) {
  if (!FShown) return;
  // Both sides are scaled by the same factor in pixels. For example, 1200 x 800 with "/ 2" becomes
  // 600 x 400.
  sizeframe1->SetSize(sizeframe1->WidthPixels() * Factor, sizeframe1->HeightPixels() * Factor);
}

double Tprintform::PictureWidth() const {
  // In mode 3 the size is the thumbnail cache's. Without a picture it is 0.
  return FMode == 3 ? tcache().Width() : (FSource.Picture ? FSource.Picture->Width() : 0);
}

double Tprintform::PictureHeight() const {
  return FMode == 3 ? tcache().Height() : (FSource.Picture ? FSource.Picture->Height() : 0);
}

void Tprintform::SetFrameBases() {
  // FUpdating is saved and put back rather than cleared, so this also works inside FormShow's own
  // FUpdating span.
  const bool was = FUpdating;
  FUpdating = true;
  const double dpi = printFrame1->Device.Dpi;
  for (Tconverterframe* f : {leftframe, topframe}) f->SetResolution(dpi);
  // The position frames use the page size as their base, and the size frames use the picture size.
  leftframe->SetBase(printFrame1->PageWidth);
  topframe->SetBase(printFrame1->PageHeight);
  sizeframe1->dpiframeform1->SetValueNotify(dpi);
  sizeframe1->converterframe1->SetBase(PictureWidth());
  sizeframe1->converterframe2->SetBase(PictureHeight());
  FUpdating = was;
}

// The position and size frames show the last layout in their units.
void Tprintform::WriteBackGeometry() {
  if (!FShown || !printFrame1->LayoutError.empty()) return;
  const TPrintGeometry& g = printFrame1->Geometry;
  const bool was = FUpdating;
  // Writing the values with FUpdating set keeps the frames' handlers from starting another layout.
  // The command is rebuilt afterwards so it matches the frames' new values.
  FUpdating = true;
  leftframe->SetValue(g.Left);
  topframe->SetValue(g.Top);
  sizeframe1->converterframe1->SetValue(g.Width);
  sizeframe1->converterframe2->SetValue(g.Height);
  FUpdating = was;
  printFrame1->Command = BuildCommand();
}

void Tprintform::FillPrinterPage() {
  TPrinter& p = Printer();
  TPrintDevice device = PrintDeviceOf(p);
  device.Printer = nullptr;
  if (form1) {
    const double unit = form1->StoredFloat("Userunit");
    // A positive stored "Userunit" replaces the device's own; zero or a negative value keeps the
    // printer's.
    if (unit > 0) device.UserUnit = unit;
  }
  printFrame1->Device = device;
  printFrame1->PageWidth = p.PageWidth();
  printFrame1->PageHeight = p.PageHeight();
  SetFrameBases();
  const double dpi = device.Dpi;
  // While no queue is chosen the default one prints: show its name.
  std::string name = p.OutputFileName().empty() ? p.QueueName() : p.OutputFileName();
  if (name.empty()) name = "Kein Drucker eingerichtet";
  PrinterNameLabel->SetCaption(name);
  ResolutionLabel->SetCaption(Fixed2(ResolutionUnitFactor(ResolutionUnit->ItemIndex(), dpi)));
  const int32_t su = PageSizeUnit->ItemIndex(), mu = MarginsUnit->ItemIndex();
  PageSizeLabel->SetCaption(Fixed2(PixelsToUnit(su, p.PageWidth(), dpi, p.PageWidth())) + " x " +
                            Fixed2(PixelsToUnit(su, p.PageHeight(), dpi, p.PageHeight())));
  const double left = p.PhysicalOffsetX(), top = p.PhysicalOffsetY();
  // The right and bottom margins are what the physical size leaves after the page and the offset.
  // For example, width 5100, page 4800 and left 150 give a right margin of 150.
  const double right = p.PhysicalWidth() - p.PageWidth() - left, bottom = p.PhysicalHeight() - p.PageHeight() - top;
  auto m = [&](double V, double Base) { return Fixed2(PixelsToUnit(mu, Base, dpi, V)); };
  MarginsLabel->SetCaption(m(left, p.PhysicalWidth()) + " / " + m(top, p.PhysicalHeight()) + " / " +
                           m(right, p.PhysicalWidth()) + " / " + m(bottom, p.PhysicalHeight()));
}

void Tprintform::PrinterSetup() {
  // If the setup dialog is cancelled, neither the page nor the preview changes.
  if (!Printer().ExecuteSetupDialog()) return;
  FillPrinterPage();
  Preview();
}

void Tprintform::FormShow(TObject*) {
  FUpdating = true;
  directionframe1->SetDirection(10);  // top left
  // Mode 2 starts with "Voll (abgeschnitten)" pressed instead of "Originalgröße".
  if (FMode == 2) FillButton->SetDown(true);
  FUpdating = false;
  // FShown must be true before FillPrinterPage and Preview run, because Preview and
  // WriteBackGeometry return early while it is false.
  FShown = true;
  FillPrinterPage();
  Preview();
  WriteBackGeometry();
  // The size frame's show and ShowOriginal change values, and FUpdating keeps those changes from
  // re-laying out the picture.
  FUpdating = true;
  // The laid-out size is the size frame's starting size ("Originalgröße");
  // its percent base stays the picture.
  sizeframe1->show();
  // Those start values are printer pixels: the labels say what the picture
  // is, with the resolution "Originalgröße" prints it at.
  sizeframe1->ShowOriginal(PictureWidth(), PictureHeight(), PrintPictureResolution(FSource, FMode, printFrame1->Device));
  SetFrameBases();
  FontSizeEdit->SetValue(std::max(1, FFont.Size()));
  FUpdating = false;
}

void Tprintform::PrintClick() {
  // The command is kept before mrOk ends the modal loop, and ShowPrintDialog reads it afterwards.
  FCommand = BuildCommand();
  SetModalResult(mrOk);
}

void ShowPrintDialog(Tform1& Form, int32_t Mode) {
  const TStrings* catalog = nullptr;
  timagerlayer* image = nullptr;
  // Mode 3 needs an open catalog window and the other modes need a current image. Without them
  // nothing is shown.
  if (Mode == 3) {
    TFormcatalog* window = Form.getcatalog();
    if (!window) return;
    catalog = &window->catalogframe1->Files();
  } else {
    image = Form.getimager();
    if (!image) return;
  }
  std::string line;
  {
    // The dialog lives in its own block, so its destructor restores SizeSources before the command
    // line runs.
    auto dialog = std::make_unique<Tprintform>(nullptr, Mode, image, catalog);
    if (dialog->ShowModal() != mrOk) return;
    line = dialog->Command();
  }
  // A dialog closed without "Drucken" returns early above, and an empty command is not run.
  if (!line.empty()) RunActionLine(Form, line);
}

}  // namespace kv
