// The epoll set behind the socket notifications. Every descriptor is added
// once, edge-triggered for reading, writing and hang-ups, and stays so until
// it is forgotten: what the kernel reports is remembered here, and reported
// to the window when the owner is ready for it, so that the set needs no
// change per request. A listening socket is level-triggered instead: after an
// accept the kernel itself tells whether more connections wait, so nothing
// is asked again per connection.
#include "platform/sockets/socket_events.h"

#include <QtCore/QObject>
#include <QtCore/QSocketNotifier>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/sockets/winsock_errors.h"
#include "platform/ui/message_window.h"

namespace kv {

namespace {

struct TWatch {
  bool Used = false;
  uint32_t Generation = 0;
  HWND Wnd = 0;
  UINT Msg = 0;
  uint16_t Events = 0;
  bool Connecting = false;
  bool WantWrite = false;
  bool AwaitingRead = false;  // read/accept was reported; no read since
  bool CloseReported = false;
  bool Stream = false;        // a short read means the socket is empty
  bool Readable = false;      // bytes (or connections) may wait
  bool PeerClosed = false;    // the peer ended its sending side
  bool Broken = false;        // hung up or failed
  bool Level = false;         // a listening socket, watched level-triggered
  bool Added = false;         // in the epoll set (not while a hold defers it)
  std::function<void()> OnReady;  // a watched descriptor that is no socket
};

constexpr uint32_t kWatched = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
constexpr uint32_t kListening = EPOLLIN;

class TSocketEvents {
 public:
  TSocketEvents() {
    FEpoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (FEpoll < 0) return;
    EnsureMessageLoop();
    FNotifier = new QSocketNotifier(FEpoll, QSocketNotifier::Read);
    QObject::connect(FNotifier, &QSocketNotifier::activated, [this] { Collect(); });
  }

  TWatch* Find(TSocket S) {
    if (S < 0 || static_cast<size_t>(S) >= FWatches.size() || !FWatches[S].Used) return nullptr;
    return &FWatches[S];
  }

  TSocketToken Select(TSocket S, HWND Wnd, UINT Msg, uint16_t Events) {
    if (FEpoll < 0 || S < 0) return 0;
    if (static_cast<size_t>(S) >= FWatches.size()) FWatches.resize(static_cast<size_t>(S) + 64);
    TWatch& w = FWatches[S];
    const bool fresh = !w.Used;
    if (fresh) {
      const bool stream = static_cast<size_t>(S) < FStream.size() && FStream[S];
      w = TWatch{};
      w.Used = true;
      w.Stream = stream;
      w.Generation = ++FGeneration == 0 ? ++FGeneration : FGeneration;
      // Readiness that came before is reported by the kernel on adding.
      w.Level = (Events & FD_ACCEPT) != 0;
      if (!(S == FHeld && !w.Level) && !Add(S, w)) {
        w.Used = false;
        WSASetLastError(WinsockErrorFromErrno(errno));
        return 0;
      }
    }
    w.Wnd = Wnd;
    w.Msg = Msg;
    w.Events = Events;
    // What waited while nothing (or something else) was wanted comes now.
    if (!fresh) {
      w.Level = (Events & FD_ACCEPT) != 0;
      Recheck(S, w);
    }
    return Token(S, w);
  }

  bool WatchReadable(int Fd, std::function<void()> OnReady) {
    if (FEpoll < 0 || Fd < 0) return false;
    if (static_cast<size_t>(Fd) >= FWatches.size()) FWatches.resize(static_cast<size_t>(Fd) + 64);
    TWatch& w = FWatches[Fd];
    w = TWatch{};
    w.Used = true;
    w.Level = true;  // ready until OnReady has read everything
    w.Generation = ++FGeneration == 0 ? ++FGeneration : FGeneration;
    w.OnReady = std::move(OnReady);
    if (!Add(Fd, w)) {
      w = TWatch{};
      return false;
    }
    ++FReadyWatches;
    return true;
  }

  void Forget(TSocket S) {
    if (S >= 0 && static_cast<size_t>(S) < FStream.size()) FStream[S] = false;
    TWatch* w = Find(S);
    if (!w) return;
    // Closing a descriptor takes it out of the set; only a listening socket,
    // whose level-triggered readiness a copy of the descriptor in a child
    // about to start a program could keep reporting, is taken out first.
    if (w->Level && w->Added) ::epoll_ctl(FEpoll, EPOLL_CTL_DEL, S, nullptr);
    if (w->OnReady) --FReadyWatches;
    *w = TWatch{};
  }

  TSocket Hold(TSocket S) { return std::exchange(FHeld, S); }

  // The hold ends: a descriptor still watched joins the set now. When the
  // kernel refuses, the owner hears of it as a failed connection rather than
  // waiting for news that never comes.
  void Release(TSocket S, TSocket Outer) {
    FHeld = Outer;
    TWatch* w = Find(S);
    if (!w || w->Added || Add(S, *w)) return;
    const int32_t error = WinsockErrorFromErrno(errno);
    w->CloseReported = true;
    PostMessage(w->Wnd, w->Msg, Token(S, *w), LPARAM(FD_CLOSE) | (LPARAM(static_cast<uint16_t>(error)) << 16));
  }

  void NoteStream(TSocket S) {
    if (S < 0) return;
    if (static_cast<size_t>(S) >= FStream.size()) FStream.resize(static_cast<size_t>(S) + 64);
    FStream[S] = true;
  }

  void Connecting(TSocket S, TWatch& W) {
    W.Connecting = true;
    // A socket not yet connected counts as hung up; that was no news, and
    // the session starts afresh.
    W.Readable = W.PeerClosed = W.Broken = W.CloseReported = W.AwaitingRead = false;
    // A connect that ended already is reported like one that ends later.
    Recheck(S, W);
  }

  void ReadDone(TSocket S, TWatch& W, bool Drained) {
    W.AwaitingRead = false;
    if (Drained) W.Readable = false;
    // Level-triggered: the kernel reports what still waits by itself.
    if (W.Level && (W.Events & FD_ACCEPT)) return;
    if (W.Readable || ((W.PeerClosed || W.Broken) && !W.CloseReported)) Recheck(S, W);
  }

  // The owner is ready for more and more may wait: the kernel is asked to
  // look again, and reports it like fresh readiness if so.
  void Recheck(TSocket S, TWatch& W) {
    W.Level = (W.Events & FD_ACCEPT) != 0;
    if (!W.Added) return;  // held back: the add reports what waits
    epoll_event ev{};
    ev.events = W.Level ? kListening : kWatched;
    ev.data.u64 = Token(S, W);
    ::epoll_ctl(FEpoll, EPOLL_CTL_MOD, S, &ev);
  }

  static TSocketToken Token(TSocket S, const TWatch& W) {
    return (TSocketToken(W.Generation) << 32) | static_cast<uint32_t>(S);
  }

 private:
  bool Add(TSocket S, TWatch& W) {
    epoll_event ev{};
    ev.events = W.Level ? kListening : kWatched;
    ev.data.u64 = Token(S, W);
    W.Added = ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, S, &ev) == 0;
    return W.Added;
  }

  static int32_t PendingError(TSocket S) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(S, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    return WinsockErrorFromErrno(err);
  }

  void Collect() {
    // The notices go out as soon as all are queued, still in queue order.
    PostAndDeliver([this] {
      constexpr int kBatch = 256;
      epoll_event evs[kBatch];
      const int n = ::epoll_wait(FEpoll, evs, kBatch, 0);
      // A full batch may have left a watched descriptor's readiness for the
      // next: those are asked now, before anything of this batch is told.
      if (n == kBatch && FReadyWatches > 0) TellAllReadyWatches();
      for (int i = 0; i < n; ++i) {
        const TSocket s = SocketOfToken(evs[i].data.u64);
        TWatch* w = Find(s);
        if (!w || Token(s, *w) != evs[i].data.u64) continue;  // closed and maybe reused since
        if (w->OnReady) {
          // A copy: the handler may end its own watch.
          const std::function<void()> ready = w->OnReady;
          ready();
          continue;
        }
        const uint32_t ready = evs[i].events;
        // The kernel tells the state as it is now, not only what changed.
        w->Readable = (ready & EPOLLIN) != 0;
        if (ready & EPOLLRDHUP) w->PeerClosed = true;
        if (ready & (EPOLLHUP | EPOLLERR)) w->Broken = true;
        Report(s, *w, ready);
      }
    });
  }

  void TellAllReadyWatches() {
    for (size_t fd = 0; fd < FWatches.size(); ++fd)
      if (FWatches[fd].Used && FWatches[fd].OnReady) {
        const std::function<void()> ready = FWatches[fd].OnReady;
        ready();
      }
  }

  // Ready: what the kernel has just reported.
  void Report(TSocket S, TWatch& W, uint32_t Ready) {
    if (W.Level && W.AwaitingRead) {
      // The owner has not accepted what was reported: edge-triggered until
      // it does, so that the loop does not spin on the waiting connection.
      W.Level = false;
      epoll_event ev{};
      ev.events = kWatched;
      ev.data.u64 = Token(S, W);
      ::epoll_ctl(FEpoll, EPOLL_CTL_MOD, S, &ev);
      return;
    }
    uint16_t bits = 0;
    int32_t error = 0;
    if (W.Connecting) {
      if (Ready & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
        W.Connecting = false;
        bits |= FD_CONNECT;
        error = PendingError(S);
        if (error == 0 && (Ready & (EPOLLERR | EPOLLHUP))) error = WSAECONNREFUSED;
      }
    }
    // What came with the connect (the peer's greeting, say) is told in the
    // same notice, after it: no later edge would bring it.
    if (!W.Connecting && !((bits & FD_CONNECT) && error != 0)) {
      if ((Ready & EPOLLOUT) && W.WantWrite) {
        W.WantWrite = false;
        bits |= FD_WRITE;
      }
      if (W.Events & FD_ACCEPT) {
        if (W.Readable && !W.AwaitingRead) bits |= FD_ACCEPT;
      } else if (W.Events & (FD_READ | FD_CLOSE)) {
        const bool hangUp = W.PeerClosed || W.Broken;
        if (hangUp && !W.CloseReported && (!W.AwaitingRead || W.Broken)) {
          // Only a hang-up needs the count, to tell the last bytes from the
          // bare end.
          int waiting = 0;
          if (::ioctl(S, FIONREAD, &waiting) != 0) waiting = 0;
          if (waiting > 0 && !W.AwaitingRead) bits |= FD_READ;
          bits |= FD_CLOSE;
          error = PendingError(S);
        } else if (W.Readable && !W.AwaitingRead && !W.CloseReported) {
          bits |= FD_READ;
        }
      }
    }
    bits &= static_cast<uint16_t>(W.Events | FD_CONNECT);
    if (bits & (FD_READ | FD_ACCEPT)) W.AwaitingRead = true;
    if (bits & FD_CLOSE) W.CloseReported = true;
    if (!bits) return;
    PostMessage(W.Wnd, W.Msg, Token(S, W), LPARAM(bits) | (LPARAM(static_cast<uint16_t>(error)) << 16));
  }

  int FEpoll = -1;
  QSocketNotifier* FNotifier = nullptr;  // lives as long as the process
  uint32_t FGeneration = 0;
  std::vector<TWatch> FWatches;
  std::vector<bool> FStream;  // by descriptor: made as a stream socket
  TSocket FHeld = INVALID_SOCKET;  // registered afresh without joining the set
  int32_t FReadyWatches = 0;         // descriptors watched with OnReady
};

TSocketEvents& Events() {
  static auto* e = new TSocketEvents;  // notifications may arrive until the process ends
  return *e;
}

}  // namespace

TSocketToken WSAAsyncSelect(TSocket S, HWND Wnd, UINT Msg, uint16_t Events) {
  return kv::Events().Select(S, Wnd, Msg, Events);
}

bool WatchReadable(int Fd, std::function<void()> OnReady) {
  return kv::Events().WatchReadable(Fd, std::move(OnReady));
}

TSocketToken SocketToken(TSocket S) {
  TWatch* w = Events().Find(S);
  return w ? TSocketEvents::Token(S, *w) : 0;
}

void SocketEventsForget(TSocket S) { Events().Forget(S); }

void SocketEventsConnecting(TSocket S) {
  if (TWatch* w = Events().Find(S)) Events().Connecting(S, *w);
}

void SocketEventsWantWrite(TSocket S) {
  // The edge comes when the socket, full now, can take more again.
  if (TWatch* w = Events().Find(S)) w->WantWrite = true;
}

void SocketEventsReadDone(TSocket S, int64_t Got, int64_t Asked, bool Peek) {
  if (TWatch* w = Events().Find(S)) {
    // Empty for sure: nothing came, the end came, or a stream socket gave
    // less than was asked for.
    const bool drained = Got < 0 || (Asked > 0 && (Got == 0 || (w->Stream && !Peek && Got < Asked)));
    Events().ReadDone(S, *w, drained);
  }
}

void SocketEventsStream(TSocket S) { Events().NoteStream(S); }

TSocketEventsHold::TSocketEventsHold(TSocket S) : FSocket(S), FOuter(Events().Hold(S)) {}

TSocketEventsHold::~TSocketEventsHold() { Events().Release(FSocket, FOuter); }

}  // namespace kv
