#include "platform/rtl/atomic_file_stream.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/regular_file.h"
#include "platform/rtl/sys_error.h"

namespace kv {

void IgnoreFileSizeSignal() {
  static const bool once = (::signal(SIGXFSZ, SIG_IGN), true);
  (void)once;
}

namespace {

// "." + Name + Suffix, with Name cut short where the whole would pass the
// folder's longest name: a name of 230 to 255 bytes is valid, and the save
// must not fail for the temporary file's sake. The pid and counter in Suffix
// keep the short form unique; the cut never splits a UTF-8 character.
std::string AtomicTempName(const std::string& Name, const std::string& Suffix, size_t NameMax) {
  const size_t room = NameMax > Suffix.size() + 2 ? NameMax - Suffix.size() - 1 : 1;
  size_t keep = std::min(Name.size(), room);
  if (keep < Name.size())
    while (keep > 1 && (uint8_t(Name[keep]) & 0xC0) == 0x80) --keep;
  return "." + Name.substr(0, keep) + Suffix;
}

}  // namespace

TAtomicFileStream::TAtomicFileStream(const std::string& FileName, unsigned NewFileMode)
    : THandleStream(-1), FFileName(FileName), FTarget(FileName) {
  IgnoreFileSizeSignal();
  struct stat st {};
  if (::lstat(FTarget.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(FTarget.c_str(), nullptr)) {
      FTarget = real;
      std::free(real);
    }
  }
  FExisted = ::stat(FTarget.c_str(), &st) == 0;
  // A named pipe, a device or a folder under the name is no file to replace:
  // a rename would put a plain file in its place, a write would wait on a
  // pipe for ever.
  if (FExisted && !S_ISREG(st.st_mode))
    throw EFCreateError("Datei \"" + FileName + "\" kann nicht angelegt werden. " +
                        SysErrorMessage(S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile));
  // The rename would replace a write-protected file as readily as any other:
  // its protection is honoured here, also for a user whom the system lets
  // write anything (a file without any write bit stays protected).
  if (FExisted && S_ISREG(st.st_mode) && ((st.st_mode & 0222) == 0 || ::access(FTarget.c_str(), W_OK) != 0))
    throw EFCreateError("Datei \"" + FileName + "\" kann nicht angelegt werden. " + SysErrorMessage(EACCES));
  FMode = FExisted ? unsigned(st.st_mode & 07777) : (NewFileMode & 07777);
  static std::atomic<unsigned> counter = 0;
  const std::string folder = ExtractFilePath(FTarget);
  const long nameMax = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  for (int attempt = 0; attempt < 100 && FHandle < 0; ++attempt) {
    const std::string suffix = "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
    FTempName = folder + AtomicTempName(ExtractFileName(FTarget), suffix,
                                        nameMax > 0 ? size_t(nameMax) : size_t(NAME_MAX));
    FHandle = ::open(FTempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(FMode));
    if (FHandle < 0 && errno != EEXIST) break;
  }
  if (FHandle < 0) {
    const int err = errno;
    FTempName.clear();
    throw EFCreateError("Datei \"" + FileName + "\" kann nicht angelegt werden. " + SysErrorMessage(err));
  }
}

TAtomicFileStream::~TAtomicFileStream() { Discard(); }

int32_t TAtomicFileStream::Write(const void* Buffer, int32_t Count) {
  const int32_t n = THandleStream::Write(Buffer, Count);
  if (n < Count && FWriteErrno == 0) FWriteErrno = errno ? errno : EIO;
  // The disk writes what is there while the writer makes the rest, instead
  // of all of it after the writer is done. Only a start: nothing waits here.
  constexpr int64_t kWriteOutEvery = int64_t(8) << 20;
  if (n > 0 && (FUnsynced += n) >= kWriteOutEvery) {
    FUnsynced = 0;
    (void)::sync_file_range(FHandle, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return n;
}

void TAtomicFileStream::Discard() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  if (!FTempName.empty()) ::unlink(FTempName.c_str());
  FTempName.clear();
}

namespace {

// Copies the whole new file over the old one's content, in place: the other
// hard links of the old file then show the new picture too. Room for the new
// bytes is reserved first, so that a full disk fails before the old content
// is touched. errno on failure.
bool CopyIntoLinkedFile(int From, const std::string& Target) {
  struct stat news {};
  if (::fstat(From, &news) != 0) return false;
  struct stat old {};
  // Read access too: where the file system cannot reserve, the C library
  // reads each block before it writes a zero into a hole.
  const int to = OpenRegularFile(Target, O_RDWR, &old);
  if (to < 0) return false;
  auto fail = [to] {
    const int err = errno;
    ::close(to);
    errno = err;
    return false;
  };
  const off_t room = std::max(news.st_size, old.st_size);
  if (room > 0) {
    const int err = ::posix_fallocate(to, 0, room);
    if (err != 0) {
      // A reservation cut short may have grown the file: its old length again.
      (void)::ftruncate(to, old.st_size);
      errno = err;
      return fail();
    }
  }
  std::vector<char> buf(size_t(1) << 20);
  for (off_t at = 0; at < news.st_size;) {
    const ssize_t n = ::pread(From, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return fail();
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to, buf.data() + done, size_t(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = EIO;
        return fail();
      }
      done += w;
    }
    at += n;
  }
  if (::ftruncate(to, news.st_size) != 0 || ::fsync(to) != 0) return fail();
  return ::close(to) == 0;
}

}  // namespace

void TAtomicFileStream::Commit() {
  auto fail = [this](int Err, bool Create) {
    Discard();
    const std::string why = SysErrorMessage(Err);
    if (Create) throw EFCreateError("Datei \"" + FFileName + "\" kann nicht angelegt werden. " + why);
    throw EWriteError("Datei \"" + FFileName + "\" kann nicht geschrieben werden. " + why);
  };
  if (FHandle < 0) fail(EBADF, false);
  if (FWriteErrno) fail(FWriteErrno, false);
  // The umask narrowed a new file's mode at creation; an existing file keeps its own.
  if (FExisted && ::fchmod(FHandle, static_cast<mode_t>(FMode)) != 0) fail(errno, false);
  if (::fsync(FHandle) != 0) fail(errno, false);
  // A file known under further names keeps its inode, which those names share:
  // the whole new file, written and synced beside it, is copied into it.
  struct stat now {};
  if (FExisted && ::stat(FTarget.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_nlink > 1) {
    if (!CopyIntoLinkedFile(FHandle, FTarget)) fail(errno, false);
    Discard();
    return;
  }
  const int fd = FHandle;
  FHandle = -1;
  if (::close(fd) != 0) fail(errno, false);
  if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) fail(errno, true);
  FTempName.clear();
  // Make the rename itself durable; a failure here no longer endangers either file.
  const std::string dir = ExtractFilePath(FTarget).empty() ? std::string(".") : ExtractFilePath(FTarget);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace kv
