#include "platform/rtl/atomic_file_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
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

constexpr std::string_view kTempSuffix = ".tmp";

// The process that made the temporary file Name (".<name>.<pid>-<n>.tmp");
// 0 when Name is not of that form.
pid_t TempFileMaker(std::string_view Name) {
  if (Name.size() < 2 || Name.front() != '.' || !Name.ends_with(kTempSuffix)) return 0;
  Name.remove_suffix(kTempSuffix.size());
  const size_t dot = Name.rfind('.');
  // A name of its own must stand between the leading dot and the number's.
  if (dot == std::string_view::npos || dot < 2) return 0;
  const std::string_view tail = Name.substr(dot + 1);
  const size_t dash = tail.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == tail.size()) return 0;
  int64_t pid = 0;
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i];
    if (i == dash) continue;
    // The number before the dash, a hexadecimal word after it.
    const bool digit = c >= '0' && c <= '9';
    if (!digit && (i < dash || c < 'a' || c > 'f')) return 0;
    if (i < dash && (pid = pid * 10 + (c - '0')) > INT32_MAX) return 0;
  }
  return pid_t(pid);
}

// Whether the process Pid still runs. One that has ended but was not yet
// reaped by its parent (a zombie) holds no file any more: it counts as gone.
bool ProcessRuns(pid_t Pid) {
  if (::kill(Pid, 0) != 0 && errno == ESRCH) return false;
  const std::string name = "/proc/" + std::to_string(Pid) + "/stat";
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // cannot tell
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  // "pid (name) state ...": the name may hold anything, the last ')' ends it.
  const std::string_view text(buf, n > 0 ? size_t(n) : 0);
  const size_t end = text.rfind(')');
  if (end == std::string_view::npos || end + 2 >= text.size()) return true;
  return text[end + 2] != 'Z' && text[end + 2] != 'X';
}

// Looks for leftovers once a run in each folder a file is written to.
void RemoveLeftoversOnce(const std::string& Folder) {
  // Never destroyed: exit handlers still write files (the settings of
  // windows freed there).
  static std::mutex& mutex = *new std::mutex;
  static std::set<std::string>& done = *new std::set<std::string>;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!done.insert(Folder).second) return;
  }
  RemoveLeftoverTempFiles(Folder);
}

// A part of the temporary file's name that another user who may write the
// folder cannot tell in advance: names he could tell he could take first,
// every one of them, and no save there would go through.
std::string UnguessableWord() {
  static std::atomic<uint64_t> counter = 0;
  uint64_t word = 0;
  if (::getrandom(&word, sizeof word, GRND_NONBLOCK) != ssize_t(sizeof word))
    word = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u;
  word ^= ++counter;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(word));
  return text;
}

// "." + Name + Suffix, with Name cut short where the whole would pass the
// folder's longest name: a name of 230 to 255 bytes is valid, and the save
// must not fail for the temporary file's sake. The pid and random word in Suffix
// keep the short form unique; the cut never splits a UTF-8 character.
std::string AtomicTempName(const std::string& Name, const std::string& Suffix, size_t NameMax) {
  const size_t room = NameMax > Suffix.size() + 2 ? NameMax - Suffix.size() - 1 : 1;
  size_t keep = std::min(Name.size(), room);
  if (keep < Name.size())
    while (keep > 1 && (uint8_t(Name[keep]) & 0xC0) == 0x80) --keep;
  return "." + Name.substr(0, keep) + Suffix;
}

// The writes under way, for a process that must end at once
// (AbandonUnfinishedWrites). Never destroyed: that end may come while the
// exit's destructors run, and writers on other threads still use it.
struct TWritesUnderWay {
  struct TOpen {
    const TAtomicFileStream* Stream;
    int Folder;
    std::string Name;      // the temporary file's, in Folder
    std::string FileName;  // the one written
    std::thread::id Thread;
  };
  std::mutex Lock;
  std::condition_variable Settled;
  std::vector<TOpen> Open;
  int Committing = 0;
  bool Abandoned = false;
};

TWritesUnderWay& WritesUnderWay() {
  static TWritesUnderWay* const writes = new TWritesUnderWay;
  return *writes;
}

// Once the process is ending, no write starts or commits any more: the
// thread waits for the end.
void HoldBackWhenAbandoned(std::unique_lock<std::mutex>& Held) {
  TWritesUnderWay& w = WritesUnderWay();
  if (w.Abandoned) w.Settled.wait(Held, [] { return false; });
}

void ForgetOpenWrite(const TAtomicFileStream* Stream) {
  TWritesUnderWay& w = WritesUnderWay();
  const std::lock_guard<std::mutex> lock(w.Lock);
  std::erase_if(w.Open, [Stream](const TWritesUnderWay::TOpen& o) { return o.Stream == Stream; });
}

// A commit under way: an ending process lets it finish, so that the file
// is old or new, whole either way.
class TCommitUnderWay {
 public:
  explicit TCommitUnderWay(const TAtomicFileStream* Stream) {
    TWritesUnderWay& w = WritesUnderWay();
    std::unique_lock<std::mutex> lock(w.Lock);
    HoldBackWhenAbandoned(lock);
    std::erase_if(w.Open, [Stream](const TWritesUnderWay::TOpen& o) { return o.Stream == Stream; });
    ++w.Committing;
  }
  ~TCommitUnderWay() {
    TWritesUnderWay& w = WritesUnderWay();
    const std::lock_guard<std::mutex> lock(w.Lock);
    --w.Committing;
    w.Settled.notify_all();
  }
  TCommitUnderWay(const TCommitUnderWay&) = delete;
  TCommitUnderWay& operator=(const TCommitUnderWay&) = delete;
};

}  // namespace

std::vector<std::string> AbandonUnfinishedWrites() {
  TWritesUnderWay& w = WritesUnderWay();
  std::unique_lock<std::mutex> lock(w.Lock);
  w.Abandoned = true;
  std::vector<std::string> abandoned;
  for (const TWritesUnderWay::TOpen& o : w.Open) {
    ::unlinkat(o.Folder, o.Name.c_str(), 0);
    abandoned.push_back(o.FileName);
  }
  w.Open.clear();
  // A commit stuck on a dead file server must not keep the process for ever.
  w.Settled.wait_for(lock, std::chrono::seconds(20), [&w] { return w.Committing == 0; });
  return abandoned;
}

int32_t UnfinishedWritesOnThisThread() {
  TWritesUnderWay& w = WritesUnderWay();
  const std::lock_guard<std::mutex> lock(w.Lock);
  const std::thread::id self = std::this_thread::get_id();
  return int32_t(std::count_if(w.Open.begin(), w.Open.end(),
                               [self](const TWritesUnderWay::TOpen& o) { return o.Thread == self; }));
}

int32_t RemoveLeftoverTempFiles(const std::string& Folder) {
  DIR* dir = ::opendir(Folder.empty() ? "." : Folder.c_str());
  if (!dir) return 0;
  const int dfd = ::dirfd(dir);
  int32_t removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const pid_t maker = TempFileMaker(e->d_name);
    if (maker <= 0) continue;
    // A process that still runs (or one of another user) may still be writing.
    if (ProcessRuns(maker)) continue;
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // Its writer holds a lock for as long as the file is open: a lock we get
    // proves it gone, also where the number belongs to another machine.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlinkat(dfd, e->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

TAtomicFileStream::TAtomicFileStream(const std::string& FileName, unsigned NewFileMode)
    : THandleStream(-1), FFileName(FileName), FTarget(FileName) {
  IgnoreFileSizeSignal();
  auto refuse = [&FileName](int Err) {
    throw EFCreateError("Datei \"" + FileName + "\" kann nicht angelegt werden. " + SysErrorMessage(Err));
  };
  // The links are followed here, so the link stays a link; where the name
  // does not lead to a file (a new name, a dangling link) the name itself is
  // written, in the folder its own links lead to.
  std::string resolved;
  if (!ResolveLinksForWrite(FileName, resolved)) refuse(errno);
  struct stat st {};
  if (::stat(resolved.c_str(), &st) != 0) {
    std::string folder;
    if (!ResolveLinksForWrite(ExtractFileDir(FileName).empty() ? std::string(".") : ExtractFileDir(FileName), folder))
      refuse(errno);
    resolved = IncludeTrailingPathDelimiter(folder) + ExtractFileName(FileName);
  }
  FTarget = resolved;
  FName = ExtractFileName(FTarget);
  // Everything below happens in this folder, whatever becomes of the names
  // that lead to it meanwhile.
  FFolder = OpenFolderWithoutLinks(ExtractFileDir(FTarget));
  if (FFolder < 0) refuse(errno);
  FExisted = ::fstatat(FFolder, FName.c_str(), &st, 0) == 0;
  auto fail = [this, &refuse](int Err) {
    ::close(FFolder);
    FFolder = -1;
    refuse(Err);
  };
  // A named pipe, a device or a folder under the name is no file to replace:
  // a rename would put a plain file in its place, a write would wait on a
  // pipe for ever.
  if (FExisted && !S_ISREG(st.st_mode)) fail(S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile);
  // The rename would replace a write-protected file as readily as any other:
  // its protection is honoured here, also for a user whom the system lets
  // write anything (a file without any write bit stays protected).
  if (FExisted && S_ISREG(st.st_mode) &&
      ((st.st_mode & 0222) == 0 || ::faccessat(FFolder, FName.c_str(), W_OK, 0) != 0))
    fail(EACCES);
  FMode = FExisted ? unsigned(st.st_mode & 07777) : (NewFileMode & 07777);
  std::string temp;
  const long nameMax = ::fpathconf(FFolder, _PC_NAME_MAX);
  int openErr = 0;
  {
    // Made and known in one step: a process ending at once finds every one.
    TWritesUnderWay& w = WritesUnderWay();
    std::unique_lock<std::mutex> lock(w.Lock);
    HoldBackWhenAbandoned(lock);
    for (int attempt = 0; attempt < 100 && FHandle < 0; ++attempt) {
      temp = AtomicTempName(FName, "." + std::to_string(::getpid()) + "-" + UnguessableWord() + ".tmp",
                            nameMax > 0 ? size_t(nameMax) : size_t(NAME_MAX));
      FHandle = ::openat(FFolder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         static_cast<mode_t>(FMode));
      if (FHandle < 0 && errno != EEXIST) break;
    }
    openErr = errno;
    if (FHandle >= 0) w.Open.push_back({this, FFolder, temp, FileName, std::this_thread::get_id()});
  }
  if (FHandle < 0) fail(openErr);
  FTempName = ExtractFilePath(FTarget) + temp;
  // Held while the file is open: it shows that its writer still runs.
  (void)::flock(FHandle, LOCK_EX | LOCK_NB);
  RemoveLeftoversOnce(ExtractFilePath(FTarget));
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
  ForgetOpenWrite(this);
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  if (!FTempName.empty()) ::unlinkat(FFolder, ExtractFileName(FTempName).c_str(), 0);
  FTempName.clear();
  if (FFolder >= 0) ::close(FFolder);
  FFolder = -1;
}

namespace {

// Copies the whole new file over the old one's content, in place: the other
// hard links of the old file then show the new picture too. Room for the new
// bytes is reserved first, so that a full disk fails before the old content
// is touched. errno on failure.
bool CopyIntoLinkedFile(int From, int Folder, const std::string& Name) {
  struct stat news {};
  if (::fstat(From, &news) != 0) return false;
  struct stat old {};
  // Read access too: where the file system cannot reserve, the C library
  // reads each block before it writes a zero into a hole.
  const int to = OpenRegularFileAt(Folder, Name, O_RDWR | O_NOFOLLOW, &old);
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
  const TCommitUnderWay committing(this);
  if (FWriteErrno) fail(FWriteErrno, false);
  // The umask narrowed a new file's mode at creation; an existing file keeps its own.
  if (FExisted && ::fchmod(FHandle, static_cast<mode_t>(FMode)) != 0) fail(errno, false);
  if (::fsync(FHandle) != 0) fail(errno, false);
  // A file known under further names keeps its inode, which those names share:
  // the whole new file, written and synced beside it, is copied into it.
  struct stat now {};
  if (FExisted && ::fstatat(FFolder, FName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
      now.st_nlink > 1) {
    if (!CopyIntoLinkedFile(FHandle, FFolder, FName)) fail(errno, false);
    Discard();
    return;
  }
  const int fd = FHandle;
  FHandle = -1;
  if (::close(fd) != 0) fail(errno, false);
  if (::renameat(FFolder, ExtractFileName(FTempName).c_str(), FFolder, FName.c_str()) != 0) fail(errno, true);
  FTempName.clear();
  // Make the rename itself durable; a failure here no longer endangers either file.
  const int dfd = ::openat(FFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  Discard();
}

}  // namespace kv
