// Moving, copying and renaming files that must never replace, lose or split
// anything: a picture and its comments travel as one, a move that cannot
// finish leaves the source, links stay whole, and the fallback of file
// systems without a no-replace rename; a comment that is a named pipe.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/rtl/file_utils.h"
#include "platform/system/file_transfer.h"
#include "platform/system/shell_namespace.h"
#include "support/fifo_guard.h"
#include "support/temp_files.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class FileTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"/src", "/dst"}) fs::create_directories(Root + d);
  }
  // A picture with both of its comments.
  void Picture(const std::string& Path, const std::string& Text) {
    test::WriteText(Path, Text);
    test::WriteText(Path + ".txt", Text + " Notiz");
    test::WriteText(Path + ".wav", Text + " Ton");
  }
  bool Whole(const std::string& Path, const std::string& Text) {
    return fs::exists(Path) && test::ReadText(Path) == Text && test::ReadText(Path + ".txt") == Text + " Notiz" &&
           test::ReadText(Path + ".wav") == Text + " Ton";
  }
  static bool Gone(const std::string& Path) {
    return !fs::exists(fs::symlink_status(Path)) && !fs::exists(Path + ".txt") && !fs::exists(Path + ".wav");
  }
  test::TScratchFolder Dir{"kvtransfer"};
  std::string Root = Dir.Path();
};

TEST_F(FileTransfer, APictureAndItsCommentsTravelAsOne) {
  const std::string src = Root + "/src/", dst = Root + "/dst/";
  Picture(src + "a.png", "neu");
  Picture(dst + "a.png", "alt");
  std::string result, error;
  // A copy beside a picture of the same name: the comments take the copy's name, the other keeps its own.
  ASSERT_TRUE(ShellCopyInto(src + "a.png", dst, false, result, error)) << error;
  EXPECT_EQ(result, dst + "a (Kopie).png");
  EXPECT_TRUE(Whole(dst + "a (Kopie).png", "neu"));
  EXPECT_TRUE(Whole(dst + "a.png", "alt"));
  EXPECT_TRUE(Whole(src + "a.png", "neu"));

  // A move whose comment name is taken moves nothing at all.
  Picture(src + "b.png", "b");
  test::WriteText(dst + "b.png.txt", "fremd");
  EXPECT_FALSE(ShellCopyInto(src + "b.png", dst, true, result, error));
  EXPECT_TRUE(Whole(src + "b.png", "b"));
  EXPECT_FALSE(fs::exists(dst + "b.png"));
  EXPECT_EQ(test::ReadText(dst + "b.png.txt"), "fremd");

  // A rename takes the comments along.
  ASSERT_TRUE(TransferWithComments(src + "b.png", src + "c.png", true, error)) << error;
  EXPECT_TRUE(Whole(src + "c.png", "b"));
  EXPECT_TRUE(Gone(src + "b.png"));

  // The picture is refused: its comments stay where they are.
  test::WriteText(dst + "d.png", "besetzt");
  EXPECT_FALSE(TransferWithComments(src + "c.png", dst + "d.png", true, error));
  EXPECT_TRUE(Whole(src + "c.png", "b"));
  EXPECT_FALSE(fs::exists(dst + "d.png.txt"));

  // A comment that fails after the picture went: the picture and the comments moved so far come back.
  Picture(src + "e.png", "e");
  const std::vector<TFilePair> comments{{src + "e.png.txt", dst + "e.png.txt"}, {src + "fehlt.wav", dst + "e.png.wav"}};
  EXPECT_FALSE(TransferAsOne({src + "e.png", dst + "e.png"}, comments, true, error));
  EXPECT_TRUE(Whole(src + "e.png", "e"));
  EXPECT_TRUE(Gone(dst + "e.png"));
  EXPECT_FALSE(TransferAsOne({src + "e.png", dst + "e.png"}, comments, false, error));
  EXPECT_TRUE(Gone(dst + "e.png"));
}

TEST_F(FileTransfer, AMoveThatCannotFinishFailsAndLeavesTheSource) {
  std::string result, error;
  // Another file system whose file cannot be removed: the copy goes again, the move fails.
  const std::string target = Root + "/dst/version";
  EXPECT_FALSE(ShellCopyInto("/proc/version", Root + "/dst", true, result, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::exists("/proc/version"));

  // Across file systems a whole move removes the source after the copy.
  struct stat a {}, b {};
  if (::stat("/dev/shm", &a) == 0 && ::stat(Root.c_str(), &b) == 0 && a.st_dev != b.st_dev) {
    std::string tmpl = "/dev/shm/kvtransferXXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    Picture(tmpl + "/f.png", "f");
    EXPECT_TRUE(TransferWithComments(tmpl + "/f.png", Root + "/dst/f.png", true, error)) << error;
    EXPECT_TRUE(Whole(Root + "/dst/f.png", "f"));
    EXPECT_TRUE(Gone(tmpl + "/f.png"));
    fs::remove_all(tmpl);
  }

  // No folder goes into itself, the root included.
  for (const std::string& folder : {std::string("/"), Root}) {
    error.clear();
    EXPECT_FALSE(ShellCopyInto(folder, Root + "/dst", true, result, error)) << folder;
    EXPECT_EQ(error, "Ein Ordner kann nicht in sich selbst kopiert werden.") << folder;
  }

  // A relative link moved to another folder still leads to its file.
  fs::create_directories(Root + "/src/bilder");
  test::WriteText(Root + "/src/bilder/echt.jpg", "echt");
  fs::create_symlink("bilder/echt.jpg", Root + "/src/verweis.jpg");
  ASSERT_TRUE(MoveNoReplace(Root + "/src/verweis.jpg", Root + "/dst/verweis.jpg", error)) << error;
  EXPECT_TRUE(fs::is_symlink(Root + "/dst/verweis.jpg"));
  EXPECT_EQ(test::ReadText(Root + "/dst/verweis.jpg"), "echt");
  EXPECT_FALSE(fs::exists(fs::symlink_status(Root + "/src/verweis.jpg")));
}

// A comment file that is a named pipe (or a folder) cannot go along: the
// picture then stays where it is, with its comments, and the error says why;
// nothing waits on the pipe.
TEST_F(FileTransfer, APictureWhoseCommentIsNoFileStaysWithItsComments) {
  const std::string src = Root + "/src/", dst = Root + "/dst/";
  test::WriteText(src + "p.jpg", "bild");
  test::WriteText(src + "p.jpg.wav", "ton");
  test::TFifoGuard pipe(src + "p.jpg.txt");
  ASSERT_TRUE(pipe.Made());
  struct stat a {}, b {};
  // A folder on another file system, where a move copies.
  std::string shm = "/dev/shm/kvpipeXXXXXX";
  const bool apart = ::stat("/dev/shm", &a) == 0 && ::stat(Root.c_str(), &b) == 0 && a.st_dev != b.st_dev &&
                     ::mkdtemp(shm.data()) != nullptr;
  for (const std::string& target : {dst, apart ? shm + "/" : dst}) {
    for (const bool move : {false, true}) {
      std::string result, error;
      EXPECT_FALSE(ShellCopyInto(src + "p.jpg", target, move, result, error)) << target << " " << move;
      EXPECT_NE(error.find("p.jpg.txt\": Ist keine gewöhnliche Datei"), std::string::npos) << error;
      EXPECT_EQ(test::ReadText(src + "p.jpg"), "bild");
      EXPECT_EQ(test::ReadText(src + "p.jpg.wav"), "ton");
      EXPECT_TRUE(fs::is_fifo(src + "p.jpg.txt"));
      EXPECT_TRUE(Gone(target + "p.jpg")) << target << " " << move;
    }
  }
  if (apart) fs::remove_all(shm);
  // A copy of the pipe itself is refused at once as well.
  std::string error;
  EXPECT_FALSE(CopyFileExclusive(src + "p.jpg.txt", dst + "kopie.txt", error));
  EXPECT_FALSE(fs::exists(dst + "kopie.txt"));
  EXPECT_FALSE(pipe.Released());
}

// A rename onto a name whose comments another picture left behind would make
// them this picture's: refused, as a paste onto that name is.
TEST_F(FileTransfer, ARenameNeverAdoptsCommentsLeftUnderTheNewName) {
  const std::string d = Root + "/src/";
  test::WriteText(d + "a.jpg", "a");
  test::WriteText(d + "b.jpg.txt", "fremd");
  test::WriteText(d + "c.jpg.wav", "fremd");
  std::string error;
  for (const char* name : {"b.jpg", "c.jpg"}) {
    EXPECT_FALSE(TransferWithComments(d + "a.jpg", d + name, true, error)) << name;
    EXPECT_EQ(error, "Es gibt bereits eine Datei namens \"" + std::string(name) +
                         (name[0] == 'b' ? ".txt" : ".wav") + "\".");
    EXPECT_EQ(test::ReadText(d + "a.jpg"), "a");
    EXPECT_FALSE(fs::exists(d + name));
  }
  EXPECT_EQ(test::ReadText(d + "b.jpg.txt"), "fremd");
}

TEST_F(FileTransfer, TheRenameFallbackNeverReplacesAFileOrFolder) {
  const std::string d = Root + "/src/";
  test::WriteText(d + "a", "A");
  test::WriteText(d + "b", "B");
  fs::create_directories(d + "ordner/drin");
  fs::create_directories(d + "leer");
  struct TCase {
    std::string From, To;
    bool Moves;
  } const cases[] = {
      {"a", "b", false},           // a file is there
      {"a", "c", true},            // a free name
      {"ordner", "leer", false},   // a plain rename would replace the empty folder
      {"ordner", "neu", true},     // a folder onto a free name
  };
  for (const TCase& c : cases) {
    errno = 0;
    EXPECT_EQ(RenameByLink(d + c.From, d + c.To), c.Moves) << c.From << " -> " << c.To;
    if (!c.Moves) {
      EXPECT_EQ(errno, EEXIST) << c.From << " -> " << c.To;
    }
  }
  EXPECT_EQ(test::ReadText(d + "b"), "B");
  EXPECT_EQ(test::ReadText(d + "c"), "A");
  EXPECT_FALSE(fs::exists(d + "a"));
  EXPECT_TRUE(fs::is_directory(d + "leer"));
  EXPECT_TRUE(fs::is_directory(d + "neu/drin"));
  EXPECT_FALSE(fs::exists(d + "ordner"));
}

}  // namespace
}  // namespace kv
