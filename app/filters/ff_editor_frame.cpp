// The Filter Factory editor frame.
#include "app/filters/ff_editor_frame.h"

#include "app/filters/filter_apply.h"
#include "app/filters/input_gate.h"
#include "app/params/file_kinds.h"
#include "components/controls/kv_slider.h"
#include "components/controls/kv_speed_button.h"
#include "imaging/processing/ff_eval.h"
#include "imaging/processing/ff_files.h"
#include "platform/rtl/strings.h"
#include "platform/system/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/memo.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"

namespace kv {

namespace {

// The speed buttons in the order of their names (KvSpeedButton1 .. 8).
struct TFieldButton {
  const char* Caption;
  int32_t Field;
};
// Entry i gives the caption and field of the i-th speed button. The constructor and ChooseField
// both walk this table, so its order sets the left-to-right layout, and entry 0 (red) matches
// FField's start value.
const TFieldButton kFieldButtons[8] = {{"Rot", ffkRed},        {"Grün", ffkGreen},      {"Blau", ffkBlue},
                                       {"Name", ffkTitle},     {"Kategorie", ffkCategory}, {"8BF", ffk8BF},
                                       {"Autor", ffkAuthor},   {"Copyright", ffkCopyright}};

// Only these three channel formulas are checked with FFCheckFormula; every other field is free
// text.
bool IsFormula(int32_t Field) { return Field == ffkRed || Field == ffkGreen || Field == ffkBlue; }

// Line breaks would split one field of the library over several lines.
std::string OneLine(std::string Text) {
  // Each CR and LF becomes a space and the length is kept, so "a\r\nb" becomes "a  b" with two
  // spaces.
  for (char& c : Text)
    if (c == '\r' || c == '\n') c = ' ';
  return Text;
}

}  // namespace

// Builds every control by hand at fixed pixel positions and routes each handler through Gated. It
// ends with ShowFilter so the controls show the current filter of the fresh library.
Tframeuserfilform::Tframeuserfilform(TComponent* AOwner)
    : TFrame(AOwner), FLibrary(std::make_unique<tfflfilter>()), FField(ffkRed) {
  SetName("frameuserfilform");
  SetBounds(0, 0, 560, 250);
  // All labels are 17 pixels high; the lambda returns the new label so the caller can keep it in a
  // public field.
  auto label = [this](int32_t x, int32_t y, int32_t w, const std::string& Caption) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetBounds(x, y, w, 17);
    l->SetCaption(Caption);
    return l;
  };
  // Buttons are 23 pixels high, and their clicks are not coalesced, so every press runs its
  // action.
  auto button = [this](int32_t x, int32_t y, int32_t w, const std::string& Caption, std::function<void()> Click) {
    auto* b = new TButton(this);
    b->SetParent(this);
    b->SetBounds(x, y, w, 23);
    b->SetCaption(Caption);
    b->OnClick = Gated(std::move(Click));
    return b;
  };
  Label1 = label(4, 6, 40, "Filter:");
  Label2 = label(46, 6, 50, "1/1");
  Button6 = button(100, 2, 24, "<", [this] { StepFilter(-1); });
  Button7 = button(126, 2, 24, ">", [this] { StepFilter(1); });
  Button4 = button(152, 2, 24, "+", [this] { InsertFilter(); });
  Button5 = button(178, 2, 24, "-", [this] { DeleteFilter(); });
  // The speed buttons share group index 1. Only the first starts down, matching FField's start
  // value ffkRed.
  for (int32_t i = 0; i < 8; ++i) {
    auto* b = new TKvSpeedButton(this);
    b->SetParent(this);
    b->SetBounds(4 + i * 66, 30, 64, 21);
    b->SetCaption(kFieldButtons[i].Caption);
    b->SetGroupIndex(1);
    b->SetDown(i == 0);
    const int32_t field = kFieldButtons[i].Field;
    // Each handler keeps its own copy of field, taken from the table entry for this button.
    b->OnClick = Gated([this, field] { ChooseField(field); });
    KvSpeedButtons[size_t(i)] = b;
  }
  RichEdit1 = new TMemo(this);
  RichEdit1->SetParent(this);
  RichEdit1->SetBounds(4, 54, 300, 130);
  // Text changes are coalesced. The FShowing check keeps ShowFilter's own SetText from writing the
  // filter back while the controls are being filled.
  RichEdit1->OnChange = Gated([this] {
    if (!FShowing) TakeBack();
  }, true);
  // The error sign, "Stelle:" and the position start hidden; ShowError shows them only for a
  // nonzero position.
  Image1 = label(4, 190, 16, "!");
  Image1->Font().SetColor(clRed);
  Image1->OnClick = Gated([this] { GoToError(); });
  Label3 = label(22, 190, 45, "Stelle:");
  Label4 = label(68, 190, 50, "");
  for (TLabel* l : {Image1, Label3, Label4}) l->SetVisible(false);
  // Eight rows, 24 pixels apart from y 54, so row 3 sits at 54 + 3 * 24 = 126. Each row holds a
  // control-name edit, a 0..255 slider and a label showing the slider's value.
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t y = 54 + i * 24;
    auto* e = new TEdit(this);
    e->SetParent(this);
    e->SetBounds(310, y, 90, 21);
    e->SetTag(i);
    e->OnChange = Gated([this] {
      if (!FShowing) TakeBack();
    }, true);
    Edits[size_t(i)] = e;
    auto* s = new TKvSlider(this);
    s->SetParent(this);
    s->SetBounds(404, y, 110, 21);
    s->SetMinValue(0);
    s->SetMaxValue(255);
    s->SetTag(i);
    // Slider moves are coalesced and only update the label and restart the timer; the library is
    // written later, by the timer's handler.
    s->OnChange = Gated([this, i] { SliderMoved(i); }, true);
    Sliders[size_t(i)] = s;
    ValueLabels[size_t(i)] = label(518, y + 2, 36, "0");
  }
  Button1 = button(4, 220, 90, "Laden ...", [this] {
    // While a filter is applied the library may be lent out, so no file dialog is opened.
    if (FilterApplying()) return;
    TFileDialogRequest r;
    r.FileMustExist = true;
    r.InitialDir = UserDataFolder() + "User Filter";
    r.Filter = AddAllFilesFilter("(FFL) Filter Factory Library|*.ffl|(AFS) Filter Factory File|*.afs");
    TFileDialogResult result;
    // Only the first chosen file is used.
    if (RunFileDialog(r, result) && !result.Files.empty()) LoadLibrary(result.Files.front());
  });
  Button2 = button(98, 220, 90, "Speichern ...", [this] {
    if (FilterApplying()) return;
    TFileDialogRequest r;
    r.Save = true;
    r.OverwritePrompt = true;
    r.InitialDir = UserDataFolder() + "User Filter";
    r.Filter = "(FFL) Filter Factory Library|*.ffl";
    r.DefaultExt = "ffl";
    TFileDialogResult result;
    if (RunFileDialog(r, result) && !result.Files.empty()) SaveLibrary(result.Files.front());
  });
  Button3 = button(192, 220, 70, "Hilfe", [] {
    if (Application) Application->HelpContext(295);
  });
  // Timer1 is a one-shot delay: SliderMoved restarts it, and its handler disables it before
  // calling TakeBack, so a slider that rests for 500 ms is stored once.
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->SetInterval(500);
  Timer1->SetOnTimer(Gated([this] {
    Timer1->SetEnabled(false);
    TakeBack();
  }, true));
  ShowFilter();
}

Tframeuserfilform::~Tframeuserfilform() = default;

TNotifyEvent Tframeuserfilform::Gated(std::function<void()> Action, bool Coalesce) {
  // Changes of one control replace each other while queued: the action reads
  // the control when it runs. Every click counts. What waits is tied to the
  // frame: a rebuild of the dialog's panel frees it, and its actions with it.
  // The gate is looked up at each event: the window sets it after making the frame.
  return [this, Action = std::move(Action), Coalesce](TObject* Sender) {
    // The gate receives the Sender; the action itself ignores it.
    if (Gate)
      Gate->Handler(Action, Coalesce, this)(Sender);
    else
      Action();
  };
}

void Tframeuserfilform::ShowFilter() {
  // FShowing stays set while the controls are filled, so the OnChange handlers raised by SetText
  // and SetValue skip TakeBack.
  FShowing = true;
  const int32_t n = FLibrary->CurrentFilter();
  for (int32_t i = 0; i < 8; ++i) {
    Edits[size_t(i)]->SetText(FLibrary->GetField(ffkControlName, n, i));
    // A control value that is not a number after trimming reads as 0. The label then shows what
    // the slider holds after SetValue, not the stored text.
    const int32_t v = StrToIntDef(Trim(FLibrary->GetField(ffkControlValue, n, i)), 0);
    Sliders[size_t(i)]->SetValue(v);
    ValueLabels[size_t(i)]->SetCaption(IntToStr(Sliders[size_t(i)]->Value()));
  }
  RichEdit1->SetText(FLibrary->GetField(FField, n));
  // Shown 1-based, so the third of five filters reads "3/5".
  Label2->SetCaption(IntToStr(n + 1) + "/" + IntToStr(FLibrary->Count()));
  FShowing = false;
  // A field that is not a formula clears the error display with 0.
  ShowError(IsFormula(FField) ? FFCheckFormula(RichEdit1->Text()) : 0);
  if (OnFilterChange) OnFilterChange(this);
}

void Tframeuserfilform::TakeBack() {
  // This also covers calls from the timer or from SaveLibrary that arrive while ShowFilter is
  // filling the controls.
  if (FShowing) return;
  const int32_t n = FLibrary->CurrentFilter();
  const std::string text = OneLine(RichEdit1->Text());
  // The error position is refreshed, but the text is stored even when the formula fails to parse.
  if (IsFormula(FField)) ShowError(FFCheckFormula(text));
  FLibrary->SetField(text, FField, 0, n);
  for (int32_t i = 0; i < 8; ++i) {
    FLibrary->SetField(OneLine(Edits[size_t(i)]->Text()), ffkControlName, i, n);
    FLibrary->SetField(IntToStr(Sliders[size_t(i)]->Value()), ffkControlValue, i, n);
  }
  if (OnFilterChange) OnFilterChange(this);
}

void Tframeuserfilform::ChooseField(int32_t Field) {
  FField = Field;
  // Each button's down state is set explicitly, so a call from code also moves the highlight.
  for (int32_t i = 0; i < 8; ++i) KvSpeedButtons[size_t(i)]->SetDown(kFieldButtons[i].Field == Field);
  ShowFilter();
}

void Tframeuserfilform::ShowError(int32_t Position) {
  FErrorPosition = Position;
  // At 0 the position label gets an empty caption.
  Label4->SetCaption(Position ? IntToStr(Position) : std::string());
  for (TLabel* l : {Image1, Label3, Label4}) l->SetVisible(Position != 0);
}

void Tframeuserfilform::SliderMoved(int32_t Tag) {
  if (FShowing) return;
  ValueLabels[size_t(Tag)]->SetCaption(IntToStr(Sliders[size_t(Tag)]->Value()));
  // The value is taken back once the slider rests.
  Timer1->SetEnabled(false);
  // Disabling first restarts the 500 ms count, so each further move pushes the store back.
  Timer1->SetEnabled(true);
}

void Tframeuserfilform::StepFilter(int32_t Delta) {
  if (FilterApplying()) return;
  const int32_t n = FLibrary->CurrentFilter() + Delta;
  // Stepping past either end does nothing; at filter 0, "<" leaves the view unchanged.
  if (n < 0 || n >= FLibrary->Count()) return;
  FLibrary->SetCurrentFilter(n);
  ShowFilter();
}

void Tframeuserfilform::InsertFilter() {
  if (FilterApplying()) return;
  // NewFilter gets the current index. ShowFilter then shows whichever filter the library reports
  // as current.
  FLibrary->NewFilter(FLibrary->CurrentFilter());
  ShowFilter();
}

void Tframeuserfilform::DeleteFilter() {
  if (FilterApplying()) return;
  FLibrary->DeleteFilter(FLibrary->CurrentFilter());
  // When the deleted filter was the last one, the current index moves back to the new last filter.
  // With 3 filters and filter 2 deleted, the count becomes 2 and the current index 1.
  if (FLibrary->CurrentFilter() >= FLibrary->Count()) FLibrary->SetCurrentFilter(FLibrary->Count() - 1);
  ShowFilter();
}

void Tframeuserfilform::LoadLibrary(const std::string& FileName) {
  // The file is loaded into a separate library and swapped in only after Load returns, so if Load
  // throws, the shown library stays.
  auto lib = std::make_unique<tfflfilter>();
  lib->Load(FileName);
  // A library without filters would leave nothing to type into: what was
  // typed would go nowhere and be saved as nothing. It starts with a new one.
  if (lib->Count() == 0) lib->NewFilter(0);
  FLibrary = std::move(lib);
  FLibrary->SetCurrentFilter(0);
  FFilesChanged = true;
  ShowFilter();
}

void Tframeuserfilform::SaveLibrary(const std::string& FileName) {
  // TakeBack runs first, so pending edits, such as a slider still waiting on the timer, are in the
  // library before it is saved.
  TakeBack();
  FLibrary->Save(FileName);
  FFilesChanged = true;
}

bool Tframeuserfilform::HoldsWork() const {
  if (!FLibrary) return true;  // lent to a run: assume the worst
  // Compares the lines with those of a default-made library; any difference counts as work.
  const tfflfilter fresh;
  return !FLibrary->Lines().Equals(&fresh.Lines());
}

void Tframeuserfilform::GoToError() {
  // FErrorPosition is 1-based and the selection start 0-based, so an error at position 5 puts the
  // caret before the fifth character; 0 leaves the caret where it is.
  if (FErrorPosition > 0) RichEdit1->SetSelStart(FErrorPosition - 1);
}

}  // namespace kv
