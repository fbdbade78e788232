/*
 * Opens files and resolves paths for writing without being misled by what stands under a name.
 * OpenRegularFileAt opens non-blocking, checks the type on the descriptor, and only then restores
 * blocking mode; OpenRegularFile does the same from the working folder. ResolveLinksForWrite walks
 * a path name by name with lstat. It keeps a stack of names still to take (from PushNames), onto
 * which each link's target is pushed, so a target's names come before the rest of the path.
 * OpenFolderWithoutLinks walks such a path again with descriptors and O_NOFOLLOW.
 */
#include "platform/rtl/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kv {

int OpenRegularFile(const std::string& FileName, int Flags, struct stat* Info, bool DevicesToo) {
  return OpenRegularFileAt(AT_FDCWD, FileName, Flags, Info, DevicesToo);
}

int OpenRegularFileAt(int Folder, const std::string& Name, int Flags, struct stat* Info, bool DevicesToo) {
  const int fd = ::openat(Folder, Name.c_str(), Flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    // A pipe without a reader (and a socket) refuses a non-blocking writer with ENXIO.
    if (errno == ENXIO && ::fstatat(Folder, Name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) errno = kNotRegularFile;
    return -1;
  }
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode) && !(DevicesToo && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))) err = kNotRegularFile;
  else if ((Flags & O_NONBLOCK) == 0) {
    // Blocking mode is restored only when the caller did not ask for O_NONBLOCK itself.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  // errno is set after close, so that close cannot overwrite it.
  if (err) {
    ::close(fd);
    errno = err;
    return -1;
  }
  if (Info) *Info = st;
  return fd;
}

namespace {

// The names of Path between its delimiters, last first (the next one to take at the back).
void PushNames(const std::string& Path, std::vector<std::string>& Names) {
  // Empty names from repeated, leading or trailing slashes are dropped: "a//b/" yields {"b","a"},
  // and "a" is taken first.
  for (size_t end = Path.size(); end > 0;) {
    const size_t slash = Path.rfind('/', end - 1);
    const size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) Names.push_back(Path.substr(begin, end - begin));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

}  // namespace

bool ResolveLinksForWrite(const std::string& FileName, std::string& Resolved) {
  if (FileName.empty()) {
    errno = ENOENT;
    return false;
  }
  std::string done;  // resolved so far, without a trailing delimiter: "" is the root
  if (FileName[0] != '/') {
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
      // The buffer doubles on ERANGE until it passes 1 MiB; any other getcwd error fails with its
      // errno.
      if (errno != ERANGE || cwd.size() > (size_t(1) << 20)) return false;
      cwd.resize(cwd.size() * 2);
    }
    done = cwd.data();
    if (done == "/") done.clear();
  }
  std::vector<std::string> names;
  PushNames(FileName, names);
  int links = 0;
  bool missing = false;
  while (!names.empty()) {
    const std::string name = std::move(names.back());
    names.pop_back();
    if (name == ".") continue;
    // ".." drops the last name of done. At the root (done empty), rfind gives npos and nothing is
    // erased. Once a name is missing, ".." is appended as written.
    if (name == ".." && !missing) {
      done.erase(std::min(done.size(), done.rfind('/')));
      continue;
    }
    const std::string next = done + "/" + name;
    struct stat st {};
    // Any lstat failure, not only ENOENT, marks the rest as missing; from then on no name is
    // looked up.
    if (missing || ::lstat(next.c_str(), &st) != 0) {
      missing = true;
      done = next;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      done = next;
      continue;
    }
    struct stat folder {};
    // Links owned by the writer or by root are followed anywhere. A link whose folder status
    // cannot be read is followed too.
    if (st.st_uid != ::geteuid() && st.st_uid != 0 && ::stat(done.empty() ? "/" : done.c_str(), &folder) == 0 &&
        (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      errno = kForeignLink;
      return false;
    }
    // The 41st link fails, which ends link cycles.
    if (++links > 40) {
      errno = ELOOP;
      return false;
    }
    // A link's size may be 0 (the system's own) or grow meanwhile: read until the text fits.
    std::vector<char> target(size_t(std::max<off_t>(st.st_size, 255)) + 1);
    ssize_t n = 0;
    // A result that fills the buffer may have been cut short, so the buffer doubles; past 64 KiB
    // the link is refused.
    while ((n = ::readlink(next.c_str(), target.data(), target.size())) >= ssize_t(target.size())) {
      if (target.size() > (size_t(1) << 16)) {
        errno = ENAMETOOLONG;
        return false;
      }
      target.resize(target.size() * 2);
    }
    if (n < 0) return false;
    const std::string to(target.data(), size_t(n));
    // An absolute target restarts from the root. A relative one continues from the link's folder,
    // since done was not advanced to the link.
    if (!to.empty() && to[0] == '/') done.clear();
    // The target's names go on top of the stack and are taken before the names after the link.
    PushNames(to, names);
  }
  Resolved = done.empty() ? "/" : done;
  return true;
}

int OpenFolderWithoutLinks(const std::string& Folder) {
  int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> names;
  PushNames(Folder, names);
  while (fd >= 0 && !names.empty()) {
    const int next = ::openat(fd, names.back().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The errno of a failed openat is kept across close, and the loop then ends with -1. An empty
    // Folder gives the root itself.
    const int err = errno;
    ::close(fd);
    fd = next;
    errno = err;
    names.pop_back();
  }
  return fd;
}

}  // namespace kv
