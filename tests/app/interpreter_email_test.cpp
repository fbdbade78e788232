// EMAIL hands the current image to the desktop's mailer; a fake xdg-email
// first on PATH writes down what it was given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/actions/main_actions.h"
#include "command_fixture.h"
#include "platform/rtl/file_utils.h"
#include "platform/ui/actions.h"
#include "platform/ui/cursors.h"
#include "platform/ui/forms.h"
#include "platform/ui/peer.h"
#include "support/outside_tools.h"

namespace kv {
namespace {

using namespace kv::test;

class EmailCommand : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    const char* path = std::getenv("PATH");
    OldPath = path ? path : "/usr/bin:/bin";
    std::filesystem::create_directories(Dir + "bin");
    setenv("PATH", (Dir + "bin:" + OldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", OldPath.c_str(), 1);
    CommandTest::TearDown();
  }
  // The fake mailer: one argument a line, then the exit code.
  void FakeMailer(int ExitCode) {
    const std::string script = Dir + "bin/xdg-email";
    WriteText(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + Dir + "mail.txt'\nexit " +
                          std::to_string(ExitCode) + "\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  }
  std::string MailArgs() { return ReadText(Dir + "mail.txt"); }

  std::string OldPath;
};

TEST_F(EmailCommand, AnUnsavedImageGoesAsAJpegCopy) {
  FakeMailer(0);
  Tchild& child = MakeChild(30, 20, Pattern);
  ASSERT_TRUE(RunLine("EMAIL TO=\"a@example.org\" SUBJECT=\"Ein Bild\" TEXT=\"Hallo Welt\""));
  const std::string args = MailArgs();
  const std::string head = "--utf8\n--subject\nEin Bild\n--body\nHallo Welt\n--attach\n";
  ASSERT_EQ(args.rfind(head, 0), 0u) << args;
  const std::string copy = args.substr(head.size(), args.find('\n', head.size()) - head.size());
  EXPECT_EQ(args.substr(head.size() + copy.size()), "\na@example.org\n");
  EXPECT_EQ(copy.rfind(Dir + "Cache/Mail/", 0), 0u) << copy;
  EXPECT_EQ(ExtractFileName(copy), "kavrtmp.jpg");
  if (HaveTool("identify")) {
    EXPECT_EQ(RunCapture("identify -format '%m %w %h' '" + copy + "'"), "JPEG 30 20");
  }
  EXPECT_TRUE(FileExists(copy));
  EXPECT_EQ(child.imager1->IOParams().FileName, "");  // the image keeps no name of the copy
}

TEST_F(EmailCommand, ASavedImageGoesAsItsFile) {
  FakeMailer(0);
  Tchild& child = MakeChild(4, 4, Pattern);
  WriteText(Dir + "bild.png", "x");
  child.imager1->IOParams().FileName = Dir + "bild.png";
  ASSERT_TRUE(RunLine("EMAIL TO=\"a@example.org\""));
  EXPECT_NE(MailArgs().find("--attach\n" + Dir + "bild.png\n"), std::string::npos);
  EXPECT_FALSE(DirectoryExists(Dir + "Cache/Mail"));
}

TEST_F(EmailCommand, AMailerThatFailsOrNoImageFailsTheLine) {
  FakeMailer(0);
  EXPECT_FALSE(Line("EMAIL"));
  EXPECT_FALSE(FileExists(Dir + "mail.txt"));

  FakeMailer(3);
  MakeChild(4, 4, Pattern);
  EXPECT_FALSE(Line("EMAIL TO=\"a@example.org\""));
  // The line's reason is the missing mailer, not its conditions: no failure box.
  EXPECT_FALSE(FailureShown("EMAIL TO=\"a@example.org\""));
}

// "Datei › Als Email" without a mailer that starts says only that, once.
TEST_F(EmailCommand, TheMenuEntryWithoutAMailerShowsOnlyTheReason) {
  FakeMailer(3);
  MakeChild(4, 4, Pattern);
  TAction* send = MainAction(*Form, "SendDirect");
  ASSERT_NE(send, nullptr);
  Shown().clear();
  Guarded(nullptr, [&] { send->Execute(); });
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].Text, "Es konnte kein E-Mail-Programm gestartet werden.");
}

// The desktop's tool can look for a mailer for seconds: all the while the
// program shows the hourglass, and the cursor before it comes back after.
TEST_F(EmailCommand, TheWaitForTheMailerShowsTheHourglass) {
  const std::string script = Dir + "bin/xdg-email";
  WriteText(script, "#!/bin/sh\n: > '" + Dir + "started'\ni=0\nwhile [ ! -e '" + Dir + "go' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\nexit 3\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  MakeChild(4, 4, Pattern);
  const TCursor before = Screen->Cursor();
  std::atomic<TCursor> during{before};
  // The window's thread waits for the mailer; this one looks at the cursor meanwhile.
  std::thread watcher([&] {
    for (int i = 0; i < 1200 && !FileExists(Dir + "started"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    during = Screen->Cursor();
    WriteText(Dir + "go", "");
  });
  EXPECT_FALSE(Line("EMAIL TO=\"a@example.org\""));
  watcher.join();
  EXPECT_EQ(during.load(), crHourGlass);
  EXPECT_EQ(Screen->Cursor(), before);
}

}  // namespace
}  // namespace kv
