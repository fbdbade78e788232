// TCustomNetSocket: state, properties, connect/listen/accept, sending through
// the chunk chain, the notification handling and closing.
#include "net/net_socket.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/strings.h"
#include "platform/ui/message_window.h"

namespace kv {

namespace {

// Trims from both ends every byte at or below the space code, so tabs, line ends and other control
// bytes go too; a string of only such bytes gives an empty result.
std::string TrimBlanks(const std::string& S) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return S.substr(b, e - b);
}


}  // namespace

// ---- resolvers ----

bool NetSocketIsDottedIP(const std::string& Text) { return WsIsDottedIP(Text); }

// Dotted text is parsed in place and needs no name service; any other text is looked up by name.
// Blanks around the name are trimmed before either step, but the length check sees the untrimmed
// text.
uint32_t NetSocketResolveHost(const std::string& InAddr) {
  if (InAddr.empty() || InAddr.size() > 256)
    throw ESocketException("NetSocketResolveHost: '" + InAddr + "' Invalid Hostname.");
  const std::string s = TrimBlanks(InAddr);
  if (WsIsDottedIP(s)) {
    const uint32_t a = WsInetAddr(s);
    // The parse failure value equals the value of the broadcast address, so that one exact text is
    // let through as a real address.
    if (a == INADDR_NONE_VALUE && s != "255.255.255.255")
      throw ESocketException("NetSocketResolveHost: '" + InAddr + "' Invalid IP address.");
    return a;
  }
  std::vector<uint32_t> addrs;
  const int32_t err = WsGetHostByName(s, addrs);
  if (err != 0)
    throw ESocketException("NetSocketResolveHost: Cannot convert host address '" + InAddr + "', Error #" +
                           std::to_string(err));
  // When the look-up lists several addresses, only the first is used.
  return addrs.front();
}

// Leading spaces are skipped. Text that then starts with a digit is taken as a number, and every
// other text is looked up as a service name for the given protocol.
uint16_t NetSocketResolvePort(const std::string& Port, const std::string& Proto) {
  if (Port.empty() || Port.size() >= 32) throw ESocketException("NetSocketResolvePort: Invalid Port.");
  size_t i = 0;
  while (i < Port.size() && Port[i] == ' ') ++i;
  if (i < Port.size() && Port[i] >= '0' && Port[i] <= '9') {
    uint32_t v = 0;
    while (i < Port.size() && Port[i] >= '0' && Port[i] <= '9') v = (v * 10 + uint32_t(Port[i++] - '0')) & 0xFFFFFu;
    return static_cast<uint16_t>(v);
  }
  uint16_t p = 0;
  if (!WsGetServByName(TrimBlanks(Port), TrimBlanks(Proto), p))
    throw ESocketException("NetSocketResolvePort: Cannot convert port '" + Port + "', Error #" +
                           std::to_string(WSANO_DATA));
  return p;
}

// Works like NetSocketResolvePort: a leading digit means a protocol number, anything else is
// looked up by name.
int32_t NetSocketResolveProto(const std::string& Proto) {
  if (Proto.empty() || Proto.size() >= 32) throw ESocketException("NetSocketResolveProto: Invalid Protocol.");
  size_t i = 0;
  while (i < Proto.size() && Proto[i] == ' ') ++i;
  if (i < Proto.size() && Proto[i] >= '0' && Proto[i] <= '9') {
    int32_t v = 0;
    while (i < Proto.size() && Proto[i] >= '0' && Proto[i] <= '9' && v < 100000) v = v * 10 + (Proto[i++] - '0');
    return v;
  }
  int32_t p = 0;
  if (!WsGetProtoByName(TrimBlanks(Proto), p))
    throw ESocketException("NetSocketResolveProto: Cannot convert protocol '" + Proto + "', Error #" +
                           std::to_string(WSANO_DATA));
  return p;
}

std::string GetLocalHostName() {
  std::string name;
  if (!WsGetHostName(name)) throw ESocketException("Winsock.GetHostName failed");
  return name;
}

TStringList* GetLocalAddresses() {
  // The same list object is handed to every caller. Each call clears and refills it, so a list
  // kept from an earlier call changes under its holder.
  static auto* list = new TStringList;  // shared, as callers expect; lives as long as the process
  list->Clear();
  for (const std::string& a : WsLocalAddresses()) list->Add(a);
  return list;
}

// ---- life ----

TCustomNetSocket::TCustomNetSocket(TComponent* AOwner) : TComponent(AOwner) {
  FDnsResultList = std::make_unique<TStringList>();
  // Every message goes through this wrapper. FDispatchDepth counts nested dispatches so that
  // FreeWhenIdle can put off deleting the object while any handler is still on the stack.
  FWindowHandle = AllocateHWnd([this](TMessage& M) {
    ++FDispatchDepth;
    try {
      WndProc(M);
    } catch (const Exception& E) {
      try {
        // A handler that throws an Exception ends up here. HandleBackGroundException may close the
        // socket, and anything it throws is swallowed so the message loop keeps running.
        HandleBackGroundException(E);
      } catch (...) {
      }
    } catch (...) {
      // Exceptions of other types leave the wrapper after the depth has been restored.
      --FDispatchDepth;
      throw;
    }
    // Deletion happens only after the outermost dispatch returns, and only if FreeWhenIdle was
    // called while it ran.
    if (--FDispatchDepth == 0 && FFreePending) delete this;
  });
  AssignDefaultValue();
}

TCustomNetSocket::~TCustomNetSocket() {
  // Marks the component as being destroyed, so CancelLookup and InternalClose below raise no
  // events on a half-destroyed object.
  TComponent::Destroying();
  try {
    CancelLookup();
  } catch (...) {
  }
  if (FState != wsClosed) {
    try {
      Close();
    } catch (...) {
    }
  }
  if (FHSocket != INVALID_SOCKET) {  // never leak the descriptor, whatever Close said
    WsCloseSocket(FHSocket);
    FHSocket = INVALID_SOCKET;
  }
  DeallocateHWnd(FWindowHandle);
  FWindowHandle = 0;
}

// Deleting inside a handler would pull the object out from under the dispatch still running. In
// that case the wish is recorded, and the window wrapper carries it out.
void TCustomNetSocket::FreeWhenIdle() {
  if (FDispatchDepth > 0) {
    FFreePending = true;
    return;
  }
  delete this;
}

void TCustomNetSocket::PostMessageToSelf(UINT Msg, WPARAM WParam, LPARAM LParam) {
  PostMessage(FWindowHandle, Msg, WParam, LParam);
}

// Puts the socket back to unconnected TCP defaults. The Addr and Port strings are kept, but their
// assigned flags are cleared, so Connect asks for them again unless they are set anew.
void TCustomNetSocket::AssignDefaultValue() {
  FAddrFamily = AF_INET_FAMILY;
  Fsin = TSockAddrIn{};
  FProtoStr = "tcp";
  FProto = 6;
  FType = SOCK_STREAM_TYPE;
  FProtoAssigned = true;
  FProtoResolved = false;
  FAddrAssigned = false;
  FAddrResolved = false;
  FPortAssigned = false;
  FPortResolved = false;
  FLocalPortStr = "0";
  FLocalPortResolved = false;
  FLocalAddr = "0.0.0.0";
  // The default turns linger on with a zero timeout; ApplyLinger hands this pair to the socket on
  // the next connect.
  FLingerOnOff = wsLingerOn;
  FLingerTimeout = 0;
  FHSocket = INVALID_SOCKET;
  FToken = 0;
  FState = wsClosed;
  FAllSent = true;
  FPaused = false;
  FCloseInvoked = false;
  FReadCount = 0;
  FDnsLookupForConnect = false;
}

// ---- properties ----

void TCustomNetSocket::SetAddr(const std::string& Value) {
  // The new value is compared before it is trimmed, so setting " host" after "host" goes on and
  // stores the same trimmed text again.
  if (Value == FAddrStr && FAddrAssigned) return;
  if (FState != wsClosed) {
    // RaiseException returns instead of throwing when an OnError handler exists, so each caller
    // must return right after calling it.
    RaiseException("Cannot change Addr if not closed");
    return;
  }
  FAddrStr = TrimBlanks(Value);
  FAddrAssigned = !FAddrStr.empty();
  FAddrResolved = false;
}

void TCustomNetSocket::SetRemotePort(const std::string& Value) {
  if (Value == FPortStr && FPortAssigned) return;
  if (FState != wsClosed) {
    RaiseException("Cannot change Port if not closed");
    return;
  }
  FPortStr = TrimBlanks(Value);
  FPortAssigned = !FPortStr.empty();
  FPortResolved = false;
}

void TCustomNetSocket::SetProtoValue(const std::string& Value) {
  if (Value == FProtoStr && FProtoAssigned) return;
  if (FState != wsClosed) {
    RaiseException("Cannot change Proto if not closed");
    return;
  }
  FProtoStr = TrimBlanks(Value);
  FProtoAssigned = !FProtoStr.empty();
  FProtoResolved = false;
}

// This value is stored untrimmed; NetSocketResolvePort later skips its leading spaces.
void TCustomNetSocket::SetLocalPort(const std::string& Value) {
  if (FState != wsClosed) {
    RaiseException("Cannot change LocalPort if not closed");
    return;
  }
  FLocalPortStr = Value;
  FLocalPortResolved = false;
}

void TCustomNetSocket::SetLocalAddr(const std::string& Value) {
  if (FState != wsClosed) {
    RaiseException("Cannot change LocalAddr if not closed");
    return;
  }
  // Empty text means any local interface. A valid address is stored in its canonical dotted form,
  // because it is parsed and then printed back.
  std::string v = TrimBlanks(Value);
  if (v.empty()) v = "0.0.0.0";
  const uint32_t a = WsInetAddr(v);
  if (a == INADDR_NONE_VALUE && v != "255.255.255.255") {
    RaiseException("SetLocalAddr(): Invalid IP address");
    return;
  }
  FLocalAddr = WsInetNtoa(a);
}

TSocketSendFlags TCustomNetSocket::SendFlags() const {
  // FSendFlags holds the raw send flag value; only the two values SetSendFlags writes can be
  // mapped back.
  switch (FSendFlags) {
    case 0: return wsSendNormal;
    case MSG_OOB_FLAG: return wsSendUrgent;
    default: throw ESocketException("Invalid internal SendFlags");
  }
}

void TCustomNetSocket::SetSendFlags(TSocketSendFlags Value) {
  switch (Value) {
    case wsSendNormal: FSendFlags = 0; break;
    case wsSendUrgent: FSendFlags = MSG_OOB_FLAG; break;
    default: RaiseException("Invalid SendFlags");
  }
}

// Sets the size of each new send chunk; zero or negative values select 1514.
void TCustomNetSocket::SetBufSize(int32_t Value) { FBufSize = Value > 0 ? Value : 1514; }

void TCustomNetSocket::ChangeState(TSocketState NewState) {
  const TSocketState old = FState;
  // The state is stored before the event fires, so an OnChangeState handler that reads State sees
  // the new value.
  FState = NewState;
  DoChangeState(old, NewState);
}

// ---- errors ----

void TCustomNetSocket::RaiseException(const std::string& Msg) {
  // With OnError assigned, the message text is dropped and only the handler runs; FLastError is
  // the only detail it can read.
  if (OnError) {
    DoError();
    return;
  }
  throw ESocketException(Msg);
}

void TCustomNetSocket::SocketError(const std::string& FuncName) {
  // Read first, because the close and state change below could overwrite the last-error value.
  const int32_t code = WSAGetLastError();
  const std::string line = "Error " + std::to_string(code) + " in function " + FuncName + "\r\n" +
                           WinsockErrorMessage(code);
  // For these two codes the connection is already gone, so the handle is dropped at once. The
  // state becomes closed, but OnSessionClosed is not fired from here.
  if (code == WSAECONNRESET || code == WSAENOTCONN) {
    if (FHSocket != INVALID_SOCKET) WsCloseSocket(FHSocket);
    FHSocket = INVALID_SOCKET;
    if (FState != wsClosed) ChangeState(wsClosed);
  }
  FLastError = code;
  RaiseException(line);
}

void TCustomNetSocket::HandleBackGroundException(const Exception& E) {
  bool canClose = true;
  if (OnBgException) {
    try {
      // The handler may set canClose to false to keep the connection open; anything it throws is
      // ignored.
      OnBgException(this, E, canClose);
    } catch (...) {
    }
  }
  if (canClose) {
    try {
      Abort();
    } catch (...) {
    }
  }
}

// ---- events ----

bool TCustomNetSocket::DoDataAvailable(uint16_t Error) {
  // The result tells ReceiveLoop whether anyone read the data; with no handler, the loop itself
  // has to read and discard it.
  if (!OnDataAvailable) return false;
  OnDataAvailable(this, Error);
  return true;
}
void TCustomNetSocket::DoSessionAvailable(uint16_t Error) {
  if (OnSessionAvailable) OnSessionAvailable(this, Error);
}
void TCustomNetSocket::DoSessionConnected(uint16_t Error) {
  if (OnSessionConnected) OnSessionConnected(this, Error);
}
void TCustomNetSocket::DoSessionClosed(uint16_t Error) {
  if (OnSessionClosed) OnSessionClosed(this, Error);
}
void TCustomNetSocket::DoDataSent(uint16_t Error) {
  if (OnDataSent) OnDataSent(this, Error);
}
void TCustomNetSocket::DoChangeState(TSocketState OldState, TSocketState NewState) {
  if (OnChangeState) OnChangeState(this, OldState, NewState);
}
void TCustomNetSocket::DoDnsLookupDone(uint16_t Error) {
  if (OnDnsLookupDone) OnDnsLookupDone(this, Error);
}
void TCustomNetSocket::DoError() {
  if (OnError) OnError(this);
}

// ---- the window ----

void TCustomNetSocket::WndProc(TMessage& Msg) {
  switch (Msg.Msg) {
    case WM_ASYNCSELECT: HandleSelect(Msg); break;
    case WM_ASYNCGETHOSTBYNAME: HandleLookup(Msg, false); break;
    case WM_ASYNCGETHOSTBYADDR: HandleLookup(Msg, true); break;
    case WM_CLOSE_DELAYED: Close(); break;
    case WM_FREE_SOCKET: FreeWhenIdle(); break;
    // Thrown on purpose, so it travels the same path as any failing handler: caught by the window
    // wrapper and given to HandleBackGroundException.
    case WM_TEST_EXCEPTION: throw ESocketException("Test exception in NetSocket");
    default: break;
  }
}

void TCustomNetSocket::HandleSelect(TMessage& Msg) {
  // Paused sockets ignore notices. Notices carrying a token other than FToken come from an earlier
  // handle on this object and are dropped.
  if (FPaused || FToken == 0 || static_cast<TSocketToken>(Msg.WParam) != FToken) return;
  // The low word holds the event bits and the high word the error code, which is passed unchanged
  // to every event fired below.
  const uint16_t events = LoWord(static_cast<uintptr_t>(Msg.LParam));
  const uint16_t error = HiWord(static_cast<uintptr_t>(Msg.LParam));
  const TSocketToken token = FToken;
  // Each step may close the socket or free it; the rest then no longer applies.
  auto gone = [&] { return FFreePending || FToken != token; };
  if (events & FD_CONNECT) {
    // A failed connect is still reported through the connected state and OnSessionConnected with
    // the error, and is then closed; this is the same order HandleLookup uses for a failed
    // look-up.
    ChangeState(wsConnected);
    DoSessionConnected(error);
    if (error != 0 && FState != wsClosed) Close();
    if (gone()) return;
  }
  if (events & FD_READ) {
    ReceiveLoop(error);
    if (gone()) return;
  }
  if (events & FD_WRITE) {
    TryToSend();
    if (gone()) return;
    if (FAllSent) DoDataSent(error);
    if (gone()) return;
  }
  if (events & FD_ACCEPT) {
    DoSessionAvailable(error);
    if (gone()) return;
  }
  // While connecting, a close notice is ignored, because a failed connect arrives as FD_CONNECT
  // with an error. Bytes still buffered are read before OnSessionClosed, so none are lost.
  if ((events & FD_CLOSE) && FState != wsConnecting) {
    ReceiveLoop(0);
    if (FFreePending) return;
    // FCloseInvoked makes sure OnSessionClosed fires at most once per connection, whichever of
    // this path, TryToSend or InternalClose comes first.
    if (!FCloseInvoked && FToken == token) {
      FCloseInvoked = true;
      DoSessionClosed(error);
    }
    if (!FFreePending && FState != wsClosed && FToken == token) Close();
  }
}

void TCustomNetSocket::ReceiveLoop(uint16_t Error) {
  const TSocketToken token = FToken;
  for (;;) {
    FLastError = 0;
    // FRecvCalls is bumped by every DoRecv, so comparing it with this snapshot shows whether the
    // handler read anything at all.
    const uint64_t reads = FRecvCalls;
    try {
      if (!DoDataAvailable(Error)) {
        uint8_t junk[1024];
        // With no handler, up to 1024 bytes are read and thrown away per round; a would-block
        // result means the socket is empty.
        if (DoRecv(junk, sizeof junk, 0) < 0 && FLastError == WSAEWOULDBLOCK) {
          FLastError = 0;
          break;
        }
      }
    } catch (...) {
      break;  // a failing handler ends the loop and nothing more
    }
    // The handler may have closed the socket, freed the object or opened a new connection; any of
    // these ends the loop.
    if (FFreePending || FToken != token || FHSocket == INVALID_SOCKET) break;
    if (FComponentOptions.Contains(wsoNoReceiveLoop)) break;
    if (FLastError != 0) break;
    // A handler that left the bytes waiting gets them with the next notice,
    // after it has read again, instead of being called in a tight loop.
    if (FRecvCalls == reads) break;
    // A read that came back short (or would block) emptied the socket; the
    // next notice brings what arrives later.
    if (FType != SOCK_DGRAM_TYPE) {
      // FRecvDrained is set when a read fills less than its buffer, for example 300 bytes into a
      // buffer of 1024. A full read loops again, since more may be waiting.
      if (FRecvDrained) break;
      continue;
    }
    // Datagrams come one per read, so only the count tells whether more wait.
    const int32_t waiting = WsPendingBytes(FHSocket);
    if (waiting < 0) {
      FLastError = WSAGetLastError();
      break;
    }
    if (waiting == 0) break;
  }
}

void TCustomNetSocket::HandleLookup(TMessage& Msg, bool Reverse) {
  // Only the answer to the look-up in progress is used; answers to cancelled or replaced look-ups
  // are dropped. The handle is cleared before the answer is taken.
  const uint32_t handle = static_cast<uint32_t>(Msg.WParam);
  if (FDnsLookupHandle == 0 || handle != FDnsLookupHandle) return;
  FDnsLookupHandle = 0;
  TLookupAnswer a;
  if (!TakeLookupAnswer(handle, a)) return;
  const uint16_t error = static_cast<uint16_t>(a.Error);
  if (FDnsLookupForConnect) {  // the look-up Connect started for a host name
    FDnsLookupForConnect = false;
    if (error != 0 || a.Addrs.empty()) {
      // A look-up that succeeded but returned no address is reported as WSANO_DATA.
      const uint16_t e = error ? error : WSANO_DATA;
      FLastError = e;
      ChangeState(wsConnected);
      DoSessionConnected(e);
      if (!FFreePending && FState != wsClosed) Close();
      return;
    }
    FAddrValue = a.Addrs.front();
    FAddrResolved = true;
    ConnectResolved();
    return;
  }
  if (error == 0) {
    if (Reverse) {
      FDnsResult = a.HostName;
      FDnsResultList->Clear();
      FDnsResultList->Add(a.HostName);
    } else {
      // Every address is appended to FDnsResultList, while FDnsResult holds only the first one.
      // DnsLookup emptied the list when the look-up started.
      for (uint32_t addr : a.Addrs) FDnsResultList->Add(WsInetNtoa(addr));
      if (!a.Addrs.empty()) FDnsResult = WsInetNtoa(a.Addrs.front());
    }
  }
  DoDnsLookupDone(error);
}

// ---- connect, listen, accept ----

void TCustomNetSocket::ResolveForConnect() {
  // A protocol number of 17 (UDP) selects a datagram socket; every other number selects a stream.
  if (!FProtoResolved) {
    FProto = NetSocketResolveProto(FProtoStr);
    FType = FProto == 17 ? SOCK_DGRAM_TYPE : SOCK_STREAM_TYPE;
    FProtoResolved = true;
  }
  if (!FPortResolved) {
    FPortValue = NetSocketResolvePort(FPortStr, FProtoStr);
    FPortResolved = true;
  }
  if (!FLocalPortResolved) {
    FLocalPortValue = NetSocketResolvePort(FLocalPortStr, FProtoStr);
    FLocalPortResolved = true;
  }
  // Only dotted text is resolved here. A host name stays unresolved, so Connect starts a look-up
  // for it instead of blocking.
  if (!FAddrResolved && WsIsDottedIP(FAddrStr)) {
    FAddrValue = NetSocketResolveHost(FAddrStr);
    FAddrResolved = true;
  }
}

void TCustomNetSocket::Connect() {
  if (FHSocket != INVALID_SOCKET && FState != wsClosed) {
    RaiseException("Connect: Socket already in use");
    return;
  }
  if (!FPortAssigned) {
    RaiseException("Connect: No Port Specified");
    return;
  }
  if (!FAddrAssigned) {
    RaiseException("Connect: No IP Address Specified");
    return;
  }
  if (!FProtoAssigned) {
    RaiseException("Connect: No Protocol Specified");
    return;
  }
  try {
    ResolveForConnect();
    if (!FAddrResolved && FAddrStr.size() > 256) NetSocketResolveHost(FAddrStr);  // raises "Invalid Hostname."
  } catch (const ESocketException& E) {
    RaiseException("connect: " + E.Message());
    return;
  }
  // Clears data queued during an earlier connection, so it is not sent on the new one.
  DeleteBufferedData();
  FHSocket = WsSocket(FType, FProto);
  FSendShut = false;
  if (FHSocket == INVALID_SOCKET) {
    SocketError("Connect (socket)");
    return;
  }
  ChangeState(wsOpened);
  if (FType == SOCK_DGRAM_TYPE) {
    // A datagram socket is always bound, so its local port is known before anything is sent.
    BindSocket();
    if (FHSocket == INVALID_SOCKET) return;
    // The broadcast option is turned on only for the all-ones destination address, the one dotted
    // text that resolves to the failure value.
    if (FAddrResolved && FAddrValue == INADDR_NONE_VALUE && WsSetOption(FHSocket, woBroadcast, true) != 0) {
      SocketError("setsockopt(SO_BROADCAST)");
      return;
    }
  } else {
    if (WsSetOption(FHSocket, woReuseAddr, true) != 0) {
      SocketError("setsockopt(SO_REUSEADDR)");
      return;
    }
    ApplyLinger();
    if (WsSetOption(FHSocket, woKeepAlive, true) != 0) {
      SocketError("setsockopt(SO_KEEPALIVE)");
      return;
    }
    // A stream socket is bound only when a local port or address was asked for; otherwise the
    // system picks both at connect time.
    if (FLocalPortValue != 0 || FLocalAddr != "0.0.0.0") BindSocket();
    if (FHSocket == INVALID_SOCKET) return;
  }
  // Notifications are requested before connecting, so the completion of a connect that would block
  // arrives as FD_CONNECT.
  FSelectEvent = FD_READ | FD_WRITE | FD_CLOSE | FD_CONNECT;
  Select(FSelectEvent, "WSAAsyncSelect");
  // A zero token means Select failed and SocketError has already reported it.
  if (FToken == 0) return;
  if (!FAddrResolved) {
    // A host name: looked up on a worker, the connect goes on with its answer.
    ChangeState(wsConnecting);
    FDnsLookupForConnect = true;
    // The answer comes back to this object's window as a message, and HandleLookup then continues
    // the connect.
    FDnsLookupHandle = StartHostLookup(FWindowHandle, WM_ASYNCGETHOSTBYNAME, FAddrStr);
    if (FDnsLookupHandle == 0) {
      FDnsLookupForConnect = false;
      SocketError("Connect (host look-up)");
    }
    return;
  }
  ConnectResolved();
}

void TCustomNetSocket::ConnectResolved() {
  // Fsin also serves as the destination that RealSend uses for datagrams.
  Fsin = TSockAddrIn{};
  Fsin.sin_port = WsHtons(FPortValue);
  Fsin.sin_addr = FAddrValue;
  if (FType == SOCK_DGRAM_TYPE) {
    // A datagram socket makes no connect call; it counts as connected once the destination address
    // is stored.
    ChangeState(wsConnected);
    DoSessionConnected(0);
    return;
  }
  // On a non-blocking socket a would-block result means the connect is still in progress, so it is
  // not treated as an error.
  if (WsConnect(FHSocket, Fsin) != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
    FLastError = WSAGetLastError();
    SocketError("Connect");
    return;
  }
  // Coming from a host name look-up, the socket is already in the connecting state, so no second
  // change event fires.
  if (FState != wsConnecting) ChangeState(wsConnecting);
}

void TCustomNetSocket::Select(uint16_t Events, const std::string& FuncName) {
  // Every new registration yields a new token. HandleSelect compares against it, so notices meant
  // for an older handle are ignored.
  FToken = WSAAsyncSelect(FHSocket, FWindowHandle, WM_ASYNCSELECT, Events);
  if (FToken == 0) SocketError(FuncName);
}

void TCustomNetSocket::BindSocket() {
  TSockAddrIn local;
  try {
    // The local port and address are resolved again on every bind, from the current strings.
    local.sin_port = WsHtons(NetSocketResolvePort(FLocalPortStr, FProtoStr));
    local.sin_addr = NetSocketResolveHost(FLocalAddr);
  } catch (const ESocketException& E) {
    RaiseException(E.Message());
    return;
  }
  if (WsBind(FHSocket, local) != 0) {
    FLastError = WSAGetLastError();
    RaiseException("winsock.bind failed, error #" + std::to_string(FLastError));
    return;
  }
  TSockAddrIn actual;
  if (WsGetSockName(FHSocket, actual) != 0) {
    FLastError = WSAGetLastError();
    RaiseException("winsock.getsockname failed, error #" + std::to_string(FLastError));
    return;
  }
  // Reads back the port actually bound, so a requested port "0" is replaced by the port the system
  // chose, in both the number and the string.
  FLocalPortValue = WsNtohs(actual.sin_port);
  FLocalPortStr = std::to_string(FLocalPortValue);
  FLocalPortResolved = true;
}

void TCustomNetSocket::ApplyLinger() {
  // wsLingerNoSet leaves the system's linger setting as it is.
  if (FLingerOnOff == wsLingerNoSet) return;
  if (FHSocket == INVALID_SOCKET) {
    RaiseException("Cannot set linger option at this time");
    return;
  }
  if (WsSetLinger(FHSocket, FLingerOnOff == wsLingerOn, FLingerTimeout) != 0) SocketError("setsockopt(SO_LINGER)");
}

// Unlike Connect, Listen resolves a host name synchronously here. Errors go through SocketError
// with WSAEINVAL set first, so FLastError holds that code.
void TCustomNetSocket::Listen() {
  if (!FPortAssigned) {
    WSASetLastError(WSAEINVAL);
    SocketError("listen: port not assigned");
    return;
  }
  if (!FProtoAssigned) {
    WSASetLastError(WSAEINVAL);
    SocketError("listen: protocol not assigned");
    return;
  }
  if (!FAddrAssigned) {
    WSASetLastError(WSAEINVAL);
    SocketError("listen: address not assigned");
    return;
  }
  try {
    if (!FProtoResolved) {
      FProto = NetSocketResolveProto(FProtoStr);
      FType = FProto == 17 ? SOCK_DGRAM_TYPE : SOCK_STREAM_TYPE;
      FProtoResolved = true;
    }
    if (!FPortResolved) {
      FPortValue = NetSocketResolvePort(FPortStr, FProtoStr);
      FPortResolved = true;
    }
    if (!FAddrResolved) {
      FAddrValue = NetSocketResolveHost(FAddrStr);
      FAddrResolved = true;
    }
  } catch (const ESocketException& E) {
    RaiseException("listen: " + E.Message());
    return;
  }
  DeleteBufferedData();
  FHSocket = WsSocket(FType, FProto);
  FSendShut = false;
  if (FHSocket == INVALID_SOCKET) {
    SocketError("socket");
    return;
  }
  // A restarted server must get its port back while old connections linger.
  WsSetOption(FHSocket, woReuseAddr, true);
  Fsin = TSockAddrIn{};
  Fsin.sin_port = WsHtons(FPortValue);
  Fsin.sin_addr = FAddrValue;
  if (WsBind(FHSocket, Fsin) != 0) {
    const int32_t code = WSAGetLastError();
    // Closed before the error is raised, so no descriptor stays behind.
    WsCloseSocket(FHSocket);
    FHSocket = INVALID_SOCKET;
    WSASetLastError(code);
    SocketError("Bind");
    return;
  }
  ChangeState(wsBound);
  // Datagram sockets have no listen step. They pass through listening into connected, so each
  // state change is reported, and OnSessionConnected fires at once.
  if (FType == SOCK_DGRAM_TYPE) {
    ChangeState(wsListening);
    ChangeState(wsConnected);
    FSelectEvent = FD_READ | FD_WRITE | FD_ACCEPT | FD_CLOSE;
    Select(FSelectEvent, "WSAASyncSelect");
    DoSessionConnected(0);
    return;
  }
  // 128 is the backlog of pending connections the system may queue before accept.
  if (WsListen(FHSocket, 128) != 0) {
    SocketError("Listen");
    return;
  }
  ChangeState(wsListening);
  FSelectEvent = FD_READ | FD_WRITE | FD_ACCEPT | FD_CLOSE;
  Select(FSelectEvent, "WSAASyncSelect");
}

TSocket TCustomNetSocket::Accept() {
  if (FState != wsListening) {
    WSASetLastError(WSAEINVAL);
    SocketError("not a listening socket");
    return INVALID_SOCKET;
  }
  TSockAddrIn from;
  // The accepted handle is not managed by this object; it is returned so the caller can, for
  // example, give it to another socket through Dup.
  FASocket = WsAccept(FHSocket, &from);
  if (FASocket == INVALID_SOCKET) {
    SocketError("Accept");
    return INVALID_SOCKET;
  }
  // Fsin now holds the peer of the last accepted connection, not the listening address.
  Fsin = from;
  return FASocket;
}

void TCustomNetSocket::Dup(TSocket NewHSocket) {
  // Both zero and the invalid handle value are refused.
  if (NewHSocket == 0 || NewHSocket == INVALID_SOCKET) {
    WSASetLastError(WSAEINVAL);
    SocketError("Dup");
    return;
  }
  if (FState != wsClosed) {
    // Any current handle is closed before the new one is adopted. The state change happens even
    // when that close fails, and the failure is then reported.
    const int32_t r = FHSocket != INVALID_SOCKET ? WsCloseSocket(FHSocket) : 0;
    FHSocket = INVALID_SOCKET;
    FToken = 0;
    ChangeState(wsClosed);
    if (r != 0) {
      SocketError("Dup (closesocket)");
      return;
    }
  }
  FHSocket = NewHSocket;
  FSendShut = false;
  // The adopted handle starts a new connection, so the once-only close event is armed again.
  FCloseInvoked = false;
  ApplyLinger();
  FSelectEvent = FD_READ | FD_WRITE | FD_CLOSE;
  Select(FSelectEvent, "WSAAsyncSelect");
  if (FToken == 0) return;
  ChangeState(wsConnected);
}

// ---- sending ----

void TCustomNetSocket::DeleteBufferedData() {
  // The chain is emptied completely, so TryToSend will find no chunk to reuse.
  FBufList.clear();
  FAllSent = true;
}

int32_t TCustomNetSocket::Send(const void* Data, int32_t Len) {
  if (FState != wsConnected) {
    WSASetLastError(WSAENOTCONN);
    SocketError("Send");
    return -1;
  }
  FAllSent = false;
  if (Len <= 0) {
    // An empty send only recomputes FAllSent: data remains while the last chunk has written bytes
    // that have not yet been read out.
    FAllSent = FBufList.empty() || FBufList.back()->WrCount() == FBufList.back()->RdCount();
    return 0;
  }
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  int32_t left = Len;
  // Data is written into the last chunk; whenever bytes are left over, a fresh chunk of FBufSize
  // is appended and filled in turn.
  if (FBufList.empty()) FBufList.push_back(std::make_unique<TBuffer>(FBufSize));
  while (left > 0) {
    const int32_t n = FBufList.back()->Write(p, left);
    p += n;
    left -= n;
    if (left > 0) FBufList.push_back(std::make_unique<TBuffer>(FBufSize));
  }
  TryToSend();
  // OnDataSent always comes from the message loop, never inside Send.
  if (FAllSent && FToken != 0) PostMessageToSelf(WM_ASYNCSELECT, FToken, FD_WRITE);
  return Len;
}

int32_t TCustomNetSocket::SendStr(const std::string& Str) {
  return Send(Str.data(), static_cast<int32_t>(Str.size()));
}

// Sends at once, without the chunk chain, and works in any state as long as a handle exists.
int32_t TCustomNetSocket::SendTo(const TSockAddrIn& Dest, int32_t, const void* Data, int32_t Len) {
  if (FHSocket == INVALID_SOCKET) {
    WSASetLastError(WSAENOTSOCK);
    SocketError("SendTo");
    return -1;
  }
  const int32_t r = WsSendTo(FHSocket, Data, Len, FSendFlags, Dest);
  if (r > 0 && OnSendData) OnSendData(this, r);
  if (r < 0) FLastError = WSAGetLastError();
  return r;
}

int32_t TCustomNetSocket::RealSend(const void* Data, int32_t Len) {
  // Datagram sockets send to the address stored in Fsin by ConnectResolved.
  if (FType == SOCK_DGRAM_TYPE) return WsSendTo(FHSocket, Data, Len, FSendFlags, Fsin);
  return WsSend(FHSocket, Data, Len, FSendFlags);
}

void TCustomNetSocket::TryToSend() {
  if (FHSocket == INVALID_SOCKET || FBufList.empty()) return;
  const TSocketToken token = FToken;
  // Sends from the front chunk until the chain is empty, the socket would block, or a handler
  // changes the connection.
  while (!FBufList.empty()) {
    TBuffer* b = FBufList.front().get();
    int32_t len = 0;
    const uint8_t* data = b->Peek(len);
    if (len <= 0) {
      if (FBufList.size() > 1) {
        FBufList.pop_front();
        continue;
      }
      // The last chunk stays so that later writes can reuse it; an emptied earlier chunk is
      // dropped.
      FAllSent = true;  // the last chunk stays for reuse
      return;
    }
    const int32_t n = RealSend(data, len);
    if (n < 0) {
      const int32_t code = WSAGetLastError();
      if (code == WSAEWOULDBLOCK) {
        // The socket is full, so a write notice is requested; HandleSelect then calls TryToSend
        // again.
        SocketEventsWantWrite(FHSocket);
        return;
      }
      FLastError = code;
      // These codes mean the connection is over. It is closed, and OnSessionClosed fires once with
      // the code only if no close event was raised before.
      if (code == WSAEINVAL || code == WSAENOTSOCK || code == WSAECONNABORTED || code == WSAECONNRESET ||
          code == WSAENOTCONN || code == WSAESHUTDOWN) {
        const bool raise = !FCloseInvoked;
        FCloseInvoked = true;
        Close();
        if (raise && !FFreePending) DoSessionClosed(static_cast<uint16_t>(code));
        return;
      }
      SocketError("TryToSend failed");
      return;
    }
    if (n == 0) return;
    b->Remove(n);
    if (OnSendData) OnSendData(this, n);
    // OnSendData may close the socket or free the object, so nothing may be touched after that.
    if (FFreePending || FToken != token) return;
    // A partial send means the socket took all it could, so the loop waits for the next write
    // notice.
    if (n < len) {
      SocketEventsWantWrite(FHSocket);
      return;
    }
  }
}

void TCustomNetSocket::Flush() {
  // Blocks the caller until the queue is empty or the handle is gone, while still serving window
  // messages.
  while (FHSocket != INVALID_SOCKET && !FAllSent) {
    TryToSend();
    if (FAllSent || FHSocket == INVALID_SOCKET) break;
    // Sleeps until the socket (or anything else) has news; no spinning.
    WaitForMessages(50);
    // Leaves when the message loop is shutting down, even if data is still queued.
    if (MessageLoopEnding()) break;
  }
}

// ---- receiving ----

int32_t TCustomNetSocket::DoRecv(void* Buffer, int32_t BufferSize, int32_t Flags) {
  if (FHSocket == INVALID_SOCKET) {
    FLastError = WSAENOTSOCK;
    return -1;
  }
  // This count and FRecvDrained below are what ReceiveLoop uses to decide whether to loop again.
  ++FRecvCalls;
  const int32_t n = WsRecv(FHSocket, Buffer, BufferSize, Flags);
  if (n < 0) FLastError = WSAGetLastError();
  else FReadCount += n;
  // A failed read also counts as drained, since a negative result is below any buffer size.
  FRecvDrained = n < BufferSize;
  return n;
}

int32_t TCustomNetSocket::DoRecvFrom(void* Buffer, int32_t BufferSize, int32_t Flags, TSockAddrIn& From,
                                     int32_t& FromLen) {
  if (FHSocket == INVALID_SOCKET) {
    FLastError = WSAENOTSOCK;
    return -1;
  }
  ++FRecvCalls;
  // Unlike DoRecv, this does not update FRecvDrained; ReceiveLoop checks the pending byte count
  // for datagrams instead.
  const int32_t n = WsRecvFrom(FHSocket, Buffer, BufferSize, Flags, &From);
  FromLen = sizeof(TSockAddrIn);
  if (n < 0) FLastError = WSAGetLastError();
  else FReadCount += n;
  return n;
}

int32_t TCustomNetSocket::Receive(void* Buffer, int32_t BufferSize) { return DoRecv(Buffer, BufferSize, 0); }

int32_t TCustomNetSocket::ReceiveFrom(void* Buffer, int32_t BufferSize, TSockAddrIn& From, int32_t& FromLen) {
  return DoRecvFrom(Buffer, BufferSize, 0, From, FromLen);
}

int32_t TCustomNetSocket::GetRcvdCount() {
  if (FHSocket == INVALID_SOCKET) return 0;
  // Returns the count of bytes that can be read right now, not everything received so far.
  const int32_t n = WsPendingBytes(FHSocket);
  if (n < 0) {
    SocketError("ioctlSocket");
    return -1;
  }
  return n;
}

std::string TCustomNetSocket::ReceiveStr() {
  const int32_t n = GetRcvdCount();
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  const int32_t got = Receive(s.data(), n);
  // A failed read gives an empty string instead of an error.
  s.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return s;
}

void TCustomNetSocket::DrainUntilClosed() {
  // Keeps serving messages and passing pending bytes to DoDataAvailable until the peer closes or
  // the loop is told to end.
  while (FHSocket != INVALID_SOCKET && FState != wsClosed) {
    PumpMessages();
    if (FHSocket == INVALID_SOCKET || FState == wsClosed) break;
    const int32_t n = WsPendingBytes(FHSocket);
    if (n < 0) break;
    if (n > 0) DoDataAvailable(0);
    if (FHSocket == INVALID_SOCKET) break;
    char probe;
    // A zero-length read probes the connection: any failure other than would-block means the
    // connection is over.
    if (WsRecv(FHSocket, &probe, 0, 0) < 0 && WSAGetLastError() != WSAEWOULDBLOCK) break;
    if (MessageLoopEnding()) break;
    WaitForMessages(50);
  }
}

// ---- closing ----

void TCustomNetSocket::Close() { InternalClose(true, 0); }

// Unlike Close, this drops queued data, cancels a look-up and skips the graceful send shutdown.
void TCustomNetSocket::Abort() {
  CancelLookup();
  DeleteBufferedData();
  // Linger is switched off only for a connected TCP socket (protocol 6), so that the close that
  // follows resets the connection rather than waiting.
  if (FState == wsConnected && FProto == 6) {
    FLingerOnOff = wsLingerOff;
    try {
      ApplyLinger();
    } catch (...) {
    }
  }
  InternalClose(false, 0);
}

void TCustomNetSocket::InternalClose(bool bShut, uint16_t Error) {
  // With no handle, only the state is reset; no close event fires.
  if (FHSocket == INVALID_SOCKET) {
    if (FState != wsClosed) {
      ChangeState(wsClosed);
      AssignDefaultValue();
    }
    return;
  }
  if (FState == wsClosed) {
    // A handle made by a Connect or Listen that failed before any state.
    WsCloseSocket(FHSocket);
    FHSocket = INVALID_SOCKET;
    FToken = 0;
    return;
  }
  if (FDnsLookupForConnect) CancelLookup();
  // Shuts the send side (1) so the peer sees the end of data; it is skipped when Shutdown already
  // did this.
  if (bShut && !FSendShut) WsShutdown(FHSocket, 1);  // once is enough
  // Closed exactly once: the descriptor is gone whatever close() says.
  const int32_t r = WsCloseSocket(FHSocket);
  // The error code is read right after the close, before ChangeState can run handlers that might
  // overwrite it.
  const int32_t code = WSAGetLastError();
  FHSocket = INVALID_SOCKET;
  FToken = 0;
  // A close failure is reported through SocketError, after the state has already become closed.
  if (r != 0 && code != WSANOTINITIALISED) {
    ChangeState(wsClosed);
    WSASetLastError(code);
    SocketError("Disconnect (closesocket)");
    return;
  }
  ChangeState(wsClosed);
  // No close event fires during destruction, after one has already fired, or while the object
  // waits to be freed.
  if (!IsDestroying() && !FCloseInvoked && !FFreePending) {
    FCloseInvoked = true;
    DoSessionClosed(Error);
  }
  try {
    // Only when no new connection was opened from the handler.
    if (FState == wsClosed && FHSocket == INVALID_SOCKET) AssignDefaultValue();
  } catch (...) {
  }
}

// Both post a message, so the close or the free runs from the message loop after the current
// handler has returned.
void TCustomNetSocket::PostClose() { PostMessageToSelf(WM_CLOSE_DELAYED, 0, 0); }
void TCustomNetSocket::PostFree() { PostMessageToSelf(WM_FREE_SOCKET, 0, 0); }

void TCustomNetSocket::Shutdown(int32_t How) {
  if (FHSocket == INVALID_SOCKET) return;
  WsShutdown(FHSocket, How);
  // A How of 1 or 2 includes the send side, so InternalClose does not shut it again.
  if (How >= 1) FSendShut = true;
}

void TCustomNetSocket::Pause() {
  FPaused = true;
  // A mask of zero stops notifications for the handle; Resume registers again with the saved
  // FSelectEvent.
  if (FHSocket != INVALID_SOCKET) WSAAsyncSelect(FHSocket, FWindowHandle, WM_ASYNCSELECT, 0);
}

void TCustomNetSocket::Resume() {
  FPaused = false;
  if (FHSocket != INVALID_SOCKET) Select(FSelectEvent, "WSAAsyncSelect");
}

void TCustomNetSocket::PumpMessages() { ProcessPendingMessages(); }

// ---- look-ups ----

void TCustomNetSocket::DnsLookup(const std::string& HostName) {
  if (HostName.empty()) {
    RaiseException("DNS lookup: invalid host name.");
    DoDnsLookupDone(WSAEINVAL);
    return;
  }
  // A look-up still running is cancelled without any OnDnsLookupDone for it.
  if (FDnsLookupHandle != 0) {
    CancelHostLookup(FDnsLookupHandle);
    FDnsLookupHandle = 0;
  }
  FDnsResult.clear();
  FDnsResultList->Clear();
  // Dotted text needs no look-up: the answer and the event are given synchronously, before
  // DnsLookup returns.
  if (WsIsDottedIP(HostName)) {
    const uint32_t a = WsInetAddr(TrimBlanks(HostName));
    FDnsResult = WsInetNtoa(a);
    FDnsResultList->Add(FDnsResult);
    DoDnsLookupDone(0);
    return;
  }
  FDnsLookupForConnect = false;
  FDnsLookupHandle = StartHostLookup(FWindowHandle, WM_ASYNCGETHOSTBYNAME, HostName);
  if (FDnsLookupHandle == 0) {
    FLastError = WSAGetLastError();
    RaiseException(HostName + ": can't start DNS lookup, error #" + std::to_string(FLastError));
  }
}

void TCustomNetSocket::ReverseLookup(const std::string& HostAddr) {
  if (HostAddr.empty()) {
    RaiseException("DNS lookup: invalid host name.");
    DoDnsLookupDone(WSAEINVAL);
    return;
  }
  if (FDnsLookupHandle != 0) {
    CancelHostLookup(FDnsLookupHandle);
    FDnsLookupHandle = 0;
  }
  FDnsResult.clear();
  FDnsResultList->Clear();
  FDnsLookupForConnect = false;
  // The address text is parsed right here and passed on as a number; the answer arrives as
  // WM_ASYNCGETHOSTBYADDR.
  FDnsLookupHandle = StartAddrLookup(FWindowHandle, WM_ASYNCGETHOSTBYADDR, WsInetAddr(TrimBlanks(HostAddr)));
  if (FDnsLookupHandle == 0) {
    FLastError = WSAGetLastError();
    RaiseException(HostAddr + ": can't start DNS lookup, error #" + std::to_string(FLastError));
  }
}

void TCustomNetSocket::CancelLookup() {
  if (FDnsLookupHandle == 0) return;
  const bool forConnect = FDnsLookupForConnect;
  CancelHostLookup(FDnsLookupHandle);
  FDnsLookupHandle = 0;
  FDnsLookupForConnect = false;
  // A cancelled user look-up is reported as WSAEINTR; a look-up started by Connect ends silently,
  // since no user call is waiting on it.
  if (!IsDestroying() && !forConnect) DoDnsLookupDone(WSAEINTR);
}

// ---- names ----

std::string TCustomNetSocket::GetPeerAddr() {
  // Outside the connected state the text "error" is returned instead of raising.
  if (FState != wsConnected) return "error";
  TSockAddrIn a;
  if (WsGetPeerName(FHSocket, a) != 0) {
    SocketError("GetPeerName");
    return "error";
  }
  return WsInetNtoa(a.sin_addr);
}

std::string TCustomNetSocket::GetPeerPort() {
  if (FState != wsConnected) return "error";
  TSockAddrIn a;
  if (WsGetPeerName(FHSocket, a) != 0) {
    SocketError("GetPeerPort");
    return "error";
  }
  return std::to_string(WsNtohs(a.sin_port));
}

int32_t TCustomNetSocket::GetPeerName(TSockAddrIn& Name, int32_t& NameLen) {
  NameLen = sizeof(TSockAddrIn);
  // Returns -1 outside the connected state, without touching Name.
  return FState == wsConnected ? WsGetPeerName(FHSocket, Name) : -1;
}

int32_t TCustomNetSocket::GetSockName(TSockAddrIn& Name, int32_t& NameLen) {
  NameLen = sizeof(TSockAddrIn);
  return WsGetSockName(FHSocket, Name);
}

std::string TCustomNetSocket::GetXPort() {
  // Reports the local port actually in use, valid only while the socket is bound, listening or
  // connected.
  if (FState != wsBound && FState != wsConnected && FState != wsListening) return "error";
  TSockAddrIn a;
  if (WsGetSockName(FHSocket, a) != 0) return "error";
  return std::to_string(WsNtohs(a.sin_port));
}

const TPropertyTable& TCustomNetSocket::PropertyTable() const {
  // The table is built once, the first time it is asked for, and extends TComponent's table with
  // the socket's properties and events.
  static const auto& table = TPropertyTable::Make<TCustomNetSocket>(TComponent::PropertyTable(), [](auto& p) {
    p.String("Addr", &TCustomNetSocket::Addr, &TCustomNetSocket::SetAddr);
    p.String("Port", &TCustomNetSocket::Port, &TCustomNetSocket::SetPort);
    p.String("Proto", &TCustomNetSocket::Proto, &TCustomNetSocket::SetProto);
    p.String("LocalAddr", &TCustomNetSocket::LocalAddr, &TCustomNetSocket::SetLocalAddr);
    p.String("LocalPort", &TCustomNetSocket::LocalPort, &TCustomNetSocket::SetLocalPort);
    p.Bool("MultiThreaded", &TCustomNetSocket::MultiThreaded, &TCustomNetSocket::SetMultiThreaded);
    p.Enum("LingerOnOff", &TCustomNetSocket::LingerOnOff, &TCustomNetSocket::SetLingerOnOff,
           {"wsLingerOff", "wsLingerOn", "wsLingerNoSet"});
    p.Integer("LingerTimeout", &TCustomNetSocket::LingerTimeout, &TCustomNetSocket::SetLingerTimeout);
    p.Enum("SendFlags", &TCustomNetSocket::SendFlags, &TCustomNetSocket::SetSendFlags,
           {"wsSendNormal", "wsSendUrgent"});
    p.Method("OnSessionAvailable");
    p.Method("OnSessionConnected");
    p.Method("OnSessionClosed");
    p.Method("OnChangeState");
    p.Method("OnDataAvailable");
    p.Method("OnDataSent");
    p.Method("OnSendData");
    p.Method("OnError");
    p.Method("OnBgException");
    p.Method("OnDnsLookupDone");
  });
  return table;
}

}  // namespace kv
