// TCustomComboBox over QComboBox, with the owner-drawn items painted from
// the control's DrawItem through an item delegate.
#include "platform/ui/custom_combo.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QStylePainter>
#include <algorithm>
#include <cstring>

#include "platform/graphics/draw_text.h"
#include "platform/graphics/qt_text.h"
#include "platform/rtl/strings.h"
#include "platform/ui/std_peer.h"

namespace kv {
namespace {

// The box is about to show its list.
constexpr UINT CM_DROPDOWN = CM_BASE + 0x100;

// Paints one item through the control into an image of the item's size.
QImage PaintedItem(TCustomComboBox* C, int32_t Index, int32_t W, int32_t H, TOwnerDrawState State) {
  // An empty item rectangle gives a null QImage, and DrawItem is not called at all.
  if (W <= 0 || H <= 0) return {};
  TBitmap b(W, H, pf32bit);
  // DrawItem always paints at (0, 0) of a bitmap the size of the item, wherever the item sits; the
  // caller places the image at the item's top-left.
  Guarded(C, [&] { C->DrawItem(b.Canvas(), Index, Rect(0, 0, W, H), State); });
  QImage img(W, H, QImage::Format_RGB32);
  // The copy goes row by row because each image has its own scan lines; each row is W * 4 bytes (W
  // = 145 gives 580). Format_RGB32 expects 0xFF in the top byte of each pixel.
  for (int32_t y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    std::memcpy(row, b.ScanLine(y), static_cast<size_t>(W) * 4);
    for (int32_t x = 0; x < W; ++x) row[x] |= 0xFF000000u;  // our pixels leave the alpha byte 0
  }
  return img;
}

class TComboPeer : public TStdPeer<QComboBox> {
 public:
  TComboPeer(TControl* Control, QWidget* Parent);
  TCustomComboBox* Combo() const { return static_cast<TCustomComboBox*>(FControl); }

 protected:
  void paintEvent(QPaintEvent* E) override {
    TCustomComboBox* c = Combo();
    // Qt paints the box itself when there is no control, no owner drawing, or an editable style,
    // whose line edit shows the text.
    if (!c || !c->OwnerDraw() || isEditable()) {
      QComboBox::paintEvent(E);
      return;
    }
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Text and icon are cleared so the frame and arrow are drawn with an empty edit field, which
    // the owner-drawn image then fills.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    // With no current item only the empty frame is shown.
    if (currentIndex() < 0) return;
    const QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // The edit field always carries odComboBoxEdit; having the focus adds both odSelected and
    // odFocused.
    TOwnerDrawState s{odComboBoxEdit};
    if (hasFocus()) s += TOwnerDrawState{odSelected, odFocused};
    if (!isEnabled()) s.Include(odDisabled);
    p.drawImage(r.topLeft(), PaintedItem(c, currentIndex(), r.width(), r.height(), s));
  }
  void showPopup() override {
    if (TCustomComboBox* c = Combo()) {
      TStdPeerBusy busy(this);
      // CM_DROPDOWN reaches Dispatch, which runs DropDown, so OnDropDown runs before the list
      // opens.
      Guarded(c, [&] { c->Perform(CM_DROPDOWN, 0, 0); });
    }
    // FControl is read again after the handler has run, not taken from the check before it.
    if (FControl) QComboBox::showPopup();
  }
};

class TItemDelegate : public QStyledItemDelegate {
 public:
  // The peer is the delegate's Qt parent, so the delegate is deleted with it.
  explicit TItemDelegate(TComboPeer* Peer) : QStyledItemDelegate(Peer), FPeer(Peer) {}
  void paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& I) const override {
    TCustomComboBox* c = FPeer->Combo();
    if (!c || !c->OwnerDraw()) {
      QStyledItemDelegate::paint(P, O, I);
      return;
    }
    // List items get only selected, focused and disabled states from the view's flags, never
    // odComboBoxEdit.
    TOwnerDrawState s;
    if (O.state & QStyle::State_Selected) s.Include(odSelected);
    if (O.state & QStyle::State_HasFocus) s.Include(odFocused);
    if (!(O.state & QStyle::State_Enabled)) s.Include(odDisabled);
    P->drawImage(O.rect.topLeft(), PaintedItem(c, I.row(), O.rect.width(), O.rect.height(), s));
  }
  QSize sizeHint(const QStyleOptionViewItem& O, const QModelIndex& I) const override {
    TCustomComboBox* c = FPeer->Combo();
    if (!c || !c->OwnerDraw()) return QStyledItemDelegate::sizeHint(O, I);
    // The row height comes from ItemHeight, so the doItemsLayout in SetItemHeight makes the view
    // ask again; the width is at least 1.
    return QSize(std::max(O.rect.width(), 1), c->ItemHeight());
  }

 private:
  TComboPeer* FPeer;
};

TComboPeer::TComboPeer(TControl* Control, QWidget* Parent) : TStdPeer<QComboBox>(Control, Parent) {
  setItemDelegate(new TItemDelegate(this));
  // Typed text is never added to Qt's list; FItems is the only list, and UpdateQt rebuilds Qt's
  // list from it.
  setInsertPolicy(QComboBox::NoInsert);
}

}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  // This replaces the default style, leaving out csCaptureMouse and csClickEvents.
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
  FWidth = 145;
  FHeight = 21;
  FTabStop = true;
  FColor = clWindow;
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // On switching to a list, the entry whose text equals the current text is chosen, or -1 when
  // none matches.
  if (FStyle == csDropDownList) FItemIndex = IndexOf(FText);
  // The new peer is filled from the fields by the UpdateQt in CreateWnd.
  RecreateWnd();
}

void TCustomComboBox::SetOwnerDraw(bool Value) {
  if (Value == FOwnerDraw) return;
  FOwnerDraw = Value;
  RecreateWnd();
}

void TCustomComboBox::SetItemHeight(int32_t Value) {
  if (Value < 1 || Value == FItemHeight) return;
  FItemHeight = Value;
  // Values below 1 are dropped above; here the view lays out again so sizeHint is asked for the
  // new height.
  if (auto* c = PeerAs<QComboBox>(this)) c->view()->doItemsLayout();
}

int32_t TCustomComboBox::AddItem(const std::string& Text, intptr_t Data) {
  FItems.push_back(Text);
  FData.push_back(Data);
  UpdateQt();
  return Count() - 1;
}

void TCustomComboBox::ClearItems() {
  FItems.clear();
  FData.clear();
  FItemIndex = -1;
  UpdateQt();
}

int32_t TCustomComboBox::IndexOf(const std::string& Text, bool IgnoreCase) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (IgnoreCase ? AnsiSameText(FItems[static_cast<size_t>(i)], Text) : FItems[static_cast<size_t>(i)] == Text)
      return i;
  return -1;
}

void TCustomComboBox::EndUpdate() {
  // Only the outermost EndUpdate pushes to Qt; an EndUpdate with the count already 0 does nothing.
  if (FUpdating > 0 && --FUpdating == 0) UpdateQt();
}

void TCustomComboBox::SetItemIndex(int32_t Value) {
  // Any index out of range, such as Count(), becomes -1.
  if (Value < -1 || Value >= Count()) Value = -1;
  FItemIndex = Value;
  if (Value >= 0) {
    FFromQt = true;  // the text follows the item; nothing is looked up again
    SetText(FItems[static_cast<size_t>(Value)]);
    FFromQt = false;
  } else if (FStyle == csDropDownList) {
    FFromQt = true;
    SetText("");
    FFromQt = false;
  }
  UpdateQt();
}

void TCustomComboBox::Select(int32_t Index) {
  // Unlike SetItemIndex, Select fires Click and Change, and it ignores bad indexes instead of
  // clearing.
  if (Index < 0 || Index >= Count()) return;
  SetItemIndex(Index);
  Click();
  Change();
}

void TCustomComboBox::TypeText(const std::string& Text) {
  if (FStyle == csDropDownList) return;
  UserEditedText(Text);
  UpdateQt();
}

void TCustomComboBox::UserChoseIndex(int32_t Index) { Select(Index); }

// Typing drops the item index; FFromQt keeps CM_TEXTCHANGED from looking up an item or pushing the
// text back to Qt.
void TCustomComboBox::UserEditedText(const std::string& Text) {
  FItemIndex = -1;
  FFromQt = true;
  SetText(Text);
  FFromQt = false;
  Change();
}

bool TCustomComboBox::DroppedDown() const {
  auto* c = PeerAs<QComboBox>(this);
  return c && c->view()->isVisible();
}

void TCustomComboBox::SetDroppedDown(bool Value) {
  // The peer is created first so the list can drop down before the control has been shown.
  HandleNeeded();
  auto* c = PeerAs<QComboBox>(this);
  if (!c) return;
  if (Value) c->showPopup();
  else c->hidePopup();
}

void TCustomComboBox::DrawItem(TCanvas& Canvas, int32_t Index, const TRect& Rect, TOwnerDrawState State) {
  Canvas.Brush().SetStyle(bsSolid);
  // The background is filled before the index check, so an index out of range paints a blank item.
  Canvas.Brush().SetColor(State.Contains(odSelected) ? clHighlight : clWindow);
  Canvas.FillRect(Rect);
  if (Index < 0 || Index >= Count()) return;
  Canvas.Font().Assign(Font());
  Canvas.Font().SetColor(State.Contains(odSelected) ? clHighlightText : clWindowText);
  Canvas.Brush().SetStyle(bsClear);
  TRect r = Rect;
  r.Left += 2;
  DrawText(Canvas, Item(Index), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::SetDropDownCount(int32_t Value) {
  FDropDownCount = std::max(Value, 1);
  UpdateQt();
}

void TCustomComboBox::SetMaxLength(int32_t Value) {
  FMaxLength = std::max(Value, 0);
  UpdateQt();
}

void TCustomComboBox::Click() { TWinControl::Click(); }

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::UpdateQt() {
  // While updating, changes stay in the fields until EndUpdate.
  if (FUpdating) return;
  auto* c = PeerAs<QComboBox>(this);
  if (!c) return;
  // Signals are blocked so the rebuild reaches none of the handlers connected in CreateWnd.
  QSignalBlocker block(c);
  c->setEditable(FStyle != csDropDownList);
  // Every call rebuilds the whole list, so adding n items one by one costs O(n²) unless it is done
  // between BeginUpdate and EndUpdate.
  c->clear();
  for (const std::string& s : FItems) c->addItem(ToQText(s));
  c->setCurrentIndex(FItemIndex);
  c->setMaxVisibleItems(FDropDownCount);
  if (c->isEditable()) {
    QSignalBlocker blockEdit(c->lineEdit());
    // A MaxLength of 0 means no limit, shown as Qt's default of 32767.
    c->lineEdit()->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
    // The text is set only when it differs, so the line edit's cursor survives unrelated updates.
    if (FromQText(c->lineEdit()->text()) != FText) c->lineEdit()->setText(ToQText(FText));
  }
  c->update();
}

void TCustomComboBox::CreateWnd() {
  auto* p = new TComboPeer(this, ParentClientWidget(this));
  SetPeer(p);
  // The peer is filled before the signals are connected.
  UpdateQt();
  // activated comes only from the user's choice and leads to Select, so Click and Change fire.
  QObject::connect(p, qOverload<int>(&QComboBox::activated), p, [p](int Index) {
    p->Signal([&](TControl* c) { static_cast<TCustomComboBox*>(c)->UserChoseIndex(Index); });
  });
  // Only editable styles have a line edit; a change of style recreates the peer, so this
  // connection always matches the current style.
  if (p->lineEdit())
    QObject::connect(p->lineEdit(), &QLineEdit::textEdited, p, [p](const QString& T) {
      p->Signal([&](TControl* c) { static_cast<TCustomComboBox*>(c)->UserEditedText(FromQText(T)); });
    });
}

void TCustomComboBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      TWinControl::Dispatch(Message);
      // Text that came from Qt or from an item choice is already in step with the peer and is not
      // pushed back.
      if (!FFromQt) {
        // Text set by the program: a list shows the entry with that text, an edit the text itself.
        if (FStyle == csDropDownList) FItemIndex = IndexOf(FText);
        UpdateQt();
      }
      return;
    case CM_DROPDOWN:
      DropDown();
      return;
    default:
      TWinControl::Dispatch(Message);
  }
}

}  // namespace kv
