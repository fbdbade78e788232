// The multi-line edit.
#include "platform/ui/memo.h"

#include <algorithm>

#include <QtCore/QSignalBlocker>
#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>

#include "platform/rtl/string_list.h"
#include "platform/ui/std_peer.h"

namespace kv {

namespace {

// Enter in a memo makes a new line: it goes to the widget instead of the
// form's default button. Escape and Tab stay the form's.
class TMemoPeer : public TStdPeer<QPlainTextEdit> {
 public:
  using TStdPeer<QPlainTextEdit>::TStdPeer;

 protected:
  // Key presses and releases of Return and Enter get no decision here; every other event goes
  // through the base routing.
  std::optional<bool> ToControl(QEvent* E) override {
    if (E->type() == QEvent::KeyPress || E->type() == QEvent::KeyRelease) {
      const int key = static_cast<QKeyEvent*>(E)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) return std::nullopt;
    }
    return TStdPeer<QPlainTextEdit>::ToControl(E);
  }
};

}  // namespace

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
  FWidth = 185;
  FHeight = 89;
  FTabStop = true;
  FColor = clWindow;
}

TMemo::~TMemo() = default;

void TMemo::GetLines(TStrings& Lines) const {
  Lines.Clear();
  const std::string& text = Text();
  size_t start = 0;
  while (start < text.size()) {
    // Splits at '\n' and strips one '\r' before it, so CRLF text gives the same lines; "a\n\nb"
    // gives "a", "", "b", a trailing newline adds no empty line ("a\nb\n" gives two), and an empty
    // text gives none.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Lines.Add(line);
    start = end + 1;
  }
}

void TMemo::SetLines(const TStrings& Lines) {
  std::string text;
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    // Lines are joined by '\n' with no newline after the last.
    if (i) text += '\n';
    text += Lines.Strings(i);
  }
  SetText(text);
}

int32_t TMemo::SelStart() const {
  // With a widget the caret is read from its cursor; FSelStart serves only when there is none.
  if (auto* e = PeerAs<QPlainTextEdit>(this)) return e->textCursor().position();
  return FSelStart;
}

void TMemo::SetSelStart(int32_t Value) {
  // Clamped to the text's length, and again to the widget's text when a widget exists.
  FSelStart = std::clamp<int32_t>(Value, 0, static_cast<int32_t>(Text().size()));
  if (auto* e = PeerAs<QPlainTextEdit>(this)) {
    QTextCursor c = e->textCursor();
    c.setPosition(std::min<int32_t>(FSelStart, static_cast<int32_t>(e->toPlainText().size())));
    e->setTextCursor(c);
  }
}

void TMemo::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  ApplyScrollBars();
}

void TMemo::ApplyScrollBars() {
  auto* e = PeerAs<QPlainTextEdit>(this);
  // Without a widget nothing is applied; CreateWnd applies the style once the widget exists.
  if (!e) return;
  const bool horz = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
  const bool vert = FScrollBars == ssVertical || FScrollBars == ssBoth;
  // Requested bars are always shown and the others only as needed; a horizontal bar also turns
  // line wrapping off.
  e->setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  e->setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  e->setLineWrapMode(horz ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

void TMemo::CreateWnd() {
  auto* p = new TMemoPeer(this, ParentClientWidget(this));
  SetPeer(p);
  // The text is set before textChanged is connected, so filling the new widget does not come back
  // as a change.
  p->setPlainText(QString::fromStdString(Text()));
  ApplyScrollBars();
  QObject::connect(p, &QPlainTextEdit::textChanged, p, [p]() {
    p->Signal([&](TControl* c) {
      auto* m = static_cast<TMemo*>(c);
      // FFromQt marks this SetText as coming from the widget, so Dispatch does not write the text
      // back into it.
      m->FFromQt = true;
      m->SetText(p->toPlainText().toStdString());
      m->FFromQt = false;
    });
  });
}

void TMemo::Dispatch(TMessage& Message) {
  TWinControl::Dispatch(Message);
  if (Message.Msg != CM_TEXTCHANGED) return;
  if (!FFromQt)
    if (auto* e = PeerAs<QPlainTextEdit>(this)) {
      // Blocking the widget's signals keeps setPlainText from firing textChanged and sending the
      // same text back.
      QSignalBlocker block(e);
      e->setPlainText(QString::fromStdString(Text()));
    }
  // OnChange fires for changes from either side.
  if (OnChange) OnChange(this);
}

}  // namespace kv
