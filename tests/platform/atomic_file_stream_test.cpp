// Saving a new version of a file: what the target's permissions allow, what
// a write past the process's file-size limit does, names that hold no plain
// file, files with further hard links, and the longest names.
#include "platform/rtl/atomic_file_stream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "support/temp_files.h"
#include "support/unix_socket.h"

namespace kv {
namespace {

class AtomicFileStream : public test::TTempFolderTest {
 protected:
  unsigned ModeOf(const std::string& Name) {
    struct stat st {};
    return ::stat(Name.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
  }
  size_t FilesIn() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Dir)) ++n;
    return n;
  }
  void Save(const std::string& Name, const std::string& Text) {
    TAtomicFileStream f(Name);
    f.WriteBuffer(Text.data(), int32_t(Text.size()));
    f.Commit();
  }
  // Runs Write in a child process under a 16 KiB file-size limit, which fails
  // a write as a full disk does, and gives its wait status: exit 0 when the
  // write was reported as failed, 4 for any other exception, 5 when nothing
  // failed, -1 when there was no child.
  static int StatusOfWriteOnAFullDisk(const std::function<void()>& Write) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
      rlimit small{16384, 16384};
      if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(3);
      try {
        Write();
      } catch (const EWriteError&) {
        ::_exit(0);
      } catch (...) {
        ::_exit(4);
      }
      ::_exit(5);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? status : -1;
  }
};

// A write-protected file is refused, also for a user the system lets write
// anything; an ordinary replace keeps the replaced file's mode.
TEST_F(AtomicFileStream, WriteProtectedTargetIsRefusedAndModesAreKept) {
  const std::string locked = Dir + "locked.png";
  test::WriteText(locked, "old");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  try {
    Save(locked, "new");
    ADD_FAILURE() << "a write-protected file was replaced";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find(locked), std::string::npos) << e.Message();
  }
  EXPECT_EQ(test::ReadText(locked), "old");
  EXPECT_EQ(ModeOf(locked), 0444u);
  EXPECT_EQ(FilesIn(), 1u);  // no temporary file beside it

  const std::string shared = Dir + "shared.png";
  test::WriteText(shared, "old");
  ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
  Save(shared, "new");
  EXPECT_EQ(test::ReadText(shared), "new");
  EXPECT_EQ(ModeOf(shared), 0640u);
}

// Every way a user's file is written: the atomic stream itself, bytes at
// hand, a memory stream's and a graphic's SaveToFile.
using TWriter = void (*)(const std::string& Name, const std::vector<char>& Data);
struct TWriterCase {
  const char* Name;
  TWriter Write;
};
const TWriterCase kWriters[] = {
    {"stream",
     [](const std::string& Name, const std::vector<char>& Data) {
       TAtomicFileStream f(Name);
       f.WriteBuffer(Data.data(), int32_t(Data.size()));
       f.Commit();
     }},
    {"bytes", [](const std::string& Name, const std::vector<char>& Data) {
       SaveFileAtomically(Name, std::string_view(Data.data(), Data.size()));
     }},
    {"memory stream",
     [](const std::string& Name, const std::vector<char>& Data) {
       TMemoryStream m;
       m.WriteBuffer(Data.data(), int32_t(Data.size()));
       m.SaveToFile(Name);
     }},
    {"bitmap",
     [](const std::string& Name, const std::vector<char>& Data) {
       TBitmap b(int32_t(Data.size() / 3 / 16 + 1), 16, pf24bit);
       b.SaveToFile(Name);
     }},
};

// Under a file-size limit the write fails like a full disk: reported, the
// temporary file removed, the old file kept, and the process lives on.
TEST_F(AtomicFileStream, WritePastTheFileSizeLimitIsAnErrorNotTheEnd) {
  const std::string target = Dir + "big.bmp";
  for (const TWriterCase& w : kWriters) {
    test::WriteText(target, "old");
    const int status = StatusOfWriteOnAFullDisk([&] { w.Write(target, std::vector<char>(100000, 'x')); });
    ASSERT_TRUE(WIFEXITED(status)) << w.Name << " ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << w.Name;
    EXPECT_EQ(test::ReadText(target), "old") << w.Name;
    EXPECT_EQ(FilesIn(), 1u) << w.Name;  // the temporary file is gone
  }
}

// A named pipe, a socket or a folder under the name is refused at once by
// every writer and stays what it was: nothing waits on the pipe, nothing
// takes its place.
TEST_F(AtomicFileStream, WhatIsNotAPlainFileIsRefusedAndKept) {
  const std::string fifo = Dir + "pipe.png", folder = Dir + "folder.png", sock = Dir + "sock.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const int fd = test::BindUnixSocket(sock);
  ASSERT_GE(fd, 0);
  struct TTarget {
    std::string Name, Reason;
    bool (*Kind)(mode_t);
  };
  const TTarget targets[] = {{fifo, "Ist keine gewöhnliche Datei", [](mode_t M) { return S_ISFIFO(M); }},
                             {sock, "Ist keine gewöhnliche Datei", [](mode_t M) { return S_ISSOCK(M); }},
                             {folder, "Ist ein Ordner", [](mode_t M) { return S_ISDIR(M); }}};
  for (const TWriterCase& w : kWriters)
    for (const TTarget& t : targets) {
      try {
        w.Write(t.Name, std::vector<char>(1000, 'x'));
        ADD_FAILURE() << w.Name << " wrote " << t.Name;
      } catch (const EFCreateError& e) {
        EXPECT_NE(e.Message().find(t.Reason), std::string::npos) << w.Name << ": " << e.Message();
      }
      struct stat st {};
      ASSERT_EQ(::lstat(t.Name.c_str(), &st), 0) << w.Name;
      EXPECT_TRUE(t.Kind(st.st_mode)) << w.Name << " replaced " << t.Name;
    }
  ::close(fd);
  EXPECT_EQ(FilesIn(), 3u);  // no temporary file beside them
}

// A picture known under two names stays one file: both names show the new
// content, longer or shorter than the old, and a failed write leaves both old.
// A name of 255 bytes is valid, so its temporary file must be one too: it is
// cut short (never inside a UTF-8 letter) and stays ours and unique, so two
// saves of the name at once do not meet.
TEST_F(AtomicFileStream, TheLongestNamesCanBeSaved) {
  std::string letters;
  for (int i = 0; i < 126; ++i) letters += "\xC3\xA4";  // 252 bytes of "ä"
  for (const std::string& name : {std::string(251, 'l') + ".png", letters + "a.j"}) {
    ASSERT_EQ(name.size(), 255u);
    TAtomicFileStream first(Dir + name), second(Dir + name);
    for (const TAtomicFileStream* f : {&first, &second}) {
      const std::string temp = ExtractFileName(f->TempName());
      EXPECT_LE(temp.size(), 255u);
      EXPECT_EQ(temp.substr(0, 11), "." + name.substr(0, 10));
      EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
      EXPECT_NE(uint8_t(temp[temp.find('.', 1) - 1]) & 0xC0, 0xC0) << "cut inside a letter";
    }
    EXPECT_NE(first.TempName(), second.TempName());
    first.WriteBuffer("eins", 4);
    first.Commit();
    EXPECT_EQ(test::ReadText(Dir + name), "eins");
  }
  EXPECT_EQ(FilesIn(), 2u) << "a temporary file was left";
}

TEST_F(AtomicFileStream, AHardLinkedTargetStaysOneFile) {
  const std::string name = Dir + "photo.png", album = Dir + "album.png";
  test::WriteText(name, "old content");
  ASSERT_EQ(::link(name.c_str(), album.c_str()), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(name.c_str(), &before), 0);
  for (const std::string& text : {std::string("new"), std::string(70000, 'n')}) {
    Save(album, text);
    EXPECT_EQ(test::ReadText(name), text);
    struct stat now {};
    ASSERT_EQ(::stat(name.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(now.st_nlink, 2u);
    EXPECT_EQ(ModeOf(album), 0640u);
  }
  EXPECT_EQ(FilesIn(), 2u);

  test::WriteText(album, "kept");  // in place: still linked
  ASSERT_EQ(test::ReadText(name), "kept");
  const int status = StatusOfWriteOnAFullDisk([&] { Save(name, std::string(100000, 'x')); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ReadText(name), "kept");
  EXPECT_EQ(test::ReadText(album), "kept");
}

}  // namespace
}  // namespace kv
