// The help text view.
#include "platform/ui/help_browser.h"

#include <QtWidgets/QTextBrowser>

#include "platform/system/file_lock.h"
#include "platform/ui/std_peer.h"

namespace kv {

// The browser is a tab stop, takes double clicks and shows its text as its caption; the window
// background colour suits a page of text.
THelpBrowser::THelpBrowser(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
  FWidth = 400;
  FHeight = 300;
  FTabStop = true;
  FColor = clWindow;
}

THelpBrowser::~THelpBrowser() = default;

bool THelpBrowser::LoadFromFile(const std::string& FileName) {
  std::string text;
  // A help text is small; a larger file is not one of ours.
  constexpr int64_t kMaxHelpBytes = 4 << 20;
  // When the read fails, neither the stored file name nor the shown text changes.
  if (!ReadFileToString(FileName, text, kMaxHelpBytes)) return false;
  FFileName = FileName;
  // Before the peer exists, CreateWnd picks this text up from Text().
  SetText(text);
  return true;
}

void THelpBrowser::CreateWnd() {
  // The peer's Qt parent is the parent control's client widget; later messages reach it through
  // PeerAs.
  auto* p = new TStdPeer<QTextBrowser>(this, ParentClientWidget(this));
  SetPeer(p);
  p->setReadOnly(true);
  // Links in the text are not handed to any outside program.
  p->setOpenExternalLinks(false);
  p->setLineWrapMode(QTextEdit::WidgetWidth);
  p->setPlainText(QString::fromStdString(Text()));
}

void THelpBrowser::Dispatch(TMessage& Message) {
  TWinControl::Dispatch(Message);
  // The base class handles every message first; only a text change is copied to the peer, and only
  // once the peer exists.
  if (Message.Msg != CM_TEXTCHANGED) return;
  if (auto* b = PeerAs<QTextBrowser>(this)) b->setPlainText(QString::fromStdString(Text()));
}

}  // namespace kv
