/*
 * Holds advisory flock locks on lock files or folders for an object's lifetime, stamps a file's
 * identity from stat, reads whole files under a size cap and wraps atomic replacement. Every
 * failure leaves as EInOutError, whose text RaiseIo joins from a caption, the quoted path and the
 * system's message.
 */
#include "platform/system/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/regular_file.h"
#include "platform/rtl/sys_error.h"

namespace kv {

namespace {

[[noreturn]] void RaiseIo(const std::string& What, const std::string& FileName, int Err) {
  throw EInOutError(What + " \"" + FileName + "\": " + SysErrorMessage(Err));
}

}  // namespace

TFileLock::TFileLock(const std::string& Path, bool Folder, bool Shared) {
  // A folder is opened read-only because flock needs only a descriptor; a lock file is created
  // with mode 0600 when missing.
  FHandle = Folder ? ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                  : ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (FHandle < 0) RaiseIo("Kann die Sperrdatei nicht öffnen:", Path, errno);
  // Anyone who can open a lock file can take its lock and keep it, and every
  // writer of the user's would wait for ever: a lock file is the user's
  // alone, also one that an earlier version left readable by all.
  struct stat st {};
  // Only a file this user owns is narrowed, and a failed fstat leaves the mode alone; for example
  // 0644 becomes 0600.
  if (!Folder && ::fstat(FHandle, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
    (void)::fchmod(FHandle, st.st_mode & 0700);
  // EINTR retries the wait; any other error closes the handle before raising, since a throwing
  // constructor runs no destructor.
  while (::flock(FHandle, Shared ? LOCK_SH : LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(FHandle);
    FHandle = -1;
    RaiseIo("Kann nicht sperren:", Path, err);
  }
}

TFileLock::~TFileLock() {
  if (FHandle >= 0) ::close(FHandle);  // closing releases the flock
}

TFileStamp GetFileStamp(const std::string& FileName) {
  TFileStamp s;
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0) return s;
  s.Exists = true;
  s.Device = uint64_t(st.st_dev);
  s.Inode = uint64_t(st.st_ino);
  s.Size = int64_t(st.st_size);
  // Whole nanoseconds since the epoch: 5 s and 7 ns give 5000000007.
  s.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
  return s;
}

bool ReadFileToString(const std::string& FileName, std::string& Out, int64_t MaxBytes) {
  Out.clear();
  const int fd = OpenRegularFile(FileName, O_RDONLY);
  if (fd < 0) {
    // A missing file, or a path through something that is no folder, counts as absent and not as
    // an error.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    RaiseIo("Kann die Datei nicht öffnen:", FileName, errno);
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      RaiseIo("Kann die Datei nicht lesen:", FileName, err);
    }
    if (n == 0) break;
    // Checked before appending, so Out never exceeds MaxBytes; a file of exactly MaxBytes still
    // reads.
    if (int64_t(Out.size()) + n > MaxBytes) {
      ::close(fd);
      RaiseIo("Zu groß:", FileName, EFBIG);
    }
    Out.append(buf, size_t(n));
  }
  ::close(fd);
  return true;
}

void AtomicWriteFile(const std::string& FileName, const std::string& Data, unsigned NewFileMode) {
  try {
    SaveFileAtomically(FileName, Data, NewFileMode);
  } catch (const EStreamError& e) {
    throw EInOutError(e.Message());
  }
}

}  // namespace kv
