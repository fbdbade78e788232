#include "platform/system/process_mark.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_error.h"

namespace kv {

namespace {

// Opens FileName without following a link; -1 unless it is a plain file of
// this user's own. Not blocking, so that a pipe put there cannot hold us.
int OpenOwnFile(const std::string& FileName, int Flags, mode_t Mode = 0) {
  const int fd = ::open(FileName.c_str(), Flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, Mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

struct flock WholeFile(short Type) {
  struct flock l {};
  l.l_type = Type;
  l.l_whence = SEEK_SET;
  return l;
}

}  // namespace

TProcessMark::~TProcessMark() { Release(); }

void TProcessMark::Hold(const std::string& FileName) {
  Release();
  const int fd = OpenOwnFile(FileName, O_RDWR | O_CREAT, 0600);
  if (fd < 0) throw EInOutError("Die Marke " + FileName + " kann nicht angelegt werden: " + SysErrorMessage(errno));
  struct flock l = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_SETLK, &l) != 0) {
    const int err = errno;
    ::close(fd);
    throw EInOutError("Die Marke " + FileName + " kann nicht gesperrt werden: " + SysErrorMessage(err));
  }
  FHandle = fd;
}

void TProcessMark::Release() {
  if (FHandle < 0) return;
  ::close(FHandle);  // drops the lock
  FHandle = -1;
}

pid_t ProcessMarkHolder(const std::string& FileName) {
  const int fd = OpenOwnFile(FileName, O_RDONLY);
  if (fd < 0) return 0;
  struct flock l = WholeFile(F_WRLCK);
  const bool asked = ::fcntl(fd, F_GETLK, &l) == 0;
  ::close(fd);
  return asked && l.l_type != F_UNLCK && l.l_pid > 0 ? l.l_pid : 0;
}

bool SignalProcessMarkHolder(const std::string& FileName, pid_t Pid, int Signal) {
  if (Pid <= 0 || ProcessMarkHolder(FileName) != Pid) return false;
  // The descriptor names the process that has the number now; holding the
  // lock after it was taken shows that this is still the mark's holder.
  const int pidfd = int(::syscall(SYS_pidfd_open, Pid, 0));
  if (pidfd < 0) return errno == ENOSYS && ::kill(Pid, Signal) == 0;  // kernels before 5.3
  const bool sent = ProcessMarkHolder(FileName) == Pid && ::syscall(SYS_pidfd_send_signal, pidfd, Signal, nullptr, 0) == 0;
  ::close(pidfd);
  return sent;
}

}  // namespace kv
