// TCustomEdit over QLineEdit, with the keys routed through the control first.
#include "platform/ui/custom_edit.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <algorithm>
#include <atomic>

#include "platform/graphics/qt_text.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/forms.h"
#include "platform/ui/line_edit_drop.h"
#include "platform/ui/qt_app.h"
#include "platform/ui/std_peer.h"

namespace kv {

namespace {

// The line edit behind a TCustomEdit. Key presses, key releases and drops go to the control before
// the widget may act on them, and a flat frame is painted here because the widget's own frame is
// only the style's sunken one.
class TEditPeer : public TStdPeer<QLineEdit> {
 public:
  TEditPeer(TControl* Control, QWidget* Parent) : TStdPeer<QLineEdit>(Control, Parent) {
    // The edit's own menu would cut and paste behind the control's back.
    setContextMenuPolicy(Qt::NoContextMenu);
  }

  // The frame follows the style bits: the style's sunken edge for WS_EX_CLIENTEDGE, a
  // flat line for WS_BORDER, none otherwise. Children (the buttons inside combo and
  // spin edits) are placed in the window's coordinates, so the frame stays uncovered.
  void ApplyParams(const TCreateParams& Params, int32_t) override {
    // Example: ExStyle without WS_EX_CLIENTEDGE and Style with WS_BORDER turns the widget's frame
    // off, sets FFlat, and gives one pixel of margin on each side so the text stays clear of the
    // line paintEvent draws.
    setFrame((Params.ExStyle & WS_EX_CLIENTEDGE) != 0);
    FFlat = !(Params.ExStyle & WS_EX_CLIENTEDGE) && (Params.Style & WS_BORDER);
    setContentsMargins(FFlat ? 1 : 0, FFlat ? 1 : 0, FFlat ? 1 : 0, FFlat ? 1 : 0);
    update();
  }

 protected:
  // The line is drawn after the widget's own painting so nothing covers it. The rectangle is
  // shrunk by one on the right and bottom so a one-pixel pen stays inside: for a width of 121 the
  // line runs from x 0 to 120.
  void paintEvent(QPaintEvent* E) override {
    QLineEdit::paintEvent(E);
    if (!FFlat) return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 protected:
  // true means the event is used up; nullopt lets the line edit handle it as usual. Key releases
  // are told to the control and still reach the widget.
  std::optional<bool> ToControl(QEvent* E) override {
    if (E->type() == QEvent::KeyPress) return KeyPressed(static_cast<QKeyEvent*>(E));
    if (E->type() == QEvent::KeyRelease) {
      ForwardInput(E);
      return std::nullopt;
    }
    // Dropped text is not inserted by the widget. It goes through InsertAsTyped, so each character
    // passes the control's WM_CHAR handlers as a typed key would.
    if (E->type() == QEvent::Drop)
      return DropTextTyped(this, static_cast<QDropEvent*>(E), [this](const std::string& Text) {
        auto* edit = static_cast<TCustomEdit*>(FControl);
        Guarded(edit, [&] { edit->InsertAsTyped(Text); });
      });
    return TStdPeer<QLineEdit>::ToControl(E);
  }

 private:
  std::optional<bool> KeyPressed(QKeyEvent* Ke) {
    const int key = Ke->key();
    // Dialog keys never reach the line edit; ForwardInput hands them to the form and the control,
    // and the event ends here.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
        key == Qt::Key_Backtab) {
      ForwardInput(Ke);  // the form's dialog keys, then the control
      return true;
    }
    auto* edit = static_cast<TCustomEdit*>(FControl);
    UINT clip = 0;
    // The clipboard shortcuts become WM_PASTE, WM_CUT and WM_COPY through Perform, so a descendant
    // can refuse them. The widget's own handling of the key is skipped by returning true.
    if (Ke->matches(QKeySequence::Paste)) clip = WM_PASTE;
    else if (Ke->matches(QKeySequence::Cut)) clip = WM_CUT;
    else if (Ke->matches(QKeySequence::Copy)) clip = WM_COPY;
    if (clip) {
      Guarded(edit, [&] { edit->Perform(clip); });
      return true;
    }
    // The modifiers, mouse buttons and key state are noted before any message is sent, so handlers
    // that ask for key states see this press.
    NoteInputState(Ke->modifiers(), QGuiApplication::mouseButtons());
    // vk is 0 for a key with no virtual key; then no WM_KEYDOWN is sent, and only the characters
    // go through.
    const uint16_t vk = VirtualKeyOf(key, Ke->modifiers());
    NoteKeyState(vk, true);
    const bool alt = Ke->modifiers() & Qt::AltModifier;
    int32_t keyData = 1 | (alt ? 0x20000000 : 0);
    if (Ke->isAutoRepeat()) keyData |= 0x40000000;
    bool dropped = false, changed = false;
    std::u32string chars;
    // Handlers run under Guarded and may free the control, which clears FControl. That is why
    // FControl is checked in the character loop and again after it.
    Guarded(edit, [&] {
      if (vk) {
        TMessage m{alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, keyData, 0};
        edit->WindowProc(m);
        // A WM_KEYDOWN handler that sets WParam to 0 drops the whole press: no WM_CHAR is sent and
        // nothing is typed.
        if (m.WParam == 0) {
          dropped = true;
          return;
        }
      }
      // One WM_CHAR is sent for each code point in the event's text. changed records that any
      // handler replaced a character; chars keeps what survived, and a zeroed character is left
      // out.
      for (char32_t ch : Ke->text().toUcs4()) {
        if (!FControl) return;
        TMessage m{alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(ch), keyData, 0};
        edit->WindowProc(m);
        if (m.WParam != ch) changed = true;
        if (m.WParam) chars += static_cast<char32_t>(m.WParam);
      }
    });
    if (!FControl || dropped) return true;
    // When no handler touched anything, the original event reaches the widget, which covers keys
    // such as arrows that type nothing.
    if (!changed) return std::nullopt;  // the widget types the key as it came
    // Every character was zeroed, so the press is used up without typing.
    if (chars.empty()) return true;
    const QString text = QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
    // Example: a handler turns 'a' into 'A', so changed is set and chars holds "A". The widget
    // then gets a made-up press carrying only "A", with the keypad modifier removed. The qualified
    // call to QLineEdit::event runs the line edit's own handling, not an override in the peer
    // classes.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Ke->modifiers() & ~Qt::KeypadModifier, text);
    QLineEdit::event(&typed);
    return true;
  }

  // Set by ApplyParams and read by paintEvent.
  bool FFlat = false;
};

// Throughout this file a null result means the control has no widget, and the kept fields stand in
// for it.
QLineEdit* LineEdit(const TControl* C) { return PeerAs<QLineEdit>(C); }

QColor QtColor(TColor C) {
  // ColorToRGB turns a colour such as clWindowText into plain RGB before it is handed to Qt.
  const TColorRef c = ColorToRGB(C);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The text in the font's colour, grey text while disabled; the window's own text
// colour follows the desktop's scheme, so the default leaves the palette alone.
void ApplyTextColor(QLineEdit* E, TColor FontColor) {
  QPalette p = QApplication::palette(E);
  // Only a colour other than clWindowText gets its own palette; the disabled text is set to
  // clGrayText at the same time. The default case installs an empty QPalette, so the widget
  // follows the application's palette again.
  if (FontColor != clWindowText) {
    p.setColor(QPalette::Active, QPalette::Text, QtColor(FontColor));
    p.setColor(QPalette::Inactive, QPalette::Text, QtColor(FontColor));
    p.setColor(QPalette::Disabled, QPalette::Text, QtColor(clGrayText));
    E->setPalette(p);
  } else {
    E->setPalette(QPalette());
  }
}
}  // namespace

std::string ClipboardText() {
  // The Qt application is made sure to exist before its clipboard is used, as in the two functions
  // that follow.
  EnsureQtApplication();
  return QGuiApplication::clipboard()->text().toStdString();
}

int32_t SystemScrollBarWidth() {
  EnsureQtApplication();
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void SetClipboardText(const std::string& Text) {
  EnsureQtApplication();
  QGuiApplication::clipboard()->setText(ToQText(Text));
}

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
  FWidth = 121;
  FHeight = 21;
  FTabStop = true;
  FColor = clWindow;
}

TCustomEdit::~TCustomEdit() = default;

void TCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  UpdateWindowReadOnly();
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  // The frame comes from the create params, which only take effect when the window is made, so a
  // new style needs a new window. An unchanged value returns early and avoids that.
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // Only bsSingle gets a frame. Ctl3D picks between the sunken edge and the flat line, and
  // TEditPeer::ApplyParams reads these bits.
  if (FBorderStyle != bsSingle) return;
  if (FCtl3D) Params.ExStyle |= WS_EX_CLIENTEDGE;
  else Params.Style |= WS_BORDER;
}

void TCustomEdit::UpdateWindowReadOnly() {
  // WindowReadOnly can be overridden, so the widget may stay read-only while FReadOnly is false.
  if (QLineEdit* e = LineEdit(this)) e->setReadOnly(WindowReadOnly());
}

void TCustomEdit::SetMaxLength(int32_t Value) {
  // Negative values become 0, and 0 hands the widget 32767.
  FMaxLength = std::max(0, Value);
  if (QLineEdit* e = LineEdit(this)) e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TCustomEdit::SetAlignment(TAlignment Value) {
  // The early return on an unchanged value is why CreateWnd resets FAlignment before it calls
  // this.
  if (Value == FAlignment) return;
  FAlignment = Value;
  if (QLineEdit* e = LineEdit(this))
    e->setAlignment((FAlignment == taRightJustify ? Qt::AlignRight
                     : FAlignment == taCenter     ? Qt::AlignHCenter
                                                  : Qt::AlignLeft) |
                    Qt::AlignVCenter);
}

int32_t TCustomEdit::SelStart() const {
  // With nothing selected, the start is the caret position. Without a widget, the kept value is
  // returned.
  if (QLineEdit* e = LineEdit(this)) return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
  return FSelStart;
}

int32_t TCustomEdit::SelLength() const {
  if (QLineEdit* e = LineEdit(this)) return static_cast<int32_t>(e->selectedText().size());
  return FSelLength;
}

void TCustomEdit::SetSelStart(int32_t Value) {
  FSelStart = std::max(0, Value);
  // Setting the start collapses the selection to an empty one at that place.
  FSelLength = 0;
  if (QLineEdit* e = LineEdit(this)) e->setCursorPosition(FSelStart);
}

void TCustomEdit::SetSelLength(int32_t Value) {
  FSelLength = std::max(0, Value);
  if (QLineEdit* e = LineEdit(this)) {
    const int start = SelStart();
    // The selection runs from the current start: a start of 3 and a length of 2 select the
    // characters at 3 and 4.
    e->setSelection(start, FSelLength);
  }
}

std::string TCustomEdit::SelText() const {
  if (QLineEdit* e = LineEdit(this)) return FromQText(e->selectedText());
  const QString t = ToQText(FText);
  // Without a widget, the kept selection is cut from Text.
  return FromQText(t.mid(FSelStart, FSelLength));
}

void TCustomEdit::SetSelText(const std::string& Value) {
  QString t = ToQText(FText);
  // Start and length are clamped to the text. Example: "abcdef" with start 2 and length 10 gives a
  // length of 4; replacing with "X" yields "abX" and puts the caret at 3, after the insert.
  const int start = std::min<int>(SelStart(), static_cast<int>(t.size()));
  const int len = std::min<int>(SelLength(), static_cast<int>(t.size()) - start);
  t.replace(start, len, ToQText(Value));
  SetText(FromQText(t));
  SetSelStart(start + static_cast<int32_t>(ToQText(Value).size()));
}

void TCustomEdit::SelectAll() {
  FSelStart = 0;
  // The kept fields are updated even when there is a widget, so they agree with it if the widget
  // goes away.
  FSelLength = static_cast<int32_t>(ToQText(FText).size());
  if (QLineEdit* e = LineEdit(this)) e->selectAll();
}

void TCustomEdit::ClearSelection() {
  // An empty selection leaves the text alone.
  if (SelLength() > 0) SetSelText("");
}

void TCustomEdit::SetEditRect(const TRect& R) {
  FEditRect = R;
  // Until an edit rect is set, the widget's text margins are never touched.
  FHasEditRect = true;
  UpdateEditRect();
}

void TCustomEdit::UpdateEditRect() {
  if (!FHasEditRect) return;
  // The right margin is the distance from Right to the client's right edge: with ClientWidth 121
  // and Right 100 it is 21. Negative margins become 0. This depends on the width, so WM_SIZE calls
  // it again.
  if (QLineEdit* e = LineEdit(this))
    e->setTextMargins(std::max(0, FEditRect.Left), 0, std::max(0, ClientWidth() - FEditRect.Right), 0);
}

void TCustomEdit::SetCaretVisible(bool Value) { FCaretVisible = Value; }

void TCustomEdit::SetShownText(const std::optional<std::string>& Value) {
  FShownText = Value;
  if (QLineEdit* e = LineEdit(this)) {
    const QString t = ToQText(ShownText());
    // An equal text is not set again, so the caret and selection are not reset. The blocker stops
    // textChanged from reaching TextEdited, which would otherwise drop FShownText and take the
    // shown text as typed.
    if (e->text() == t) return;
    QSignalBlocker block(e);
    e->setText(t);
  }
}

void TCustomEdit::CreateWnd() {
  auto* p = new TEditPeer(this, ParentClientWidget(this));
  SetPeer(p);
  p->ApplyParams(CurrentParams(), FBorderWidth);
  // The text is set before textChanged is connected, so filling the new widget does not count as
  // typing.
  p->setText(ToQText(ShownText()));
  p->setReadOnly(WindowReadOnly());
  ApplyTextColor(p, Font().Color());
  p->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
  const TAlignment a = FAlignment;
  // The alignment is reset so SetAlignment does not return early and does pass the value to the
  // new widget.
  FAlignment = taLeftJustify;
  SetAlignment(a);
  UpdateEditRect();
  // Every change the widget makes (typing, cut, insert) comes back through the peer's Signal as
  // TextEdited.
  QObject::connect(p, &QLineEdit::textChanged, p, [p](const QString& V) {
    p->Signal([&](TControl* c) { static_cast<TCustomEdit*>(c)->TextEdited(FromQText(V)); });
  });
}

void TCustomEdit::TextEdited(const std::string& Value) {
  // The shown text is given up first, so once the user types, the window shows Text again.
  FShownText.reset();  // what was typed is the text now
  if (Value == FText) return;
  // Only a real change sets Modified; the widget echoing Text back does not.
  FModified = true;
  SetText(Value);
}

void TCustomEdit::InsertAsTyped(const std::string& Text) {
  // Kept so that a single change can be raised at the end, and only when the text differs.
  const std::string before = FText;
  {
    // Beeps from the characters' handlers are gathered so that the whole insert makes at most one.
    TBeepGroup beeps;
    // Sets FInsertingTyped for the scope and restores its earlier value on leaving, even on an
    // exception, so a nested insert finds it still set.
    struct THold {
      bool& Flag;
      const bool Was;
      explicit THold(bool& F) : Flag(F), Was(F) { Flag = true; }
      ~THold() { Flag = Was; }
    } hold(FInsertingTyped);
    for (size_t i = 0; i < Text.size();) {
      const char32_t ch = utf8::Next(Text, i);
      // Control characters (code points below 32, and 127) are skipped, so pasted line breaks
      // never enter.
      if (ch < 32 || ch == 0x7f) continue;
      TMessage m{WM_CHAR, static_cast<WPARAM>(ch), 1, 0};
      WindowProc(m);
      // A handler that zeroes the character drops it.
      if (m.WParam == 0) continue;
      const auto typed = static_cast<char32_t>(m.WParam);
      // One character at a time: a filter may judge the next by the text so far.
      if (QLineEdit* e = LineEdit(this)) {
        // insert replaces the selection at the caret. The resulting textChanged reaches SetText,
        // but CM_TEXTCHANGED raises no change while FInsertingTyped is set.
        e->insert(QString::fromUcs4(&typed, 1));
      } else {
        std::string one;
        utf8::Append(one, typed);
        // Without a widget, the kept selection is replaced instead.
        SetSelText(one);
      }
    }
  }
  // Example: pasting "ab\ncd" sends four WM_CHARs, skips the line break and raises one change. For
  // a nested insert the flag still holds the outer value, true, so only the outer insert reports.
  if (FText == before || FInsertingTyped) return;  // a nested insert: the outer one tells
  FModified = true;
  Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

// A negative key state means the left button is down, so entering by a click keeps the caret where
// the click put it.
void TCustomEdit::DoEnter() {
  // A click places the caret where it lands; the keyboard selects the whole text.
  if (FAutoSelect && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      TWinControl::Dispatch(Message);
      // The widget shows what it should; a text changed while the widget's own
      // change is being handled (a reformat) goes back to it as well.
      if (QLineEdit* e = LineEdit(this))
        if (const QString t = ToQText(ShownText()); e->text() != t) {
          // The widget is brought in line with ShownText under a blocker, so this does not come
          // back as TextEdited.
          QSignalBlocker block(e);
          e->setText(t);
        }
      // During InsertAsTyped each character's change is held back; the insert raises one at its
      // end.
      if (!FInsertingTyped) Change();
      return;
    case WM_SIZE:
      TWinControl::Dispatch(Message);
      // The margins depend on ClientWidth.
      UpdateEditRect();
      return;
    case CM_FONTCHANGED:
      TWinControl::Dispatch(Message);
      if (QLineEdit* e = LineEdit(this)) ApplyTextColor(e, Font().Color());
      return;
    case CM_CTL3DCHANGED:
      TWinControl::Dispatch(Message);
      // Ctl3D only chooses between the sunken edge and the flat line, so only bsSingle needs a new
      // window.
      if (FBorderStyle == bsSingle) RecreateWnd();
      return;
    default:
      TWinControl::Dispatch(Message);
  }
}

// Runs for the clipboard messages no handler took. With a widget, cut and copy are left to it, and
// their text change comes back through TextEdited. Without one, the kept selection is used. Paste
// is always typed through InsertAsTyped, so character filters hold for it.
void TCustomEdit::DefaultHandler(TMessage& Message) {
  QLineEdit* e = LineEdit(this);
  switch (Message.Msg) {
    case WM_CUT:
      if (e && !e->isReadOnly()) e->cut();
      else if (!e && !WindowReadOnly() && FSelLength > 0) {
        SetClipboardText(SelText());
        SetSelText("");
      }
      return;
    case WM_COPY:
      if (e) e->copy();
      else if (FSelLength > 0) SetClipboardText(SelText());
      return;
    case WM_PASTE:
      // The widget's read-only state comes from WindowReadOnly, so both branches test the same
      // rule.
      if (e ? !e->isReadOnly() : !WindowReadOnly()) InsertAsTyped(ClipboardText());
      return;
    default:
      TWinControl::DefaultHandler(Message);
  }
}

const TPropertyTable& TCustomEdit::PropertyTable() const {
  // The table is built once, on the first call, on top of TWinControl's.
  static const auto& table = TPropertyTable::Make<TCustomEdit>(TWinControl::PropertyTable(), [](auto& p) {
    p.String("Text", [](const TCustomEdit& E) { return E.Text(); },
             [](TCustomEdit& E, const std::string& V) { E.SetText(V); });
    p.Bool("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    p.Integer("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
    p.Bool("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
    p.Enum("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle, {"bsNone", "bsSingle"}).Default(bsSingle);
    p.Method("OnChange");
  });
  return table;
}

}  // namespace kv
