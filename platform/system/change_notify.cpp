/*
 * Builds folder change notifications on inotify. Opening returns the inotify descriptor as the
 * handle and records, under a global lock, the filter and the folder behind each watch descriptor.
 * A wait copies that record, polls the handle with the timeout, then drains every queued event and
 * reports a firing if any event matches the filter. Closing drops the record and closes the
 * descriptor. A subtree watch covers the subfolders present when it is opened; folders made later
 * get no watch of their own.
 */
#include "platform/system/change_notify.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace kv {

namespace {

struct TFolderWatch {
  uint32_t Filter = 0;
  int32_t RootWd = -1;
  bool Subtree = false;
  std::map<int, std::string> Dirs;  // watch descriptor -> folder
};

// Never destroyed: a watcher thread still waiting when the program exits
// consults them after the exit's destructors have run.
std::mutex& gWatchesLock = *new std::mutex;
std::map<int32_t, TFolderWatch>& gWatches = *new std::map<int32_t, TFolderWatch>;

uint32_t MaskFor(uint32_t Filter) {
  // The self events are always asked for, so removing or moving a watched folder wakes the waiter.
  // IN_ONLYDIR makes the add fail on a path that is not a folder.
  uint32_t m = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (Filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
    m |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (Filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) m |= IN_ATTRIB;
  if (Filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) m |= IN_MODIFY | IN_CLOSE_WRITE;
  return m;
}

// Subfolders are watched one by one; links are not followed, so a loop of
// links adds nothing.
void AddTree(int Fd, TFolderWatch& W, const std::string& Dir, int Depth) {
  const int wd = inotify_add_watch(Fd, Dir.c_str(), MaskFor(W.Filter) | IN_DONT_FOLLOW);
  if (wd < 0) return;
  W.Dirs[wd] = Dir;
  // Past depth 64 the folder itself is watched, but its children are not.
  if (Depth > 64) return;
  DIR* d = ::opendir(Dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    // Only entries reported as DT_DIR descend. Links (DT_LNK) and entries of unknown type are
    // skipped.
    if (e->d_type != DT_DIR || !std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    AddTree(Fd, W, Dir + "/" + e->d_name, Depth + 1);
  }
  ::closedir(d);
}

bool Matches(const inotify_event& E, const TFolderWatch& W) {
  if (E.mask & IN_Q_OVERFLOW) return true;  // changes were dropped: take it as one
  // IN_IGNORED also follows a subfolder's removal, but only the root's ends the wait as a firing.
  if (E.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) return E.wd == W.RootWd;
  const bool dir = E.mask & IN_ISDIR;
  // For example, a file created anywhere fires only when FILE_NAME is in the filter. A folder
  // created fires only when DIR_NAME is in it.
  if (E.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
    return (W.Filter & (dir ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)) != 0;
  if (E.mask & IN_ATTRIB) return (W.Filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) != 0;
  if (E.mask & (IN_MODIFY | IN_CLOSE_WRITE))
    return (W.Filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) != 0;
  return false;
}

}  // namespace

int32_t OpenChangeNotification(const std::string& Path, bool WatchSubtree, uint32_t Filter) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  TFolderWatch w;
  w.Filter = Filter;
  w.Subtree = WatchSubtree;
  w.RootWd = inotify_add_watch(fd, Path.c_str(), MaskFor(Filter));
  if (w.RootWd < 0) {
    ::close(fd);
    return -1;
  }
  w.Dirs[w.RootWd] = Path;
  if (WatchSubtree) {
    DIR* d = ::opendir(Path.c_str());
    while (d)
      if (dirent* e = ::readdir(d)) {
        if (e->d_type == DT_DIR && std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
          AddTree(fd, w, Path + "/" + e->d_name, 1);
      } else {
        break;
      }
    if (d) ::closedir(d);
  }
  std::lock_guard<std::mutex> lock(gWatchesLock);
  gWatches[fd] = std::move(w);
  return fd;
}

TChangeWait WaitChangeNotification(int32_t Handle, uint32_t TimeoutMs) {
  TFolderWatch w;
  {
    std::lock_guard<std::mutex> lock(gWatchesLock);
    const auto it = gWatches.find(Handle);
    if (it == gWatches.end()) return cwFailed;
    w = it->second;
  }
  pollfd p{Handle, POLLIN, 0};
  const int r = ::poll(&p, 1, int(TimeoutMs));
  // An interrupted poll counts as a timeout.
  if (r < 0) return errno == EINTR ? cwTimeout : cwFailed;
  if (r == 0) return cwTimeout;
  alignas(inotify_event) char buf[8192];
  bool fired = false;
  for (;;) {
    // The descriptor is non-blocking, so read returns -1 once the queue is empty. Every event is
    // consumed, even after a match, so old events cannot fire the next wait.
    const ssize_t n = ::read(Handle, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n;) {
      inotify_event e;
      std::memcpy(&e, buf + i, sizeof e);
      if (Matches(e, w)) fired = true;
      // Each record is its header plus e.len bytes of name.
      i += ssize_t(sizeof(inotify_event) + e.len);
    }
  }
  // If none of the events matched the filter, the result is cwTimeout even when poll returned
  // before the time was up.
  return fired ? cwFired : cwTimeout;
}

void CloseChangeNotification(int32_t Handle) {
  if (Handle < 0) return;
  {
    std::lock_guard<std::mutex> lock(gWatchesLock);
    // The record is erased before the close. Once closed, the number can be reused by a new open,
    // whose record this erase must not remove.
    gWatches.erase(Handle);
  }
  ::close(Handle);
}

}  // namespace kv
