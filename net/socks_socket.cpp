// The SOCKS exchange: greeting, optional user-code sign-in, connect request,
// and the checks of each reply.
#include "net/socks_socket.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

// Moves two indices inward past bytes at or below space, which covers blanks and control
// characters. An all-blank string gives an empty result, so SetSocksServer then counts the server
// as unassigned.
std::string Trimmed(const std::string& S) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return S.substr(b, e - b);
}

// Each of these three builders sets one kind of field: Err sets the error code and text, Need the
// byte count still wanted, and Ok the reply length. CheckReply tests Error first and Needed
// second.
TSocksReplyCheck Err(int32_t Code, std::string Msg) {
  TSocksReplyCheck r;
  r.Error = Code;
  r.Msg = std::move(Msg);
  return r;
}

TSocksReplyCheck Need(int32_t N) {
  TSocksReplyCheck r;
  r.Needed = N;
  return r;
}

TSocksReplyCheck Ok(int32_t Len) {
  TSocksReplyCheck r;
  r.Length = Len;
  return r;
}

}  // namespace

// A SOCKS 4 reply is always eight bytes; fewer asks for all eight. The first byte must be zero and
// the second is the status: 90 is the only success, other known codes map to their own errors, and
// any other value gives 20012 with the number in the text. Bytes past the eighth are left to the
// caller.
TSocksReplyCheck CheckSocks4Reply(const uint8_t* Data, int32_t Len) {
  if (Len < 8) return Need(8);
  if (Data[0] != 0) return Err(20002, "socks version error");
  switch (Data[1]) {
    case 90: return Ok(8);
    case 91: return Err(20016, "request rejected or failed");
    case 92: return Err(20008, "connection refused");
    case 93: return Err(20015, "authentification failed");
    default: return Err(20012, "unassigned error #" + std::to_string(Data[1]));
  }
}

// The method reply is exactly two bytes, version 5 and the chosen method. Only 0 and 2 are
// accepted, which are the two methods the greeting can offer. Anything past two bytes fails,
// because the proxy must send nothing more until our next message.
TSocksReplyCheck CheckSocks5MethodReply(const uint8_t* Data, int32_t Len) {
  if (Len < 2) return Need(2);
  if (Len > 2) return Err(20001, "too much data availaible");
  if (Data[0] != 5) return Err(20002, "socks version error");
  if (Data[1] != 0 && Data[1] != 2) return Err(20003, "authentification method not acceptable");
  return Ok(2);
}

// The sign-in reply carries version 1, and any non-zero status counts as a failed sign-in.
TSocksReplyCheck CheckSocks5AuthReply(const uint8_t* Data, int32_t Len) {
  if (Len < 2) return Need(2);
  if (Len > 2) return Err(20001, "too much data availaible");
  if (Data[0] != 1) return Err(20002, "socks version error");
  if (Data[1] != 0) return Err(20015, "socks authentication failed");
  return Ok(2);
}

// Checks in stages. Two bytes are enough to reject on version or status, and five give the address
// type and, for a name, its length. Type 1 needs 10 bytes. Type 3 with an 11-byte name needs 7 +
// 11 = 18: the 4-byte header, the length byte, the name and 2 port bytes. Any other type is
// refused.
TSocksReplyCheck CheckSocks5ConnectReply(const uint8_t* Data, int32_t Len) {
  if (Len < 2) return Need(2);
  if (Data[0] != 5) return Err(20002, "socks version error");
  switch (Data[1]) {
    case 0: break;
    case 1: return Err(20004, "general SOCKS server failure");
    case 2: return Err(20005, "connection not allowed by ruleset");
    case 3: return Err(20006, "network unreachable");
    case 4: return Err(20007, "host unreachable");
    case 5: return Err(20008, "connection refused");
    case 6: return Err(20009, "time to live expired");
    case 7: return Err(20010, "command not supported");
    case 8: return Err(20011, "address type not supported");
    default: return Err(20012, "unassigned error #" + std::to_string(Data[1]));
  }
  if (Len < 5) return Need(5);
  int32_t total;
  if (Data[3] == 1) total = 10;
  else if (Data[3] == 3) total = 7 + Data[4];
  else return Err(20011, "address type not supported");
  if (Len < total) return Need(total);
  return Ok(total);
}

TCustomSocksNetSocket::TCustomSocksNetSocket(TComponent* AOwner) : TCustomNetSocket(AOwner) {}

// Returns the socket to plain operation. The level goes back to "5", the exchange state and reply
// buffers are cleared, and a pending target lookup is cancelled with its handle set to zero, so a
// late answer no longer matches in WndProc.
void TCustomSocksNetSocket::ResetSocks() {
  FSocksServer.clear();
  FSocksPort.clear();
  FSocksLevel = "5";
  FSocksServerAssigned = false;
  FSocksState = 0;
  FSocksAuthSent = false;
  FSocksRcvdCnt = 0;
  FSocksLeft.clear();
  FSocksLeftPos = 0;
  if (FTargetLookup) {
    CancelHostLookup(FTargetLookup);
    FTargetLookup = 0;
  }
}

void TCustomSocksNetSocket::AssignDefaultValue() {
  TCustomNetSocket::AssignDefaultValue();
  ResetSocks();
}

// These setters refuse unless the socket is closed. Only a non-empty trimmed server switches
// Connect to the proxy path.
void TCustomSocksNetSocket::SetSocksServer(const std::string& Value) {
  if (FState != wsClosed) {
    RaiseException("Can't change socks server if not closed");
    return;
  }
  FSocksServer = Trimmed(Value);
  FSocksServerAssigned = !FSocksServer.empty();
}

void TCustomSocksNetSocket::SetSocksPort(const std::string& Value) {
  if (FState != wsClosed) {
    RaiseException("Can't change socks port if not closed");
    return;
  }
  FSocksPort = Trimmed(Value);
}

// Accepts "4", "5", and "4A" in either letter case, always storing "4A". Any other value raises
// and keeps the old level.
void TCustomSocksNetSocket::SetSocksLevel(const std::string& Value) {
  if (FState != wsClosed) {
    RaiseException("Can't change socks level if not closed");
    return;
  }
  if (Value == "4" || Value == "5") FSocksLevel = Value;
  else if (Value == "4A" || Value == "4a") FSocksLevel = "4A";
  else RaiseException("Invalid socks level. Must be 4, 4A or 5.");
}

// Listening is refused only while a proxy server is assigned; otherwise the base Listen runs
// unchanged.
void TCustomSocksNetSocket::Listen() {
  if (FSocksServerAssigned) {
    RaiseException("Listening is not supported thru socks server");
    return;
  }
  TCustomNetSocket::Listen();
}

void TCustomSocksNetSocket::Connect() {
  // The proxy path needs a server, a target address and port, and a socket that is not already in
  // use. In any other case the base Connect either connects directly or raises its own refusal.
  if (!FSocksServerAssigned || !FAddrAssigned || !FPortAssigned || (FHSocket != INVALID_SOCKET && FState != wsClosed)) {
    TCustomNetSocket::Connect();  // plain, or the plain refusal
    return;
  }
  std::string proto = FProtoStr;
  std::transform(proto.begin(), proto.end(), proto.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (proto != "tcp") {
    RaiseException("tcp is the only protocol supported thru socks server");
    return;
  }
  // Every length goes into one byte of a request; nothing longer is sent.
  if (FAddrStr.size() > 255) {
    RaiseException("connect: NetSocketResolveHost: '" + FAddrStr + "' Invalid Hostname.");
    return;
  }
  if (FSocksUsercode.size() > 255 || FSocksPassword.size() > 255) {
    RaiseException("connect: socks user code and password may hold at most 255 bytes each");
    return;
  }
  // The target port is resolved before any field is swapped, so a bad port raises with a "connect:
  // " prefix and leaves the properties unchanged.
  try {
    FTargetPort = NetSocketResolvePort(FPortStr, "tcp");
  } catch (const ESocketException& E) {
    RaiseException("connect: " + E.Message());
    return;
  }
  // The base Connect dials FSocksServer and FSocksPort. On both return and throw, Addr and Port
  // get the target's text back, so the properties never show the proxy. FSocksState 1 marks a
  // pending connect to the proxy.
  FTargetHost = FAddrStr;
  const std::string userPort = FPortStr;
  // The plain connect goes to the proxy; Addr and Port keep the target's text.
  FAddrStr = FSocksServer;
  FAddrResolved = false;
  FPortStr = FSocksPort;
  // An empty proxy port leaves the port unassigned, so the base Connect refuses it.
  FPortAssigned = !FSocksPort.empty();
  FPortResolved = false;
  FSocksState = 1;
  FSocksAuthSent = false;
  FSocksRcvdCnt = 0;
  try {
    TCustomNetSocket::Connect();
  } catch (...) {
    FAddrStr = FTargetHost;
    FPortStr = userPort;
    FPortAssigned = true;
    FSocksState = 0;
    throw;
  }
  FAddrStr = FTargetHost;
  FPortStr = userPort;
  FPortAssigned = true;
  // If the base Connect left the socket closed, no exchange will follow, so the socket returns to
  // the plain state.
  if (FState == wsClosed) FSocksState = 0;
}

void TCustomSocksNetSocket::DoSocksConnected(uint16_t Error) {
  if (OnSocksConnected) OnSocksConnected(this, Error);
}

void TCustomSocksNetSocket::DoSocksError(int32_t Error, const std::string& Msg) {
  if (OnSocksError) OnSocksError(this, Error, Msg);
}

// In state 1 this is the TCP connect to the proxy, not the session the user asked for.
// OnSocksConnected fires first. A failure reaches the user's connect event at once, but a success
// waits until SocksDone. Handlers may free or close the socket, hence the checks after each call.
void TCustomSocksNetSocket::DoSessionConnected(uint16_t Error) {
  if (FSocksState != 1) {
    TCustomNetSocket::DoSessionConnected(Error);
    return;
  }
  if (Error != 0) {
    FSocksState = 0;
    DoSocksConnected(Error);
    if (!FreePending()) TCustomNetSocket::DoSessionConnected(Error);
    return;
  }
  DoSocksConnected(0);
  if (FreePending() || FState != wsConnected) return;
  if (FSocksLevel == "5") {
    SendSocks5Greeting();
  } else if (FSocksLevel == "4A") {
    SendSocks4Request(WsHtonl(1));  // 0.0.0.1: the proxy resolves the name
  } else if (WsIsDottedIP(FTargetHost)) {
    SendSocks4Request(WsInetAddr(FTargetHost));
  } else {
    // SOCKS 4 needs the address; looked up on a worker like any other name.
    FTargetLookup = StartHostLookup(FWindowHandle, WM_SOCKS_LOOKUP, FTargetHost);
    if (FTargetLookup == 0) SocksFail(20017, "ESocketException can't start DNS lookup");
  }
}

void TCustomSocksNetSocket::WndProc(TMessage& Msg) {
  if (Msg.Msg != WM_SOCKS_LOOKUP) {
    TCustomNetSocket::WndProc(Msg);
    return;
  }
  const uint32_t handle = static_cast<uint32_t>(Msg.WParam);
  // Only the answer to the current lookup counts; a zero or different handle, such as one from a
  // cancelled lookup, is ignored. An answer that arrives after the exchange left state 1 is
  // dropped.
  if (handle == 0 || handle != FTargetLookup) return;
  FTargetLookup = 0;
  TLookupAnswer a;
  if (!TakeLookupAnswer(handle, a) || FSocksState != 1) return;
  // An empty address list counts as a failure and is reported with WSANO_DATA in the text when the
  // lookup gave no error code.
  if (a.Error != 0 || a.Addrs.empty()) {
    const std::string text = "ESocketException NetSocketResolveHost: Cannot convert host address '" + FTargetHost +
                             "', Error #" + std::to_string(a.Error ? a.Error : WSANO_DATA);
    FSocksState = 0;
    DoSocksError(20017, text);
    if (!FreePending() && FState != wsClosed) InternalClose(true, 20017);
    return;
  }
  SendSocks4Request(a.Addrs.front());
}

// SOCKS 4 request layout: version 4, command 1, the port high byte first, four address bytes, the
// user code and a zero byte. 4A adds the host name and another zero. Port 8080 (0x1F90) is sent as
// 0x1F, 0x90. State 3 then waits for the eight-byte reply.
void TCustomSocksNetSocket::SendSocks4Request(uint32_t TargetAddr) {
  std::string req;
  req += char(4);
  req += char(1);
  req += char(FTargetPort >> 8);
  req += char(FTargetPort & 0xFF);
  req.append(reinterpret_cast<const char*>(&TargetAddr), 4);  // already in network order
  req += FSocksUsercode;
  req += char(0);
  if (FSocksLevel == "4A") {
    req += FTargetHost;
    req += char(0);
  }
  FSocksState = 3;
  FSocksRcvdCnt = 0;
  SendStr(req);
}

// Offers exactly one method: 2 when user-code sign-in is chosen, otherwise 0. State 2 with
// FSocksAuthSent false means the method reply is awaited.
void TCustomSocksNetSocket::SendSocks5Greeting() {
  const char method = FSocksAuthentication == socksAuthenticateUsercode ? 2 : 0;
  const char greeting[3] = {5, 1, method};
  FSocksState = 2;
  FSocksAuthSent = false;
  FSocksRcvdCnt = 0;
  Send(greeting, 3);
}

// Always sends the target as a name (address type 3), even dotted text, so the proxy resolves it.
// The length byte holds because Connect refuses names over 255 bytes.
void TCustomSocksNetSocket::SendSocks5Request() {
  std::string req;
  req += char(5);
  req += char(1);
  req += char(0);
  req += char(3);
  req += char(FTargetHost.size());
  req += FTargetHost;
  req += char(FTargetPort >> 8);
  req += char(FTargetPort & 0xFF);
  FSocksState = 3;
  FSocksRcvdCnt = 0;
  SendStr(req);
}

bool TCustomSocksNetSocket::DoDataAvailable(uint16_t Error) {
  // While an exchange state is set, incoming bytes belong to the proxy and never reach the user's
  // data handler.
  if (FSocksState == 0) return TCustomNetSocket::DoDataAvailable(Error);
  CollectReply();
  return true;
}

void TCustomSocksNetSocket::CollectReply() {
  // Reads only into the free part of the reply buffer, so a reply can never overrun it. A full
  // buffer still without a complete reply fails. A would-block result just waits for the next read
  // notice.
  const int32_t room = kSocksReplyMax - FSocksRcvdCnt;
  if (room <= 0) {
    SocksFail(20001, "too much data availaible");
    return;
  }
  const int32_t n = TCustomNetSocket::DoRecv(FSocksRcvdBuf + FSocksRcvdCnt, room, 0);
  if (n < 0) {
    if (FLastError == WSAEWOULDBLOCK) {
      FLastError = 0;
      return;
    }
    SocksFail(FLastError, "data receive error");
    return;
  }
  if (n == 0) return;  // the proxy closed; the close event reports it
  FSocksRcvdCnt += n;
  CheckReply();
}

void TCustomSocksNetSocket::CheckReply() {
  TSocksReplyCheck c;
  // The state and FSocksAuthSent select the checker. State 3 uses the SOCKS 4 check unless the
  // level is 5. State 2 checks the method reply before sign-in and the sign-in reply after it. Any
  // other state is an internal error.
  if (FSocksState == 3 && FSocksLevel != "5") c = CheckSocks4Reply(FSocksRcvdBuf, FSocksRcvdCnt);
  else if (FSocksState == 2 && !FSocksAuthSent) c = CheckSocks5MethodReply(FSocksRcvdBuf, FSocksRcvdCnt);
  else if (FSocksState == 2) c = CheckSocks5AuthReply(FSocksRcvdBuf, FSocksRcvdCnt);
  else if (FSocksState == 3) c = CheckSocks5ConnectReply(FSocksRcvdBuf, FSocksRcvdCnt);
  else return SocksFail(20013, "internal error");
  if (c.Error) return SocksFail(c.Error, c.Msg);
  if (c.Needed) return;  // wait for the rest of the reply
  // After the method reply, method 0 goes straight to the connect request. Method 2 first tells
  // OnSocksAuthState 0, then sends the sign-in: version 1, then the user code and password, each
  // after a length byte (Connect limits each to 255).
  if (FSocksState == 2 && !FSocksAuthSent) {
    FSocksMethod = FSocksRcvdBuf[1];
    FSocksRcvdCnt = 0;
    if (FSocksMethod == 0) return SendSocks5Request();
    if (OnSocksAuthState) OnSocksAuthState(this, 0);
    if (FreePending() || FState != wsConnected) return;
    std::string msg;
    msg += char(1);
    msg += char(FSocksUsercode.size());
    msg += FSocksUsercode;
    msg += char(FSocksPassword.size());
    msg += FSocksPassword;
    FSocksAuthSent = true;
    SendStr(msg);
    return;
  }
  if (FSocksState == 2) {
    FSocksRcvdCnt = 0;
    return SendSocks5Request();
  }
  // Bytes past the reply's length already came from the target. They are kept in FSocksLeft so
  // DoRecv hands them out first: a 10-byte reply in 14 received bytes leaves 4.
  FSocksLeft.assign(reinterpret_cast<const char*>(FSocksRcvdBuf) + c.Length, size_t(FSocksRcvdCnt - c.Length));
  FSocksLeftPos = 0;
  FSocksRcvdCnt = 0;
  SocksDone();
}

void TCustomSocksNetSocket::SocksDone() {
  // The state is cleared before the connect event so reads inside the handler take the plain path.
  // The saved token stops leftovers from reaching a new session if the handler closes and
  // reconnects.
  FSocksState = 0;
  const TSocketToken token = FToken;
  DoSessionConnected(0);
  // Bytes that came with the reply are offered before anything read later.
  while (!FreePending() && FToken == token && FSocksLeftPos < FSocksLeft.size()) {
    const size_t before = FSocksLeftPos;
    // Stops when the handler refuses or consumes nothing, so a handler that never reads can't loop
    // forever.
    if (!DoDataAvailable(0) || FSocksLeftPos == before) break;
  }
}

// The error is reported twice: to OnSocksError with its code and text, then to the user's connect
// event with the code cut to 16 bits. The socket is then closed unless a handler freed it, closed
// it or started a new session.
void TCustomSocksNetSocket::SocksFail(int32_t Error, const std::string& Msg) {
  DoSocksError(Error, Msg);
  FSocksState = 0;
  FSocksRcvdCnt = 0;
  if (FreePending()) return;
  const TSocketToken token = FToken;
  DoSessionConnected(static_cast<uint16_t>(Error));
  if (!FreePending() && FToken == token && FState != wsClosed) InternalClose(true, static_cast<uint16_t>(Error));
}

void TCustomSocksNetSocket::DoSessionClosed(uint16_t Error) {
  // A close during method choice or sign-in tells OnSocksAuthState 2. Error 0 becomes
  // WSAECONNRESET so the connect event never reports success for a proxy that went away.
  if (FSocksState == 2 && OnSocksAuthState) OnSocksAuthState(this, 2);
  if (FSocksState != 0) {
    // The proxy went away during the exchange: the connect has failed, and
    // whoever waits for it learns so before the close.
    FSocksState = 0;
    TCustomNetSocket::DoSessionConnected(Error ? Error : WSAECONNRESET);
  }
  TCustomNetSocket::DoSessionClosed(Error);
}

int32_t TCustomSocksNetSocket::GetRcvdCount() {
  // Leftover reply bytes are counted first, so a handler asking how much waits sees them before
  // any socket data.
  if (FSocksLeftPos < FSocksLeft.size()) return static_cast<int32_t>(FSocksLeft.size() - FSocksLeftPos);
  return TCustomNetSocket::GetRcvdCount();
}

int32_t TCustomSocksNetSocket::DoRecv(void* Buffer, int32_t BufferSize, int32_t Flags) {
  // Leftover bytes are served before any socket read, and one call never mixes them with socket
  // bytes. When the leftover is drained, its buffer is cleared and FReadCount grows as it would
  // for a socket read.
  if (FSocksLeftPos < FSocksLeft.size() && BufferSize > 0) {
    const size_t n = std::min(static_cast<size_t>(BufferSize), FSocksLeft.size() - FSocksLeftPos);
    std::memcpy(Buffer, FSocksLeft.data() + FSocksLeftPos, n);
    FSocksLeftPos += n;
    if (FSocksLeftPos >= FSocksLeft.size()) {
      FSocksLeft.clear();
      FSocksLeftPos = 0;
    }
    FReadCount += static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
  }
  return TCustomNetSocket::DoRecv(Buffer, BufferSize, Flags);
}

const TPropertyTable& TCustomSocksNetSocket::PropertyTable() const {
  // The table is built once on first use as a function-local static. It extends the base table
  // with the SOCKS properties and the three event names.
  static const auto& table =
      TPropertyTable::Make<TCustomSocksNetSocket>(TCustomNetSocket::PropertyTable(), [](auto& p) {
        p.String("SocksServer", &TCustomSocksNetSocket::SocksServer, &TCustomSocksNetSocket::SetSocksServer);
        p.String("SocksPort", &TCustomSocksNetSocket::SocksPort, &TCustomSocksNetSocket::SetSocksPort);
        p.String("SocksLevel", &TCustomSocksNetSocket::SocksLevel, &TCustomSocksNetSocket::SetSocksLevel);
        p.String("SocksUsercode", &TCustomSocksNetSocket::SocksUsercode, &TCustomSocksNetSocket::SetSocksUsercode);
        p.String("SocksPassword", &TCustomSocksNetSocket::SocksPassword, &TCustomSocksNetSocket::SetSocksPassword);
        p.Enum("SocksAuthentication", &TCustomSocksNetSocket::SocksAuthentication,
               &TCustomSocksNetSocket::SetSocksAuthentication, {"socksNoAuthentication", "socksAuthenticateUsercode"});
        p.Method("OnSocksConnected");
        p.Method("OnSocksError");
        p.Method("OnSocksAuthState");
      });
  return table;
}

}  // namespace kv
