// The starting half of the single-instance channel: the lock file that orders
// two starts of the program, and the sending end of the local socket through
// which a later start hands its command line to the running one. Both live in
// the user's runtime folder. Free of the window system, so that a small
// launcher can hand over without loading it.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstdint>
#include <string>

namespace kv {

// The user's runtime folder (RuntimeFolder()), made when missing with mode
// 0700 and closed to others when open to them. Raises EInOutError, saying
// why, when it cannot be made or is not a folder of the user's own (a link,
// even to a folder of the user's, or a folder owned by someone else).
std::string PrivateRuntimeFolder();

// An exclusive advisory lock on a file; the kernel drops it when the process
// dies, so a crash never leaves it held.
class TInstanceLock {
 public:
  TInstanceLock() = default;
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;
  // Waits at most TimeoutMs; false when another process still holds it.
  // Raises EInOutError when the file cannot be opened.
  bool Acquire(const std::string& FileName, uint32_t TimeoutMs);
  void Release();
  bool Held() const { return FHandle >= 0; }

  // Keeps the lock held across exec: the descriptor loses close-on-exec and
  // this object lets go of it without unlocking. -1 when nothing is held.
  int PassOn();
  // Takes over a lock passed on by the process that exec'ed this one. False
  // (and nothing held) unless Handle is an open descriptor of FileName on
  // which the lock is held or can be taken at once; the descriptor becomes
  // close-on-exec again, so the program's own children never keep the lock.
  bool Adopt(int Handle, const std::string& FileName);

 private:
  int FHandle = -1;
};

// Whether a peer of PeerUid may hand over to a process of OwnUid: the same
// user only (root included only for itself).
bool HandOverAllowed(uid_t PeerUid, uid_t OwnUid);

enum THandOverOutcome : uint8_t {
  hoNoListener,  // no one listens on the socket (none there, or left by a crash)
  hoAnswered,    // Answer holds the receiver's answer
  hoNoAnswer     // connected, but the answer did not come in time
};
struct THandOverResult {
  THandOverOutcome Outcome = hoNoListener;
  int32_t Answer = 0;
};

// Sends the tag and the data to the listener at SocketPath and waits at most
// TimeoutMs for its answer. The record on the wire: tag and byte count as
// 32-bit numbers in the machine's order, then the bytes; the answer comes
// back as one 32-bit number. The answer is what makes the record count: a
// sender that gives up shuts its reading side before it says so, and a
// receiver that comes to the record later then cannot answer and drops it,
// so hoNoAnswer always means that nothing will be done with the data.
THandOverResult SendHandOver(const std::string& SocketPath, uint32_t Tag, const std::string& Data, uint32_t TimeoutMs);
// True when something listens at SocketPath (nothing is sent).
bool ListenerAlive(const std::string& SocketPath);

// The address of the local socket at Path, for bind() and connect(). A path
// longer than an address holds (a long home or host name) is reached through
// its folder, held open while this lives: "/proc/self/fd/<n>/<name>" is
// short whatever the folder.
class TSocketAddress {
 public:
  explicit TSocketAddress(const std::string& Path);
  ~TSocketAddress();
  TSocketAddress(const TSocketAddress&) = delete;
  TSocketAddress& operator=(const TSocketAddress&) = delete;
  // False when Path cannot be given as an address: its name alone is too
  // long, or its folder cannot be opened.
  bool Valid() const { return FValid; }
  const sockaddr* Addr() const { return reinterpret_cast<const sockaddr*>(&FAddr); }
  socklen_t Size() const { return sizeof FAddr; }

 private:
  sockaddr_un FAddr{};
  int FFolder = -1;
  bool FValid = false;
};

}  // namespace kv
