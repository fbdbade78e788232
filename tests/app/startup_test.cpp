#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/helpers/text_helpers.h"
#include "app/startup/command_line.h"
#include "app/startup/instance_guard.h"
#include "app/startup/run_mode.h"
#include "app/startup/startup.h"
#include "platform/rtl/exceptions.h"
#include "platform/system/instance_client.h"
#include "platform/system/paths.h"
#include "platform/ui/instance_channel.h"
#include "platform/ui/message_window.h"
#include "platform/ui/qt_app.h"
#include "support/listening_display.h"
#include "support/screen_devices.h"
#include "support/runtime_folder.h"
#include "support/temp_files.h"
#include "support/unix_socket.h"

namespace kv {
namespace {

TEST(StartupRunMode, ByProgramName) {
  struct TCase {
    const char* Program;
    TRunModeKind Mode;
    bool Editor;
  };
  const TCase cases[] = {
      {"/opt/k/kavrelin", rmEditor, true},
      {"KAVRELIN.EXE", rmEditor, true},
      {"Kavrelin.exe", rmEditor, true},
      {"kavrelin-old", rmEditor, false},
      {"/usr/bin/show", rmSlideShow, false},
      {"SHOW.EXE", rmSlideShow, false},
      {"kavrelin.scr", rmScreenSaver, false},
      {"Slides.SCR", rmScreenSaver, false},
      {"show.scr", rmScreenSaver, false},  // the later test wins
      {"wallp", rmWallpaperChanger, false},
      {"WALLP.exe", rmWallpaperChanger, false},
      {"wallpaper", rmEditor, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(RunModeOfProgram(c.Program), c.Mode) << c.Program;
    EXPECT_EQ(IsEditorProgram(c.Program), c.Editor) << c.Program;
  }
}

TEST(StartupSwitches, Table) {
  struct TCase {
    std::vector<std::string> Args;
    const char* Switch;
    const char* Value;
    const char* Counting;  // letters that count
  };
  const TCase cases[] = {
      {{}, "", "", ""},
      {{"/s"}, "/S", "", "S"},
      {{"s"}, "S", "", "S"},
      {{"-c"}, "-C", "", "C"},
      {{"/p:4711"}, "/P:4711", "4711", "P"},
      {{"/p", "4711"}, "/P", "4711", "P"},
      {{"/a:12", "99"}, "/A:12", "12", "A"},
      {{"/init", "de"}, "/INIT", "DE", "I"},
      {{"/xs"}, "/XS", "", "X"},  // S stands third: it does not count
  };
  for (const TCase& c : cases) {
    const TSwitches s = ParseSwitches(c.Args);
    EXPECT_EQ(s.Switch, c.Switch);
    EXPECT_EQ(s.Value, c.Value) << c.Switch;
    EXPECT_EQ(s.HasArgument, !c.Args.empty());
    for (char letter : std::string("ACIPSX"))
      EXPECT_EQ(s.Counts(letter), std::strchr(c.Counting, letter) != nullptr) << c.Switch << ' ' << letter;
  }
}

// Every argument list comes back from the joined line exactly, through the
// split and through the main window's queue of names; plain names stay plain.
TEST(StartupCommandLine, JoinAndSplitAreExactInverses) {
  EXPECT_EQ(JoinCommandLine({"/opt/my apps/kavrelin", "a b.png", "c.png", "", "d\\e"}),
            "\"/opt/my apps/kavrelin\" \"a b.png\" c.png \"\" d\\e");
  const std::vector<std::vector<std::string>> lists = {
      {"a \"b\".png"},
      {"a b.png", "a \"b\".png", "\"a b.png\""},
      {"end\\", "end b\\", "end\\\\", "two b\\\\"},
      {"", "", "x.png", ""},
      {"\\\"", "\\\\\"", "a\\\"b c", "\"", "\"\""},
      {"Bild ä ö €.png", "日本.jpg"},
      {"line\nbreak.png", "tab\there", "cr\r", " lead", "trail "},
      {"\xff\xfe\x80.png", "\x01\x7f"},
      {"-x", "/a:b", "plain"},
  };
  for (const std::vector<std::string>& args : lists) {
    std::vector<std::string> items{"/opt/k/kavrelin"};
    items.insert(items.end(), args.begin(), args.end());
    const std::string line = JoinCommandLine(items);
    EXPECT_EQ(SplitCommandLine(line), items) << line;
    std::string pending;
    QueueHandedOverLine(pending, line);
    std::vector<std::string> names;
    for (std::string name; TakePendingName(pending, name);) names.push_back(name);
    EXPECT_EQ(names, args) << line;
  }
}

using StartupArguments = test::TTempFolderTest;

// The editor changes into its program folder: names typed relative to the
// starting folder must still find their files.
TEST_F(StartupArguments, RelativeFileNamesBecomeAbsolute) {
  test::WriteText(Dir + "photo.jpg", "x");
  std::filesystem::create_directory(Dir + "pics");
  char* old = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(Dir.c_str()), 0);
  const std::vector<std::string> r =
      AbsoluteFileArguments({"photo.jpg", "pics", "missing.png", "/INIT", "-c", "/tmp", ""});
  ASSERT_EQ(::chdir(old), 0);
  std::free(old);
  const std::string here = std::filesystem::canonical(Dir).string() + "/";
  // A missing file too: the editor reports it where the user looked for it.
  EXPECT_EQ(r, (std::vector<std::string>{here + "photo.jpg", here + "pics", here + "missing.png", "/INIT", "-c", "/tmp",
                                         ""}));
  // The word after "/INIT" is a language, not a file.
  EXPECT_EQ(AbsoluteFileArguments({"/init", "de"}), (std::vector<std::string>{"/init", "de"}));
}

// A window platform that draws into memory only is no display anyone sees;
// nor is a display that is not there, nor a platform Qt has no plug-in for or
// one without the device it draws on (Qt would end the process over each).
TEST(StartupDisplay, PlatformsNobodySeesAndDisplaysNotThereAreNoDisplay) {
  test::TListeningDisplay x;
  ASSERT_FALSE(x.Name().empty());
  const test::TScratchFolder runtime;
  const int waylandFd = test::BindUnixSocket(runtime.Path() + "/wayland-1");
  ASSERT_GE(waylandFd, 0);
  ASSERT_EQ(::listen(waylandFd, 4), 0);
  // Plug-ins of the platforms the cases name beside Qt's own: where
  // QT_QPA_PLATFORM_PLUGIN_PATH names, and under a folder of QT_PLUGIN_PATH.
  const test::TScratchFolder plugins;
  std::filesystem::create_directories(plugins.Path() + "/more/platforms");
  for (const std::string file : {"/libqwayland-generic.so", "/libqfancy.so", "/more/platforms/libqother.so", "/fb9"})
    test::WriteText(plugins.Path() + file, "");
  const std::string frameBuffer = "linuxfb:fb=" + plugins.Path() + "/fb9";
  const std::string noFrameBuffer = "linuxfb:fb=" + plugins.Path() + "/fb8";
  const bool card = test::GraphicsCardHere();
  const char* live = x.Name().c_str();
  const char* gone = ":4999";
  struct TCase {
    const char* Platform;
    const char* Display;
    const char* Wayland;
    bool Seen;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},
      {"offscreen", nullptr, nullptr, false},
      {"offscreen", live, nullptr, false},
      {"minimal", live, nullptr, false},
      {"offscreen:fontengine=freetype", live, nullptr, false},
      {"offscreen;xcb", live, nullptr, false},
      {nullptr, live, nullptr, true},
      {"", live, nullptr, true},
      {"xcb", live, nullptr, true},
      {"xcb:foo", live, nullptr, true},
      {"wayland;xcb", live, nullptr, true},
      {"wayland", nullptr, "wayland-1", true},
      {nullptr, nullptr, "wayland-1", true},
      {"vnc", nullptr, nullptr, true},  // a screen of its own
      // Asked for, but without its display, or with one that is not there.
      {"xcb", nullptr, nullptr, false},
      {"xcb:foo", gone, nullptr, false},
      {"wayland;xcb", nullptr, nullptr, false},
      {"wayland", nullptr, "wayland-9", false},
      {"xcb;offscreen", nullptr, nullptr, false},
      {nullptr, gone, nullptr, false},
      {nullptr, "localhost:4999.0", nullptr, false},
      {nullptr, "unix:4999", "wayland-9", false},
      // Qt passes over a platform it has no plug-in for, and takes names without case.
      {"bogus", live, nullptr, false},
      {"bogus;offscreen", live, nullptr, false},
      {"bogus;xcb", live, nullptr, true},
      {"XCB", live, nullptr, true},
      {"wayland-bogus", nullptr, "wayland-1", false},
      {"fancy", nullptr, nullptr, true},
      {"other:size=800x600", nullptr, nullptr, true},
      // A screen of its own needs the device it draws on.
      {frameBuffer.c_str(), live, nullptr, true},
      {noFrameBuffer.c_str(), live, nullptr, false},
      {"eglfs", live, nullptr, card},
      {"vkkhrdisplay;xcb", live, nullptr, true},
      {"vkkhrdisplay", live, nullptr, card},
  };
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                           "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH", "QT_QPA_FB_DRM", "QT_QPA_EGLFS_INTEGRATION"}) {
    if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
    ::unsetenv(name);
  }
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM_PLUGIN_PATH", plugins.Path().c_str(), 1);
  ::setenv("QT_PLUGIN_PATH", ("/nonexistent:" + plugins.Path() + "/more").c_str(), 1);
  auto put = [](const char* Name, const char* Value) {
    if (Value) ::setenv(Name, Value, 1);
    else ::unsetenv(Name);
  };
  for (const TCase& c : cases) {
    put("QT_QPA_PLATFORM", c.Platform);
    put("DISPLAY", c.Display);
    put("WAYLAND_DISPLAY", c.Wayland);
    EXPECT_EQ(DisplayAvailable(), c.Seen) << (c.Platform ? c.Platform : "-") << ' ' << (c.Display ? c.Display : "-")
                                          << ' ' << (c.Wayland ? c.Wayland : "-");
  }
  ::close(waylandFd);
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                           "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH"})
    ::unsetenv(name);
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
}

// A user of the test's own: the home, and with it the runtime folder, is the
// test folder; the session names a runtime folder of its own there too.
class InstanceGuardTest : public test::TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    EnsureQtApplication();
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
      if (const char* v = std::getenv(name)) FSaved.emplace_back(name, v);
    ::setenv("HOME", Dir.c_str(), 1);
    ::mkdir((Dir + "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (Dir + "run").c_str(), 1);
    ::unsetenv("XDG_CACHE_HOME");
    Runtime = test::RuntimeFolderIn(Dir);
  }
  void TearDown() override {
    StopInstanceGuard();
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) ::unsetenv(name);
    for (const auto& [name, value] : FSaved) ::setenv(name.c_str(), value.c_str(), 1);
    TTempFolderTest::TearDown();
  }
  // Lets the message loop serve the socket until Done.
  static void PumpUntil(const std::atomic<bool>& Done, uint32_t LimitMs = 10000) {
    const uint64_t end = TickCount64() + LimitMs;
    while (!Done && TickCount64() < end) WaitForMessages(10);
  }
  std::string Runtime;  // with its trailing "/"

 private:
  std::vector<std::pair<std::string, std::string>> FSaved;
};

TEST_F(InstanceGuardTest, SecondStartHandsOverItsCommandLineOnce) {
  ASSERT_EQ(StartEditorGuard("/opt/k/kavrelin first.png"), goFirst);
  struct stat st;
  ASSERT_EQ(::stat(Runtime.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(GuardSocketFile(EditorGuardName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  std::vector<std::string> received;
  InstanceGuard().Handler = [&] { received.push_back(InstanceGuard().ReceivedCommandLine); };
  std::atomic<bool> done{false};
  TGuardOutcome second = goFirst;
  std::thread t([&] {
    second = StartEditorGuard("/opt/k/kavrelin \"a b.png\" c.png");
    done = true;
  });
  PumpUntil(done);
  t.join();
  EXPECT_EQ(second, goHandedOver);
  EXPECT_EQ(received, (std::vector<std::string>{"/opt/k/kavrelin \"a b.png\" c.png"}));
  EXPECT_EQ(InstanceGuard().ReceivedTag, HandOverTag);

  // An answer of 0 lets the second start go on as an editor of its own.
  InstanceGuard().Answer = 0;
  done = false;
  t = std::thread([&] {
    second = StartEditorGuard("/opt/k/kavrelin");
    done = true;
  });
  PumpUntil(done);
  t.join();
  InstanceGuard().Answer = 1;
  EXPECT_EQ(second, goOwnEditor);
}

TEST(StartupGuardNames, CarryTheDisplay) {
  EXPECT_EQ(DisplayGuardSuffix(nullptr, nullptr), "");
  EXPECT_EQ(DisplayGuardSuffix("", ""), "");
  EXPECT_EQ(DisplayGuardSuffix(":1", nullptr), "@:1");
  EXPECT_EQ(DisplayGuardSuffix(":1.0", "wayland-0"), "@:1");  // the screen is not another display
  EXPECT_EQ(DisplayGuardSuffix("unix:1", nullptr), "@:1");     // the same local socket
  EXPECT_EQ(DisplayGuardSuffix("unix:1.2", nullptr), "@:1");
  EXPECT_EQ(DisplayGuardSuffix("localhost:10.0", nullptr), "@localhost:10");  // forwarded by ssh: another screen
  EXPECT_EQ(DisplayGuardSuffix("host.example:10.0", nullptr), "@host.example:10");
  EXPECT_EQ(DisplayGuardSuffix(nullptr, "wayland-0"), "@wayland-0");
  EXPECT_EQ(DisplayGuardSuffix("/tmp/launch-x/org.x:0", nullptr), "@_tmp_launch-x_org.x:0");
  // A long name stays short enough for a socket address, and apart from another.
  const std::string folder(200, 'r');
  const std::string a = DisplayGuardSuffix(nullptr, ("/run/" + folder + "/wayland-0").c_str());
  const std::string b = DisplayGuardSuffix(nullptr, ("/run/" + folder + "x/wayland-0").c_str());
  EXPECT_EQ(a.size(), 48u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(a.size() - 10), "_wayland-0");
}

// An editor on one display never receives what is started on another.
TEST_F(InstanceGuardTest, HandOverNeverCrossesDisplays) {
  const char* old = std::getenv("DISPLAY");
  const std::string oldDisplay = old ? old : "";
  ::setenv("DISPLAY", ":7", 1);
  ASSERT_EQ(StartEditorGuard("/opt/k/kavrelin"), goFirst);
  std::vector<std::string> received;
  InstanceGuard().Handler = [&] { received.push_back(InstanceGuard().ReceivedCommandLine); };
  auto offer = [&](const char* Display) {
    ::setenv("DISPLAY", Display, 1);
    std::atomic<bool> done{false};
    TGuardOutcome outcome = goNoAnswer;
    std::thread t([&] {
      TInstanceLock lock;
      outcome = OfferHandOver(EditorGuardName, "/opt/k/kavrelin x.png", lock);
      done = true;
    });
    PumpUntil(done);
    t.join();
    return outcome;
  };
  EXPECT_EQ(offer(":8"), goFirst);  // another display: nobody listens there
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(offer(":7.0"), goHandedOver);
  EXPECT_EQ(received.size(), 1u);
  if (old)
    ::setenv("DISPLAY", oldDisplay.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
}

TEST_F(InstanceGuardTest, TextEndsAtAZeroByteAndWithoutHandlerIsKept) {
  EXPECT_EQ(HandOverAnswer(7, "kavrelin x.png"), 1);
  ReceiveHandOver(7, std::string("kavrelin x.png\0junk", 19));
  EXPECT_EQ(InstanceGuard().ReceivedCommandLine, "kavrelin x.png");
  EXPECT_EQ(InstanceGuard().ReceivedTag, 7u);
}

TEST_F(InstanceGuardTest, StaleSocketOfACrashedEditorIsReplaced) {
  // A socket file nobody listens on, as a killed editor leaves it.
  const std::string path = GuardSocketFile(EditorGuardName);
  const int fd = test::BindUnixSocket(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_FALSE(ListenerAlive(path));

  const uint64_t start = TickCount64();
  EXPECT_EQ(StartEditorGuard("kavrelin"), goFirst);
  EXPECT_LT(TickCount64() - start, 1000u);
  EXPECT_TRUE(ListenerAlive(path));
  StopInstanceGuard();
  EXPECT_FALSE(ListenerAlive(path));
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST_F(InstanceGuardTest, BusyFirstEditorGetsNothingAfterTheWait) {
  // The first editor listens but is still starting: it never answers.
  const std::string path = GuardSocketFile(EditorGuardName);
  const int fd = test::BindUnixSocket(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  const uint64_t start = TickCount64();
  EXPECT_EQ(StartEditorGuard("kavrelin a.png"), goNoAnswer);
  const uint64_t waited = TickCount64() - start;
  EXPECT_GE(waited, HandOverWaitMs - 50);
  EXPECT_LT(waited, HandOverWaitMs + 2000);
  ::close(fd);
}

// A peer that sends its whole record and then closes its sending side still
// has it handed on and answered; a record cut short by the close is dropped.
TEST_F(InstanceGuardTest, RecordFollowedByTheEndOfSendingCounts) {
  std::vector<std::string> got;
  THandOverServer server([](uint32_t, const std::string&) { return int32_t(42); },
                         [&](uint32_t, const std::string& Data) { got.push_back(Data); });
  server.Listen(Dir + "half.sock");
  for (bool whole : {true, false}) {
    const TSocketAddress addr(Dir + "half.sock");
    ASSERT_TRUE(addr.Valid());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(fd, addr.Addr(), addr.Size()), 0);
    const std::string data = "kavrelin a.png";
    const uint32_t head[2] = {HandOverTag, uint32_t(data.size() + (whole ? 0 : 5))};
    std::string record(reinterpret_cast<const char*>(head), 8);
    record += data;
    ASSERT_EQ(::send(fd, record.data(), record.size(), MSG_NOSIGNAL), ssize_t(record.size()));
    ::shutdown(fd, SHUT_WR);
    std::atomic<bool> done{false};
    int32_t answer = 0;
    ssize_t n = -1;
    std::thread t([&] {
      n = ::recv(fd, &answer, sizeof answer, MSG_WAITALL);
      done = true;
    });
    PumpUntil(done);
    t.join();
    ::close(fd);
    if (whole) {
      EXPECT_EQ(n, 4);
      EXPECT_EQ(answer, 42);
    } else {
      EXPECT_EQ(n, 0);  // closed without an answer
    }
  }
  EXPECT_EQ(got, std::vector<std::string>{"kavrelin a.png"});
}

TEST_F(InstanceGuardTest, PeerOfAnotherUserIsRefused) {
  EXPECT_TRUE(HandOverAllowed(1000, 1000));
  EXPECT_FALSE(HandOverAllowed(1001, 1000));
  EXPECT_FALSE(HandOverAllowed(0, 1000));

  // A listener that admits another uid only: our own connection counts as a stranger's.
  int calls = 0;
  THandOverServer server([&](uint32_t, const std::string&) { return ++calls; },
                         [&](uint32_t, const std::string&) { ++calls; }, ::getuid() + 1);
  server.Listen(Dir + "strange.sock");
  std::atomic<bool> done{false};
  THandOverResult r;
  std::thread t([&] {
    r = SendHandOver(Dir + "strange.sock", HandOverTag, "kavrelin evil.png", 3000);
    done = true;
  });
  PumpUntil(done);
  t.join();
  EXPECT_EQ(r.Outcome, hoNoAnswer);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(server.Refused(), 1);
}

// The launcher has found no editor and passes its lock on across exec: the
// editor listens under it, then lets it go.
TEST_F(InstanceGuardTest, PassedLockIsListenedUnderAndThenLetGo) {
  TInstanceLock launcher;
  ASSERT_TRUE(launcher.Acquire(GuardLockFile(EditorGuardName), 0));
  const int fd = launcher.PassOn();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(launcher.Held());
  EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);  // survives exec
  ::setenv(PassedGuardVariable, std::to_string(fd).c_str(), 1);
  TGuardOutcome outcome = goNoAnswer;
  ASSERT_TRUE(TakePassedGuard(outcome));
  EXPECT_EQ(outcome, goFirst);
  EXPECT_EQ(std::getenv(PassedGuardVariable), nullptr);
  EXPECT_TRUE(ListenerAlive(GuardSocketFile(EditorGuardName)));
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed with the lock
  TInstanceLock later;
  EXPECT_TRUE(later.Acquire(GuardLockFile(EditorGuardName), 0));
}

// Only the lock itself is taken over; anything else leaves the editor to
// guard itself, and the variable is gone either way.
TEST_F(InstanceGuardTest, PassedGuardThatIsNotTheLockIsIgnored) {
  const std::string lockFile = GuardLockFile(EditorGuardName);
  TInstanceLock holder;  // another start holds the lock meanwhile
  ASSERT_TRUE(holder.Acquire(lockFile, 0));
  const int sameFile = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
  const int otherFile = ::open((Dir + "other").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  for (const std::string& value : {std::string("junk"), std::string("-1"), std::string("9999"),
                                   std::to_string(sameFile), std::to_string(otherFile)}) {
    ::setenv(PassedGuardVariable, value.c_str(), 1);
    TGuardOutcome outcome = goNoAnswer;
    EXPECT_FALSE(TakePassedGuard(outcome)) << value;
    EXPECT_EQ(std::getenv(PassedGuardVariable), nullptr) << value;
    EXPECT_FALSE(ListenerAlive(GuardSocketFile(EditorGuardName))) << value;
  }
  ::close(sameFile);
  ::close(otherFile);
  // The running editor declined the command line: an editor of its own, not listening.
  ::setenv(PassedGuardVariable, PassedGuardOwnEditor, 1);
  TGuardOutcome outcome = goFirst;
  EXPECT_TRUE(TakePassedGuard(outcome));
  EXPECT_EQ(outcome, goOwnEditor);
  EXPECT_EQ(std::getenv(PassedGuardVariable), nullptr);
}

TEST_F(InstanceGuardTest, SecondScreenSaverNeverRuns) {
  EXPECT_EQ(StartScreenSaverGuard(), goFirst);
  EXPECT_EQ(InstanceGuard().Name, "KavrelinScreenSaver");
  EXPECT_EQ(StartScreenSaverGuard(), goAlreadyRunning);
}

TEST_F(InstanceGuardTest, RuntimeFolderOpenToOthersIsMadePrivate) {
  std::filesystem::create_directories(Runtime);
  ::chmod(Runtime.c_str(), 0777);
  EXPECT_EQ(PrivateRuntimeFolder(), Runtime);
  struct stat st;
  ASSERT_EQ(::stat(Runtime.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link planted in its place is not followed, nor is what it names
  // touched, even when it is the user's own: the refusal says so.
  std::filesystem::remove(Runtime);
  ASSERT_EQ(::mkdir((Dir + "elsewhere").c_str(), 0755), 0);
  std::filesystem::create_directory_symlink(Dir + "elsewhere", Runtime.substr(0, Runtime.size() - 1));
  try {
    PrivateRuntimeFolder();
    ADD_FAILURE() << "a link was taken";
  } catch (const EInOutError& E) {
    EXPECT_NE(E.Message().find("ist ein symbolischer Link"), std::string::npos) << E.Message();
    EXPECT_EQ(E.Message().find("gehört nicht"), std::string::npos) << E.Message();
  }
  ASSERT_EQ(::stat((Dir + "elsewhere").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// Every start of the user's finds the same folder, whichever runtime folder
// its session names: its own, another user's (kept by "su"), one that is gone
// (its session ended), or none (cron); another user's is neither taken nor
// written to. A home that is another user's ("sudo" keeping the caller's)
// is not taken either.
TEST_F(InstanceGuardTest, RuntimeFolderIsTheSameWhateverTheSessionNames) {
  const std::string theirs = Dir + "theirs", gone = Dir + "gone/run";
  ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  for (const std::string& runtime : {Dir + "run", theirs, gone, std::string()}) {
    runtime.empty() ? ::unsetenv("XDG_RUNTIME_DIR") : ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(PrivateRuntimeFolder(), Runtime) << runtime;
    EXPECT_EQ(StartEditorGuard("/opt/k/kavrelin"), goFirst) << runtime;
    EXPECT_EQ(GuardSocketFile(EditorGuardName).rfind(Runtime, 0), 0u) << runtime;
    EXPECT_TRUE(ListenerAlive(GuardSocketFile(EditorGuardName))) << runtime;
    StopInstanceGuard();
  }
  // A cache folder named elsewhere moves nothing either.
  ::setenv("XDG_CACHE_HOME", (Dir + "cache").c_str(), 1);
  EXPECT_EQ(PrivateRuntimeFolder(), Runtime);
  EXPECT_TRUE(std::filesystem::is_empty(theirs));
  EXPECT_TRUE(std::filesystem::is_empty(Dir + "run"));
  EXPECT_FALSE(std::filesystem::exists(Dir + "gone"));
  EXPECT_FALSE(std::filesystem::exists(Dir + "cache"));
  if (root) {
    ::setenv("HOME", (theirs + "/").c_str(), 1);
    EXPECT_EQ(RuntimeFolder().rfind(theirs, 0), std::string::npos) << RuntimeFolder();
  }
}

// A home so long that the guard's socket path does not fit a socket
// address still guards: the second start hands over to the first.
TEST_F(InstanceGuardTest, LongHomeStillGuards) {
  const std::string home = Dir + std::string(120, 'h') + "/";
  ASSERT_TRUE(std::filesystem::create_directories(home));
  ::setenv("HOME", home.c_str(), 1);
  ASSERT_GT(GuardSocketFile(EditorGuardName).size(), sizeof(sockaddr_un::sun_path));
  ASSERT_EQ(StartEditorGuard("/opt/k/kavrelin first.png"), goFirst);
  EXPECT_TRUE(ListenerAlive(GuardSocketFile(EditorGuardName)));
  std::atomic<bool> done{false};
  TGuardOutcome second = goFirst;
  std::thread t([&] {
    second = StartEditorGuard("/opt/k/kavrelin b.png");
    done = true;
  });
  PumpUntil(done);
  t.join();
  EXPECT_EQ(second, goHandedOver);
  StopInstanceGuard();
  // The socket goes with its listener, by its whole name.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(GuardSocketFile(EditorGuardName))));
}

// A sender that gave up before the receiver came to its record (a stopped
// editor, woken later) leaves nothing behind that runs: its record is dropped
// when the receiver wakes. One that waits still gets its answer.
TEST_F(InstanceGuardTest, RecordOfASenderThatGaveUpIsDropped) {
  std::vector<std::string> got;
  THandOverServer server([](uint32_t, const std::string&) { return int32_t(1); },
                         [&](uint32_t, const std::string& Data) { got.push_back(Data); });
  server.Listen(Dir + "late.sock");
  // Nobody serves the message loop while the sender waits: the receiver sleeps.
  const THandOverResult gaveUp = SendHandOver(Dir + "late.sock", HandOverTag, "kavrelin late.atp", 200);
  EXPECT_EQ(gaveUp.Outcome, hoNoAnswer);
  const uint64_t end = TickCount64() + 500;
  while (TickCount64() < end) WaitForMessages(10);
  EXPECT_TRUE(got.empty());

  std::atomic<bool> done{false};
  THandOverResult waited;
  std::thread t([&] {
    waited = SendHandOver(Dir + "late.sock", HandOverTag, "kavrelin now.atp", 5000);
    done = true;
  });
  PumpUntil(done);
  t.join();
  EXPECT_EQ(waited.Outcome, hoAnswered);
  EXPECT_EQ(got, std::vector<std::string>{"kavrelin now.atp"});
}

}  // namespace
}  // namespace kv
