// The colour chooser over Qt's colour dialog, and its scripted stand-in.
#include "platform/ui/color_dialog.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QColorDialog>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/ui/qt_app.h"

namespace kv {

namespace {
// Answers queued for coming dialogs, first in first out; each Execute uses at most one.
std::deque<TColorDialogScript>& ColorDialogScripts() {
  static std::deque<TColorDialogScript> q;
  return q;
}
// Every Execute records its title here, scripted or not.
std::string& LastTitle() {
  static std::string t;
  return t;
}
}  // namespace

void AnswerColorDialog(TColorDialogScript Script) { ColorDialogScripts().push_back(std::move(Script)); }
int32_t PendingColorAnswers() { return static_cast<int32_t>(ColorDialogScripts().size()); }
std::string LastColorDialogTitle() { return LastTitle(); }

// A queued script gets a copy of the current colour: false cancels and leaves FColor as it was,
// true takes whatever the script left in the copy.
bool TColorDialog::Execute() {
  LastTitle() = FTitle;
  if (!ColorDialogScripts().empty()) {
    TColorDialogScript script = std::move(ColorDialogScripts().front());
    ColorDialogScripts().pop_front();
    TColor c = FColor;
    if (!script(c)) return false;
    FColor = c;
    return true;
  }
  EnsureQtWidgets();
  const QString platform = QGuiApplication::platformName();
  // No one would see the dialog: a run without a display cancels, and an offscreen or minimal
  // platform aborts.
  if (RunningWithoutDisplay() || platform == "offscreen" || platform == "minimal") {
    // Nobody sees the screen: a run without one cancels, an unscripted test fails at once.
    std::fprintf(stderr, "kavrelin: a colour dialog was shown with no one to answer it\n");
    if (RunningWithoutDisplay()) return false;
    std::abort();
  }
  // The dialog starts at the colour's RGB value, so system colours are resolved first; a cancelled
  // dialog gives an invalid QColor.
  const TColorRef rgb = ColorToRGB(FColor);
  const QColor chosen = QColorDialog::getColor(QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)), nullptr,
                                                     QString::fromStdString(FTitle));
  if (!chosen.isValid()) return false;
  // Only red, green and blue are kept; any alpha from the dialog is dropped.
  FColor = static_cast<TColor>(RGB(static_cast<uint8_t>(chosen.red()), static_cast<uint8_t>(chosen.green()),
                                   static_cast<uint8_t>(chosen.blue())));
  return true;
}

}  // namespace kv
