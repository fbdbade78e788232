// The file dialog's list on the X display (KV_TEST_DISPLAY) in a German
// session: the size, type and date columns are wide enough for their texts
// ("992,19 KiB" came out as "992...KiB").
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_app.h"
#include "support/temp_files.h"
#include "support/test_display.h"

namespace kv {
namespace {

// Prefixes each line with "@" so the parent can find it in the child's output among other text,
// and flushes at once so the line is there when the child ends.
void Say(const std::string& Line) {
  std::printf("@%s\n", Line.c_str());
  std::fflush(stdout);
}

// Runs in the child process: it opens a save dialog on Dir and, from the answer callback, reports
// the dialog's list rows and column widths.
void RunChild(const std::string& Dir) {
  EnsureQtApplication();
  TFileDialogRequest r;
  r.Save = true;
  r.Title = "Kv Spalten Probe";
  r.InitialDir = Dir;
  r.Filter = "Alle Dateien|*.*";
  AnswerFileDialog([&](TFileDialogSession&) {
    QWidget* dialog = QApplication::activeModalWidget();
    auto* tree = dialog ? dialog->findChild<QTreeView*>("treeView") : nullptr;
    auto* model = tree ? qobject_cast<QFileSystemModel*>(tree->model()) : nullptr;
    // Without the tree or its file model there is nothing to measure; the missing "@row" and
    // "@column" lines then fail the parent's checks.
    if (!model) return Say("no list");
    // The folder is read in the background: wait for both files with their sizes.
    const QModelIndex root = tree->rootIndex();
    // A ten-second limit keeps a folder that never finishes loading from hanging the child.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto ready = [&] {
      // Ready means both files are listed and each row's size column, column 1, already has text.
      if (model->rowCount(root) < 2) return false;
      for (int row = 0; row < model->rowCount(root); ++row)
        if (model->index(row, 1, root).data().toString().isEmpty()) return false;
      return true;
    };
    while (!ready() && std::chrono::steady_clock::now() < until) Application->ProcessMessages();
    Application->ProcessMessages();
    QHeaderView* header = tree->header();
    for (int row = 0; row < model->rowCount(root); ++row)
      Say("row " + model->index(row, 0, root).data().toString().toStdString() + " | " +
          model->index(row, 1, root).data().toString().toStdString());
    for (int c = 1; c < header->count(); ++c) {
      // A column needs the larger of its widest cell and its header label; e.g. a 80-pixel section
      // against a need of 95 reports "column 1 cut 80/95".
      const int need = std::max(static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c), header->sectionSizeHint(c));
      Say("column " + std::to_string(c) + (header->sectionSize(c) >= need ? " fits" : " cut") + " " +
          std::to_string(header->sectionSize(c)) + "/" + std::to_string(need));
    }
    // A screenshot is saved only when OutputPath gives a non-empty path.
    if (const std::string shot = test::OutputPath("file_dialog_columns.png"); !shot.empty())
      dialog->grab().save(QString::fromStdString(shot));
  });
  TFileDialogResult result;
  RunFileDialog(r, result);
}

TEST(FileDialogScreen, ColumnsFitTheirTextsInAGermanSession) {
  // When KV_FILE_DIALOG_CHILD is set, this run is the child and the variable holds the folder to
  // list.
  if (const char* child = std::getenv("KV_FILE_DIALOG_CHILD"); child && *child) {
    RunChild(child);
    return;
  }
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  // The process id keeps parallel runs apart, and the trailing slash lets file names be appended
  // directly.
  const std::string dir =
      std::filesystem::temp_directory_path().string() + "/kv_file_dialog_" + std::to_string(::getpid()) + "/";
  // For example "/tmp/kv_file_dialog_123/" gives "/tmp/kv_file_dialog_123_config".
  const std::string config = dir.substr(0, dir.size() - 1) + "_config";
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(config);
  std::filesystem::create_directories(dir);
  // 992,19 KiB and a few bytes. Qt keeps the column widths of the last
  // dialog in the user's settings: the child starts with none (its own folder).
  std::ofstream(dir + "gross.jpg", std::ios::binary) << std::string(1016000, 'x');
  std::ofstream(dir + "klein.png", std::ios::binary) << "png";
  // The child is started on the display name the lock reports.
  test::TTestDisplayLock lock(display);
  display = lock.Name();
  // Reruns this same test in a child process with a German locale, the fresh config folder and the
  // child variable; out holds its output.
  const std::string out = test::RunThisTestOnDisplay(display, "FileDialogScreen.ColumnsFitTheirTextsInAGermanSession",
                                                     "LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 XDG_CONFIG_HOME='" + config + "' KV_FILE_DIALOG_CHILD='" + dir + "'");
  // The size must read with the German decimal comma, which is exactly the text the column has to
  // fit.
  EXPECT_NE(out.find("@row gross.jpg | 992,19 KiB\n"), std::string::npos) << out;
  for (const char* c : {"1", "2", "3"})
    EXPECT_NE(out.find("@column " + std::string(c) + " fits"), std::string::npos) << c << "\n" << out;
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace kv
