// Another local user, for tests of what such a user can plant in folders
// that all users share: shell commands run as nobody through setpriv. Only
// root can take on another user, so the tests that need one skip otherwise.
#pragma once
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/outside_tools.h"

namespace kv::test {

inline bool OtherUserAvailable() {
  return ::geteuid() == 0 && ::getpwnam("nobody") != nullptr && HaveTool("setpriv");
}

// Runs Command with sh as nobody:nogroup without further groups; its exit status.
inline int AsOtherUser(const std::string& Command) {
  std::string quoted = "'";
  for (char c : Command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const int status = Run("setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c " + quoted);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder such as the temporary one, in which every user makes names: the
// scratch folder (Dir, with its trailing "/") opens for passing through, and
// Dir + Name is made with the sticky bit set. Where a folder above the scratch
// folder is closed to the other user (a build tree in root's home), the shared
// folder is made in a fresh folder of /tmp instead, removed when the tests end.
// "" when the other user can reach neither.
inline std::string SharedFolder(const std::string& Dir, const std::string& Name) {
  auto make = [&Name](const std::string& Base) {
    ::chmod(Base.c_str(), 0755);
    const std::string folder = Base + Name + "/";
    ::mkdir(folder.c_str(), 01777);
    ::chmod(folder.c_str(), 01777);
    return AsOtherUser("test -w " + folder) == 0 ? folder : std::string();
  };
  if (std::string folder = make(Dir); !folder.empty()) return folder;
  std::string base = "/tmp/kv-shared-XXXXXX";
  if (!::mkdtemp(base.data())) return std::string();
  static std::vector<std::string>& made = *new std::vector<std::string>;
  if (made.empty())
    std::atexit([] {
      std::error_code ec;
      for (const std::string& f : made) std::filesystem::remove_all(f, ec);
    });
  made.push_back(base);
  return make(base + "/");
}

// The owner of Path itself (not followed), or -1.
inline long OwnerOf(const std::string& Path) {
  struct stat st {};
  return ::lstat(Path.c_str(), &st) == 0 ? long(st.st_uid) : -1;
}

}  // namespace kv::test
