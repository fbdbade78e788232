// The font chooser over Qt's font dialog, and its scripted stand-in.
#include "platform/ui/font_dialog.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QFontDialog>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/ui/qt_app.h"

namespace kv {

namespace {
// Same pattern as the other dialogs: a lazily made queue, taken from the front by Execute.
std::deque<TFontDialogScript>& FontDialogScripts() {
  static std::deque<TFontDialogScript> q;
  return q;
}
}  // namespace

void AnswerFontDialog(TFontDialogScript Script) { FontDialogScripts().push_back(std::move(Script)); }

bool TFontDialog::Execute() {
  if (!FontDialogScripts().empty()) {
    // The script works on a copy of FFont. Only when it returns true is the copy assigned back, so
    // a cancelling script leaves FFont untouched.
    TFontDialogScript script = std::move(FontDialogScripts().front());
    FontDialogScripts().pop_front();
    TFont f;
    f.Assign(FFont);
    if (!script(f)) return false;
    FFont.Assign(f);
    return true;
  }
  // With no display, the dialog cancels; on an offscreen or minimal platform it aborts, so an
  // unscripted test fails instead of hanging.
  EnsureQtWidgets();
  const QString platform = QGuiApplication::platformName();
  if (RunningWithoutDisplay() || platform == "offscreen" || platform == "minimal") {
    std::fprintf(stderr, "kavrelin: a font dialog was shown with no one to answer it\n");
    if (RunningWithoutDisplay()) return false;
    std::abort();
  }
  QFont initial(QString::fromStdString(FFont.Name()));
  // The height's magnitude is taken as pixels, with at least 1: -13 or 13 gives 13, and 0 gives 1.
  initial.setPixelSize(std::max(1, FFont.Height() < 0 ? -FFont.Height() : FFont.Height()));
  initial.setBold(FFont.Style().Contains(fsBold));
  initial.setItalic(FFont.Style().Contains(fsItalic));
  initial.setUnderline(FFont.Style().Contains(fsUnderline));
  initial.setStrikeOut(FFont.Style().Contains(fsStrikeOut));
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, initial);
  if (!ok) return false;
  FFont.SetName(chosen.family().toStdString());
  // A pixel size is stored as a negative height (13 becomes -13), otherwise the point size is
  // used; with neither, the size stays as it was.
  if (chosen.pixelSize() > 0) FFont.SetHeight(-chosen.pixelSize());
  else if (chosen.pointSize() > 0) FFont.SetSize(chosen.pointSize());
  // Built fresh, so any style besides these four is dropped from FFont.
  TFontStyles style;
  if (chosen.bold()) style.Include(fsBold);
  if (chosen.italic()) style.Include(fsItalic);
  if (chosen.underline()) style.Include(fsUnderline);
  if (chosen.strikeOut()) style.Include(fsStrikeOut);
  FFont.SetStyle(style);
  return true;
}

}  // namespace kv
