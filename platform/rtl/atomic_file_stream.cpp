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
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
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
// The whole new file of a save into a file with further hard links, while it
// is copied into that file: see TJournalTail.
constexpr std::string_view kJournalSuffix = ".journal";

// The process that made the temporary file Name (".<name>.<pid>-<n>" +
// Suffix); 0 when Name is not of that form.
pid_t TempFileMaker(std::string_view Name, std::string_view Suffix = kTempSuffix) {
  if (Name.size() < 2 || Name.front() != '.' || !Name.ends_with(Suffix)) return 0;
  Name.remove_suffix(Suffix.size());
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

// What ends a journal (see TAtomicFileStream::Commit): the file is the whole
// new content, then the name of the file it goes into (in the journal's own
// folder), then this record. The name and the file's number on its device
// both have to match before anything is written: a file that took the name
// since, or a number given to another file, is never written.
struct TJournalTail {
  uint64_t DataLength = 0;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint32_t NameLength = 0;
  uint32_t Check = 0;
  char Magic[8] = {'K', 'V', 'C', 'O', 'P', 'Y', '1', '\n'};
};
static_assert(sizeof(TJournalTail) == 40);

uint32_t JournalCheck(const TJournalTail& T, std::string_view Name) {
  uint32_t h = 2166136261u;  // FNV-1a
  auto mix = [&h](const void* P, size_t N) {
    for (size_t i = 0; i < N; ++i) h = (h ^ static_cast<const uint8_t*>(P)[i]) * 16777619u;
  };
  mix(&T, offsetof(TJournalTail, Check));
  mix(Name.data(), Name.size());
  return h;
}

bool WriteAllAt(int Fd, const void* Data, size_t Count, off_t At) {
  for (size_t done = 0; done < Count;) {
    const ssize_t w = ::pwrite(Fd, static_cast<const char*>(Data) + done, Count - done, At + off_t(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    done += size_t(w);
  }
  return true;
}

bool ReadAllAt(int Fd, void* Data, size_t Count, off_t At) {
  for (size_t done = 0; done < Count;) {
    const ssize_t n = ::pread(Fd, static_cast<char*>(Data) + done, Count - done, At + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// The record of the journal open as Fd, whose status is St, and the name it
// gives; false when the file ends in no valid record.
bool ReadJournalTail(int Fd, const struct stat& St, TJournalTail& Tail, std::string& Name) {
  if (St.st_size < off_t(sizeof Tail) || !ReadAllAt(Fd, &Tail, sizeof Tail, St.st_size - off_t(sizeof Tail)))
    return false;
  if (std::memcmp(Tail.Magic, TJournalTail().Magic, sizeof Tail.Magic) != 0 || Tail.NameLength == 0 ||
      Tail.NameLength > NAME_MAX || Tail.DataLength + Tail.NameLength + sizeof Tail != uint64_t(St.st_size))
    return false;
  Name.assign(Tail.NameLength, '\0');
  if (!ReadAllAt(Fd, Name.data(), Name.size(), off_t(Tail.DataLength))) return false;
  return Name.find('/') == std::string::npos && Name.find('\0') == std::string::npos && Name != "." &&
         Name != ".." && JournalCheck(Tail, Name) == Tail.Check;
}

// Appends the record naming Target (its status Target) to the new content
// open as Fd, DataLength bytes long.
bool WriteJournalTail(int Fd, off_t DataLength, const struct stat& Target, const std::string& Name) {
  TJournalTail tail;
  tail.DataLength = uint64_t(DataLength);
  tail.Device = uint64_t(Target.st_dev);
  tail.Inode = uint64_t(Target.st_ino);
  tail.NameLength = uint32_t(Name.size());
  tail.Check = JournalCheck(tail, Name);
  std::string bytes = Name;
  bytes.append(reinterpret_cast<const char*>(&tail), sizeof tail);
  return WriteAllAt(Fd, bytes.data(), bytes.size(), DataLength);
}

void SyncFolder(int Folder) {
  const int dfd = ::openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// A copy into a file in place is the one step a killed process leaves torn:
// while one runs, a request to end (SIGTERM from timeout, systemctl stop, a
// logout; SIGINT; SIGHUP) is held back and acted on once it is done. Any
// thread may receive such a signal, so blocking it in the copying thread
// would not do: the process's own handling is taken over for the time.
class TTerminationDeferral {
 public:
  TTerminationDeferral() {
    const std::lock_guard<std::mutex> lock(Mutex());
    if (FCount++ > 0) return;
    struct sigaction hold {};
    hold.sa_handler = &TTerminationDeferral::Hold;
    hold.sa_flags = SA_RESTART;
    sigemptyset(&hold.sa_mask);
    for (const int sig : kSignals) sigaddset(&hold.sa_mask, sig);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      FTaken[i] = false;
      // A signal the process ignores (nohup) stays ignored.
      if (::sigaction(kSignals[i], nullptr, &FOld[i]) != 0 ||
          (!(FOld[i].sa_flags & SA_SIGINFO) && FOld[i].sa_handler == SIG_IGN))
        continue;
      FTaken[i] = ::sigaction(kSignals[i], &hold, nullptr) == 0;
    }
  }
  ~TTerminationDeferral() {
    int held = 0;
    {
      const std::lock_guard<std::mutex> lock(Mutex());
      if (--FCount > 0) return;
      for (size_t i = 0; i < std::size(kSignals); ++i)
        if (FTaken[i]) ::sigaction(kSignals[i], &FOld[i], nullptr);
      held = FHeld.exchange(0);
    }
    if (held != 0) ::raise(held);
  }
  TTerminationDeferral(const TTerminationDeferral&) = delete;
  TTerminationDeferral& operator=(const TTerminationDeferral&) = delete;

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  static void Hold(int Sig) {
    int none = 0;
    FHeld.compare_exchange_strong(none, Sig);
  }
  // Never destroyed: a copy may still run while the process ends.
  static std::mutex& Mutex() {
    static std::mutex& m = *new std::mutex;
    return m;
  }
  static inline int FCount = 0;
  static inline bool FTaken[std::size(kSignals)] = {};
  static inline struct sigaction FOld[std::size(kSignals)] = {};
  static inline std::atomic<int> FHeld = 0;
};

// Waits for the lock of a file copied into in place, which every copy into it
// holds: two saves of one file never write it at once, the later one's copy
// follows the earlier one's. A file system without such locks copies without.
bool LockForCopy(int Fd) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (;;) {
    if (::flock(Fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
    if (std::chrono::steady_clock::now() > end) {
      errno = EWOULDBLOCK;
      return false;
    }
    ::usleep(10000);
  }
}

// Copies the first Length bytes of the journal From over the content of To,
// in place: the other hard links of the file then show the new content too.
// Room for the new bytes is reserved first, so that a full disk fails before
// the old content is touched; Touched tells whether it was. errno on failure.
bool CopyJournalInto(int From, off_t Length, int To, bool& Touched) {
  Touched = false;
  struct stat old {};
  if (::fstat(To, &old) != 0) return false;
  const off_t room = std::max(Length, old.st_size);
  if (room > 0) {
    const int err = ::posix_fallocate(To, 0, room);
    if (err != 0) {
      // A reservation cut short may have grown the file: its old length again.
      (void)::ftruncate(To, old.st_size);
      errno = err;
      return false;
    }
  }
  Touched = true;
  std::vector<char> buf(size_t(1) << 20);
  for (off_t at = 0; at < Length;) {
    const size_t n = size_t(std::min<off_t>(off_t(buf.size()), Length - at));
    if (!ReadAllAt(From, buf.data(), n, at) || !WriteAllAt(To, buf.data(), n, at)) return false;
    at += off_t(n);
  }
  return ::ftruncate(To, Length) == 0 && ::fsync(To) == 0;
}

// Finishes the copy that the journal Name in Folder (a directory descriptor)
// records, when nobody works on it any more: its writer's lock can be had.
// Only a plain file of this user's own under no other name counts as a
// journal, and only the file it names, by name and number, is written; a
// file that is write-protected now is left as it is. With OnlyInto (locked by
// the caller and open as LockedTarget) journals of other files are left.
// True when the copy was finished and the journal removed.
bool FinishJournal(int Folder, const char* Name, const struct stat* OnlyInto = nullptr, int LockedTarget = -1) {
  const int j = ::openat(Folder, Name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (j < 0) return false;
  bool finished = false;
  struct stat js {};
  TJournalTail tail;
  std::string target;
  if (::fstat(j, &js) == 0 && S_ISREG(js.st_mode) && js.st_uid == ::geteuid() && js.st_nlink == 1 &&
      ReadJournalTail(j, js, tail, target) && tail.Device == uint64_t(js.st_dev) &&
      (!OnlyInto || (tail.Device == uint64_t(OnlyInto->st_dev) && tail.Inode == uint64_t(OnlyInto->st_ino)))) {
    struct stat ts {};
    int to = LockedTarget;
    if (to < 0) {
      to = OpenRegularFileAt(Folder, target, O_RDWR | O_NOFOLLOW, &ts);
      // The file's lock first, the journal's after it: a save that holds the
      // file finishes what it finds, one waiting for it holds its journal.
      if (to >= 0 && (uint64_t(ts.st_dev) != tail.Device || uint64_t(ts.st_ino) != tail.Inode ||
                      (ts.st_mode & 0222) == 0 || !LockForCopy(to))) {
        ::close(to);
        to = -1;
      }
    }
    struct stat now {}, named {};
    if (to >= 0 && ::flock(j, LOCK_EX | LOCK_NB) == 0 && ::fstat(j, &now) == 0 && now.st_nlink == 1 &&
        ::fstatat(Folder, Name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == js.st_ino &&
        named.st_dev == js.st_dev) {
      const TTerminationDeferral defer;
      bool touched = false;
      if (CopyJournalInto(j, off_t(tail.DataLength), to, touched) && ::unlinkat(Folder, Name, 0) == 0) {
        finished = true;
        SyncFolder(Folder);
      }
    }
    if (to >= 0 && to != LockedTarget) ::close(to);
  }
  ::close(j);
  return finished;
}

// Finishes the abandoned journals in Folder (a directory descriptor), the
// oldest first, so that the newest content ends up in the file; with
// OnlyInto only those of that file (see FinishJournal).
int32_t FinishJournalsIn(int Folder, const struct stat* OnlyInto = nullptr, int LockedTarget = -1) {
  const int fd = ::openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  std::vector<std::pair<struct timespec, std::string>> found;
  while (const dirent* e = ::readdir(dir)) {
    const pid_t maker = TempFileMaker(e->d_name, kJournalSuffix);
    struct stat st {};
    // Its process still at work, or one of another user's (that may be anything).
    // One of this process's own is at work while its save holds its lock: one
    // whose copy failed half-way is finished before a retry copies anew.
    if (maker <= 0 || (maker != ::getpid() && ProcessRuns(maker)) ||
        ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    found.emplace_back(st.st_mtim, e->d_name);
  }
  std::sort(found.begin(), found.end(), [](const auto& A, const auto& B) {
    return A.first.tv_sec != B.first.tv_sec ? A.first.tv_sec < B.first.tv_sec : A.first.tv_nsec < B.first.tv_nsec;
  });
  int32_t finished = 0;
  for (const auto& f : found)
    if (FinishJournal(fd, f.second.c_str(), OnlyInto, LockedTarget)) ++finished;
  ::closedir(dir);
  return finished;
}

// Whether Folder was not yet looked at for Kind in this run; Kind 0 for
// finishing copies, 1 for removing leftovers.
bool FirstLookThisRun(const std::string& Folder, int Kind) {
  static std::mutex& mutex = *new std::mutex;
  static std::set<std::pair<int, std::string>>& done = *new std::set<std::pair<int, std::string>>;
  const std::lock_guard<std::mutex> lock(mutex);
  return done.emplace(Kind, Folder).second;
}

// Looks for unfinished copies and leftovers once a run in each folder a file
// is written to.
void RemoveLeftoversOnce(const std::string& Folder) {
  FinishInterruptedCopiesOnce(Folder);
  if (FirstLookThisRun(Folder, 1)) RemoveLeftoverTempFiles(Folder);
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

std::string AtomicWriteTarget(std::string_view Name) {
  for (const std::string_view suffix : {kTempSuffix, kJournalSuffix})
    if (TempFileMaker(Name, suffix) > 0) {
      Name.remove_suffix(suffix.size());
      return std::string(Name.substr(1, Name.rfind('.') - 1));
    }
  return "";
}

int32_t FinishInterruptedCopies(const std::string& Folder) {
  const int dfd = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  const int32_t finished = FinishJournalsIn(dfd);
  ::close(dfd);
  return finished;
}

void FinishInterruptedCopiesOnce(const std::string& Folder) {
  if (FirstLookThisRun(Folder, 0)) FinishInterruptedCopies(Folder);
}

void FinishInterruptedCopiesBeside(const std::string& FileName) {
  char* real = ::realpath(FileName.c_str(), nullptr);
  FinishInterruptedCopiesOnce(ExtractFilePath(real ? std::string(real) : FileName));
  std::free(real);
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
      FMark = std::to_string(::getpid()) + "-" + UnguessableWord();
      temp = AtomicTempName(FName, "." + FMark + std::string(kTempSuffix),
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

namespace {
// Closes Handle on a thread of its own; at once where none can be made.
void LetGoLater(int Handle) {
  try {
    std::thread([Handle] { ::close(Handle); }).detach();
  } catch (...) {
    ::close(Handle);
  }
}
}  // namespace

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
  // the whole new file, synced beside it, is copied into it.
  struct stat now {};
  if (FExisted && ::fstatat(FFolder, FName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
      now.st_nlink > 1) {
    CopyIntoLinkedFile(now);
    return;
  }
  const int fd = FHandle;
  FHandle = -1;
  if (::close(fd) != 0) fail(errno, false);
  // The file replaced goes, blocks and cached pages, when its last reference
  // does: inside the rename that takes tens of milliseconds for a large
  // picture. Held here, it goes on a side thread while the caller goes on.
  const int replaced = FExisted ? ::openat(FFolder, FName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (::renameat(FFolder, ExtractFileName(FTempName).c_str(), FFolder, FName.c_str()) != 0) {
    const int err = errno;
    if (replaced >= 0) ::close(replaced);
    fail(err, true);
  }
  if (replaced >= 0) LetGoLater(replaced);
  FTempName.clear();
  // Make the rename itself durable; a failure here no longer endangers either file.
  SyncFolder(FFolder);
  Discard();
}

// The new file becomes the journal of the copy first: the name of the file it
// goes into is appended, it is synced and renamed to a journal's name, so that
// a copy that does not get to its end (the process killed, the machine down)
// is finished by the next look into this folder (FinishInterruptedCopies)
// instead of being taken for a leftover.
void TAtomicFileStream::CopyIntoLinkedFile(const struct stat& Target) {
  auto fail = [this](int Err) {
    Discard();
    throw EWriteError("Datei \"" + FFileName + "\" kann nicht geschrieben werden. " + SysErrorMessage(Err));
  };
  struct stat mine {};
  if (::fstat(FHandle, &mine) != 0) fail(errno);
  if (!WriteJournalTail(FHandle, mine.st_size, Target, FName) || ::fsync(FHandle) != 0) fail(errno);
  const long nameMax = ::fpathconf(FFolder, _PC_NAME_MAX);
  const std::string journal = AtomicTempName(FName, "." + FMark + std::string(kJournalSuffix),
                                             nameMax > 0 ? size_t(nameMax) : size_t(NAME_MAX));
  if (::renameat(FFolder, ExtractFileName(FTempName).c_str(), FFolder, journal.c_str()) != 0) fail(errno);
  FTempName = ExtractFilePath(FTarget) + journal;
  SyncFolder(FFolder);

  struct stat st {};
  const int to = OpenRegularFileAt(FFolder, FName, O_RDWR | O_NOFOLLOW, &st);
  if (to < 0) fail(errno);
  if (st.st_dev != Target.st_dev || st.st_ino != Target.st_ino) {
    // Another file took the name meanwhile: that one is not written.
    ::close(to);
    fail(EBUSY);
  }
  if (!LockForCopy(to)) {
    const int err = errno;
    ::close(to);
    fail(err);
  }
  const TTerminationDeferral defer;
  // Copies into this file that were cut short come first: ours is newer.
  FinishJournalsIn(FFolder, &Target, to);
  bool touched = false;
  if (!CopyJournalInto(FHandle, mine.st_size, to, touched)) {
    const int err = errno;
    ::close(to);
    // The file's content is torn: the journal stays, the only whole copy of
    // the new content, and is finished by the next look into the folder.
    if (touched) {
      ::close(FHandle);
      FHandle = -1;
      FTempName.clear();
    }
    fail(err);
  }
  // The journal goes while the file is still locked, so that no other save
  // finds it finished but present.
  Discard();
  ::close(to);
}

}  // namespace kv
