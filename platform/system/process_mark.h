// A mark by which a running process shows itself to the other processes of
// its user: a file on which it holds a record lock for as long as it runs.
// The kernel names the holder of such a lock, so a mark proves itself: a
// mark left by an ended process, or a process that merely got its number
// later, holds nothing and is never taken for the one that made the mark.
#pragma once
#include <sys/types.h>

#include <string>

namespace kv {

class TProcessMark {
 public:
  TProcessMark() = default;
  ~TProcessMark();
  TProcessMark(const TProcessMark&) = delete;
  TProcessMark& operator=(const TProcessMark&) = delete;
  // Creates FileName with mode 0600 (or takes over a plain file of this
  // user's own there) and locks it. A link is not followed. Raises
  // EInOutError when the file cannot be had or another process holds it.
  void Hold(const std::string& FileName);
  void Release();
  bool Held() const { return FHandle >= 0; }

 private:
  int FHandle = -1;
};

// The process that holds the mark FileName now; 0 when none does, or when
// FileName is no plain file of this user's own (a link, someone else's).
// Record locks belong to the process, and closing any of its descriptors of
// the file drops them: never asked of a mark this process holds itself.
pid_t ProcessMarkHolder(const std::string& FileName);
// Sends Signal to Pid only while Pid holds the mark FileName, made sure of
// after the process was pinned, so that a number taken over by another
// process in between is never hit. False when nothing was sent.
bool SignalProcessMarkHolder(const std::string& FileName, pid_t Pid, int Signal);

}  // namespace kv
