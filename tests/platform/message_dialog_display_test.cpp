// A question as the user meets it, shown by the real dialog service on the X
// display (KV_TEST_DISPLAY): a box with "Ja", "Ja, alle", "Nein", "Nein,
// keine" and "Abbrechen", each button giving its own answer, and Escape
// giving "Abbrechen".
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"
#include "platform/ui/qt_app.h"
#include "support/test_display.h"

namespace kv {
namespace {

std::string Label(const QAbstractButton& Button) { return Button.text().remove('&').toStdString(); }

TEST(MessageDialog, YesNoToAllAndCancelOnScreen) {
  if (const char* child = std::getenv("KV_MESSAGE_DIALOG_CHILD"); child && *child) {
    EnsureQtApplication();
    for (const std::string pick : {"Ja", "Ja, alle", "Nein", "Nein, keine", "Abbrechen", "Escape"}) {
      // Once the box is up, its buttons are listed and the picked one pressed.
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        std::vector<std::string> labels;
        for (QAbstractButton* b : box->buttons()) labels.push_back(Label(*b));
        std::sort(labels.begin(), labels.end());
        std::string line = "@buttons";
        for (const std::string& l : labels) line += "|" + l;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (pick == "Escape") {
          QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
          return;
        }
        for (QAbstractButton* b : box->buttons())
          if (Label(*b) == pick) {
            b->click();
            return;
          }
        std::printf("@no button %s\n", pick.c_str());
        box->reject();
      });
      poll.start(20);
      const TModalResult r = MessageDlgSafe("Die Datei \"x.png\" ist bereits vorhanden.\nSoll sie ersetzt werden?",
                                            mtConfirmation, mbYesAllNoAllCancel, mbNoToAll);
      std::printf("@%s=%d\n", pick.c_str(), int(r));
    }
    std::fflush(stdout);
    return;
  }
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  test::TTestDisplayLock lock(display);
  display = lock.Name();
  const std::string out =
      test::RunThisTestOnDisplay(display, "MessageDialog.YesNoToAllAndCancelOnScreen", "KV_MESSAGE_DIALOG_CHILD=1");
  EXPECT_NE(out.find("@buttons|Abbrechen|Ja|Ja, alle|Nein|Nein, keine\n"), std::string::npos) << out;
  for (const auto& [pick, result] : {std::pair<std::string, TModalResult>{"Ja", mrYes},
                                     {"Ja, alle", mrYesToAll},
                                     {"Nein", mrNo},
                                     {"Nein, keine", mrNoToAll},
                                     {"Abbrechen", mrCancel},
                                     {"Escape", mrCancel}})
    EXPECT_NE(out.find("@" + pick + "=" + std::to_string(result) + "\n"), std::string::npos) << pick << "\n" << out;
}

}  // namespace
}  // namespace kv
