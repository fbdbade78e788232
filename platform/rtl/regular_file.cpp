#include "platform/rtl/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace kv {

int OpenRegularFile(const std::string& FileName, int Flags, struct stat* Info, bool DevicesToo) {
  const int fd = ::open(FileName.c_str(), Flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    // A pipe without a reader (and a socket) refuses a non-blocking writer with ENXIO.
    if (errno == ENXIO && ::stat(FileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) errno = kNotRegularFile;
    return -1;
  }
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode) && !(DevicesToo && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))) err = kNotRegularFile;
  else if ((Flags & O_NONBLOCK) == 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err) {
    ::close(fd);
    errno = err;
    return -1;
  }
  if (Info) *Info = st;
  return fd;
}

}  // namespace kv
