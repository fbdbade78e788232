// Writes of a user's file by the built program: a name that holds no plain
// file is refused at once, a full disk keeps the old file and says so, a
// hard-linked picture stays one file under all its names (also when its save
// is stopped half-way, or two saves of it meet), every mail gets an
// attachment of its own, and a save killed in the middle costs nothing.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/file_utils.h"
#include "support/bitmap_patterns.h"
#include "support/outside_tools.h"
#include "support/program_batch.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

class UserFileWrites : public TProgramBatchTest {
 protected:
  std::string Quoted(const std::string& Name) const { return "\"" + Dir + Name + "\""; }
  // A name as a quoted parameter value holds it: a quote doubled.
  static std::string EscapedName(const std::string& Name) {
    std::string out;
    for (char c : Name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out;
  }
  static std::vector<uint8_t> Bytes(size_t Count, uint8_t Seed) {
    std::vector<uint8_t> b(Count);
    for (size_t i = 0; i < Count; ++i) b[i] = uint8_t(i * 131 + Seed + (i >> 9));
    return b;
  }
};

// The hidden data of a picture can be larger than a pipe holds: written onto a
// named pipe it is refused at once, and on a full disk (a file-size limit
// stands in for it) the old file stays whole and the run says it could not be
// written, not that the picture held nothing.
TEST_F(UserFileWrites, ReadDataRefusesAPipeAndKeepsTheOldFileOnAFullDisk) {
  const std::vector<uint8_t> data = Bytes(100000, 7);
  WriteBytes(Dir + "data.bin", data);
  ASSERT_EQ(::mkfifo((Dir + "pipe.bin").c_str(), 0600), 0);
  const std::vector<uint8_t> old = Bytes(150000, 99);
  WriteBytes(Dir + "old.bin", old);
  const std::vector<std::string> head{"NEWIMAGE Width=600 Height=500", "WRITEDATA Filename=" + Quoted("data.bin")};

  std::vector<std::string> lines = head;
  lines.push_back("READDATA Filename=" + Quoted("copy.bin"));
  lines.push_back("READDATA Filename=" + Quoted("pipe.bin"));
  TProgramRun r = Run(lines, 120);
  ASSERT_NE(r.Status, 124) << "the run waited on the pipe\n" << r.Output;
  EXPECT_NE(r.Output.find("Ist keine gewöhnliche Datei"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("Keine Daten gefunden"), std::string::npos) << r.Output;
  struct stat st {};
  ASSERT_EQ(::stat((Dir + "pipe.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
  EXPECT_EQ(ReadBytes(Dir + "copy.bin"), data);

  lines = head;
  lines.push_back("READDATA Filename=" + Quoted("old.bin"));
  r = Run(lines, 120, "prlimit --fsize=65536");
  EXPECT_EQ(ReadBytes(Dir + "old.bin"), old) << r.Output;
  EXPECT_NE(r.Output.find("Datei \"" + Dir + "old.bin\" kann nicht geschrieben werden"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("Keine Daten gefunden"), std::string::npos) << r.Output;
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Dir))
    if (e.path().filename().string().find(".tmp") != std::string::npos) ++files;
  EXPECT_EQ(files, 0u) << "a temporary file was left";
}

// "photo.png" and "album/photo.png" are one file: after SAVEAS both names
// show the new picture, still as one inode with its mode.
TEST_F(UserFileWrites, SaveAsOverAHardLinkedPictureKeepsTheLink) {
  SaveToolPicture(Dir + "photo.png", *Make24(12, 9, [](int32_t x, int32_t y) {
    return TBGRPixel{uint8_t(x * 20), uint8_t(y * 25), 90};
  }));
  std::filesystem::create_directory(Dir + "album");
  ASSERT_EQ(::link((Dir + "photo.png").c_str(), (Dir + "album/photo.png").c_str()), 0);
  ASSERT_EQ(::chmod((Dir + "photo.png").c_str(), 0640), 0);
  const std::vector<uint8_t> before = ReadBytes(Dir + "photo.png");
  struct stat old {};
  ASSERT_EQ(::stat((Dir + "photo.png").c_str(), &old), 0);

  const TProgramRun r = Run({"OPEN FileName=" + Quoted("photo.png"), "EFFECT Name=Invert",
                             "SAVEAS FileName=" + Quoted("photo.png"), "QUIT"},
                            120);
  const std::vector<uint8_t> after = ReadBytes(Dir + "photo.png");
  EXPECT_NE(after, before) << r.Output;
  EXPECT_EQ(ReadBytes(Dir + "album/photo.png"), after) << "the album kept the old picture";
  struct stat now {};
  ASSERT_EQ(::stat((Dir + "album/photo.png").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino);
  EXPECT_EQ(now.st_nlink, 2u);
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  if (HaveTool("identify")) {
    EXPECT_EQ(RunCapture("identify -format '%m %w %h' '" + Dir + "album/photo.png'"), "PNG 12 9");
  }
}

// The names users have: as long as a folder takes (255 bytes, in letters of
// one and two bytes), hidden, with a leading "-" or with "%", quotes and "&"
// in them, in a folder whose name ends in a blank. Each is written new and
// then replaced under the very same bytes, and nothing else is left in the
// folder. (A batch line that is no UTF-8 is read as a Windows text, so a name
// in Latin-1 bytes is not written here; the browser and the edits keep such
// names, see their tests.)
TEST_F(UserFileWrites, PicturesKeepTheNamesUsersHave) {
  std::string umlauts;
  for (int i = 0; i < 125; ++i) umlauts += "\xC3\xA4";  // "ä" 125 times: 250 bytes
  const std::vector<std::string> names{
      std::string(251, 'l') + ".png", umlauts.substr(0, 248) + "u.png",
      ".versteckt.png",                   "-minus.png",                    "100% \"echt\" & so.png",
      "Ordner /bild.png"};
  std::filesystem::create_directory(Dir + "Ordner ");
  Photo("src.png");
  std::vector<std::string> lines;
  for (const std::string& n : names) {
    ASSERT_LE(ExtractFileName(n).size(), 255u) << n;
    lines.insert(lines.end(), {Open("src.png"), "SAVEAS FileName=" + Quoted(EscapedName(n)), "CLOSEALL",
                               Open(EscapedName(n)), "EFFECT Name=Invert",
                               "SAVEAS FileName=" + Quoted(EscapedName(n)), "CLOSEALL"});
  }
  lines.push_back("QUIT");
  const TProgramRun r = Run(lines, 240);
  EXPECT_EQ(r.Status, 0) << r.Output;
  const std::vector<uint8_t> source = ReadBytes(Dir + "src.png");
  for (const std::string& n : names) {
    const std::vector<uint8_t> saved = ReadBytes(Dir + n);
    ASSERT_FALSE(saved.empty()) << "nothing under " << n << "\n" << r.Output;
    EXPECT_NE(saved, source) << "not replaced: " << n;
    if (!HaveTool("identify")) continue;
    WriteBytes(Dir + "check.png", saved);
    EXPECT_EQ(RunCapture("identify -format '%m %w %h' '" + Dir + "check.png'"), "PNG 10 10") << n;
  }
  std::set<std::string> expected{"src.png", "job.atp", "check.png", "config", "data", "Ordner "};
  for (const std::string& n : names)
    if (n.find('/') == std::string::npos) expected.insert(n);
  for (const auto& e : std::filesystem::directory_iterator(Dir))
    EXPECT_TRUE(expected.count(e.path().filename().string())) << "left: " << e.path().filename().string();
  size_t inFolder = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Dir + "Ordner ")) ++inFolder;
  EXPECT_EQ(inFolder, 1u);
}

// The mailer reads an attachment only when the mail goes (here 2 s after it
// was started): each of two mails of unsaved pictures still carries its own
// picture. Attachments of earlier runs are cleared once they are old.
TEST_F(UserFileWrites, EachMailKeepsItsOwnAttachment) {
  if (!HaveTool("identify")) GTEST_SKIP() << "identify is missing";
  std::filesystem::create_directories(Dir + "bin");
  const std::string mailer = Dir + "bin/xdg-email";
  WriteText(mailer, "#!/bin/sh\nprev=; for a in \"$@\"; do [ \"$prev\" = --attach ] && file=$a; prev=$a; done\n"
                    "( sleep 2; cp \"$file\" '" + Dir + "got-'\"$prev\"'.jpg' ) </dev/null >/dev/null 2>&1 &\nexit 0\n");
  ASSERT_EQ(::chmod(mailer.c_str(), 0755), 0);
  const std::string mail = Dir + "data/kavrelin/Cache/Mail/";
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& [folder, age] : {std::pair{"old", 24 * 30}, std::pair{"recent", 1}}) {
    std::filesystem::create_directories(mail + folder);
    WriteText(mail + folder + "/kavrtmp.jpg", "x");
    std::filesystem::last_write_time(mail + folder, now - std::chrono::hours(age));
  }

  const TProgramRun r = Run({"NEWIMAGE Width=30 Height=20", "EMAIL TO=\"first\"", "NEWIMAGE Width=40 Height=10",
                             "EMAIL TO=\"second\""},
                            120, "PATH=" + Dir + "bin:$PATH");
  for (int i = 0; i < 300 && !(FileExists(Dir + "got-first.jpg") && FileExists(Dir + "got-second.jpg")); ++i)
    ::usleep(100000);
  EXPECT_EQ(RunCapture("identify -format '%w %h' '" + Dir + "got-first.jpg'"), "30 20") << r.Output;
  EXPECT_EQ(RunCapture("identify -format '%w %h' '" + Dir + "got-second.jpg'"), "40 10") << r.Output;
  EXPECT_FALSE(DirectoryExists(mail + "old"));
  EXPECT_TRUE(FileExists(mail + "recent/kavrtmp.jpg"));
}

// The first name in the folder that starts with Prefix and ends in ".tmp"; empty when none does.
std::string TempFileIn(const std::string& Folder, const std::string& Prefix) {
  std::string found;
  if (DIR* d = ::opendir(Folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.starts_with(Prefix) && name.ends_with(".tmp")) found = name;
    }
    ::closedir(d);
  }
  return found;
}

// A run killed in the middle of a save (kill -9, as by the out-of-memory
// killer) leaves the picture as it was. The temporary file it left, and one a
// killed settings write left, go with the next run's writes beside them; a
// file whose writer still runs, and names not made as ours, stay.
TEST_F(UserFileWrites, WhatARunKilledWhileSavingLeftGoesWithTheNextRun) {
  Photo("in.png");
  TProgramRun r = Run({Open("in.png"), "SAVEAS FileName=" + Quoted("big.bmp"), "QUIT"}, 120);
  ASSERT_EQ(r.Status, 0) << r.Output;
  const std::vector<uint8_t> old = ReadBytes(Dir + "big.bmp");

  const std::string command = ProgramBatchCommand(
      Dir, {"NEWIMAGE Width=6000 Height=6000", "SAVEAS FileName=" + Quoted("big.bmp"), "QUIT"}, 120);
  const pid_t run = ::fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    ::setpgid(0, 0);
    const std::string shell = "cd " + Dir + " && exec " + command + " >/dev/null 2>&1";
    ::execl("/bin/sh", "sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(run, run);
  std::string left;
  bool ended = false;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       left.empty() && !ended && std::chrono::steady_clock::now() < end;) {
    left = TempFileIn(Dir, ".big.bmp.");
    ended = ::waitpid(run, nullptr, WNOHANG) == run;
    if (left.empty()) ::usleep(500);
  }
  if (!ended) {
    ::kill(-run, SIGKILL);
    ::waitpid(run, nullptr, 0);
  }
  ASSERT_FALSE(left.empty()) << "the run ended before its save could be killed";
  ASSERT_TRUE(FileExists(Dir + left));
  EXPECT_EQ(ReadBytes(Dir + "big.bmp"), old);

  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  std::filesystem::create_directories(Dir + "config/kavrelin");
  const std::string settings = Dir + "config/kavrelin/.HKEY_CURRENT_USER.reg." + std::to_string(gone) + "-1.tmp";
  WriteText(settings, "[HKEY_CURRENT_USER\\Software\\Kav");
  const std::vector<std::string> kept = {".photo.png." + std::to_string(::getpid()) + "-1.tmp", ".notes.txt.tmp",
                                         "big.bmp." + std::to_string(gone) + "-1.tmp"};
  for (const std::string& k : kept) WriteText(Dir + k, "someone's");

  r = Run({Open("big.bmp"), "SAVEAS FileName=" + Quoted("copy.png"), "QUIT"}, 120);
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_FALSE(FileExists(Dir + left));
  EXPECT_FALSE(FileExists(settings));
  for (const std::string& k : kept) EXPECT_EQ(ReadText(Dir + k), "someone's") << k;
  EXPECT_EQ(ReadBytes(Dir + "big.bmp"), old);
}

// The copy into a hard-linked picture, slowed down by strace (each write of
// it waits Delay microseconds first), so that a test can stop it half-way or
// start a second save while it runs.
class SlowLinkedCopy : public UserFileWrites {
 protected:
  void SetUp() override {
    UserFileWrites::SetUp();
    if (IsSkipped()) return;
    if (!HaveTool("strace")) GTEST_SKIP() << "strace is missing";
    // 7.2 MB: the copy takes seven writes of up to 1 MiB.
    SaveToolPicture(Dir + "source.bmp", *Make24(1600, 1500, [](int32_t x, int32_t y) {
      return TBGRPixel{uint8_t(x * 7 + y), uint8_t(y * 3), uint8_t(x ^ y)};
    }));
    const TProgramRun r = Run({Open("source.bmp"), "SAVEAS FileName=" + Quoted("kept.bmp"), "EFFECT Name=Invert",
                               "SAVEAS FileName=" + Quoted("inverted.bmp"), "QUIT"},
                              120);
    ASSERT_EQ(r.Status, 0) << r.Output;
    Kept = ReadBytes(Dir + "kept.bmp");
    Inverted = ReadBytes(Dir + "inverted.bmp");
    ASSERT_GT(Inverted.size(), size_t(6) << 20);
    ASSERT_TRUE(Kept != Inverted);
  }
  // photo.bmp, the old picture (the source with its last rows changed),
  // known as album/photo.bmp too.
  void LinkedPhoto() {
    std::filesystem::remove(Dir + "photo.bmp");
    std::filesystem::remove(Dir + "album/photo.bmp");
    std::vector<uint8_t> old = Kept;
    for (size_t i = old.size() - (size_t(1) << 20); i < old.size(); ++i) old[i] ^= 0x55;
    WriteBytes(Dir + "photo.bmp", old);
    std::filesystem::create_directories(Dir + "album");
    ASSERT_EQ(::link((Dir + "photo.bmp").c_str(), (Dir + "album/photo.bmp").c_str()), 0);
  }
  // Starts the program on Lines under strace in its own process group.
  pid_t StartSlowed(const std::vector<std::string>& Lines, int Delay) {
    const std::string command = ProgramBatchCommand(
        Dir, Lines, 120,
        // The leak check cannot run under ptrace.
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq --seccomp-bpf -o /dev/null -e trace=pwrite64 -e inject=pwrite64:delay_enter=" +
            std::to_string(Delay));
    const pid_t run = ::fork();
    if (run == 0) {
      ::setpgid(0, 0);
      const std::string shell = "cd " + Dir + " && exec " + command + " >>" + Dir + "runs.log 2>&1";
      ::execl("/bin/sh", "sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (run > 0) ::setpgid(run, run);
    return run;
  }
  // The hidden files beside photo.bmp that saves of it made, of Kind (".journal", ".tmp").
  std::vector<std::string> SavesFiles(const std::string& Kind = ".journal") const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(Dir))
      if (e.path().filename().string().starts_with(".photo.bmp.") && e.path().string().ends_with(Kind))
        found.push_back(e.path().filename());
    return found;
  }
  // Waits until the copy into photo.bmp has begun (its first bytes are new);
  // gives the process that copies (from the name of the new file it copies
  // from), 0 when that did not happen while Run went on.
  pid_t CopyUnderWay(pid_t Run) {
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         std::chrono::steady_clock::now() < end; ::usleep(2000)) {
      if (::waitpid(Run, nullptr, WNOHANG) == Run) return 0;
      const std::vector<std::string> made = SavesFiles("");
      if (made.size() != 1) continue;
      std::vector<uint8_t> head(4096);
      FILE* f = std::fopen((Dir + "photo.bmp").c_str(), "rb");
      if (!f) continue;
      head.resize(std::fread(head.data(), 1, head.size(), f));
      std::fclose(f);
      if (head.size() == 4096 && std::equal(head.begin(), head.end(), Inverted.begin()))
        return pid_t(std::atol(made[0].c_str() + std::string(".photo.bmp.").size()));
    }
    return 0;
  }
  static int WaitFor(pid_t Run) {
    int status = 0;
    return ::waitpid(Run, &status, 0) == Run ? status : -1;
  }
  std::vector<std::string> SaveInverted() const {
    return {Open("source.bmp"), "EFFECT Name=Invert", "SAVEAS FileName=" + Quoted("photo.bmp"), "QUIT"};
  }
  std::vector<uint8_t> Kept, Inverted;
};

// Stopped with SIGKILL in the middle of its copy, a save leaves the picture
// torn and its journal beside it; the next run that saves into that folder,
// or that opens the picture, finishes the copy first: both names hold the
// whole new picture. Stopped with SIGTERM (timeout, systemctl stop, a
// logout), the copy ends before the program does.
TEST_F(SlowLinkedCopy, ASaveStoppedHalfWayIsFinishedNotLost) {
  struct TCase {
    const char* What;
    int Signal;
    std::vector<std::string> Next;  // the next run's lines
    const char* Opened;             // what that run saved of the picture it opened
  };
  const TCase cases[] = {
      {"killed, then a save beside it", SIGKILL,
       {"NEWIMAGE Width=40 Height=30", "SAVEAS FileName=" + Quoted("other.png"), "QUIT"}, nullptr},
      {"killed, then an open of it", SIGKILL,
       {Open("photo.bmp"), "SAVEAS FileName=" + Quoted("album/opened.bmp"), "QUIT"}, "album/opened.bmp"},
      {"terminated", SIGTERM, {}, nullptr},
  };
  for (const TCase& c : cases) {
    LinkedPhoto();
    const pid_t run = StartSlowed(SaveInverted(), 250000);
    ASSERT_GT(run, 0);
    const pid_t copier = CopyUnderWay(run);
    if (copier > 0) ::kill(copier, c.Signal);
    const int status = WaitFor(run);
    ASSERT_GT(copier, 0) << c.What << ": the copy was not seen under way\n" << ReadText(Dir + "runs.log");
    if (c.Signal == SIGKILL) {
      const std::vector<uint8_t> torn = ReadBytes(Dir + "album/photo.bmp");
      ASSERT_TRUE(torn != Inverted) << c.What << ": the copy was not stopped";
      EXPECT_EQ(SavesFiles().size(), 1u) << c.What << ": no journal of the copy";
      const TProgramRun r = Run(c.Next, 120);
      EXPECT_EQ(r.Status, 0) << c.What << "\n" << r.Output;
    } else {
      // Ended by the signal, once the copy was done.
      EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.What;
    }
    EXPECT_TRUE(ReadBytes(Dir + "photo.bmp") == Inverted) << c.What;
    EXPECT_TRUE(ReadBytes(Dir + "album/photo.bmp") == Inverted) << c.What;
    if (c.Opened) {
      EXPECT_TRUE(ReadBytes(Dir + c.Opened) == Inverted) << c.What << ": a torn picture was opened";
    }
    EXPECT_TRUE(SavesFiles("").empty()) << c.What;
  }
}

// Two saves of one hard-linked picture at once, the second one's copy faster:
// it waits for the first one's, so the picture is the second one's whole,
// never bands of both.
TEST_F(SlowLinkedCopy, TwoSavesOfOneLinkedPictureTakeTurns) {
  LinkedPhoto();
  const pid_t first = StartSlowed(SaveInverted(), 700000);
  ASSERT_GT(first, 0);
  const bool underWay = CopyUnderWay(first) > 0;
  const pid_t second =
      underWay ? StartSlowed({Open("source.bmp"), "SAVEAS FileName=" + Quoted("photo.bmp"), "QUIT"}, 50000) : -1;
  const int firstStatus = WaitFor(first);
  const int secondStatus = second > 0 ? WaitFor(second) : -1;
  ASSERT_TRUE(underWay) << ReadText(Dir + "runs.log");
  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << ReadText(Dir + "runs.log");
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << ReadText(Dir + "runs.log");
  const std::vector<uint8_t> now = ReadBytes(Dir + "album/photo.bmp");
  EXPECT_TRUE(now == Kept) << (now == Inverted ? "the first save won" : "the picture holds bands of both saves");
  EXPECT_TRUE(ReadBytes(Dir + "photo.bmp") == now);
  EXPECT_TRUE(SavesFiles().empty());
}

}  // namespace
}  // namespace kv
