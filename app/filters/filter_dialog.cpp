// The filter dialog.
#include "app/filters/filter_dialog.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/filters/colour_models.h"
#include "app/filters/colour_pick.h"
#include "app/filters/ff_editor_frame.h"
#include "app/filters/filter_apply.h"
#include "app/filters/filter_catalogue.h"
#include "app/filters/input_gate.h"
#include "app/child/child_window.h"
#include "app/layer/imager_layer.h"
#include "app/main/direction_frame.h"
#include "app/main/main_form.h"
#include "app/settings/form_storage1.h"
#include "components/controls/kv_slider.h"
#include "components/controls/kv_speed_button.h"
#include "components/controls/kv_spin.h"
#include "imaging/processing/bitmap_utils.h"
#include "imaging/processing/ff_files.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/random.h"
#include "platform/rtl/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "platform/rtl/sys_error.h"

namespace kv {

namespace {

// The order matches psMax, psMedium and psMin, the combo indices that BuildPreview switches on.
const char* const kPreviewSizes[] = {"Max", "Mittel", "Min"};
const char* const kResetEditorQuestion =
    "Die Standardwerte ersetzen den Filter im Editor,\rdie eingegebenen Formeln gehen dabei verloren.\r\r"
    "Möchten Sie fortfahren?";
enum : int32_t { psMax, psMedium, psMin };

// A parameter with either bound open gets no slider, only the spin edit.
bool IsOpenRange(const tfilterparam& P) { return P.Max == kOpenRangeMax || P.Min == kOpenRangeMin; }

// Fixed six decimals, so 12.5 is stored as "12.500000".
std::string RealText(double V) {
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", V);
  return b;
}

// "a|b|" gives "a", "b" and ""; empty text gives one empty string.
std::vector<std::string> SplitBars(const std::string& Text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t bar = Text.find('|', start);
    out.push_back(Text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

// Only Tchild windows count, in the main form's child order; without a main form the list is
// empty.
std::vector<std::string> ImageWindowTitles() {
  std::vector<std::string> titles;
  if (!form1) return titles;
  for (int32_t i = 0; i < form1->MDIChildCount(); ++i)
    if (auto* c = dynamic_cast<Tchild*>(form1->MDIChildren(i))) titles.push_back(c->Caption());
  return titles;
}

// Lends the editor's library to its kind-2 item for one application.
class TLentLibrary {
 public:
  // The library moves from the editor into the item for the scope's length, and the item takes the
  // editor's current filter number. The destructor hands it back even when the work throws. A null
  // editor or item does nothing.
  TLentLibrary(Tframeuserfilform* Editor, tfilteritem* Item) : FEditor(Editor), FItem(Item) {
    if (FEditor && FItem) {
      FItem->Library = FEditor->TakeLibrary();
      FItem->FilterNumber = FItem->Library->CurrentFilter();
    }
  }
  ~TLentLibrary() {
    if (FEditor && FItem && FItem->Library) FEditor->GiveLibrary(std::move(FItem->Library));
  }
  TLentLibrary(const TLentLibrary&) = delete;
  TLentLibrary& operator=(const TLentLibrary&) = delete;

 private:
  Tframeuserfilform* FEditor;
  tfilteritem* FItem;
};

}  // namespace

// Library is not copied.
void CopyFilterItem(const tfilteritem& From, tfilteritem& To) {
  To.Caption = From.Caption;
  To.Category = From.Category;
  To.Kind = From.Kind;
  To.Convolution = From.Convolution;
  To.FilePath = From.FilePath;
  To.FilterNumber = From.FilterNumber;
  To.ParamCount = From.ParamCount;
  To.Params = From.Params;
  To.RowCount = From.RowCount;
  To.Tag = From.Tag;
  To.Keyword = From.Keyword;
}

Tfilterform::Tfilterform(TComponent* AOwner) : TForm(AOwner) {
  SetName("filterform");
  SetCaption("Vorschau");
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 720, 690);
  // Most handlers below are wrapped by FGate; the help button's handler is not.
  auto speed = [this](int32_t x, int32_t y, int32_t w, const std::string& Caption, const std::string& Hint) {
    auto* b = new TKvSpeedButton(this);
    b->SetParent(this);
    b->SetBounds(x, y, w, 23);
    b->SetCaption(Caption);
    b->SetHint(Hint);
    b->SetShowHint(!Hint.empty());
    return b;
  };
  auto button = [this](int32_t x, int32_t y, int32_t w, const std::string& Caption) {
    auto* b = new TButton(this);
    b->SetParent(this);
    b->SetBounds(x, y, w, 25);
    b->SetCaption(Caption);
    return b;
  };
  beforeImager = new timagerlayer(this);
  beforeImager->SetParent(this);
  beforeImager->SetBounds(8, 8, 348, 260);
  beforeImager->SetHint("So schaut das Bild vor dem Filter aus.");
  afterImager = new timagerlayer(this);
  afterImager->SetParent(this);
  afterImager->SetBounds(364, 8, 348, 260);
  afterImager->SetHint("So schaut das Bild nach dem Filter aus.\r\nVorschau muss allerdings angeschaltet sein.");
  for (timagerlayer* v : {beforeImager, afterImager}) {
    v->SetShowHint(true);
    v->SetAutoUndo(false);
    v->SetMouseInteract(TIMMouseInteract{miZoom});
    // A zoom or scroll in either view is passed to SyncViews to move the other view the same way.
    v->OnViewChange = [this, v](TObject*, int32_t Change) { FGate.Pass(0, [this, v, Change] { SyncViews(v, Change); }); };
  }
  ErrorLabel = new TLabel(this);
  ErrorLabel->SetParent(this);
  ErrorLabel->SetBounds(8, 272, 704, 17);
  ErrorLabel->Font().SetColor(clRed);

  previewspeedbutton = speed(8, 292, 60, "Auto", "Automatische Vorschau");
  // Separate group indices with AllowAllUp make each Auto button an independent toggle.
  previewspeedbutton->SetGroupIndex(11);
  previewspeedbutton->SetAllowAllUp(true);
  previewspeedbutton->SetDown(true);
  checkspeedbutton = speed(70, 292, 60, "Auto", "Automatische Überprüfung");
  checkspeedbutton->SetGroupIndex(12);
  checkspeedbutton->SetAllowAllUp(true);
  previewButton = button(134, 291, 80, "Vorschau");
  previewButton->OnClick = FGate.Handler([this] { ComputePreview(); });
  checkbutton = button(218, 291, 80, "Überprüfen");
  checkbutton->OnClick = FGate.Handler([this] { TryOnImage(); });
  auto* quality = new TLabel(this);
  quality->SetParent(this);
  quality->SetBounds(306, 295, 100, 17);
  quality->SetCaption("Vorschau Qualität");
  mycombobox1 = new TComboBox(this);
  mycombobox1->SetParent(this);
  mycombobox1->SetBounds(408, 291, 70, 23);
  for (const char* s : kPreviewSizes) mycombobox1->AddItem(s);
  mycombobox1->SetItemIndex(psMin);
  // A new preview size rebuilds the preview pictures and reruns the filter on them.
  mycombobox1->OnChange = FGate.Handler([this] {
    BuildPreview();
    RefreshPreview();
  }, true);
  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetParent(this);
  CheckBox1->SetBounds(486, 293, 130, 19);
  CheckBox1->SetCaption("Filter mit skalieren");
  CheckBox1->OnClick = FGate.Handler([this] {
    // BuildPanel sets this box while FBuilding is set; the guard keeps that from computing a
    // preview.
    if (!FBuilding) ComputePreview();
  });
  SpeedButton6 = speed(620, 292, 44, "Hand", "");
  SpeedButton7 = speed(666, 292, 44, "Zoom", "");
  // The shared group makes Hand and Zoom exclusive.
  for (TKvSpeedButton* b : {SpeedButton6, SpeedButton7}) b->SetGroupIndex(13);
  SpeedButton7->SetDown(true);
  SpeedButton6->OnClick = FGate.Handler([this] {
    for (timagerlayer* v : {beforeImager, afterImager}) v->SetMouseInteract(TIMMouseInteract{miScroll});
  });
  SpeedButton7->OnClick = FGate.Handler([this] {
    for (timagerlayer* v : {beforeImager, afterImager}) v->SetMouseInteract(TIMMouseInteract{miZoom});
  });

  FilterParamBox = new TPageControl(this);
  FilterParamBox->SetParent(this);
  FilterParamBox->SetBounds(8, 322, 704, 320);
  FilterParamBox->SetTabPosition(tpBottom);
  FilterParamBox->SetHint("Hier können Sie die Einstellungen des aktuellen Filters ändern.");
  FilterParamBox->SetShowHint(true);
  FilterParamBox->OnChange = FGate.Handler([this] { SelectFilter(FilterParamBox->ActivePageIndex()); }, true);

  Button1 = button(8, 652, 80, "Ok");
  Button1->SetModalResult(mrOk);
  Button1->SetDefault(true);
  Button1->OnClick = FGate.Handler([this] { Button1Click(); });
  Button2 = button(92, 652, 80, "Abbrechen");
  Button2->SetModalResult(mrCancel);
  Button2->SetCancel(true);
  Button2->OnClick = FGate.Handler([this] { Button2Click(); });
  Button4 = button(196, 652, 110, "Vorschläge ...");
  Button4->OnClick = FGate.Handler([this] { ShowSuggestions(); });
  Button5 = button(310, 652, 110, "Schnellwahl ...");
  Button5->OnClick = FGate.Handler([this] { ShowQuickChoice(); });
  Button7 = button(424, 652, 110, "Standardwerte");
  Button7->OnClick = FGate.Handler([this] { SetDefaults(); });
  Button9 = button(632, 652, 80, "Hilfe");
  Button9->OnClick = [](TObject*) {
    if (Application) Application->HelpContext(29);
  };

  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->SetInterval(500);
  Timer1->SetOnTimer(FGate.Handler([this] {
    // The timer fires once per slider rest. After ClearPanel sets FPendingParam to -1, RowOf finds
    // no row and nothing runs.
    Timer1->SetEnabled(false);
    if (const TFilterParamRow* row = RowOf(FPendingParam)) SpinChanged(*row);
  }, true));
  OnShow = [this](TObject*) { FormShow(); };
  OnClose = [this](TObject*, TCloseAction&) { FGate.Pass(0, [this] { FormClose(); }); };
}

Tfilterform::~Tfilterform() = default;

// An explicitly set Image wins; otherwise the main form's active imager is used, or null.
timagerlayer* Tfilterform::RealImage() const { return Image ? Image : form1 ? form1->getimager() : nullptr; }

int32_t Tfilterform::CurrentIndex() const { return FilterParamBox->ActivePageIndex(); }

tfilteritem* Tfilterform::CurrentItem() const {
  // While the editor panel is shown, its private item is the current filter; with no tab (index
  // -1) the result is null.
  if (Editor && FEditorItem) return FEditorItem.get();
  const int32_t i = CurrentIndex();
  return i >= 0 && size_t(i) < FCatalogue.size() ? FCatalogue[size_t(i)].Item : nullptr;
}

const TFilterParamRow* Tfilterform::RowOf(int32_t Param) const {
  // Linear search by parameter index. The returned pointer points into FRows and holds only until
  // FRows changes.
  for (const TFilterParamRow& r : FRows)
    if (r.Param == Param) return &r;
  return nullptr;
}

// ---- opening and closing ----

void Tfilterform::FormShow() {
  // With a StartItem, only items of its category are listed; each listed item's stored settings
  // are loaded.
  FCatalogue.clear();
  if (SourceCatalogue)
    for (int32_t i = 0; i < SourceCatalogue->Count(); ++i) {
      tfilteritem* item = SourceCatalogue->Items(i);
      if (!StartItem || item->Category == StartItem->Category) FCatalogue.push_back({SourceCatalogue->Names(i), item});
    }
  for (const TFilterRef& r : FCatalogue) LoadFilterSettings(*r.Item);
  // FBuilding keeps the page changes below from reaching SelectFilter through OnChange.
  FBuilding = true;
  while (FilterParamBox->PageCount() > 0) delete FilterParamBox->Pages(FilterParamBox->PageCount() - 1);
  for (const TFilterRef& r : FCatalogue) {
    auto* sheet = new TTabSheet(this);
    sheet->SetPageControl(FilterParamBox);
    sheet->SetCaption(r.Name);
  }
  int32_t start = FCatalogue.empty() ? -1 : 0;
  // The search runs backwards, so the last entry equal to StartItem starts; without a match the
  // first tab starts, or -1 when the list is empty.
  for (int32_t i = int32_t(FCatalogue.size()) - 1; i >= 0; --i)
    if (FCatalogue[size_t(i)].Item == StartItem) {
      start = i;
      break;
    }
  FilterParamBox->SetActivePageIndex(start);
  FBuilding = false;
  BuildPanel(true);
  BuildPreview();
  RefreshPreview();
}

void Tfilterform::FormClose() {
  Timer1->SetEnabled(false);
  // Every listed item's values are stored. The picture is put back from the trial copy unless OK
  // decided to keep it.
  for (const TFilterRef& r : FCatalogue) StoreFilterSettings(*r.Item);
  if (Editor && Editor->FilesChanged()) FFiltersChanged = true;
  if (FRealCopy && !FKeep) PutBackRealImage();
  FRealCopy.reset();
}

void Tfilterform::PutBackRealImage() {
  timagerlayer* real = RealImage();
  if (!real || !FRealCopy) return;
  // Restores the copy taken by the first TryOnImage.
  real->Bitmap().Assign(FRealCopy.get());
  real->Update();
}

void Tfilterform::Button1Click() {
  Timer1->SetEnabled(false);
  tfilteritem* item = CurrentItem();
  // The editor's filter is applied to the real picture with an undo point, after any trial has
  // been undone. On failure the modal result is cleared, so the dialog stays open and shows the
  // error.
  if (Editor && FEditorItem) {
    // The editor's filter exists only here: it is applied now, and no line is left to run.
    if (FRealCopy) PutBackRealImage();
    if (timagerlayer* real = RealImage()) {
      try {
        RunFilter([&] {
          TLentLibrary lent(Editor, FEditorItem.get());
          ApplyFilterToImage(*real, FEditorItem.get(), false, false, true, 1, true);
        });
        // No line runs for it, so nothing else tells the window it changed.
        if (Tchild* child = form1 ? form1->getchild() : nullptr; child && child->imager1 == real) child->modified = true;
      } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
        SetModalResult(mrNone);
        return;
      }
    }
    FKeep = true;
    CommandLine.clear();
    return;
  }
  // The prefix and FKeep together stop FormClose from undoing a trial that OK is keeping.
  CommandLine = FilterItemToCommand(item);
  // Separation makes new windows: trying it leaves nothing on the picture to keep.
  if (item && SameText(item->Keyword, "Seperate")) FAppliedInPlace = false;
  if (FAppliedInPlace) CommandLine = "AlreadyDone " + CommandLine;
  FKeep = FAppliedInPlace;
}

void Tfilterform::Button2Click() {
  Timer1->SetEnabled(false);
  // Clearing both flags makes FormClose put the picture back.
  FAppliedInPlace = false;
  FKeep = false;
}

void Tfilterform::SelectFilter(int32_t Index) {
  // FBuilding also stops the re-entry caused by SetActivePageIndex below.
  if (FBuilding) return;
  // What was tried is another filter's: the picture goes back, and OK runs
  // the filter of the new tab rather than recording the tried one as done.
  if (FAppliedInPlace) PutBackRealImage();
  FAppliedInPlace = false;
  if (Index != CurrentIndex()) {
    FBuilding = true;
    FilterParamBox->SetActivePageIndex(Index);
    FBuilding = false;
  }
  BuildPanel(false);
  RefreshPreview();
}

// ---- the parameter panel ----

void Tfilterform::ClearPanel() {
  // Any pending slider preview is dropped. The editor's change flag is read before the editor is
  // deleted with the other controls, which go in reverse creation order.
  Timer1->SetEnabled(false);
  FPendingParam = -1;
  FRows.clear();
  if (Editor && Editor->FilesChanged()) FFiltersChanged = true;
  for (auto it = FPanelControls.rbegin(); it != FPanelControls.rend(); ++it) delete *it;
  FPanelControls.clear();
  Editor = nullptr;
  FEditorItem.reset();
}

void Tfilterform::BuildPanel(bool LoadSettings) {
  ClearPanel();
  const int32_t index = CurrentIndex();
  if (index < 0 || size_t(index) >= FCatalogue.size()) return;
  tfilteritem& item = *FCatalogue[size_t(index)].Item;
  SetCaption(FCatalogue[size_t(index)].Name);
  TTabSheet* sheet = FilterParamBox->ActivePage();
  // Without an active sheet, the page control's size less the tab height is used.
  const int32_t width = sheet ? sheet->ClientWidth() : FilterParamBox->Width();
  const int32_t height = sheet ? sheet->ClientHeight() : FilterParamBox->Height() - TPageControl::kTabHeight;
  FBuilding = true;
  if (LoadSettings) LoadFilterSettings(item);

  // A Filter Factory filter shows only the controls its formulas read.
  std::unique_ptr<tfflfilter> loaded;
  const tfflfilter* lib = item.Library.get();
  // A library is loaded only to learn which controls its formulas use. If loading fails, lib stays
  // null, every parameter is shown and the error is displayed.
  if (item.Kind == fkFilterFactory && !lib) {
    try {
      loaded = std::make_unique<tfflfilter>();
      loaded->Load(item.FilePath);
      loaded->SetCurrentFilter(item.FilterNumber);
      lib = loaded.get();
    } catch (const std::exception& e) {
      ShowError(ExceptionText(e));
    }
  }
  std::vector<int32_t> params;
  for (int32_t i = 0; i < item.ParamCount; ++i)
    if (item.Kind != fkFilterFactory || !lib || lib->ControlUsed(i)) params.push_back(i);

  auto addLabel = [&](const std::string& Text, int32_t X, int32_t Y, int32_t W) {
    auto* l = new TLabel(this);
    l->SetParent(sheet ? static_cast<TWinControl*>(sheet) : FilterParamBox);
    l->SetBounds(X, Y, W, 17);
    l->SetCaption(Text);
    FPanelControls.push_back(l);
    return l;
  };
  if (params.empty()) addLabel("Keine Parameter", 10, 15, 200);

  // Rows run down the panel; one that would pass its foot starts a second column.
  int32_t total = 15;
  // Colour rows take 80 pixels, others 25. Four integer rows and one colour need 15 + 100 + 80 =
  // 195, which in a 180-high sheet splits into two columns.
  for (int32_t p : params) total += item.Params[size_t(p)].Typ == fptColor ? 80 : 25;
  const bool twoColumns = total > height;
  const int32_t columnWidth = twoColumns ? width / 2 : width;
  int32_t left = 10, top = 15, column = 0;
  for (int32_t p : params) {
    const tfilterparam& par = item.Params[size_t(p)];
    // A user-filter parameter puts the editor frame in place of rows. FEditorItem, an
    // eight-parameter Filter Factory item, becomes what CurrentItem returns.
    if (par.Typ == fptUserFilter) {
      Editor = new Tframeuserfilform(this);
      Editor->Gate = &FGate;
      Editor->SetParent(sheet ? static_cast<TWinControl*>(sheet) : FilterParamBox);
      Editor->SetBounds(4, 10, std::min(Editor->Width(), width - 8), Editor->Height());
      FPanelControls.push_back(Editor);
      FEditorItem = std::make_unique<tfilteritem>();
      FEditorItem->Kind = fkFilterFactory;
      FEditorItem->Caption = item.Caption;
      FEditorItem->Category = item.Category;
      FEditorItem->ParamCount = 8;
      Editor->OnFilterChange = [this](TObject*) {
        if (FBuilding) return;
        FAppliedInPlace = false;
        RefreshPreview();
      };
      continue;
    }
    const int32_t step = par.Typ == fptColor ? 80 : 25;
    const int32_t need = par.Typ == fptColor ? 70 : 35;
    // A row moves to the second column when its needed height (35, or 70 for colour) would pass
    // the foot. The move happens once; the second column is not limited.
    if (top + need > height && column == 0 && twoColumns) {
      column = 1;
      left = width / 2 + 10;
      top = 15;
    }
    AddRow(p, left, top, left - 10 + columnWidth);
    top += step;
  }
  if (item.Kind == fkFilterFactory && lib) {
    const std::string line = "Autor: " + lib->GetField(ffkAuthor, item.FilterNumber) + "     Copyright: " +
                             lib->GetField(ffkCopyright, item.FilterNumber);
    // The author line goes under the rows but never lower than 20 pixels above the foot.
    addLabel(line, 10, std::min(top + 5, height - 20), width - 20);
  }
  Button5->SetEnabled(FCatalogue.size() > 1);
  // Suggestions need suggestion rows, or a Filter Factory filter outside the editor, whose
  // variants are random.
  Button4->SetEnabled(item.RowCount > 0 || (item.Kind == fkFilterFactory && !Editor));
  // Preview scaling starts checked only for built-in effects without the editor.
  CheckBox1->SetChecked(item.Kind == fkBuiltin && !Editor);
  FBuilding = false;
}

void Tfilterform::AddRow(int32_t Param, int32_t Left, int32_t Top, int32_t Right) {
  // Rows belong to the active tab's item. Every control is listed in FPanelControls so that
  // ClearPanel deletes it.
  tfilteritem& item = *FCatalogue[size_t(CurrentIndex())].Item;
  tfilterparam& par = item.Params[size_t(Param)];
  TWinControl* parent = FilterParamBox->ActivePage();
  if (!parent) parent = FilterParamBox;
  TFilterParamRow row;
  row.Param = Param;
  auto own = [&](TControl* C) {
    C->SetParent(parent);
    FPanelControls.push_back(C);
  };
  row.Label = new TLabel(this);
  own(row.Label);
  row.Label->SetBounds(Left, Top + 3, 150, 17);
  row.Label->SetCaption(par.Name);
  switch (par.Typ) {
    case fptInteger:
    case fptReal: {
      row.Spin = new TKvSpinEdit(this);
      own(row.Spin);
      // The spin edit and slider are aligned to Right, so both columns end at the same offset.
      row.Spin->SetBounds(Right - 270, Top, 60, 23);
      if (par.Typ == fptReal) {
        row.Spin->SetValueType(vtFloat);
        row.Spin->SetDecimal(6);
      }
      row.Spin->SetMinValue(FilterParamFloat(par.Min));
      row.Spin->SetMaxValue(FilterParamFloat(par.Max));
      row.Spin->SetIncrement(par.Increment.empty() ? 1 : FilterParamFloat(par.Increment));
      row.Spin->SetValue(FilterParamFloat(par.Value));
      if (!IsOpenRange(par)) {
        row.Slider = new TKvSlider(this);
        own(row.Slider);
        row.Slider->SetBounds(Right - 10 - 250, Top, 250, 23);
        // The slider shows percent of the Min..Max range.
        row.Slider->SetMinValue(0);
        row.Slider->SetMaxValue(100);
      }
      break;
    }
    case fptBool:
      row.Check = new TCheckBox(this);
      own(row.Check);
      row.Check->SetBounds(Left + 160, Top, 20, 19);
      row.Check->SetChecked(FilterParamInt(par.Value) > 0);
      break;
    case fptColor: {
      row.ColorFrame = new TFramehsvform(this);
      // The parameter holds the colour; the frame's own store would overwrite it.
      row.ColorFrame->Formstorage1->SetActive(false);
      own(row.ColorFrame);
      row.ColorFrame->SetBounds(Left + 75 + 80, Top, row.ColorFrame->Width(), 80);
      row.ColorFrame->SetColor(TColor(FilterParamInt(par.Value)));
      break;
    }
    case fptAnchor: {
      row.Anchor = new Tdirectionframe(this);
      row.Anchor->Formstorage1->SetActive(false);
      own(row.Anchor);
      row.Anchor->SetLeft(Left + 75 + 80);
      row.Anchor->SetTop(Top);
      const int32_t mask = FilterParamInt(par.Value);
      const auto& tags = Tdirectionframe::kTags;
      // A value that is no place shows the centre.
      row.Anchor->SetDirection(std::find(tags.begin(), tags.end(), mask) != tags.end() ? mask : 0);
      break;
    }
    case fptImageWindow:
    case fptChoice: {
      row.Combo = new TComboBox(this);
      own(row.Combo);
      row.Combo->SetBounds(Left + 75 + 80, Top, 230, 23);
      if (par.Typ == fptImageWindow) {
        const std::vector<std::string> titles = ImageWindowTitles();
        row.Combo->SetItems(titles);
        int32_t at = row.Combo->IndexOf(par.Value);
        // A stored title that names no open window is replaced, as value and default, by the first
        // title.
        if (at < 0 && !titles.empty()) {
          par.Value = par.Default = titles.front();
          at = 0;
        }
        row.Combo->SetItemIndex(at);
      } else {
        // Choices are the bar-separated list kept in Min, and the value is the chosen index.
        row.Combo->SetItems(SplitBars(par.Min));
        row.Combo->SetItemIndex(FilterParamInt(par.Value));
      }
      break;
    }
    default: break;
  }
  FRows.push_back(row);
  const TFilterParamRow& r = FRows.back();
  if (r.Spin) {
    if (r.Slider) {
      const double lo = FilterParamFloat(par.Min), hi = FilterParamFloat(par.Max);
      // With Min 0, Max 200 and value 50 the slider shows 25; an empty or reversed range leaves
      // the slider where it was set.
      if (hi > lo) r.Slider->SetValue(Round32((FilterParamFloat(par.Value) - lo) * 100 / (hi - lo)));
      r.Slider->OnChange = FGate.Handler([this, Param] {
        if (const TFilterParamRow* x = RowOf(Param)) SliderMoved(*x);
      }, true);
    }
    r.Spin->OnChange = FGate.Handler([this, Param] {
      if (const TFilterParamRow* x = RowOf(Param)) SpinChanged(*x);
    }, true);
  }
  if (r.Check)
    r.Check->OnClick = FGate.Handler([this, Param] {
      if (const TFilterParamRow* x = RowOf(Param)) ParamChanged(Param, x->Check->Checked() ? "1" : "0");
    }, true);
  // The frame raises its click after a pick in the box and after the large dialog.
  if (r.ColorFrame)
    r.ColorFrame->OnClick = FGate.Handler([this, Param] {
      if (const TFilterParamRow* x = RowOf(Param)) ParamChanged(Param, IntToStr(int32_t(x->ColorFrame->Color())));
    }, true);
  if (r.Anchor)
    r.Anchor->OnClick = FGate.Handler([this, Param] {
      const TFilterParamRow* x = RowOf(Param);
      if (x && x->Anchor->Direction() >= 0) ParamChanged(Param, IntToStr(x->Anchor->Direction()));
    }, true);
  if (r.Combo) {
    const uint8_t typ = par.Typ;
    // A choice named "Farbmodell" relabels the first rows by channel, at build time and on each
    // change.
    const bool model = par.Typ == fptChoice && par.Name == "Farbmodell";
    r.Combo->OnChange = FGate.Handler([this, Param, typ, model] {
      const TFilterParamRow* x = RowOf(Param);
      if (!x) return;
      const int32_t i = x->Combo->ItemIndex();
      if (i < 0) return;
      // A choice is read back as its index, so the index is what is kept.
      if (typ == fptChoice)
        ParamChanged(Param, IntToStr(i));
      else
        ParamChanged(Param, x->Combo->Item(i));
      if (model) ModelChosen(ColorModelIndex(x->Combo->Item(i)));
    }, true);
    if (model && r.Combo->ItemIndex() >= 0) ModelChosen(ColorModelIndex(r.Combo->Item(r.Combo->ItemIndex())));
  }
}

void Tfilterform::ModelChosen(int32_t Model) {
  // The model index is clamped to the known models. A row is hidden only when it is a combo and
  // its channel name is empty.
  const auto m = TColorModel(std::clamp(Model, 0, kColorModelCount - 1));
  for (size_t k = 0; k < FRows.size() && k < 4; ++k) {
    const TFilterParamRow& r = FRows[k];
    const std::string name = ColorChannelName(m, int32_t(k));
    r.Label->SetCaption(name);
    const bool hide = name.empty() && r.Combo;
    r.Label->SetVisible(!hide);
    if (r.Combo) r.Combo->SetVisible(!hide);
  }
}

// ---- parameter changes ----

void Tfilterform::ParamChanged(int32_t Param, const std::string& Value) {
  // Ignored while building or while a spin and slider pair syncs. A change clears FAppliedInPlace,
  // so OK runs the filter again instead of keeping the trial.
  if (FBuilding || FSliderMoving) return;
  tfilteritem* item = CurrentItem();
  if (!item || Param < 0 || Param >= kMaxFilterParams) return;
  FAppliedInPlace = false;
  item->Params[size_t(Param)].Value = Value;
  RefreshPreview();
}

void Tfilterform::SpinChanged(const TFilterParamRow& Row) {
  if (FBuilding || FSliderMoving || !Row.Spin) return;
  tfilteritem* item = CurrentItem();
  if (!item) return;
  const tfilterparam& par = item->Params[size_t(Row.Param)];
  const double v = Row.Spin->Value();
  // Reals keep six decimals; integers are rounded with Round32.
  const std::string text = par.Typ == fptReal ? RealText(v) : IntToStr(Round32(v));
  if (Row.Slider) {
    const double lo = FilterParamFloat(par.Min), hi = FilterParamFloat(par.Max);
    // FSliderMoving stops the slider's OnChange from coming back into SliderMoved.
    FSliderMoving = true;
    if (hi > lo) Row.Slider->SetValue(Round32((v - lo) * 100 / (hi - lo)));
    FSliderMoving = false;
  }
  const int32_t param = Row.Param;
  ParamChanged(param, text);
}

void Tfilterform::SliderMoved(const TFilterParamRow& Row) {
  if (FBuilding || FSliderMoving || !Row.Spin) return;
  tfilteritem* item = CurrentItem();
  if (!item) return;
  const tfilterparam& par = item->Params[size_t(Row.Param)];
  const double lo = FilterParamFloat(par.Min), hi = FilterParamFloat(par.Max);
  // With Min 0, Max 10 and the slider at 33 this gives 3.3, or 3 for an integer parameter.
  double v = lo + (hi - lo) * Row.Slider->Value() / 100.0;
  if (par.Typ == fptInteger) v = Round32(v);
  // The spin is set under FSliderMoving, so SpinChanged returns early; the value is applied later
  // through the timer.
  FSliderMoving = true;
  Row.Spin->SetValue(v);
  FSliderMoving = false;
  // The preview follows once the slider rests.
  FPendingParam = Row.Param;
  // Disabling and enabling restarts the 500 ms interval, so only the last position of a drag runs.
  Timer1->SetEnabled(false);
  Timer1->SetEnabled(true);
}

// ---- preview ----

void Tfilterform::RefreshPreview() {
  // Each Auto toggle decides independently whether a change reruns the preview or the trial on the
  // real picture.
  if (previewspeedbutton->Down()) ComputePreview();
  if (checkspeedbutton->Down()) TryOnImage();
}

void Tfilterform::BuildPreview() {
  timagerlayer* real = RealImage();
  TBitmap& before = beforeImager->Bitmap();
  if (!real || real->Bitmap().Empty()) {
    before.SetSize(0, 0);
    afterImager->Bitmap().SetSize(0, 0);
    FArea = TRect{0, 0, 0, 0};
    return;
  }
  // The preview covers only the selected area.
  FArea = SelectionArea(*real);
  int32_t w = FArea.Width(), h = FArea.Height();
  switch (mycombobox1->ItemIndex()) {
    case psMax: break;
    case psMedium:
      // The medium size cuts anything above 640 × 480 pixels to 640 × 480, so 2000 × 1500 shrinks
      // while 600 × 400 keeps its size; the smallest size fits the before view's client area.
      if (int64_t(w) * h > 307200) {
        w = 640;
        h = 480;
      }
      break;
    default:
      w = std::max(beforeImager->ClientWidth(), 1);
      h = std::max(beforeImager->ClientHeight(), 1);
      break;
  }
  ScaleAreaInto(real->Bitmap(), FArea, w, h, before);
  afterImager->Bitmap().Assign(&before);
  // Both views restart at 100% at the top left, and the zoom ratio between them is reset.
  FZoomRatio = 1;
  for (timagerlayer* v : {beforeImager, afterImager}) {
    v->SetZoom(100);
    v->SetViewXY(0, 0);
    v->Update();
  }
}

double Tfilterform::PreviewScale() const {
  // A 1400-wide area in a 350-wide preview gives 0.25; an empty area gives 1.
  return FArea.Width() > 0 ? double(afterImager->Bitmap().Width()) / FArea.Width() : 1;
}

void Tfilterform::ShowError(const std::string& Text) {
  FPreviewError = Text;
  ErrorLabel->SetCaption(Text);
}

void Tfilterform::ComputePreview() {
  if (FilterApplying()) return;
  tfilteritem* item = CurrentItem();
  // The after picture restarts from the before picture each time, so effects do not pile up.
  afterImager->Bitmap().Assign(&beforeImager->Bitmap());
  if (item && !afterImager->Bitmap().Empty()) {
    // Lengths are scaled to the preview only when the scaling box is checked.
    const double scale = CheckBox1->Checked() ? PreviewScale() : 1;
    try {
      RunFilter([&] {
        TLentLibrary lent(Editor, Editor ? FEditorItem.get() : nullptr);
        ApplyFilterToImage(*afterImager, item, false, true, false, scale);
      });
      ShowError("");
    } catch (const std::exception& e) {
      // The preview shows the picture unfiltered and says why; the dialog stays usable.
      afterImager->Bitmap().Assign(&beforeImager->Bitmap());
      ShowError(ExceptionText(e));
    }
  }
  afterImager->Update();
}

void Tfilterform::TryOnImage() {
  if (FilterApplying()) return;
  timagerlayer* real = RealImage();
  tfilteritem* item = CurrentItem();
  if (!real || !item) return;
  // The first trial keeps a copy of the real picture; later trials restore it first, so each trial
  // starts from the original.
  if (!FRealCopy)
    FRealCopy = DuplicateBitmap(real->Bitmap());
  else
    real->Bitmap().Assign(FRealCopy.get());
  // When AutoUndo is off, the trial saves its own undo point.
  if (!real->AutoUndo()) real->SaveUndoPoint();
  try {
    RunFilter([&] {
      TLentLibrary lent(Editor, Editor ? FEditorItem.get() : nullptr);
      ApplyFilterToImage(*real, item, false, true, true, 1);
    });
    FAppliedInPlace = true;
    ShowError("");
  } catch (const std::exception& e) {
    // A failed trial puts the picture back and forgets it was applied.
    PutBackRealImage();
    FAppliedInPlace = false;
    ShowError(ExceptionText(e));
  }
}

void Tfilterform::RunFilter(const std::function<void()>& Work) { FGate.RunClosed(Work); }

void Tfilterform::SyncViews(timagerlayer* From, int32_t Change) {
  // FSyncing stops the other view's change event from bouncing back here.
  if (FSyncing) return;
  timagerlayer* other = From == beforeImager ? afterImager : beforeImager;
  FSyncing = true;
  // For Change 1, the zoom is copied too, multiplied by FZoomRatio towards the after view and
  // divided by it towards the before view. Any other change copies only the view position.
  if (Change == 1) other->SetZoom(From == beforeImager ? From->Zoom() * FZoomRatio : From->Zoom() / FZoomRatio);
  other->SetViewXY(From->ViewX(), From->ViewY());
  FSyncing = false;
}

// ---- defaults, suggestions, quick choice ----

void Tfilterform::SetDefaults() {
  tfilteritem* item = CurrentItem();
  if (!item) return;
  // The editor's filter exists only in the editor, which the rebuild below
  // makes anew: it asks first, with "Nein", which keeps them, as the default.
  if (Editor && Editor->HoldsWork() &&
      (!Application || Application->MessageBox(kResetEditorQuestion, "Bestätigen",
                                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES))
    return;
  // User-filter items keep their values. The panel is rebuilt, which also makes a new editor.
  if (item->Kind != fkUserFilter)
    for (int32_t i = 0; i < item->ParamCount; ++i) item->Params[size_t(i)].Value = item->Params[size_t(i)].Default;
  FAppliedInPlace = false;
  BuildPanel(false);
  RefreshPreview();
}

void Tfilterform::ShowSuggestions() {
  tfilteritem* item = CurrentItem();
  if (!item || Editor) return;
  std::vector<std::unique_ptr<tfilteritem>> variants;
  TFilterRefs refs;
  // Filter Factory filters get 51 variants, the first eight parameters drawn from Random(256);
  // others get one variant per suggestion row.
  const int32_t count = item->Kind == fkFilterFactory ? 51 : item->RowCount;
  for (int32_t v = 0; v < count; ++v) {
    auto variant = std::make_unique<tfilteritem>();
    CopyFilterItem(*item, *variant);
    for (int32_t p = 0; p < kMaxFilterParams; ++p) {
      tfilterparam& par = variant->Params[size_t(p)];
      if (item->Kind == fkFilterFactory)
        par.Value = p < 8 ? IntToStr(Random(256)) : par.Value;
      else
        par.Value = par.Suggestions[size_t(v)];
    }
    refs.push_back({FCatalogue[size_t(CurrentIndex())].Name + " " + IntToStr(v + 1), variant.get()});
    variants.push_back(std::move(variant));
  }
  // The variants live only in this function, so the chosen values are copied back into the item.
  if (refs.empty()) return;
  int32_t chosen = -1;
  if (!ChooseFilterByPreview(*beforeImager, refs, &chosen) || chosen < 0) return;
  const tfilteritem& pick = *variants[size_t(chosen)];
  for (int32_t p = 0; p < kMaxFilterParams; ++p) item->Params[size_t(p)].Value = pick.Params[size_t(p)].Value;
  FAppliedInPlace = false;
  // For user filters the chosen kernel is taken over, and the panel is not rebuilt.
  if (item->Kind == fkUserFilter)
    item->Convolution = pick.Convolution;
  else
    BuildPanel(false);
  RefreshPreview();
}

void Tfilterform::ShowQuickChoice() {
  int32_t chosen = -1;
  if (!ChooseFilterByPreview(*beforeImager, FCatalogue, &chosen) || chosen < 0) return;
  FAppliedInPlace = false;
  // Choosing a filter undoes any trial and switches tab through SelectFilter.
  SelectFilter(chosen);
}

// ---- the main window's entries ----

void ShowFilterDialog(Tform1& Form, tfilterclass& Catalogue, tfilteritem* StartItem) {
  auto dlg = std::make_unique<Tfilterform>(nullptr);
  dlg->SourceCatalogue = &Catalogue;
  dlg->StartItem = StartItem;
  const bool ok = dlg->ShowModal() == mrOk;
  // The results are read before the dialog is destroyed. The line runs only after the dialog is
  // gone, and the menu is rebuilt when the editor changed filter files.
  const std::string line = dlg->CommandLine;
  const bool changed = dlg->FiltersChanged();
  dlg.reset();
  if (ok && !line.empty()) Form.interpreter(&Form, line);
  if (changed) Form.rebuildfiltermenu();
}

void ShowQuickFilterChoice(Tform1& Form) {
  timagerlayer* image = Form.getimager();
  if (!image) return;
  // A filter chosen here runs straight away with its current values, with no dialog.
  tfilteritem* chosen = ChooseFilterByPreview(*image, CatalogueRefs(FilterCatalogue()));
  if (!chosen) return;
  if (Application) Application->ProcessMessages();
  const std::string line = FilterItemToCommand(chosen);
  if (!line.empty()) Form.interpreter(&Form, line);
}

}  // namespace kv
