// The folder a file dialog opens in when the one it was asked for is gone.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/file_utils.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_app.h"
#include "support/temp_files.h"

namespace kv {
namespace {

class FileDialogFolder : public test::TTempFolderTest {};

// A stored folder on a stick that was taken out: the dialog opens where the
// stick was mounted, not in whatever folder the program was started from.
TEST_F(FileDialogFolder, AFolderThatIsGoneOpensAtItsNearestParent) {
  EnsureQtApplication();
  std::filesystem::create_directories(Dir + "media/anna");
  const struct {
    std::string Asked, Shown;
  } cases[] = {{Dir + "media/anna/STICK/Bilder", Dir + "media/anna"},
               {Dir + "media/anna/STICK/Bilder/", Dir + "media/anna"},
               {Dir + "media/anna/", Dir + "media/anna"},
               {Dir + "media", Dir + "media"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NearestExistingFolder(c.Asked), c.Shown) << c.Asked;
    TFileDialogRequest r;
    r.Title = "Kv Ordner";
    r.InitialDir = c.Asked;
    r.Filter = "Alle Dateien|*.*";
    std::string shown;
    AnswerFileDialog([&](TFileDialogSession& S) {
      shown = S.Folder();
      S.PressCancel();
    });
    TFileDialogResult result;
    RunFileDialog(r, result);
    EXPECT_EQ(shown, c.Shown) << c.Asked;
  }
  EXPECT_EQ(NearestExistingFolder("/"), "/");
  EXPECT_EQ(NearestExistingFolder(""), "");
}

}  // namespace
}  // namespace kv
