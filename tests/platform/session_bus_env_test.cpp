// The session bus address the program takes at its start: a bus the desktop
// gives stays, and without one the library's autolaunch is never reached.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/session_bus_env.h"
#include "support/temp_files.h"

namespace kv {
namespace {

// The variables the choice reads, set for a test and put back afterwards.
class SessionBusEnv : public test::TTempFolderTest {
 protected:
  // The three variables are saved in the order of kNames, with nullopt for one that was unset, so
  // that TearDown can restore each by the same index.
  void SetUp() override {
    test::TTempFolderTest::SetUp();
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      FSaved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Both folders start empty, so no socket at run/bus and no file under home/.dbus exists unless
    // a test makes one.
    std::filesystem::create_directories(Dir + "run");
    std::filesystem::create_directories(Dir + "home");
    ::setenv("XDG_RUNTIME_DIR", (Dir + "run").c_str(), 1);
    ::setenv("HOME", (Dir + "home").c_str(), 1);
  }
  // A variable saved as nullopt is unset again rather than set to an empty string, so the
  // environment after the test matches the one before it.
  void TearDown() override {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (FSaved[i]) ::setenv(kNames[i], FSaved[i]->c_str(), 1);
      else ::unsetenv(kNames[i]);
    }
    test::TTempFolderTest::TearDown();
  }
  // The "(unset)" marker keeps an unset variable apart from one set to an empty string.
  static std::string Address() {
    const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return v ? v : "(unset)";
  }

 private:
  static constexpr const char* kNames[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"};
  std::vector<std::optional<std::string>> FSaved;
};

// With an empty runtime folder and no .dbus file under home, the address expected is unix:path=
// followed by the runtime folder and "/bus".
TEST_F(SessionBusEnv, NoBusAnywherePointsAtTheUserBusPlace) {
  AvoidSessionBusAutolaunch();
  EXPECT_EQ(Address(), "unix:path=" + Dir + "run/bus");
}

TEST_F(SessionBusEnv, ABusTheDesktopGivesIsKept) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus,guid=0123", 1);
  AvoidSessionBusAutolaunch();
  EXPECT_EQ(Address(), "unix:path=/run/user/1000/bus,guid=0123");
}

// A listening-capable socket is bound at run/bus before the call and closed only after it, so the
// socket file exists while the choice is made; the variable is then expected to stay unset.
TEST_F(SessionBusEnv, AUserBusInTheRuntimeFolderIsLeftToTheLibrary) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string path = Dir + "run/bus";
  // sun_path must hold the path and the terminating zero left by the zeroed sockaddr_un, so the
  // path has to be strictly shorter.
  ASSERT_LT(path.size(), sizeof a.sun_path);
  path.copy(a.sun_path, path.size());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  AvoidSessionBusAutolaunch();
  ::close(s);
  EXPECT_EQ(Address(), "(unset)");
}

// A file under home/.dbus/session-bus alone is enough for the variable to be expected to stay
// unset.
TEST_F(SessionBusEnv, ABusStartedForADisplayBeforeIsStillFound) {
  std::filesystem::create_directories(Dir + "home/.dbus/session-bus");
  test::WriteText(Dir + "home/.dbus/session-bus/0123456789abcdef-0", "DBUS_SESSION_BUS_ADDRESS=unix:abstract=x\n");
  AvoidSessionBusAutolaunch();
  EXPECT_EQ(Address(), "(unset)");
}

TEST_F(SessionBusEnv, WithoutARuntimeFolderNothingIsChosen) {
  ::unsetenv("XDG_RUNTIME_DIR");
  AvoidSessionBusAutolaunch();
  EXPECT_EQ(Address(), "(unset)");
}

// Each of the five bytes in "run x;=,%" is expected as a percent escape: blank %20, ';' %3B, '='
// %3D, ',' %2C and '%' itself %25, so "run x;=,%/bus" becomes "run%20x%3B%3D%2C%25/bus".
TEST_F(SessionBusEnv, ARuntimeFolderWithOddBytesIsEscapedInTheAddress) {
  const std::string odd = Dir + "run x;=,%";
  std::filesystem::create_directories(odd);
  ::setenv("XDG_RUNTIME_DIR", odd.c_str(), 1);
  AvoidSessionBusAutolaunch();
  EXPECT_EQ(Address(), "unix:path=" + Dir + "run%20x%3B%3D%2C%25/bus");
}

}  // namespace
}  // namespace kv
