/*
 * Tests the path helpers, the case-insensitive file masks, and the folder and file calls against
 * real temporary folders, plus OpenRegularFile. Each test builds its own files under a temporary
 * path and removes them in an order that empties every folder before its parent. Searches always
 * follow the same pattern: FindFirst, then FindNext until it returns nonzero, then FindClose.
 * OpenRegularFile is checked for which kinds of entry it refuses, which errno it sets, and how
 * long it takes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/rtl/file_utils.h"
#include "platform/rtl/regular_file.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sys_error.h"
#include "support/fifo_guard.h"
#include "support/temp_files.h"
#include "support/unix_socket.h"

namespace kv {
namespace {

// The ofstream is a temporary that closes at the end of the statement, so the file is complete
// before the next line looks at it. The default content gives the file a size of one byte.
void Touch(const std::string& Name, const std::string& Content = "x") { std::ofstream(Name) << Content; }

TEST(FileNames, Decomposition) {
  EXPECT_EQ(ExtractFileExt("/a/b.tar.gz"), ".gz");
  // The dot belongs to the folder "a.b", and the last part "c" has no extension, so the result is
  // empty.
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(ExtractFileName("/a/b.jpg"), "b.jpg");
  EXPECT_EQ(ExtractFileName("b.jpg"), "b.jpg");
  EXPECT_EQ(ExtractFilePath("/a/b.jpg"), "/a/");
  EXPECT_EQ(ExtractFilePath("b.jpg"), "");
  EXPECT_EQ(ExtractFileDir("/a/b.jpg"), "/a");
  // The root keeps its slash, whereas the same call on "/a/b.jpg" drops the trailing one.
  EXPECT_EQ(ExtractFileDir("/b.jpg"), "/");
  EXPECT_EQ(ChangeFileExt("/a.b/c", ".png"), "/a.b/c.png");
  EXPECT_EQ(ChangeFileExt("x.jpeg", ".bmp"), "x.bmp");
  EXPECT_EQ(ChangeFileExt("x.jpeg", ""), "x");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
  // A ".." at the root stays at the root instead of failing.
  EXPECT_EQ(ExpandFileName("/../.."), "/");
  // A relative name is resolved against the current directory.
  EXPECT_EQ(ExpandFileName("x/y"), IncludeTrailingPathDelimiter(GetCurrentDir()) + "x/y");
}

TEST(FileNames, MasksMatchWithoutCase) {
  struct Case { const char* Name; const char* Mask; bool Want; };
  for (const Case& c : {Case{"photo.JPG", "*.jpg", true}, Case{"photo.jpeg", "*.jpg", false},
                        Case{"a.b.c", "*.c", true}, Case{"abc", "a?c", true}, Case{"ac", "a?c", false},
                        Case{"ÄRGER.txt", "ä*", true}, Case{"äx", "?x", true},  // ? is one character, not one byte
                        Case{"img7.png", "img[0-9].png", true}, Case{"imgx.png", "img[!0-9].png", true},
                        Case{"img7.png", "img[!0-9].png", false}, Case{"", "*", true},
                        Case{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false}})
    EXPECT_EQ(MatchesMask(c.Name, c.Mask), c.Want) << c.Name << " " << c.Mask;
  // An unclosed bracket range throws rather than simply not matching.
  EXPECT_THROW(MatchesMask("a", "[a-"), EConvertError);
}

TEST(FileSystem, CreateFindRenameDelete) {
  // The process id keeps concurrent runs from sharing a folder.
  const std::string root = test::TempPath("kv_rtl_fs_" + std::to_string(::getpid()));
  const std::string deep = root + "/x/y/z";
  ASSERT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_FALSE(FileExists(deep));
  // An empty path throws instead of returning false.
  EXPECT_THROW(ForceDirectories(""), EInOutError);

  Touch(root + "/b.JPG", "12345");
  Touch(root + "/a.jpg");
  Touch(root + "/.hidden.jpg");
  Touch(root + "/c.png");
  EXPECT_TRUE(FileExists(root + "/a.jpg"));

  TSearchRec sr;
  std::vector<std::string> names;
  // Clearing faHidden leaves out ".hidden.jpg". The mask ignores case, so "b.JPG" matches "*.jpg".
  for (int r = FindFirst(root + "/*.jpg", faAnyFile & ~faHidden, sr); r == 0; r = FindNext(sr)) {
    names.push_back(sr.Name);
    if (sr.Name == "b.JPG") {
      EXPECT_EQ(sr.Size, 5);
    }
    EXPECT_EQ(sr.Attr & faDirectory, 0);
    // Time uses the same date scale as EncodeDate, so 1 January 2000 serves as a lower bound for a
    // file just made.
    EXPECT_GT(sr.Time, EncodeDate(2000, 1, 1));
  }
  FindClose(sr);
  EXPECT_EQ(names, std::vector<std::string>({"a.jpg", "b.JPG"}));

  names.clear();
  // With faAnyFile the search also returns ".", "..", the dot file, and the folder "x", even
  // though "x" contains no dot.
  for (int r = FindFirst(root + "/*.*", faAnyFile, sr); r == 0; r = FindNext(sr)) names.push_back(sr.Name);
  FindClose(sr);
  EXPECT_EQ(names, std::vector<std::string>({".", "..", ".hidden.jpg", "a.jpg", "b.JPG", "c.png", "x"}));
  // A nonzero result covers both no match and a missing folder.
  EXPECT_NE(FindFirst(root + "/*.gif", faAnyFile, sr), 0);
  EXPECT_NE(FindFirst(root + "/missing/*", faAnyFile, sr), 0);

  // A rename never replaces an existing file.
  EXPECT_FALSE(RenameFile(root + "/a.jpg", root + "/c.png"));
  EXPECT_TRUE(RenameFile(root + "/a.jpg", root + "/d.jpg"));
  EXPECT_FALSE(FileExists(root + "/a.jpg"));
  EXPECT_GT(FileAge(root + "/d.jpg"), EncodeDate(2000, 1, 1));
  // A missing file gives an age of -1.
  EXPECT_EQ(FileAge(root + "/a.jpg"), -1);
  EXPECT_FALSE(DeleteFile(root + "/x"));  // a folder is no file
  for (const char* f : {"/b.JPG", "/d.jpg", "/.hidden.jpg", "/c.png"}) EXPECT_TRUE(DeleteFile(root + f));
  EXPECT_FALSE(RemoveDir(root + "/x"));  // not empty
  // The && chain removes the folders innermost first, because each must be empty before its parent
  // can go.
  EXPECT_TRUE(RemoveDir(deep) && RemoveDir(root + "/x/y") && RemoveDir(root + "/x") && RemoveDir(root));
}

// A user's file that can only be meant as a plain file: whatever else bears
// the name is refused at once, without waiting for a writer or a reader.
TEST(FileSystem, OpenRegularFileRefusesAtOnceWhatIsNoFile) {
  test::TScratchFolder folder("kv_open_regular");
  const std::string d = folder.Path() + "/";
  test::TFifoGuard fifo(d + "pipe.jpg");
  ASSERT_TRUE(fifo.Made());
  const int sock = test::BindUnixSocket(d + "sock.jpg");
  ASSERT_GE(sock, 0);
  Touch(d + "plain.jpg", "12345");
  struct TCase {
    std::string Name;
    int Flags;
    bool DevicesToo;
    // The open is expected to succeed when Err is zero.
    int Err;  // 0: opened
  } const cases[] = {
      {d + "pipe.jpg", O_RDONLY, false, kNotRegularFile},
      {d + "pipe.jpg", O_WRONLY, true, kNotRegularFile},  // no reader: not waited for either
      {d + "sock.jpg", O_RDONLY, true, kNotRegularFile},
      {"/dev/zero", O_RDONLY, false, kNotRegularFile},   // endless bytes
      {"/dev/null", O_WRONLY, true, 0},
      {d, O_RDONLY, false, EISDIR},
      {d + "missing.jpg", O_RDONLY, false, ENOENT},
      {d + "plain.jpg", O_RDONLY, false, 0},
      {d + "plain.jpg", O_RDWR, false, 0},
  };
  // The whole run must finish within two seconds, so an open that waited for a pipe's other end
  // would fail the test.
  const auto start = std::chrono::steady_clock::now();
  for (const TCase& c : cases) {
    // Clearing errno here means a value left by an earlier case cannot satisfy this case's check.
    errno = 0;
    struct stat st {};
    // The cases show that DevicesToo lets /dev/null through, while pipes and sockets are refused
    // either way.
    const int fd = OpenRegularFile(c.Name, c.Flags, &st, c.DevicesToo);
    if (c.Err) {
      EXPECT_EQ(fd, -1) << c.Name;
      EXPECT_EQ(errno, c.Err) << c.Name;
      continue;
    }
    ASSERT_GE(fd, 0) << c.Name << ": " << SysErrorMessage(errno);
    // Handed out blocking, as files are read, and never to a started program.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.Name;
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << c.Name;
    // st is filled by the call, and only a regular file has a meaningful size to compare.
    if (S_ISREG(st.st_mode)) {
      EXPECT_EQ(st.st_size, 5) << c.Name;
    }
    ::close(fd);
  }
  // Even with a reader there, a pipe is no file to write a picture into.
  const int reader = ::open((d + "pipe.jpg").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(OpenRegularFile(d + "pipe.jpg", O_WRONLY), -1);
  EXPECT_EQ(errno, kNotRegularFile);
  ::close(reader);
  ::close(sock);
  EXPECT_FALSE(fifo.Released());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(SysErrorMessage(kNotRegularFile), "Ist keine gewöhnliche Datei");
}

}  // namespace
}  // namespace kv
