/*
 * Accepts connections on a listening socket and keeps one client object per connection, made by
 * the replaceable FClientClass factory and listed in FClientList under an increasing numeric id. A
 * client that closes posts its id to the server's window, and the server frees it later in
 * WndProc, looking it up by id so that a client already gone is skipped. A timer on the same
 * window aborts clients that have been idle longer than the client timeout, and closing clients
 * that linger longer than kLingerMs. Clients record their last activity on every successful send
 * and receive; during a graceful close they read and discard incoming data until their output has
 * gone.
 */
#include "net/socket_server.h"

#include <algorithm>
#include <optional>

#include "platform/ui/message_window.h"

namespace kv {

namespace {
// Timer id on the server window, matched again in WndProc.
constexpr uintptr_t kTimeoutTimer = 1;
constexpr uint64_t kLingerMs = 2000;  // how long a closing client may keep sending
}  // namespace

// ---- client ----

TNetSocketClient::TNetSocketClient(TComponent* AOwner) : TNetSocket(AOwner) { FLastActivity = TickCount64(); }

// Called after each successful send or receive and on Dup; TimedOut measures idleness from this
// value.
void TNetSocketClient::Touch() { FLastActivity = CoarseTickCount64(); }

// The peer address captured at accept is used when present; otherwise it is asked from the socket,
// and if that fails GetPeerAddr and GetPeerPort return empty strings. The accept flag is cleared
// so that it applies to this Dup only.
void TNetSocketClient::Dup(TSocket NewHSocket) {
  TNetSocket::Dup(NewHSocket);
  FPeer = FAcceptedPeer;
  const bool known = FPeerFromAccept;
  FPeerFromAccept = false;
  FPeerKnown = FHSocket != INVALID_SOCKET && (known || WsGetPeerName(FHSocket, FPeer) == 0);
  FClosing = false;
  Touch();
}

std::string TNetSocketClient::GetPeerAddr() { return FPeerKnown ? WsInetNtoa(FPeer.sin_addr) : std::string(); }

std::string TNetSocketClient::GetPeerPort() {
  return FPeerKnown ? std::to_string(WsNtohs(FPeer.sin_port)) : std::string();
}

void TNetSocketClient::ReadWaiting() {
  // Through the client's own window, so that a handler freeing the client
  // frees it only after the read is through.
  if (FToken != 0) SendMessage(FWindowHandle, WM_ASYNCSELECT, FToken, FD_READ);
}

// The banner, if set, goes out with CR LF as soon as the connection starts.
void TNetSocketClient::StartConnection() {
  if (!FBanner.empty()) SendStr(FBanner + "\r\n");
}

// Only a connected socket is closed this way. Linger is switched off, and a failure to apply it is
// ignored. The sending side is shut down now if nothing is queued, or by DoDataSent once the queue
// drains; until the peer closes or the timer aborts the client, incoming data is read and dropped.
void TNetSocketClient::CloseGracefully() {
  if (FState != wsConnected) return;
  FLingering = true;
  FLingerSince = TickCount64();
  FLingerOnOff = wsLingerOff;
  try {
    ApplyLinger();
  } catch (...) {
  }
  if (FAllSent) Shutdown(1);
}

// A lingering client times out 2000 ms after the close began, whatever its activity. Any other
// client times out only when the server has a positive timeout, such as 30000 ms, and the client
// has been idle longer than that.
bool TNetSocketClient::TimedOut(uint64_t Now) {
  if (FLingering) return Now - FLingerSince > kLingerMs;
  return FServer && FServer->ClientTimeout() > 0 && IdleFor(Now) > static_cast<uint64_t>(FServer->ClientTimeout());
}

void TNetSocketClient::DoDataSent(uint16_t Error) {
  if (FLingering) {
    Shutdown(1);
    return;
  }
  TNetSocket::DoDataSent(Error);
}

// While lingering, up to 4096 bytes are read and dropped per event, so the peer's data does not
// pile up.
bool TNetSocketClient::DoDataAvailable(uint16_t Error) {
  if (!FLingering) return TNetSocket::DoDataAvailable(Error);
  char junk[4096];
  TCustomNetSocket::DoRecv(junk, sizeof junk, 0);
  return true;
}

int32_t TNetSocketClient::RealSend(const void* Data, int32_t Len) {
  const int32_t n = TNetSocket::RealSend(Data, Len);
  if (n > 0) Touch();
  return n;
}

int32_t TNetSocketClient::DoRecv(void* Buffer, int32_t BufferSize, int32_t Flags) {
  const int32_t n = TNetSocket::DoRecv(Buffer, BufferSize, Flags);
  if (n > 0) Touch();
  return n;
}

// FClosing makes the notice go out only once per connection, and Dup clears it when a client is
// reused. The server receives the client id, not a pointer.
void TNetSocketClient::DoSessionClosed(uint16_t Error) {
  if (!FClosing) {
    FClosing = true;
    // The server frees us later, never inside our own event; in the same
    // turn of the loop when we are closed from a handler.
    if (FServer) PostMessageInTurn(FServer->Handle(), WM_CLIENT_CLOSED, FClientId, 0);
  }
  TNetSocket::DoSessionClosed(Error);
}

// ---- server ----

TCustomNetSocketServer::TCustomNetSocketServer(TComponent* AOwner) : TNetSocket(AOwner) {
  FClientClass = [](TComponent* Owner) { return new TNetSocketClient(Owner); };
}

// Destroying is marked first. The list is copied because deleting a client removes it from
// FClientList through Notification, and IsClient skips any client already gone.
TCustomNetSocketServer::~TCustomNetSocketServer() {
  TComponent::Destroying();
  const std::vector<TNetSocketClient*> clients = FClientList;
  for (TNetSocketClient* c : clients) {
    try {
      if (IsClient(c)) delete c;
    } catch (...) {
    }
  }
}

TNetSocketClient* TCustomNetSocketServer::Client(int32_t Index) const {
  if (Index < 0 || Index >= ClientCount()) return nullptr;
  return FClientList[static_cast<size_t>(Index)];
}

bool TCustomNetSocketServer::IsClient(const TNetSocketClient* Client) const {
  return std::find(FClientList.begin(), FClientList.end(), Client) != FClientList.end();
}

TNetSocketClient* TCustomNetSocketServer::ClientById(uint64_t Id) const {
  for (TNetSocketClient* c : FClientList)
    if (c->FClientId == Id) return c;
  return nullptr;
}

// Any component being freed is dropped from the client list, so a client deleted elsewhere is not
// left dangling in it.
void TCustomNetSocketServer::Notification(TComponent* AComponent, TOperation Operation) {
  TNetSocket::Notification(AComponent, Operation);
  if (Operation == opRemove)
    std::erase_if(FClientList, [AComponent](TNetSocketClient* c) { return static_cast<TComponent*>(c) == AComponent; });
}

void TCustomNetSocketServer::TriggerClientCreate(TNetSocketClient* Client) {
  if (OnClientCreate) OnClientCreate(this, Client);
}
void TCustomNetSocketServer::TriggerClientConnect(TNetSocketClient* Client, uint16_t Error) {
  if (OnClientConnect) OnClientConnect(this, Client, Error);
}
void TCustomNetSocketServer::TriggerClientDisconnect(TNetSocketClient* Client, uint16_t Error) {
  if (OnClientDisconnect) OnClientDisconnect(this, Client, Error);
}

// A negative value becomes 0, which turns the idle timeout off; lingering clients are still
// checked.
void TCustomNetSocketServer::SetClientTimeout(int32_t Value) {
  FClientTimeout = std::max(Value, 0);
  UpdateTimer();
}

void TCustomNetSocketServer::UpdateTimer() {
  if (FState != wsListening) {
    if (FTimerOn) KillTimer(FWindowHandle, kTimeoutTimer);
    FTimerOn = false;
    return;
  }
  // The period is a quarter of the timeout, kept between 50 and 1000 ms: 30000 gives 1000 and 100
  // gives 50. Without a timeout the timer still runs every 500 ms, for lingering clients.
  const uint32_t period = FClientTimeout > 0 ? static_cast<uint32_t>(std::clamp(FClientTimeout / 4, 50, 1000)) : 500;
  FTimerOn = SetTimer(FWindowHandle, kTimeoutTimer, period);
}

void TCustomNetSocketServer::Listen() {
  TNetSocket::Listen();
  UpdateTimer();
}

void TCustomNetSocketServer::DoSessionClosed(uint16_t Error) {
  if (FTimerOn) KillTimer(FWindowHandle, kTimeoutTimer);
  FTimerOn = false;
  TNetSocket::DoSessionClosed(Error);
}

void TCustomNetSocketServer::DoSessionAvailable(uint16_t Error) {
  TNetSocket::DoSessionAvailable(Error);
  if (Error != 0 || FState != wsListening) return;
  // Accepted before a client is made: when descriptors run out the waiting
  // connection is dropped and the server simply goes on listening.
  TSocket h = INVALID_SOCKET;
  try {
    h = Accept();
  } catch (const ESocketException&) {
  }
  if (h == INVALID_SOCKET) return;
  // FClientNum numbers the client names, and FNextClientId supplies the ids used to find a client
  // later.
  ++FClientNum;
  TNetSocketClient* c = FClientClass(this);
  c->FClientId = ++FNextClientId;
  if (!IsClient(c)) FClientList.push_back(c);
  TriggerClientCreate(c);
  try {
    c->SetName(Name() + "Client" + std::to_string(FClientNum));
  } catch (const Exception&) {
  }
  c->SetBanner(FBanner);
  c->SetServer(this);
  c->FAcceptedPeer = Fsin;
  c->FPeerFromAccept = true;
  // A connection whose client speaks first joins the epoll set only after
  // what came with it is read, so that one answered and closed at once never
  // joins it.
  std::optional<TSocketEventsHold> hold;
  if (c->PeerSpeaksFirst()) hold.emplace(h);
  try {
    c->Dup(h);
  } catch (const ESocketException&) {
    // If Dup failed before taking the handle, the handle is closed here; the client then leaves
    // the list and is freed once idle.
    if (c->HSocket() == INVALID_SOCKET) WsCloseSocket(h);
    std::erase(FClientList, c);
    c->FreeWhenIdle();
    return;
  }
  TriggerClientConnect(c, Error);
  // The connect handler may have freed or closed the client, in which case nothing more is done.
  if (!IsClient(c) || c->State() != wsConnected) return;
  // ClientCount already includes the new client, so with MaxClients 10 the eleventh client gets
  // the busy banner and a graceful close. A value below 1 sets no limit.
  if (FMaxClients >= 1 && ClientCount() > FMaxClients) {
    c->SetBanner(FBannerToBusy);
    c->StartConnection();
    c->CloseGracefully();
    return;
  }
  c->StartConnection();
  // The connect notice went first; the data that came with it follows now.
  if (IsClient(c) && c->State() == wsConnected && c->PeerSpeaksFirst()) c->ReadWaiting();
}

// The client is removed and freed whether or not the disconnect handler throws; an exception still
// propagates afterwards.
void TCustomNetSocketServer::ClientClosed(TNetSocketClient* Client) {
  try {
    TriggerClientDisconnect(Client, 0);
  } catch (...) {
    if (IsClient(Client)) {
      std::erase(FClientList, Client);
      Client->FreeWhenIdle();
    }
    throw;
  }
  if (IsClient(Client)) {
    std::erase(FClientList, Client);
    Client->FreeWhenIdle();
  }
}

void TCustomNetSocketServer::CheckTimeouts() {
  const uint64_t now = TickCount64();
  // The list is copied because aborting a client can change FClientList.
  const std::vector<TNetSocketClient*> clients = FClientList;
  for (TNetSocketClient* c : clients) {
    if (!IsClient(c) || c->State() == wsClosed || !c->TimedOut(now)) continue;
    try {
      c->Abort();
    } catch (...) {
    }
  }
}

void TCustomNetSocketServer::WndProc(TMessage& Msg) {
  if (Msg.Msg == WM_TIMER && Msg.WParam == kTimeoutTimer) {
    CheckTimeouts();
    return;
  }
  if (Msg.Msg == WM_CLIENT_CLOSED) {
    // An id whose client is already gone is ignored.
    if (TNetSocketClient* c = ClientById(static_cast<uint64_t>(Msg.WParam))) ClientClosed(c);
    return;
  }
  TNetSocket::WndProc(Msg);
}

// The table is built once, on first use, and extends the socket's own table with the banner texts,
// the client limit and the client events.
const TPropertyTable& TCustomNetSocketServer::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TCustomNetSocketServer>(TNetSocket::PropertyTable(), [](auto& p) {
    p.String("Banner", &TCustomNetSocketServer::Banner, &TCustomNetSocketServer::SetBanner);
    p.String("BannerToBusy", &TCustomNetSocketServer::BannerToBusy, &TCustomNetSocketServer::SetBannerToBusy);
    p.Integer("MaxClients", &TCustomNetSocketServer::MaxClients, &TCustomNetSocketServer::SetMaxClients);
    p.Method("OnClientCreate");
    p.Method("OnClientConnect");
    p.Method("OnClientDisconnect");
  });
  return table;
}

}  // namespace kv
