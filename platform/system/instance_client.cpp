#include "platform/system/instance_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/system/paths.h"
#include "platform/rtl/sys_error.h"

namespace kv {

namespace {

[[noreturn]] void RaiseInstanceIo(const std::string& What) {
  throw EInOutError(What + ": " + SysErrorMessage(errno));
}

uint64_t NowMs() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// A connected stream socket to Path, or -1 when nobody listens there.
int ConnectTo(const std::string& Path) {
  const TSocketAddress addr(Path);
  if (!addr.Valid()) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, addr.Addr(), addr.Size()) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Writes all of Data before the deadline; false on failure or time-out.
bool WriteAllBefore(int Fd, const char* Data, size_t Size, uint64_t Deadline) {
  while (Size > 0) {
    const ssize_t n = ::send(Fd, Data, Size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      Data += n;
      Size -= size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    const uint64_t now = NowMs();
    if (now >= Deadline) return false;
    pollfd p{Fd, POLLOUT, 0};
    ::poll(&p, 1, int(Deadline - now));
  }
  return true;
}

// Reads exactly Size bytes before the deadline; false on end, failure or
// time-out. Done counts the bytes read.
bool ReadAll(int Fd, char* Data, size_t Size, uint64_t Deadline, size_t& Done) {
  Done = 0;
  while (Done < Size) {
    const uint64_t now = NowMs();
    if (now >= Deadline) return false;
    pollfd p{Fd, POLLIN, 0};
    const int r = ::poll(&p, 1, int(Deadline - now));
    if (r < 0 && errno != EINTR) return false;
    if (r <= 0) continue;
    const ssize_t n = ::recv(Fd, Data + Done, Size - Done, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    Done += size_t(n);
  }
  return true;
}

// Giving up on an answer: the reading side is shut first, so that a receiver
// coming to the record later cannot answer any more and drops it. An answer
// that came before still counts: the receiver acts on it. True when the
// whole answer is in.
bool TakeAnswerWhenGivingUp(int Fd, char* Data, size_t Size, size_t Done) {
  ::shutdown(Fd, SHUT_RD);
  while (Done < Size) {
    const ssize_t n = ::recv(Fd, Data + Done, Size - Done, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Done += size_t(n);
  }
  return true;
}

}  // namespace

TSocketAddress::TSocketAddress(const std::string& Path) {
  FAddr.sun_family = AF_UNIX;
  std::string path = Path;
  if (path.size() >= sizeof FAddr.sun_path) {
    const size_t slash = Path.rfind('/');
    if (slash == std::string::npos || slash + 1 == Path.size()) return;
    const std::string folder = slash == 0 ? "/" : Path.substr(0, slash);
    FFolder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (FFolder < 0) return;
    path = "/proc/self/fd/" + std::to_string(FFolder) + Path.substr(slash);
    if (path.size() >= sizeof FAddr.sun_path) return;
  }
  std::memcpy(FAddr.sun_path, path.data(), path.size());
  FValid = true;
}

TSocketAddress::~TSocketAddress() {
  if (FFolder >= 0) ::close(FFolder);
}

namespace {

// Makes Dir when missing and takes it only as a folder of this user's own,
// closed to everyone else; "" then, else why not.
std::string MakeOwnPrivateFolder(const std::string& Dir) {
  if (::mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST) return "kann nicht angelegt werden: " + SysErrorMessage(errno);
  // Opened without following a link, so that the folder checked is the one made private.
  const int fd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    struct stat link {};
    if (::lstat(Dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return "ist ein symbolischer Link: ein Link wird nicht angenommen, nur ein Ordner selbst";
    if (::lstat(Dir.c_str(), &link) == 0 && !S_ISDIR(link.st_mode)) return "ist kein Ordner";
    return "kann nicht geöffnet werden: " + SysErrorMessage(err);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    return "gehört nicht diesem Benutzer";
  }
  // Others must not reach the socket, whatever the umask made of the folder.
  const bool closed = (st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0;
  const int err = errno;
  ::close(fd);
  return closed ? std::string() : "kann nicht geschützt werden: " + SysErrorMessage(err);
}

}  // namespace

std::string PrivateRuntimeFolder() {
  std::string dir = RuntimeFolder();
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  ForceDirectories(ExtractFileDir(dir));
  const std::string why = MakeOwnPrivateFolder(dir);
  if (why.empty()) return dir + "/";
  throw EInOutError("Der Laufzeitordner " + dir + " " + why);
}

TInstanceLock::~TInstanceLock() { Release(); }

bool TInstanceLock::Acquire(const std::string& FileName, uint32_t TimeoutMs) {
  Release();
  const int fd = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) RaiseInstanceIo("Die Sperrdatei " + FileName + " kann nicht geöffnet werden");
  const uint64_t deadline = NowMs() + TimeoutMs;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      FHandle = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      ::close(fd);
      RaiseInstanceIo(FileName + " kann nicht gesperrt werden");
    }
    if (NowMs() >= deadline) {
      ::close(fd);
      return false;
    }
    ::usleep(2000);
  }
}

void TInstanceLock::Release() {
  if (FHandle < 0) return;
  ::flock(FHandle, LOCK_UN);
  ::close(FHandle);
  FHandle = -1;
}

int TInstanceLock::PassOn() {
  if (FHandle < 0) return -1;
  const int flags = ::fcntl(FHandle, F_GETFD);
  if (flags >= 0) ::fcntl(FHandle, F_SETFD, flags & ~FD_CLOEXEC);
  const int fd = FHandle;
  FHandle = -1;
  return fd;
}

bool TInstanceLock::Adopt(int Handle, const std::string& FileName) {
  Release();
  if (Handle < 0) return false;
  struct stat held, named;
  // Only the very file of the guard: a stray number must not turn an unrelated
  // descriptor into "the lock".
  if (::fstat(Handle, &held) != 0 || ::stat(FileName.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino)
    return false;
  // On the descriptor that holds it, taking the lock again succeeds at once;
  // on any other it fails while the holder lives.
  if (::flock(Handle, LOCK_EX | LOCK_NB) != 0) return false;
  const int flags = ::fcntl(Handle, F_GETFD);
  if (flags >= 0) ::fcntl(Handle, F_SETFD, flags | FD_CLOEXEC);
  FHandle = Handle;
  return true;
}

bool HandOverAllowed(uid_t PeerUid, uid_t OwnUid) { return PeerUid == OwnUid; }

THandOverResult SendHandOver(const std::string& SocketPath, uint32_t Tag, const std::string& Data, uint32_t TimeoutMs) {
  THandOverResult result;
  const int fd = ConnectTo(SocketPath);
  if (fd < 0) return result;
  result.Outcome = hoNoAnswer;
  const uint64_t deadline = NowMs() + TimeoutMs;
  uint32_t head[2] = {Tag, uint32_t(Data.size())};
  int32_t answer = 0;
  char* answerBytes = reinterpret_cast<char*>(&answer);
  size_t got = 0;
  const bool sent = WriteAllBefore(fd, reinterpret_cast<const char*>(head), sizeof head, deadline) &&
                    WriteAllBefore(fd, Data.data(), Data.size(), deadline);
  if (sent && (ReadAll(fd, answerBytes, sizeof answer, deadline, got) ||
               TakeAnswerWhenGivingUp(fd, answerBytes, sizeof answer, got))) {
    result.Outcome = hoAnswered;
    result.Answer = answer;
  }
  ::close(fd);
  return result;
}

bool ListenerAlive(const std::string& SocketPath) {
  const int fd = ConnectTo(SocketPath);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace kv
