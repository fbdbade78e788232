// The standard controls over Qt's line edit, check box, combo box, group box
// and progress bar; the label paints itself.
#include "platform/ui/std_controls.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <algorithm>

#include "platform/graphics/qt_text.h"
#include "platform/ui/form_scaling.h"
#include "platform/ui/std_peer.h"

namespace kv {

// Each "&" is dropped and the character after it kept; a doubled "&&" yields one literal "&".
// Traced: "&File" gives "File", "A&&B" gives "A&B", "&&&x" gives "&x", and a trailing "&"
// vanishes.
std::string StripAccelerator(const std::string& Caption) {
  std::string out;
  // The result is never longer than the input, so one reservation is enough.
  out.reserve(Caption.size());
  for (size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&') {
      if (i + 1 < Caption.size() && Caption[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += Caption[i];
  }
  return out;
}

// ---- TLabel ----

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle.Include(csSetCaption);
  FParentColor = true;
  // FAutoSize starts true, so AdjustSize replaces these defaults once text or font changes.
  FWidth = 65;
  FHeight = 17;
}

void TLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  // Turning auto size off keeps the current bounds, because AdjustSize returns at once when it is
  // off.
  FAutoSize = Value;
  AdjustSize();
}

void TLabel::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Invalidate();
}

void TLabel::AdjustSize() {
  if (!FAutoSize) return;
  // The canvas gets the shown font before measuring, so the extent matches what Paint draws.
  AssignShownFont(*this, Canvas().Font());
  const std::string t = StripAccelerator(FText);
  // An empty caption is measured as a space so the label keeps one line's height, with its width
  // set to 0.
  const TSize sz = Canvas().TextExtent(t.empty() ? std::string(" ") : t);
  // Left and top stay put, so the label grows to the right and downward.
  SetBounds(FLeft, FTop, t.empty() ? 0 : sz.cx, sz.cy);
}

void TLabel::Dispatch(TMessage& Message) {
  // The base handler runs first, so the new text or font is already in place when AdjustSize
  // measures it.
  TGraphicControl::Dispatch(Message);
  if (Message.Msg == CM_TEXTCHANGED || Message.Msg == CM_FONTCHANGED) {
    AdjustSize();
    Invalidate();
  }
}

void TLabel::Paint() {
  TCanvas& c = Canvas();
  if (!FTransparent) {
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
  }
  // A clear brush draws the text without a box behind it, which lets a transparent label show its
  // parent.
  c.Brush().SetStyle(bsClear);
  AssignShownFont(*this, c.Font());
  if (!Enabled()) c.Font().SetColor(clGrayText);
  c.TextOut(0, 0, StripAccelerator(FText));
}

// ---- TEdit ----

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
  FWidth = 121;
  FHeight = 21;
  FTabStop = true;
  FColor = clWindow;
}

TEdit::~TEdit() = default;

void TEdit::SetReadOnly(bool Value) {
  // The field is kept even without a peer; CreateWnd copies it to the widget when the window is
  // made.
  FReadOnly = Value;
  if (auto* e = PeerAs<QLineEdit>(this)) e->setReadOnly(Value);
}

void TEdit::CreateWnd() {
  // The peer is built from the fields, so an edit filled before its window exists shows that text
  // and read-only state.
  auto* p = new TStdPeer<QLineEdit>(this, ParentClientWidget(this));
  SetPeer(p);
  p->setText(ToQText(FText));
  p->setReadOnly(FReadOnly);
  // The handler is wired to textEdited, not textChanged, so only user edits reach it. FFromQt
  // brackets SetText so Dispatch does not write the same text back into the widget, which would
  // move the caret.
  QObject::connect(p, &QLineEdit::textEdited, p, [p](const QString& V) {
    p->Signal([&](TControl* c) {
      auto* e = static_cast<TEdit*>(c);
      e->FFromQt = true;
      e->SetText(FromQText(V));
      e->FFromQt = false;
    });
  });
}

void TEdit::Change() {
  if (OnChange) OnChange(this);
}

void TEdit::Dispatch(TMessage& Message) {
  TWinControl::Dispatch(Message);
  if (Message.Msg != CM_TEXTCHANGED) return;
  // Text set by the program goes to the widget with its signals blocked, so setText feeds nothing
  // back. OnChange still runs for program and user changes alike.
  if (!FFromQt)
    if (auto* e = PeerAs<QLineEdit>(this)) {
      QSignalBlocker block(e);
      e->setText(ToQText(FText));
    }
  Change();
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
  FWidth = 97;
  FHeight = 17;
  FTabStop = true;
}

TCheckBox::~TCheckBox() = default;

void TCheckBox::SetChecked(bool Value) {
  // An unchanged state raises no OnClick, so Toggle always raises one.
  if (Value == FChecked) return;
  FChecked = Value;
  // The widget is updated before Click, so an OnClick handler reading the widget sees the new
  // state.
  UpdateQt();
  Click();
}

void TCheckBox::Click() { TWinControl::Click(); }

void TCheckBox::UpdateQt() {
  auto* b = PeerAs<QCheckBox>(this);
  if (!b) return;
  // Blocking signals keeps setChecked from emitting toggled and re-entering SetChecked.
  QSignalBlocker block(b);
  b->setText(QString::fromStdString(FText));
  b->setChecked(FChecked);
}

void TCheckBox::CreateWnd() {
  auto* p = new TStdPeer<QCheckBox>(this, ParentClientWidget(this));
  SetPeer(p);
  UpdateQt();
  // A user click reaches SetChecked, which stores the state and raises OnClick; the widget already
  // shows the new state.
  QObject::connect(p, &QCheckBox::toggled, p, [p](bool On) {
    p->Signal([&](TControl* c) { static_cast<TCheckBox*>(c)->SetChecked(On); });
  });
}

void TCheckBox::Dispatch(TMessage& Message) {
  TWinControl::Dispatch(Message);
  if (Message.Msg == CM_TEXTCHANGED) UpdateQt();
}

// ---- TComboBox ----

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = TControlStyle{csDoubleClicks};
  FWidth = 145;
  FHeight = 21;
  FTabStop = true;
}

TComboBox::~TComboBox() = default;

int32_t TComboBox::AddItem(const std::string& Text, intptr_t Data) {
  // FItems and FData always grow together, so the returned index is valid in both; the whole Qt
  // list is then refilled.
  FItems.push_back(Text);
  FData.push_back(Data);
  UpdateQt();
  return Count() - 1;
}

void TComboBox::SetItems(const std::vector<std::string>& Items) {
  FItems = Items;
  FData.assign(Items.size(), 0);
  // All data values reset to 0. A selection past the new end becomes -1: index 4 with 3 new items
  // gives -1.
  if (FItemIndex >= Count()) FItemIndex = -1;
  UpdateQt();
}

void TComboBox::ClearItems() {
  FItems.clear();
  FData.clear();
  FItemIndex = -1;
  UpdateQt();
}

void TComboBox::SetItemIndex(int32_t Value) {
  // Anything outside -1..Count()-1 means no entry: 7 with 3 items gives -1. No OnChange is raised.
  if (Value < -1 || Value >= Count()) Value = -1;
  if (Value == FItemIndex) return;
  FItemIndex = Value;
  if (FEditable && Value >= 0) {
    // An edit shows the chosen entry's text.
    FFromUser = true;
    SetText(FItems[static_cast<size_t>(Value)]);
    FFromUser = false;
  }
  UpdateQt();
}

void TComboBox::SetEditable(bool Value) {
  if (Value == FEditable) return;
  FEditable = Value;
  // Editability and the line edit's connections are set only in CreateWnd, so the window must be
  // made again.
  RecreateWnd();
}

void TComboBox::TypeText(const std::string& Text) {
  if (!FEditable) return;
  UserEditedText(Text);
  UpdateQt();
}

void TComboBox::UserEditedText(const std::string& Text) {
  // The edit already shows it: refilling the box would move the caret.
  FItemIndex = -1;
  FFromUser = true;
  SetText(Text);
  FFromUser = false;
  if (OnChange) OnChange(this);
}

void TComboBox::Dispatch(TMessage& Message) {
  TWinControl::Dispatch(Message);
  // Text set by the program shows in an edit at once.
  if (Message.Msg == CM_TEXTCHANGED && FEditable && !FFromUser) UpdateQt();
}

int32_t TComboBox::IndexOf(const std::string& Text) const {
  // With duplicate texts, the first index is returned.
  auto it = std::find(FItems.begin(), FItems.end(), Text);
  return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

void TComboBox::Select(int32_t Index) {
  // OnChange runs even when the index is unchanged or was normalised to -1.
  SetItemIndex(Index);
  if (OnChange) OnChange(this);
}

void TComboBox::FinishEdit() {
  if (FEditable && OnEditDone) OnEditDone(this);
}

void TComboBox::UpdateQt() {
  auto* b = PeerAs<QComboBox>(this);
  if (!b) return;
  // Each change rebuilds the widget's whole list, and blocking signals keeps that rebuild from
  // reporting itself as a change.
  QSignalBlocker block(b);
  b->clear();
  for (const std::string& s : FItems) b->addItem(ToQText(s));
  b->setCurrentIndex(FItemIndex);
  // In an editable box, setCurrentIndex puts the entry's text into the edit. Writing Text
  // afterwards keeps the control's own text, such as a typed one, shown.
  if (FEditable && b->lineEdit()) {
    QSignalBlocker blockEdit(b->lineEdit());
    b->lineEdit()->setText(ToQText(Text()));
  }
}

void TComboBox::CreateWnd() {
  auto* p = new TStdPeer<QComboBox>(this, ParentClientWidget(this));
  SetPeer(p);
  // The box is made editable before UpdateQt, so the line edit exists when its text is filled in.
  p->setEditable(FEditable);
  UpdateQt();
  // A line edit exists only in an editable box, so a plain list gets only the activated
  // connection.
  if (p->lineEdit())
    QObject::connect(p->lineEdit(), &QLineEdit::textEdited, p, [p](const QString& T) {
      p->Signal([&](TControl* c) { static_cast<TComboBox*>(c)->UserEditedText(FromQText(T)); });
    });
  if (p->lineEdit())
    QObject::connect(p->lineEdit(), &QLineEdit::editingFinished, p,
                     [p] { p->Signal([](TControl* c) { static_cast<TComboBox*>(c)->FinishEdit(); }); });
  // activated comes only from the user, as OnChange does.
  QObject::connect(p, &QComboBox::activated, p, [p](int Index) {
    // Qt's index equals the FItems index because UpdateQt adds the entries in order.
    p->Signal([&](TControl* c) { static_cast<TComboBox*>(c)->Select(Index); });
  });
}

// ---- TGroupBox ----

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = TControlStyle{csAcceptsControls, csSetCaption, csDoubleClicks};
  FWidth = 185;
  FHeight = 105;
}

TGroupBox::~TGroupBox() = default;

void TGroupBox::CreateWnd() {
  auto* p = new TStdPeer<QGroupBox>(this, ParentClientWidget(this));
  SetPeer(p);
  // The title is shown without accelerator marks; Dispatch repeats this whenever the text changes.
  p->setTitle(QString::fromStdString(StripAccelerator(FText)));
}

void TGroupBox::Dispatch(TMessage& Message) {
  TWinControl::Dispatch(Message);
  if (Message.Msg == CM_TEXTCHANGED)
    if (auto* g = PeerAs<QGroupBox>(this)) g->setTitle(QString::fromStdString(StripAccelerator(FText)));
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
  // The style set is empty and FTabStop keeps its default, unlike the other windowed controls
  // here.
  FControlStyle = TControlStyle{};
  FWidth = 150;
  FHeight = 16;
}

TProgressBar::~TProgressBar() = default;

void TProgressBar::SetRange(int32_t AMin, int32_t AMax) {
  FMin = AMin;
  // A maximum below the minimum collapses to it: SetRange(10, 5) gives 10..10 and moves the
  // position to 10.
  FMax = std::max(AMin, AMax);
  FPosition = std::clamp(FPosition, FMin, FMax);
  UpdateQt();
}

void TProgressBar::SetPosition(int32_t Value) {
  // With the range 0..100, SetPosition(150) stores 100; a value equal to the current one updates
  // nothing.
  Value = std::clamp(Value, FMin, FMax);
  if (Value == FPosition) return;
  FPosition = Value;
  UpdateQt();
}

void TProgressBar::UpdateQt() {
  auto* b = PeerAs<QProgressBar>(this);
  if (!b) return;
  // The range goes before the value, so the value lands inside the widget's new range.
  b->setRange(FMin, FMax);
  b->setValue(FPosition);
}

void TProgressBar::CreateWnd() {
  auto* p = new TStdPeer<QProgressBar>(this, ParentClientWidget(this));
  SetPeer(p);
  // The bar shows no percentage text.
  p->setTextVisible(false);
  UpdateQt();
}

}  // namespace kv
