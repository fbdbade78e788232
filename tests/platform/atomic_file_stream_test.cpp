// Saving a new version of a file: what the target's permissions allow, what
// a write past the process's file-size limit does, names that hold no plain
// file, files with further hard links, the longest names, links another
// user planted, and what writers killed in the middle left beside them.
#include "platform/rtl/atomic_file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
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

// The replaced file is let go of after the save (on a side thread, so that
// the rename need not wait for its blocks to be freed): no descriptor of this
// process keeps it, nor the space it took, for long.
TEST_F(AtomicFileStream, TheReplacedFileIsLetGoOf) {
  const std::string name = Dir + "photo.ppm";
  test::WriteText(name, std::string(1 << 20, 'o'));
  Save(name, "new");
  EXPECT_EQ(test::ReadText(name), "new");
  auto heldOld = [&] {
    int held = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string to = std::filesystem::read_symlink(e.path(), ec).string();
      held += !ec && to.starts_with(name) && to.find("(deleted)") != std::string::npos;
    }
    return held;
  };
  for (int i = 0; i < 200 && heldOld() > 0; ++i) ::usleep(10000);
  EXPECT_EQ(heldOld(), 0);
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

// A save into a file with further hard links that was killed after its
// journal was made (here while it waited for the file, whose lock the test
// holds) leaves the old content; the next look into the folder finishes it.
// Only the very file the journal was made for is written: not a file that
// took its name since, nor through a journal known under a second name, a
// journal whose writer is still at work, or one that a save of the file
// itself made obsolete.
class AtomicFileJournal : public AtomicFileStream {
 protected:
  void SetUp() override {
    AtomicFileStream::SetUp();
    Photo = Dir + "photo.png";
    Album = Dir + "album.png";
    test::WriteText(Photo, "old picture");
    ASSERT_EQ(::link(Photo.c_str(), Album.c_str()), 0);
  }
  // Saves Text into Photo in a child that is killed once its journal waits
  // for the file's lock; gives the journal's name.
  std::string KilledSave(const std::string& Text) {
    const int held = ::open(Photo.c_str(), O_RDONLY | O_CLOEXEC);
    if (held < 0 || ::flock(held, LOCK_EX) != 0) return "";
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        Save(Photo, Text);
      } catch (...) {
      }
      ::_exit(0);
    }
    std::string journal;
    for (int i = 0; i < 2000 && journal.empty(); ++i) {
      for (const auto& e : std::filesystem::directory_iterator(Dir))
        if (e.path().filename().string().ends_with(".journal")) journal = e.path().filename();
      if (journal.empty()) ::usleep(5000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(held);
    return journal;
  }
  std::string Photo, Album;
};

TEST_F(AtomicFileJournal, AnInterruptedCopyIsFinishedByTheNextLook) {
  const std::string journal = KilledSave("new picture");
  ASSERT_FALSE(journal.empty()) << "no journal was made";
  EXPECT_EQ(test::ReadText(Photo), "old picture");
  EXPECT_EQ(RemoveLeftoverTempFiles(Dir), 0) << "a journal is no leftover";
  // Its writer's lock is held by another: it may still be at work.
  const int busy = ::open((Dir + journal).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  EXPECT_EQ(FinishInterruptedCopies(Dir), 0);
  ::close(busy);
  EXPECT_EQ(FinishInterruptedCopies(Dir), 1);
  EXPECT_EQ(test::ReadText(Photo), "new picture");
  EXPECT_EQ(test::ReadText(Album), "new picture");
  EXPECT_EQ(FilesIn(), 2u);

  // Reading a file with further links finishes it first.
  ASSERT_FALSE(KilledSave("newer picture").empty());
  {
    TFileStream f(Album, fmOpenRead);
    std::string text(13, ' ');
    ASSERT_EQ(f.Read(text.data(), 13), 13);
    EXPECT_EQ(text, "newer picture");
  }
  // A later save of the file finishes what it finds before its own copy.
  test::WriteText(Photo, "old picture");
  ASSERT_FALSE(KilledSave("lost picture").empty());
  ASSERT_FALSE(KilledSave("killed picture").empty());
  Save(Album, "last picture");
  EXPECT_EQ(test::ReadText(Photo), "last picture");
  EXPECT_EQ(FilesIn(), 2u);
}

TEST_F(AtomicFileJournal, OnlyTheFileTheJournalWasMadeForIsWritten) {
  const std::string journal = KilledSave("new picture");
  ASSERT_FALSE(journal.empty());
  // A journal known under a second name may be another's planted link.
  ASSERT_EQ(::link((Dir + journal).c_str(), (Dir + "second").c_str()), 0);
  EXPECT_EQ(FinishInterruptedCopies(Dir), 0);
  ASSERT_EQ(::unlink((Dir + "second").c_str()), 0);
  // The name now holds another file: that one stays, and so does the journal.
  ASSERT_EQ(::rename(Photo.c_str(), (Dir + "moved.png").c_str()), 0);
  test::WriteText(Photo, "another file");
  ASSERT_EQ(::link(Photo.c_str(), (Dir + "other.png").c_str()), 0);
  EXPECT_EQ(FinishInterruptedCopies(Dir), 0);
  EXPECT_EQ(test::ReadText(Photo), "another file");
  EXPECT_EQ(test::ReadText(Album), "old picture");
  // A journal cut short or altered is no record of anything.
  const std::vector<uint8_t> whole = test::ReadBytes(Dir + journal);
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
  test::WriteBytes(Dir + journal, cut);
  ASSERT_EQ(::rename((Dir + "moved.png").c_str(), Photo.c_str()), 0);
  EXPECT_EQ(FinishInterruptedCopies(Dir), 0);
  std::vector<uint8_t> altered = whole;
  altered[altered.size() - 41] ^= 1;  // the last letter of the name
  test::WriteBytes(Dir + journal, altered);
  EXPECT_EQ(FinishInterruptedCopies(Dir), 0);
  EXPECT_EQ(test::ReadText(Album), "old picture");
  test::WriteBytes(Dir + journal, whole);
  EXPECT_EQ(FinishInterruptedCopies(Dir), 1);
  EXPECT_EQ(test::ReadText(Album), "new picture");
}

// A process number nobody holds now: that of a child that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return child;
}

// The temporary files of writers killed in the middle go with the first save
// into their folder; those whose writer may still be at work (its process
// runs, or it holds its lock, as one on another machine does) stay, and so
// does everything not named as ours or no plain file.
TEST_F(AtomicFileStream, LeftoversOfKilledWritersGoWithTheNextSaveBesideThem) {
  const pid_t ended = EndedProcess();
  ASSERT_GT(ended, 0);
  // Killed, but not yet reaped by its parent: it holds nothing any more.
  const pid_t zombie = ::fork();
  if (zombie == 0) ::_exit(0);
  ASSERT_GT(zombie, 0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, id_t(zombie), &info, WEXITED | WNOWAIT), 0);
  const std::string gone = std::to_string(ended), self = std::to_string(::getpid());
  const std::vector<std::string> leftovers = {".photo.png." + gone + "-1.tmp", ".album.jpg." + gone + "-27.tmp",
                                              ".a." + gone + "-3.tmp", ".b.png." + std::to_string(zombie) + "-1.tmp"};
  const std::string locked = ".locked.png." + gone + "-1.tmp";
  const std::vector<std::string> kept = {".photo.png." + self + "-1.tmp",  // its writer runs
                                         locked,
                                         ".notes.txt.tmp",
                                         "photo.png." + gone + "-1.tmp",
                                         ".photo.png." + gone + "-1.tmp.bak",
                                         "." + gone + "-1.tmp",
                                         ".photo.png." + gone + "-x.tmp",
                                         ".photo.png." + gone + "-.tmp",
                                         ".photo.png.-1.tmp",
                                         ".photo.png.99999999999-1.tmp"};
  for (const std::string& n : leftovers) test::WriteText(Dir + n, "half a picture");
  for (const std::string& n : kept) test::WriteText(Dir + n, "someone's");
  const int lock = ::open((Dir + locked).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // Named as ours but no plain file: a folder, a pipe, a link to a file of its kind.
  const std::string folder = ".folder.png." + gone + "-1.tmp", pipe = ".pipe.png." + gone + "-1.tmp",
                    link = ".link.png." + gone + "-1.tmp";
  ASSERT_EQ(::mkdir((Dir + folder).c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((Dir + pipe).c_str(), 0600), 0);
  ASSERT_EQ(::symlink((Dir + ".photo.png." + self + "-1.tmp").c_str(), (Dir + link).c_str()), 0);

  Save(Dir + "photo.png", "new picture");
  ::close(lock);
  ::waitpid(zombie, nullptr, 0);
  EXPECT_EQ(test::ReadText(Dir + "photo.png"), "new picture");
  for (const std::string& n : leftovers) EXPECT_FALSE(std::filesystem::exists(Dir + n)) << n;
  for (const std::string& n : kept) EXPECT_EQ(test::ReadText(Dir + n), "someone's") << n;
  for (const std::string& n : {folder, pipe, link}) EXPECT_TRUE(std::filesystem::is_symlink(Dir + n) ||
                                                               std::filesystem::exists(Dir + n)) << n;
  EXPECT_EQ(FilesIn(), kept.size() + 4);

  // Left after the folder was looked at, one is cleared by the next look.
  test::WriteText(Dir + leftovers[0], "half a picture");
  EXPECT_EQ(RemoveLeftoverTempFiles(Dir), 2);  // and the one whose lock was let go
  EXPECT_FALSE(std::filesystem::exists(Dir + leftovers[0]));
}

// In a folder that others may write, a link another user owns is his: a
// save through it would replace the file of the saver's own that it names.
// Links of the saver's own (and root's) are followed as ever, the link
// staying a link.
TEST_F(AtomicFileStream, LinksAnotherUserPlantedAreNotWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  namespace fs = std::filesystem;
  const std::string thesis = Dir + "thesis.txt";
  test::WriteText(thesis, "my thesis");
  struct TCase {
    const char* Folder;
    mode_t Mode;
    uid_t Owner;  // of the link
    bool Followed;
  };
  for (const TCase& c : {TCase{"sticky", 01777, 65534, false}, TCase{"group", 0775, 65534, false},
                         TCase{"open", 0777, 65534, false}, TCase{"mine", 01777, 0, true},
                         TCase{"closed", 0755, 65534, true}}) {
    const std::string folder = Dir + c.Folder + "/", link = folder + "out.txt";
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.Mode), 0);
    ASSERT_EQ(::symlink(thesis.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.Owner, 65534), 0);
    if (c.Followed) {
      Save(link, std::string("through ") + c.Folder);
      EXPECT_EQ(test::ReadText(thesis), std::string("through ") + c.Folder);
      EXPECT_TRUE(fs::is_symlink(link)) << c.Folder;
      test::WriteText(thesis, "my thesis");
    } else {
      try {
        Save(link, "planted");
        ADD_FAILURE() << c.Folder << ": written through the link";
      } catch (const EFCreateError& e) {
        EXPECT_NE(e.Message().find("anderen Benutzers"), std::string::npos) << e.Message();
      }
      EXPECT_EQ(test::ReadText(thesis), "my thesis") << c.Folder;
      // Nor when the link is on the way: a folder, or the end of a link of one's own.
      ASSERT_EQ(::symlink(link.c_str(), (Dir + c.Folder + "-mine.txt").c_str()), 0);
      ASSERT_EQ(::symlink(Dir.c_str(), (folder + "up").c_str()), 0);
      ASSERT_EQ(::lchown((folder + "up").c_str(), c.Owner, 65534), 0);
      for (const std::string& via : {Dir + c.Folder + "-mine.txt", folder + "up/thesis.txt"})
        EXPECT_THROW(Save(via, "planted"), EFCreateError) << via;
      EXPECT_EQ(test::ReadText(thesis), "my thesis") << c.Folder;
    }
  }
}

// A folder on the way swapped for a link after the save began leads the
// save nowhere else: it ends in the folder it began in.
TEST_F(AtomicFileStream, AFolderSwappedForALinkMeanwhileTakesNothing) {
  namespace fs = std::filesystem;
  fs::create_directories(Dir + "shared/album");
  fs::create_directories(Dir + "private");
  test::WriteText(Dir + "private/out.txt", "mine");
  {
    TAtomicFileStream f(Dir + "shared/album/out.txt");
    f.WriteBuffer("new", 3);
    fs::rename(Dir + "shared/album", Dir + "shared/moved");
    fs::create_directory_symlink(Dir + "private", Dir + "shared/album");
    f.Commit();
  }
  EXPECT_EQ(test::ReadText(Dir + "private/out.txt"), "mine");
  EXPECT_EQ(test::ReadText(Dir + "shared/moved/out.txt"), "new");
  size_t left = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Dir + "private")) ++left;
  EXPECT_EQ(left, 1u);
}

// Another user who may write the folder (the temporary one) and knows the
// process's number cannot take every name the new version could be written
// under before it is made: the save still goes through.
TEST_F(AtomicFileStream, NamesTakenFirstInTheFolderDoNotStopTheSave) {
  const std::string pid = std::to_string(::getpid());
  for (int i = 0; i < 3000; ++i) test::WriteText(Dir + ".out.txt." + pid + "-" + std::to_string(i) + ".tmp", "");
  const size_t taken = FilesIn();
  ASSERT_NO_THROW(Save(Dir + "out.txt", "saved"));
  EXPECT_EQ(test::ReadText(Dir + "out.txt"), "saved");
  EXPECT_EQ(FilesIn(), taken + 1);
}

}  // namespace
}  // namespace kv
