// A question as the user meets it, shown by the real dialog service on the X
// display (KV_TEST_DISPLAY): a box with "Ja", "Ja, alle", "Nein", "Nein,
// keine" and "Abbrechen", each button giving its own answer, and Escape
// giving "Abbrechen"; and a name in the input box and the print dialog's
// file name, which come back as the bytes they were.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/printer.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_app.h"
#include "support/temp_files.h"
#include "support/test_display.h"

namespace kv {
namespace {

// This test run again as a child on the test display, under the display's
// lock; false when no test display is named.
bool RunOnTestDisplay(const std::string& Test, const std::string& Env, std::string& Out) {
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) return false;
  test::TTestDisplayLock lock(display);
  Out = test::RunThisTestOnDisplay(lock.Name(), Test, Env);
  return true;
}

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
  std::string out;
  if (!RunOnTestDisplay("MessageDialog.YesNoToAllAndCancelOnScreen", "KV_MESSAGE_DIALOG_CHILD=1", out))
    GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  EXPECT_NE(out.find("@buttons|Abbrechen|Ja|Ja, alle|Nein|Nein, keine\n"), std::string::npos) << out;
  for (const auto& [pick, result] : {std::pair<std::string, TModalResult>{"Ja", mrYes},
                                     {"Ja, alle", mrYesToAll},
                                     {"Nein", mrNo},
                                     {"Nein, keine", mrNoToAll},
                                     {"Abbrechen", mrCancel},
                                     {"Escape", mrCancel}})
    EXPECT_NE(out.find("@" + pick + "=" + std::to_string(result) + "\n"), std::string::npos) << pick << "\n" << out;
}

// Bytes beyond plain ASCII written as \xHH, so that a line shows them.
std::string Shown(const std::string& Text) {
  std::string out;
  for (unsigned char c : Text) {
    char buf[8];
    std::snprintf(buf, sizeof buf, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
    out += buf;
  }
  return out;
}

// A picture from an old camera card is renamed through the input box: its
// name holds a Latin-1 byte. OK on it unchanged gives back the very bytes
// and a name typed on keeps the byte, so the rename names no other file.
TEST(InputDialog, ANameThatIsNoUtf8ComesBackAsItsBytes) {
  if (const char* child = std::getenv("KV_INPUT_DIALOG_CHILD"); child && *child) {
    EnsureQtApplication();
    for (const char* typed : {"", "-2"}) {
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        if (auto* edit = box->findChild<QLineEdit*>()) {
          edit->end(false);
          edit->insert(QString::fromUtf8(typed));
        }
        box->accept();
      });
      poll.start(20);
      std::string name = "Urlaub\xE4";
      const bool ok = InputQuery("Neuer Dateiname", "Neuer Dateiname", name);
      std::printf("@%d %s\n", int(ok), Shown(name).c_str());
    }
    std::fflush(stdout);
    return;
  }
  std::string out;
  if (!RunOnTestDisplay("InputDialog.ANameThatIsNoUtf8ComesBackAsItsBytes", "KV_INPUT_DIALOG_CHILD=1", out))
    GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  EXPECT_NE(out.find("@1 Urlaub\\xE4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@1 Urlaub\\xE4-2\n"), std::string::npos) << out;
}

// Printing to a file whose name holds a Latin-1 byte: the print dialog,
// closed with OK as it came, leaves the printer writing to that very name.
TEST(PrintDialog, AFileNameThatIsNoUtf8StaysAsItWas) {
  if (const char* child = std::getenv("KV_PRINT_DIALOG_CHILD"); child && *child) {
    EnsureQtApplication();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!box || !box->inherits("QPrintDialog") || !box->isVisible()) return;
      poll.stop();
      box->accept();
    });
    poll.start(20);
    TPrinter printer;
    printer.SetOutputFileName(std::string(child) + "Druck\xE4.pdf");
    const bool ok = printer.ExecuteSetupDialog();
    std::printf("@%d %s\n", int(ok), Shown(printer.OutputFileName()).c_str());
    std::fflush(stdout);
    return;
  }
  test::TScratchFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  std::string out;
  // Without a print server: with a queue there, Qt's dialog accepted as it
  // came picks the queue over the file whatever the file's name.
  if (!RunOnTestDisplay("PrintDialog.AFileNameThatIsNoUtf8StaysAsItWas",
                        "CUPS_SERVER=/nonexistent/cups.sock KV_PRINT_DIALOG_CHILD=" + folder.Path() + "/", out))
    GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  EXPECT_NE(out.find("@1 " + Shown(folder.Path() + "/Druck\xE4.pdf") + "\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace kv
