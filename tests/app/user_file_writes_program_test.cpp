// Writes of a user's file by the built program: a name that holds no plain
// file is refused at once, a full disk keeps the old file and says so, a
// hard-linked picture stays one file under all its names, every mail gets
// an attachment of its own, and a save killed in the middle costs nothing.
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

}  // namespace
}  // namespace kv
