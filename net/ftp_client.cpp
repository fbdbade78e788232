/*
 * Runs an FTP session over a control socket and a separate data socket, driven entirely by socket
 * events. Each single command goes through ExecAsync, which stores the reply codes that count as
 * success and an optional continuation (FNext). HandleLine gathers each reply, and JudgeReply then
 * either runs that continuation or ends the request. A transfer opens a local stream and makes the
 * data connection, by passive connect or active listen. It then sends the verb and reports through
 * CheckTransferDone only once both the final reply and the data close have come, in either order.
 * High-level calls pass a set of steps that RunStep turns into single commands, and TFtpClient
 * wraps any start in a blocking Sync with a timeout.
 */
#include "net/ftp_client.h"

#include <algorithm>

#include "platform/rtl/atomic_file_stream.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/ui/message_window.h"

namespace kv {

namespace {

// Posted to FWindowHandle and handled by HandleMessage, so each upload block is sent from the
// message loop rather than from inside the event that asked for it.
constexpr UINT WM_FTP_SENDDATA = WM_USER + 2;  // WM_USER + 1 is the engine's request-done report
// Each data-sent event reads and queues this much of the local file: one frame
// per loop turn left the upload three times slower than curl.
constexpr int32_t kBlockSize = 65536;
// Downloads take at most this many bytes per data-available event; DataClosed keeps calling
// DataAvailable to drain what is left.
constexpr int32_t kRecvBlock = 2048;

// Any share mode not listed falls back to deny-none.
uint16_t ShareFlags(TFtpShareMode M) {
  switch (M) {
    case ftpShareCompat: return fmShareCompat;
    case ftpShareExclusive: return fmShareExclusive;
    case ftpShareDenyWrite: return fmShareDenyWrite;
    case ftpShareDenyRead: return fmShareDenyRead;
    default: return fmShareDenyNone;
  }
}

}  // namespace

// Only the control socket's handlers are wired here; the data socket gets its handlers per
// transfer from ResetDataSocket and StartDownload. FreeNotification lets Notification clear a
// pointer if a socket is freed elsewhere.
TCustomFtpClient::TCustomFtpClient(TComponent* AOwner) : TRequestClient(AOwner, ftpFctNone, ftpFctQuit) {
  FRequestType = ftpRqNone;
  FControlSocket = new TNetSocket(nullptr);
  FDataSocket = new TNetSocket(nullptr);
  FControlSocket->FreeNotification(this);
  FDataSocket->FreeNotification(this);
  FControlSocket->OnSessionConnected = [this](TObject* S, uint16_t E) { ControlConnected(S, E); };
  FControlSocket->OnDataAvailable = [this](TObject* S, uint16_t E) { ControlDataAvailable(S, E); };
  FControlSocket->OnSessionClosed = [this](TObject* S, uint16_t E) { ControlClosed(S, E); };
  FControlSocket->OnDnsLookupDone = [this](TObject* S, uint16_t E) { ControlLookupDone(S, E); };
}

// Free notification is removed before deleting, so freeing its own sockets does not call
// Notification on this object.
TCustomFtpClient::~TCustomFtpClient() {
  // Handlers must not reach a half-destroyed client while the sockets close.
  for (TNetSocket* s : {FControlSocket, FDataSocket}) {
    if (!s) continue;
    s->RemoveFreeNotification(this);
    s->OnSessionConnected = nullptr;
    s->OnDataAvailable = nullptr;
    s->OnSessionClosed = nullptr;
    s->OnDnsLookupDone = nullptr;
    s->OnDataSent = nullptr;
    s->OnSessionAvailable = nullptr;
    delete s;
  }
  FControlSocket = FDataSocket = nullptr;
}

// Clears the matching socket pointer when that socket is freed, which is why Connected and other
// paths test FControlSocket and FDataSocket for null.
void TCustomFtpClient::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FControlSocket) FControlSocket = nullptr;
  if (AComponent == FDataSocket) FDataSocket = nullptr;
}

// With an OnError handler the error is only reported and the caller returns normally; without one
// it is thrown as FtpException.
void TCustomFtpClient::HandleError(const std::string& Msg) {
  std::string m = Msg;
  if (OnError) {
    OnError(this, m);
    return;
  }
  throw FtpException(m);
}

void TCustomFtpClient::Display(const std::string& Msg) {
  if (!OnDisplay) return;
  std::string m = Msg;
  OnDisplay(this, m);
}

// Every change is reported, including short-lived ones inside a single reply, e.g. ftpConnected
// followed at once by ftpInternalReady after the banner.
void TCustomFtpClient::SetState(TFtpState V) {
  FState = V;
  if (OnStateChange) OnStateChange(this);
}

void TCustomFtpClient::SetOptions(TFtpOptions V) {
  FOptions = V;
  // Reply line splitting follows the ftpAcceptLF option.
  FLines.SetAcceptLF(V.Contains(ftpAcceptLF));
}

// Active mode only on direct connections: through a proxy or SOCKS, a request for active mode is
// stored as passive.
void TCustomFtpClient::SetPassive(bool V) { FPassive = FConnectionType == ftpDirect ? V : true; }

// Refused while connected because Open picks the proxy host, and ApplySocks the SOCKS settings,
// only at connect time.
void TCustomFtpClient::SetConnectionType(TFtpConnectionType V) {
  if (Connected()) {
    HandleError("FTP component connected");
    return;
  }
  FConnectionType = V;
  if (V != ftpDirect) FPassive = true;  // the proxy cannot accept a data connection for us
}

// A freed control socket counts as not connected.
bool TCustomFtpClient::Connected() const { return FControlSocket && FControlSocket->State() != wsClosed; }

void TCustomFtpClient::ApplySocks(TNetSocket& S) {
  // SOCKS applies only to connection types ordered from ftpSocks4 onward and only when a server is
  // named. ftpSocks4 gives level "4", ftpSocks4A gives "4A" and any later type gives "5"; an empty
  // user code asks for no authentication.
  if (FConnectionType < ftpSocks4 || FSocksServer.empty()) return;
  S.SetSocksServer(FSocksServer);
  S.SetSocksPort(FSocksPort);
  S.SetSocksLevel(FConnectionType == ftpSocks4 ? "4" : FConnectionType == ftpSocks4A ? "4A" : "5");
  S.SetSocksUsercode(FSocksUserCode);
  S.SetSocksPassword(FSocksPassword);
  S.SetSocksAuthentication(FSocksUserCode.empty() ? socksNoAuthentication : socksAuthenticateUsercode);
  S.OnSocksError = [this](TObject*, int32_t Error, const std::string& Msg) {
    Display("! SOCKS error #" + std::to_string(Error) + ": " + Msg);
  };
}

// ---------------------------------------------------------------- requests

bool TCustomFtpClient::CheckReady() {
  // ftpInternalReady counts as ready so that a continuation or a sequence step can start the next
  // command from inside a reply handler.
  if (FState != ftpReady && FState != ftpInternalReady) {
    HandleError("FTP component not ready");
    return false;
  }
  return true;
}

// Common start of a single command. JudgeReply tests the reply against OkResponses. If Next is
// set, it runs in place of ending the request, which is how USER, QUIT and transfers chain further
// work.
void TCustomFtpClient::ExecAsync(TFtpRequest RqType, const std::string& Cmd, std::vector<int32_t> OkResponses,
                                 TNext Next) {
  if (!CheckReady()) return;
  if (!Connected()) {
    HandleError("FTP component not connected");
    return;
  }
  BeginRequest(RqType);
  FOkResponses = std::move(OkResponses);
  FNext = Next;
  // Reset so that lines left from an earlier reply do not merge into this one.
  FMulti.Reset();
  SetState(ftpWaitingResponse);
  SendCommand(Cmd);
}

// A line break marks the request refused but the formatted line is still returned; the caller
// decides what to do with it.
std::string TCustomFtpClient::CommandLine(std::string_view Command, std::string_view Arg) {
  if (HasLineBreak(Arg)) {
    // Refused before sending: the call must not read as the last request's success.
    RefuseRequest("Line break in argument of " + std::string(Command) + " refused");
  }
  return FtpCommandLine(Command, Arg);
}

// Presets the result as if the server had answered 501, e.g. FErrorMessage becomes "501 Line break
// in argument of CWD refused".
void TCustomFtpClient::RefuseRequest(const std::string& Why) {
  FRequestResult = 501;
  FStatusCode = 501;
  FErrorMessage = "501 " + Why;
}

void TCustomFtpClient::SendCommand(const std::string& Cmd) {
  std::string line = Cmd;
  if (OnCommand) OnCommand(this, line);
  // OnCommand may rewrite the line, so everything from the first CR, LF or NUL onward is cut to
  // send one command only, e.g. "NOOP\r\nDELE x" goes out as "NOOP".
  if (HasLineBreak(line)) line = line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
  SendLine(FControlSocket, line);
}

// Ends the current request locally with Code and no server reply; the message also goes into
// FLastResponse for callers that read it.
void TCustomFtpClient::FailRequest(uint16_t Code, const std::string& Msg) {
  FErrorMessage = Msg;
  FLastResponse = Msg;
  FStatusCode = Code;
  Display("! " + Msg);
  TriggerRequestDone(Code);
}

// Drops any local stream, and with it an uncommitted download file, and closes a data socket still
// open.
void TCustomFtpClient::RequestEnding() {
  CloseLocal();
  if (FDataSocket && FDataSocket->State() != wsClosed) FDataSocket->Close();
}

void TCustomFtpClient::HighLevelAsync(TFtpRequest RqType, TFtpFctSet Fcts) {
  if (!CheckReady()) return;
  // Cleared so that SkipStep only drops PASS after a USER in this same sequence got 230.
  FLoggedIn = false;
  StartSteps(RqType, Fcts.ToMask());
}

bool TCustomFtpClient::SkipStep(int Step) {
  // USER answered 230: no PASS; no folder: no CWD.
  return (Step == ftpFctPass && FLoggedIn && FStepPrv == ftpFctUser) || (Step == ftpFctCwd && FHostDirName.empty());
}

// Maps a step number from the sequence mask to the single command that starts it; ftpFctNone does
// nothing.
void TCustomFtpClient::RunStep(int Step) {
  switch (TFtpFct(Step)) {
    case ftpFctOpen: Open(); break;
    case ftpFctUser: User(); break;
    case ftpFctPass: Pass(); break;
    case ftpFctCwd: Cwd(); break;
    case ftpFctCdUp: CdUp(); break;
    case ftpFctTypeSet: TypeSet(); break;
    case ftpFctDataPort: DataPort(); break;
    case ftpFctRestartAt: RestartAt(); break;
    case ftpFctRetr: Retr(); break;
    case ftpFctStor: Stor(); break;
    case ftpFctAppe: Appe(); break;
    case ftpFctList: List(); break;
    case ftpFctNlst: Nlst(); break;
    case ftpFctSyst: Syst(); break;
    case ftpFctMkd: Mkd(); break;
    case ftpFctRmd: Rmd(); break;
    case ftpFctRenameFrom: RenameFrom(); break;
    case ftpFctRenameTo: RenameTo(); break;
    case ftpFctSize: Size(); break;
    case ftpFctDele: Dele(); break;
    case ftpFctPwd: Pwd(); break;
    case ftpFctQuote: Quote(); break;
    case ftpFctQuit: Quit(); break;
    case ftpFctNone: break;
  }
}

void TCustomFtpClient::RaiseRequestDone(uint16_t RqType, uint16_t Error) {
  if (OnRequestDone) OnRequestDone(this, RqType, Error);
}

// Only the upload send message is handled here.
void TCustomFtpClient::HandleMessage(TMessage& Msg) {
  if (Msg.Msg == WM_FTP_SENDDATA) SendNextBlock();
}

// The handler may clear canClose to keep the session. An exception it throws is swallowed, and the
// session is then aborted as by default.
void TCustomFtpClient::BackgroundException(const Exception& E) {
  bool canClose = true;
  if (OnBgException) {
    try {
      OnBgException(this, E, canClose);
    } catch (...) {
    }
  }
  if (canClose) Abort();
}

// ---------------------------------------------------------------- connection

void TCustomFtpClient::Open() {
  if (!CheckReady()) return;
  if (Connected()) {
    HandleError("FTP component already connected");
    return;
  }
  // The lookup targets the proxy host for ftpProxy, else the FTP host; ControlLookupDone connects,
  // and the 220 banner ends the request.
  BeginRequest(ftpRqOpen);
  // Cleared so that a close before the banner counts as a failure in ControlClosed.
  FExpectClose = false;
  FLines.Clear();
  FMulti.Reset();
  SetState(ftpDnsLookup);
  FControlSocket->DnsLookup(FConnectionType == ftpProxy ? FProxyServer : FHostName);
}

// A lookup ending in any other state, e.g. after Abort, is ignored.
void TCustomFtpClient::ControlLookupDone(TObject*, uint16_t Error) {
  if (FState == ftpDnsLookup)
    ConnectAfterLookup(*FControlSocket, Error, FConnectionType == ftpProxy ? FProxyPort : FPort, "500 ", false);
}

// SOCKS settings must be on the socket before it connects; from here the next lines are read as
// the banner.
void TCustomFtpClient::EnterConnecting(TNetSocket& Socket) {
  ApplySocks(Socket);
  SetState(ftpWaitingBanner);
}

void TCustomFtpClient::ControlConnected(TObject*, uint16_t Error) {
  if (Error == 0) {
    FConnected = true;
    return;  // the banner completes Open
  }
  // The close is marked expected so ControlClosed keeps this 500 instead of turning it into 426.
  // The FRequestDoneFlag test stops a second report if the close event has already ended the
  // request.
  const std::string msg = WinsockReply("500 ", Error);
  FLastResponse = FErrorMessage = msg;
  FStatusCode = 500;
  FRequestResult = 500;
  FExpectClose = true;
  if (FControlSocket->State() != wsClosed) FControlSocket->Close();
  if (!FRequestDoneFlag) {
    SetState(ftpInternalReady);
    TriggerRequestDone(500);
  }
}

// Reads up to 4096 bytes per event; whole lines are taken from FLines one by one and a partial
// line waits for more data. The loop stops if a handler has freed the control socket.
void TCustomFtpClient::ControlDataAvailable(TObject*, uint16_t) {
  char buf[4096];
  const int32_t n = FControlSocket->Receive(buf, int32_t(sizeof buf));
  if (n <= 0) return;
  FLines.Append(buf, size_t(n));
  std::string line;
  bool truncated = false;
  while (FControlSocket && FLines.NextLine(line, &truncated)) {
    if (truncated) {
      // No reply line is this long; the peer is not speaking FTP.
      FErrorMessage = "500 Reply line too long";
      FRequestResult = 500;
      FControlSocket->Close();
      return;
    }
    HandleLine(line);
  }
}

// Each line is stored in FLastResponse and announced before the state decides what it means. In
// the banner state, a final code other than 220 closes the connection and ControlClosed reports
// that code; 220 ends Open with success at once.
void TCustomFtpClient::HandleLine(const std::string& Line) {
  FLastResponse = Line;
  if (OnResponse) OnResponse(this);
  int32_t code = 0;
  switch (FState) {
    case ftpWaitingBanner:
      Display("< " + Line);
      // Feed returns false until it yields a reply's code; lines before that are only shown.
      if (!FMulti.Feed(Line, code)) return;
      FStatusCode = code;
      if (code != 220) {
        FRequestResult = uint16_t(code);
        if (FErrorMessage.empty()) FErrorMessage = Line;
        FExpectClose = true;
        FControlSocket->Close();
        return;
      }
      SetState(ftpConnected);
      if (OnSessionConnected) OnSessionConnected(this, 0);
      SetState(ftpInternalReady);
      TriggerRequestDone(0);
      return;
    case ftpWaitingResponse:
      if (!FMulti.Feed(Line, code)) {
        Display("< " + Line);
        return;
      }
      JudgeReply();
      return;
    default:
      Display("< " + Line);
  }
}

// Runs once per complete reply. Data is taken from the reply only when it is accepted: the PASV
// reply for StartDownload, a quoted folder for PWD, MKD, CWD and CDUP, and the size for SIZE.
void TCustomFtpClient::JudgeReply() {
  const bool ok = JudgeNumberedReply(FOkResponses);
  // Servers answer PASV with 227 or 200; either way the reply carries the data port.
  if (ok && FPassive && FFct == ftpFctDataPort) FPasvResponse = FLastResponse;
  if (ok && (FFct == ftpFctPwd || FFct == ftpFctMkd || FFct == ftpFctCwd || FFct == ftpFctCdUp))
    ExtractQuotedDir(FLastResponse, FDirResult);
  if (ok && FFct == ftpFctSize) FSizeResult = ReplySecondNumber(FLastResponse);
  if (FNext) {
    // FNext is cleared before the call so that the continuation can set a new one, as
    // TransferFirstReply does.
    TNext next = FNext;
    FNext = nullptr;
    (this->*next)();
  } else {
    TriggerRequestDone(FRequestResult);
  }
}

// Aborted or idle sessions end quietly. Otherwise a close nobody asked for, with no result yet,
// becomes 426, e.g. a server dropping the line mid-reply. The data socket is aborted and the local
// stream dropped, so a half download is never committed.
void TCustomFtpClient::ControlClosed(TObject*, uint16_t Error) {
  FConnected = false;
  if (OnSessionClosed) OnSessionClosed(this, Error);
  if (FState == ftpAbort || FState == ftpReady) return;
  if (!FExpectClose && FRequestResult == 0) {
    // A reply was still owed: the request cannot have succeeded.
    FRequestResult = 426;
    if (FErrorMessage.empty()) FErrorMessage = "426 Connection closed";
  }
  FExpectClose = false;
  CloseLocal();
  if (FDataSocket && FDataSocket->State() != wsClosed) FDataSocket->Abort();
  if (!FRequestDoneFlag) {
    SetState(ftpInternalReady);
    TriggerRequestDone(FRequestResult);
  }
}

void TCustomFtpClient::Abort() {
  // Taken before the state becomes ftpAbort, which would otherwise always look busy.
  const bool busy = FState != ftpReady && FState != ftpNotConnected;
  SetState(ftpAbort);
  CloseLocal();
  if (FControlSocket) {
    FControlSocket->CancelLookup();
    if (FControlSocket->State() != wsClosed) FControlSocket->Abort();
  }
  if (FDataSocket && FDataSocket->State() != wsClosed) FDataSocket->Abort();
  FConnected = false;
  FHighLevelFlag = false;
  // Zero steps stops any queued high-level sequence.
  FSteps = 0;
  // Only a request in progress is reported, once, with 426 through PostRequestDone. ControlClosed
  // returns early in ftpAbort and ftpReady, so the socket aborts above add no second report.
  if (busy && !FRequestDoneFlag) {
    FRequestDoneFlag = true;
    FRequestResult = 426;
    FStatusCode = 426;
    FErrorMessage = "426 Operation aborted.";
    SetState(ftpReady);
    PostRequestDone(426);
    return;
  }
  SetState(ftpReady);
}

// ---------------------------------------------------------------- single commands

void TCustomFtpClient::User() {
  if (FUserName.empty()) {
    HandleError("UserName emtpy");
    return;
  }
  std::string user = FUserName;
  if (FConnectionType == ftpProxy) {
    user += "@" + FHostName;
    if (!SameText(FPort, "ftp") && !SameText(FPort, "21")) user += ":" + FPort;
  }
  FFct = ftpFctUser;
  FLoggedIn = false;
  // Both 331 and 230 are accepted; UserDone tells them apart.
  ExecAsync(ftpRqUser, CommandLine("USER", user), {331, 230}, &TCustomFtpClient::UserDone);
}

void TCustomFtpClient::UserDone() {
  // 230 means no password is needed, and SkipStep then drops PASS from the sequence.
  FLoggedIn = FRequestResult == 0 && FStatusCode == 230;
  TriggerRequestDone(FRequestResult);
}

void TCustomFtpClient::Pass() {
  if (FPassWord.empty()) {
    HandleError("Password emtpy");
    return;
  }
  FFct = ftpFctPass;
  ExecAsync(ftpRqPass, CommandLine("PASS", FPassWord), {230}, nullptr);
}

void TCustomFtpClient::Cwd() {
  if (FHostDirName.empty()) {
    HandleError("HostDirName emtpy");
    return;
  }
  FFct = ftpFctCwd;
  ExecAsync(ftpRqCwd, CommandLine("CWD", FHostDirName), {200, 250, 257}, nullptr);
}

void TCustomFtpClient::Syst() {
  FFct = ftpFctSyst;
  ExecAsync(ftpRqSyst, "SYST", {215}, nullptr);
}

void TCustomFtpClient::Quit() {
  // With no connection and nothing running, QUIT is not sent and the request ends at once with 0.
  if (!Connected() && FState == ftpReady) {
    // Nothing to end: done at once.
    FRequestType = ftpRqQuit;
    FRequestDoneFlag = false;
    TriggerRequestDone(0);
    return;
  }
  FFct = ftpFctQuit;
  ExecAsync(ftpRqQuit, "QUIT", {221}, &TCustomFtpClient::QuitDone);
}

void TCustomFtpClient::QuitDone() {
  // The request ends when the connection has closed.
  FExpectClose = true;
  if (FControlSocket->State() != wsClosed)
    FControlSocket->Close();
  else
    TriggerRequestDone(FRequestResult);
}

void TCustomFtpClient::Size() {
  FFct = ftpFctSize;
  // Stays -1 when the reply is refused, so "no size" differs from any real size.
  FSizeResult = -1;
  ExecAsync(ftpRqSize, CommandLine("SIZE", FHostFileName), {213}, nullptr);
}

void TCustomFtpClient::Mkd() {
  FFct = ftpFctMkd;
  ExecAsync(ftpRqMkd, CommandLine("MKD", FHostFileName), {257}, nullptr);
}

void TCustomFtpClient::Rmd() {
  FFct = ftpFctRmd;
  ExecAsync(ftpRqRmd, CommandLine("RMD", FHostFileName), {250, 257}, nullptr);
}

void TCustomFtpClient::Dele() {
  FFct = ftpFctDele;
  ExecAsync(ftpRqDele, CommandLine("DELE", FHostFileName), {250, 257}, nullptr);
}

void TCustomFtpClient::RenameTo() {
  FFct = ftpFctRenameTo;
  // The new name is taken from FLocalFileName, while RenameFrom sends the old one from
  // FHostFileName.
  ExecAsync(ftpRqRenameTo, CommandLine("RNTO", FLocalFileName), {200, 250, 257}, nullptr);
}

void TCustomFtpClient::RenameFrom() {
  FFct = ftpFctRenameFrom;
  // 350 is the only accepted answer, since RNTO must follow.
  ExecAsync(ftpRqRenameFrom, CommandLine("RNFR", FHostFileName), {350}, nullptr);
}

void TCustomFtpClient::Pwd() {
  FFct = ftpFctPwd;
  ExecAsync(ftpRqPwd, "PWD", {250, 257}, nullptr);
}

void TCustomFtpClient::Quote() {
  FFct = ftpFctQuote;
  // The raw command comes from FLocalFileName and is sent as is; with a line break nothing is sent
  // at all.
  if (HasLineBreak(FLocalFileName)) {
    RefuseRequest("Line break in quoted command refused");
    HandleError("Line break in quoted command refused");
    return;
  }
  ExecAsync(ftpRqQuote, FLocalFileName, {}, nullptr);
}

void TCustomFtpClient::CdUp() {
  FFct = ftpFctCdUp;
  ExecAsync(ftpRqCdUp, "CDUP", {250}, nullptr);
}

void TCustomFtpClient::TypeSet() {
  FFct = ftpFctTypeSet;
  // Sends the type held in FType; TypeBinary and TypeAscii set it through SetBinary first.
  ExecAsync(ftpRqTypeSet, std::string("TYPE ") + FType, {200}, nullptr);
}

void TCustomFtpClient::TypeBinary() {
  SetBinary(true);
  TypeSet();
}

void TCustomFtpClient::TypeAscii() {
  SetBinary(false);
  TypeSet();
}

void TCustomFtpClient::RestartAt() {
  FFct = ftpFctRestartAt;
  // Within RestartGet or FullRestartGet, unless ftpNoAutoResumeAt is set, the offset is the local
  // copy's size. E.g. a 4096-byte partial file sends "REST 4096"; a missing file gives 0 because
  // FileSizeOf is clamped.
  if (FHighLevelFlag && (FRequestType == ftpRqRestartGet || FRequestType == ftpRqFullRestartGet) &&
      !FOptions.Contains(ftpNoAutoResumeAt)) {
    // A restarted download goes on where the local copy ends.
    if (FLocalStream) {
      FResumeAt = FLocalStream->Size();
    } else {
      FResumeAt = std::max<int64_t>(FileSizeOf(FLocalFileName), 0);
    }
  }
  // With no offset the step ends at once with success and no REST is sent, so a sequence goes
  // straight on to RETR or STOR.
  if (FResumeAt <= 0) {
    if (!CheckReady()) return;
    // Outside a sequence the request type is set here, since ExecAsync and its BeginRequest are
    // not reached.
    if (!FHighLevelFlag) FRequestType = ftpRqRestartAt;
    FRequestDoneFlag = false;
    TriggerRequestDone(0);
    return;
  }
  ExecAsync(ftpRqRestartAt, "REST " + std::to_string(FResumeAt), {}, nullptr);
}

// ---------------------------------------------------------------- data connection

void TCustomFtpClient::ResetDataSocket() {
  // Returns the data socket to an unbound TCP socket on any address and port, with no handlers, so
  // events from the previous transfer cannot reach the new one.
  if (FDataSocket->State() != wsClosed) FDataSocket->Abort();
  FDataSocket->OnSessionConnected = nullptr;
  FDataSocket->OnSessionAvailable = nullptr;
  FDataSocket->OnDataAvailable = nullptr;
  FDataSocket->OnDataSent = nullptr;
  FDataSocket->OnSessionClosed = nullptr;
  FDataSocket->SetBufSize(kBlockSize);
  FDataSocket->SetProto("tcp");
  FDataSocket->SetAddr("0.0.0.0");
  FDataSocket->SetPort("0");
}

// Passive mode sends PASV, and JudgeReply keeps the reply for StartDownload. Active mode listens
// on the control connection's local interface, on a port the system picks, and tells the server
// with PORT.
void TCustomFtpClient::DataPort() {
  if (!CheckReady()) return;
  if (!Connected()) {
    HandleError("FTP component not connected");
    return;
  }
  FFct = ftpFctDataPort;
  FPasvResponse.clear();
  ResetDataSocket();
  if (FPassive) {
    ExecAsync(ftpRqDataPort, "PASV", {200, 227}, nullptr);
    return;
  }
  FDataSocket->SetLingerOnOff(wsLingerOn);
  FDataSocket->SetLingerTimeout(10);
  // Servers may connect as soon as PORT is accepted, before the transfer command.
  FDataReady = false;
  FDataSocket->OnSessionAvailable = [this](TObject* S, uint16_t E) { DataSessionAvailable(S, E); };
  TSockAddrIn local{};
  int32_t len = int32_t(sizeof local);
  FControlSocket->GetSockName(local, len);
  // Only the interface the server already talks to listens: nobody reaching
  // this machine by another address can slip a connection in.
  FDataSocket->SetAddr(WsInetNtoa(local.sin_addr));
  FDataSocket->Listen();
  // An unreadable port string becomes 0.
  const uint16_t port = uint16_t(StrToIntDef(FDataSocket->GetXPort(), 0));
  uint32_t addr = WsNtohl(local.sin_addr);
  // For this control socket address string, a fixed address replaces the one from GetSockName in
  // the PORT line.
  if (FControlSocket->Addr() == "127.0.0.1") addr = 0x7F000001;
  ExecAsync(ftpRqDataPort, FtpPortLine(addr, port), {200, 227}, nullptr);
}

void TCustomFtpClient::Stor() { StartTransfer(ftpFctStor); }
void TCustomFtpClient::Appe() { StartTransfer(ftpFctAppe); }
void TCustomFtpClient::Retr() { StartTransfer(ftpFctRetr); }
void TCustomFtpClient::List() { StartTransfer(ftpFctList); }
void TCustomFtpClient::Nlst() { StartTransfer(ftpFctNlst); }

namespace {

// Any function not listed, NLST included, maps to NLST.
const char* TransferVerb(TFtpFct F) {
  switch (F) {
    case ftpFctStor: return "STOR";
    case ftpFctAppe: return "APPE";
    case ftpFctRetr: return "RETR";
    case ftpFctList: return "LIST";
    default: return "NLST";
  }
}

// As with TransferVerb, the default covers NLST.
TFtpRequest TransferRequest(TFtpFct F) {
  switch (F) {
    case ftpFctStor: return ftpRqPut;
    case ftpFctAppe: return ftpRqAppend;
    case ftpFctRetr: return ftpRqGet;
    case ftpFctList: return ftpRqDir;
    default: return ftpRqLs;
  }
}

}  // namespace

// Shared start of STOR, APPE, RETR, LIST and NLST. A local file or stream is needed except for a
// download shown through OnDisplayFile. All per-transfer flags are reset here because
// CheckTransferDone waits on both the final reply and the data close.
void TCustomFtpClient::StartTransfer(TFtpFct Fct) {
  if (!CheckReady()) return;
  FUpload = Fct == ftpFctStor || Fct == ftpFctAppe;
  if (!Connected()) {
    HandleError(std::string(FUpload ? "STOR/APPE" : TransferVerb(Fct)) + ": not connected");
    return;
  }
  if (FLocalFileName.empty() && !FLocalStream && (FUpload || !FDisplayFileFlag)) {
    HandleError("LocalFileName empty");
    return;
  }
  if (!FHighLevelFlag) {
    FRequestType = TransferRequest(Fct);
    FErrorMessage.clear();
  }
  CommandLine(TransferVerb(Fct), FHostFileName);  // refused here, before the local file is touched
  FFct = Fct;
  BeginRequest(TransferRequest(Fct));
  FByteCount = 0;
  FReplyAllowsTransfer = FFinalReplySeen = FDataClosed = FEof = false;
  // In active mode a data connection the server already made after PORT is kept; otherwise the
  // transfer waits for DataConnected.
  FDataReady = !FPassive && FDataReady && FDataSocket->State() == wsConnected;
  FDataCloseError = FTransferError = 0;
  FTransferMessage.clear();
  FDisplayPartial.clear();
  if (FUpload) {
    StartUpload(Fct);
  } else {
    StartDownload(Fct);
  }
}

// OnReadyToTransmit may cancel before the file is opened. A caller's FLocalStream is used but not
// owned; otherwise the file is opened read-only and owned by FOwnStream.
bool TCustomFtpClient::OpenLocalForUpload() {
  if (OnReadyToTransmit) {
    bool cancel = false;
    OnReadyToTransmit(this, cancel);
    if (cancel) {
      FailRequest(426, "426 Transmit cancelled by application");
      return false;
    }
  }
  try {
    if (FLocalStream) {
      FStream = FLocalStream;
    } else {
      FOwnStream = std::make_unique<TFileStream>(FLocalFileName, fmOpenRead | ShareFlags(FShareMode));
      FStream = FOwnStream.get();
    }
    // Taken before seeking, so the upload check compares offset plus bytes sent with the whole
    // size, e.g. a 1000-byte file resumed at 400 must send 600.
    FExpectedSize = FStream->Size();
    if (FResumeAt > 0) FStream->Seek(FResumeAt, soBeginning);
  } catch (const Exception&) {
    CloseLocal();
    FailRequest(426, "426 Unable to open local file " + FLocalFileName);
    return false;
  }
  return true;
}

// Display-only listings need no stream. A resume writes into the existing file at the offset,
// while a fresh download goes to an atomic file that CommitLocal puts in place.
bool TCustomFtpClient::OpenLocalForDownload() {
  if (FDisplayFileFlag && !FLocalStream) return true;
  try {
    if (FLocalStream) {
      FStream = FLocalStream;
    } else if (FResumeAt > 0 && FileExists(FLocalFileName)) {
      FOwnStream = std::make_unique<TFileStream>(FLocalFileName, fmOpenReadWrite | ShareFlags(FShareMode));
      FStream = FOwnStream.get();
    } else {
      // The user's file is replaced only once the whole transfer is in: a
      // refused or cut download leaves it as it was.
      auto file = std::make_unique<TAtomicFileStream>(FLocalFileName);
      FNewFile = file.get();
      FOwnStream = std::move(file);
      FStream = FOwnStream.get();
    }
    if (FResumeAt > 0) FStream->Seek(FResumeAt, soBeginning);
  } catch (const Exception&) {
    CloseLocal();
    FailRequest(426, "426 Unable to open local file " + FLocalFileName);
    return false;
  }
  return true;
}

// May run any number of times; a caller's FLocalStream is only let go, because only FOwnStream is
// reset.
void TCustomFtpClient::CloseLocal() {
  FNewFile = nullptr;  // not committed: the temporary file goes with the stream
  FOwnStream.reset();
  FStream = nullptr;
}

// Only a fresh download file needs committing, since resumed files and caller streams were written
// in place. A failed commit drops the temporary file and returns false, which CheckTransferDone
// turns into 426.
bool TCustomFtpClient::CommitLocal() {
  if (!FNewFile) return true;
  try {
    FNewFile->Commit();
  } catch (const Exception&) {
    CloseLocal();
    return false;
  }
  CloseLocal();
  return true;
}

void TCustomFtpClient::StartUpload(TFtpFct Fct) {
  if (!OpenLocalForUpload()) return;
  StartDownload(Fct);  // the data connection is made the same way in both directions
}

// For an upload the stream is already open. Passive mode connects first and sends the verb from
// the connect callback; active mode sends the verb now and the server connects to the listener.
void TCustomFtpClient::StartDownload(TFtpFct Fct) {
  if (!FUpload && !OpenLocalForDownload()) return;
  FDataSocket->OnSessionClosed = [this](TObject* S, uint16_t E) { DataClosed(S, E); };
  FDataSocket->OnDataSent = [this](TObject* S, uint16_t E) { DataSent(S, E); };
  FDataSocket->OnDataAvailable = [this](TObject* S, uint16_t E) { DataAvailable(S, E); };
  // Built directly, because StartTransfer already ran CommandLine's line-break check.
  const std::string cmd = FtpCommandLine(TransferVerb(Fct), FHostFileName);
  if (FPassive) {
    uint8_t addr[4];
    uint16_t port = 0;
    // Only the port from the PASV reply is used; a reply that cannot be parsed fails the request
    // with 550.
    if (!ParsePasvReply(FPasvResponse, addr, port)) {
      CloseLocal();
      FailRequest(550, "550 Invalid passive mode reply: " + FPasvResponse);
      return;
    }
    FDataSocket->OnSessionConnected = [this, cmd](TObject* S, uint16_t E) {
      DataConnected(S, E);
      // A connect that finishes after the request ended or was aborted sends nothing.
      if (E == 0 && !FRequestDoneFlag && FState != ftpAbort) {
        FNext = &TCustomFtpClient::TransferFirstReply;
        FOkResponses = {150, 125};
        FMulti.Reset();
        SetState(ftpWaitingResponse);
        SendCommand(cmd);
      }
    };
    try {
      // The data connection goes to the control connection's host: the address
      // in the reply is not trusted.
      FDataSocket->SetAddr(FControlSocket->Addr());
      FDataSocket->SetPort(std::to_string(port));
      FDataSocket->SetLingerOnOff(wsLingerOff);
      ApplySocks(*FDataSocket);
      SetState(ftpInternalReady);
      FDataSocket->Connect();
    } catch (const Exception& E) {
      CloseLocal();
      FailRequest(FUpload ? 426 : 550, (FUpload ? "426 " : "550 ") + ExceptionClassName(E) + ": " + E.Message());
    }
    return;
  }
  FNext = &TCustomFtpClient::TransferFirstReply;
  FOkResponses = {150, 125};
  FMulti.Reset();
  SetState(ftpWaitingResponse);
  SendCommand(cmd);
}

// Stores the start time for the statistics line. An upload starts here only if the go-ahead reply
// already came; otherwise TransferFirstReply starts it.
void TCustomFtpClient::DataConnected(TObject*, uint16_t Error) {
  if (Error != 0) {
    CloseLocal();
    FailRequest(550, "550 Unable to establish data connection, error #" + std::to_string(Error));
    return;
  }
  FStartTick = TickCount64();
  FDataReady = true;
  if (FUpload && FReplyAllowsTransfer) PostMessage(FWindowHandle, WM_FTP_SENDDATA);
}

void TCustomFtpClient::DataSessionAvailable(TObject*, uint16_t Error) {
  // A failed accept leaves the listener waiting.
  if (Error != 0) return;
  const TSocket h = FDataSocket->Accept();
  if (h == INVALID_SOCKET) return;
  // Whoever connects first would otherwise feed or receive the file: only the
  // server's own address may connect; anyone else is turned away and the
  // listener keeps waiting.
  TSockAddrIn peer{}, server{};
  int32_t len = int32_t(sizeof server);
  if (WsGetPeerName(h, peer) != 0 || !FControlSocket || FControlSocket->GetPeerName(server, len) != 0 ||
      peer.sin_addr != server.sin_addr) {
    Display("! Data connection from " + WsInetNtoa(peer.sin_addr) + " refused");
    WsCloseSocket(h);
    return;
  }
  FDataSocket->Dup(h);
  FDataSocket->SetLingerOnOff(wsLingerOff);
  FDataSocket->SetLingerTimeout(10);
  DataConnected(FDataSocket, 0);
}

// Continuation after the first reply to the verb, with 150 or 125 accepted. Afterwards the final
// reply must be 226 or 250, and for downloads 125 is accepted too.
void TCustomFtpClient::TransferFirstReply() {
  if (FRequestResult != 0) {
    // The server refused the transfer.
    if (FDataSocket->State() != wsClosed) FDataSocket->Abort();
    CloseLocal();
    TriggerRequestDone(FRequestResult);
    return;
  }
  FReplyAllowsTransfer = true;
  FOkResponses = FUpload ? std::vector<int32_t>{226, 250} : std::vector<int32_t>{125, 226, 250};
  FNext = &TCustomFtpClient::TransferFinalReply;
  FMulti.Reset();
  SetState(ftpWaitingResponse);
  if (FUpload && FDataReady) PostMessage(FWindowHandle, WM_FTP_SENDDATA);
}

// A refused final reply ends the request at once. An accepted one only sets FFinalReplySeen, since
// the data connection may still be delivering bytes.
void TCustomFtpClient::TransferFinalReply() {
  if (FRequestResult != 0) {
    Display(std::string("! ") + TransferVerb(FFct) + " Failed");
    if (FDataSocket->State() != wsClosed) FDataSocket->Abort();
    CloseLocal();
    TriggerRequestDone(FRequestResult);
    return;
  }
  FFinalReplySeen = true;
  CheckTransferDone();
}

// Only the first local error is kept. When no close event has come yet, DataClosed is called
// directly so that CheckTransferDone still runs.
void TCustomFtpClient::FailTransfer(const std::string& Shown, const std::string& Message) {
  Display(Shown);
  if (FTransferError == 0) {
    FTransferError = 426;
    FTransferMessage = Message;
  }
  CloseLocal();
  // An abortive close, so the server sees the transfer fail rather than end.
  if (FDataSocket->State() != wsClosed) FDataSocket->Abort();
  if (!FDataClosed) DataClosed(FDataSocket, 0);
}

void TCustomFtpClient::SendNextBlock() {
  // Data-sent events also come from a proxy handshake: send only once both the
  // connection and the server's go-ahead are there.
  if (!FUpload || !FDataReady || !FReplyAllowsTransfer || FEof || FDataClosed || !FStream || FState == ftpAbort) return;
  if (FDataSocket->State() != wsConnected) return;
  bool abort = false;
  // Progress is reported as an absolute position, e.g. 400 resumed plus 600 sent gives 1000.
  if (OnProgress) OnProgress(this, FByteCount + FResumeAt, abort);
  ProgressMade();
  if (abort) {
    FailTransfer("! Abort requested", "426 Transfer aborted by application");
    return;
  }
  FSendBuf.resize(kBlockSize);
  uint8_t* buf = FSendBuf.data();
  int32_t n = 0;
  try {
    n = FStream->Read(buf, kBlockSize);
  } catch (const Exception&) {
    n = -1;
  }
  if (n < 0 || (n == 0 && FStream->Position() < FExpectedSize)) {
    // A short read before the size the file had at the start is a read error.
    FailTransfer("! Error reading file", "426 Error reading local file " + FLocalFileName);
    return;
  }
  // End of file: a graceful close tells the server the upload is complete.
  if (n == 0) {
    FEof = true;
    FDataSocket->Close();
    return;
  }
  // The next block follows from DataSent, so only one block is read per event.
  if (FDataSocket->Send(buf, n) < 0) {
    FailTransfer("! Error #" + std::to_string(FDataSocket->LastError()) + " sending data",
                 "426 Error sending data");
    return;
  }
  FByteCount += n;
}

void TCustomFtpClient::DataSent(TObject*, uint16_t Error) {
  if (Error != 0) {
    FailTransfer("! Error #" + std::to_string(Error) + " sending data", "426 Error sending data");
    return;
  }
  SendNextBlock();
}

// Reads up to kRecvBlock per event. The data is written to the stream, or split into lines for
// OnDisplayFile when there is none. A failed write records 426 and shuts the socket down, so the
// failure surfaces through DataClosed.
void TCustomFtpClient::DataAvailable(TObject*, uint16_t) {
  if (FUpload) return;
  char buf[kRecvBlock];
  bool abort = false;
  if (OnProgress) OnProgress(this, FByteCount + FResumeAt, abort);
  ProgressMade();
  if (abort) {
    FailTransfer("! Abort requested", "426 Transfer aborted by application");
    return;
  }
  const int32_t n = FDataSocket->Receive(buf, kRecvBlock);
  if (n < 0) {
    const int32_t err = FDataSocket->LastError();
    // Error 10035 is passed over without a message or shutdown; any other error shuts both
    // directions down.
    if (err != 10035) {
      Display("! Data: Receive error " + std::to_string(err));
      FDataSocket->Shutdown(2);
    }
    return;
  }
  if (n == 0) return;
  FByteCount += n;
  if (FStream) {
    bool ok = false;
    try {
      ok = FStream->Write(buf, n) == n;
    } catch (const Exception&) {
    }
    if (!ok) {
      Display("! Error writing local file");
      if (FTransferError == 0) {
        FTransferError = 426;
        FTransferMessage = "426 Error writing local file " + FLocalFileName;
      }
      FDataSocket->Shutdown(2);
    }
  } else if (FDisplayFileFlag) {
    WriteDisplayLines(buf, n);
  }
}

// Each CR or LF ends a line and empty lines are dropped, so CRLF yields one line. A trailing
// partial line waits in FDisplayPartial, e.g. "a\r\nb" shows "a" and keeps "b" for the next data
// or DataClosed.
void TCustomFtpClient::WriteDisplayLines(const char* Data, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) {
    const char c = Data[i];
    if (c == '\r' || c == '\n') {
      if (!FDisplayPartial.empty() && OnDisplayFile) OnDisplayFile(this, FDisplayPartial);
      FDisplayPartial.clear();
    } else {
      FDisplayPartial += c;
    }
  }
}

void TCustomFtpClient::DataClosed(TObject*, uint16_t Error) {
  // The close event and FailTransfer may both arrive here, but it runs once per transfer.
  if (FDataClosed) return;
  FDataClosed = true;
  FDataCloseError = Error;
  if (!FUpload) {
    // Bytes that came with the close are read before the end is judged.
    while (FDataSocket && FDataSocket->State() == wsConnected && FDataSocket->RcvdCount() > 0) DataAvailable(FDataSocket, 0);
    if (!FDisplayPartial.empty() && OnDisplayFile) OnDisplayFile(this, FDisplayPartial);
    FDisplayPartial.clear();
  }
  CheckTransferDone();
}

// Called from DataClosed and TransferFinalReply, so it reports only once the data side is closed
// and, on success, the final reply has come. Checks run in this order: local error, close error,
// commit, statistics, then the upload byte count.
void TCustomFtpClient::CheckTransferDone() {
  if (!FDataClosed || FRequestDoneFlag) return;
  if (FTransferError != 0) {
    // Whatever the server says, a transfer we broke off did not succeed.
    CloseLocal();
    FErrorMessage = FTransferMessage;
    FStatusCode = FTransferError;
    // Returns without reporting while the first reply to the verb is still awaited.
    if (FState == ftpWaitingResponse && !FFinalReplySeen && !FReplyAllowsTransfer) return;
    TriggerRequestDone(FTransferError);
    return;
  }
  if (!FFinalReplySeen) return;
  uint16_t error = FDataCloseError;
  if (error == 0 && !CommitLocal()) {
    error = 426;
    FErrorMessage = "426 Error writing local file " + FLocalFileName;
  }
  CloseLocal();
  Display(FtpStatisticsLine(FByteCount, int64_t(TickCount64() - FStartTick)));
  // E.g. a 1000-byte file resumed at 400 needs FByteCount 600; any other count is 426 "Upload
  // incomplete".
  if (error == 0 && FUpload && FByteCount + FResumeAt != FExpectedSize) {
    error = 426;
    FErrorMessage = "426 Upload incomplete";
  }
  // A close error with no message gets a text built from its code.
  if (error != 0 && FErrorMessage.empty()) FErrorMessage = WinsockReply("426 ", error);
  TriggerRequestDone(error);
}

// ---------------------------------------------------------------- multi-step

void TCustomFtpClient::Connect() { HighLevelAsync(ftpRqConnect, {ftpFctOpen, ftpFctUser, ftpFctPass}); }
// Sequences without Open, User and Pass need a session that is already logged in, because DataPort
// and the transfer refuse to start without a connection.
void TCustomFtpClient::Get() { HighLevelAsync(ftpRqGet, {ftpFctDataPort, ftpFctRetr}); }
void TCustomFtpClient::Put() { HighLevelAsync(ftpRqPut, {ftpFctDataPort, ftpFctStor}); }
void TCustomFtpClient::Append() { HighLevelAsync(ftpRqAppend, {ftpFctDataPort, ftpFctAppe}); }
void TCustomFtpClient::Dir() { HighLevelAsync(ftpRqDir, {ftpFctDataPort, ftpFctList}); }
void TCustomFtpClient::Ls() { HighLevelAsync(ftpRqLs, {ftpFctDataPort, ftpFctNlst}); }
void TCustomFtpClient::RestartGet() {
  HighLevelAsync(ftpRqRestartGet, {ftpFctDataPort, ftpFctRestartAt, ftpFctRetr});
}
void TCustomFtpClient::RestartPut() {
  HighLevelAsync(ftpRqRestartPut, {ftpFctDataPort, ftpFctRestartAt, ftpFctStor});
}
void TCustomFtpClient::Rename() { HighLevelAsync(ftpRqRename, {ftpFctRenameFrom, ftpFctRenameTo}); }

namespace {
// Full sequences add login and QUIT around their steps; their CWD is skipped by SkipStep when
// FHostDirName is empty.
const TFtpFctSet kLogin{ftpFctOpen, ftpFctUser, ftpFctPass};
TFtpFctSet With(std::initializer_list<TFtpFct> More) { return kLogin + TFtpFctSet(More) + TFtpFctSet{ftpFctQuit}; }
}  // namespace

void TCustomFtpClient::FullGet() { HighLevelAsync(ftpRqFullGet, With({ftpFctCwd, ftpFctTypeSet, ftpFctDataPort, ftpFctRetr})); }
void TCustomFtpClient::FullPut() { HighLevelAsync(ftpRqFullPut, With({ftpFctCwd, ftpFctTypeSet, ftpFctDataPort, ftpFctStor})); }
void TCustomFtpClient::FullAppend() {
  HighLevelAsync(ftpRqFullPut, With({ftpFctCwd, ftpFctTypeSet, ftpFctDataPort, ftpFctAppe}));
}
void TCustomFtpClient::FullRestartGet() {
  HighLevelAsync(ftpRqFullRestartGet, With({ftpFctCwd, ftpFctTypeSet, ftpFctDataPort, ftpFctRestartAt, ftpFctRetr}));
}
void TCustomFtpClient::FullRestartPut() {
  HighLevelAsync(ftpRqFullRestartPut, With({ftpFctCwd, ftpFctTypeSet, ftpFctDataPort, ftpFctRestartAt, ftpFctStor}));
}
void TCustomFtpClient::FullDir() { HighLevelAsync(ftpRqFullDir, With({ftpFctCwd, ftpFctDataPort, ftpFctList})); }
void TCustomFtpClient::FullLs() { HighLevelAsync(ftpRqFullLs, With({ftpFctCwd, ftpFctDataPort, ftpFctNlst})); }
void TCustomFtpClient::FullSyst() { HighLevelAsync(ftpRqFullSyst, With({ftpFctSyst})); }
void TCustomFtpClient::FullMkd() { HighLevelAsync(ftpRqFullMkd, With({ftpFctCwd, ftpFctMkd})); }
void TCustomFtpClient::FullRmd() { HighLevelAsync(ftpRqFullRmd, With({ftpFctCwd, ftpFctRmd})); }
void TCustomFtpClient::FullDele() { HighLevelAsync(ftpRqFullDele, With({ftpFctCwd, ftpFctDele})); }
void TCustomFtpClient::FullQuote() { HighLevelAsync(ftpRqFullQuote, With({ftpFctCwd, ftpFctQuote})); }
void TCustomFtpClient::FullRename() {
  HighLevelAsync(ftpRqFullRename, With({ftpFctCwd, ftpFctRenameFrom, ftpFctRenameTo}));
}
void TCustomFtpClient::FullSize() { HighLevelAsync(ftpRqSize, With({ftpFctCwd, ftpFctSize})); }

// ---------------------------------------------------------------- synchronous

TFtpClient::TFtpClient(TComponent* AOwner) : TCustomFtpClient(AOwner) {}

// Applied to each socket that still exists; a freed socket is skipped.
void TFtpClient::SetMultiThreaded(bool V) {
  FMultiThreaded = V;
  if (FControlSocket) FControlSocket->SetMultiThreaded(V);
  if (FDataSocket) FDataSocket->SetMultiThreaded(V);
}

// Every progress event moves the deadline forward by FTimeout, so a long transfer that keeps
// moving does not time out.
void TFtpClient::ProgressMade() { MoveDeadline(FTimeout); }

// An earlier message, e.g. a 501 from RefuseRequest, is kept over the exception's text.
void TCustomFtpClient::StartRefused(const Exception& E) {
  if (FErrorMessage.empty()) FErrorMessage = E.Message();
}

// Starts the given command and waits up to FTimeout through TRequestClient::Sync; the cast is
// needed because Start is a member of TCustomFtpClient.
bool TFtpClient::Sync(void (TCustomFtpClient::*Start)()) {
  return TRequestClient::Sync([&] { (static_cast<TCustomFtpClient*>(this)->*Start)(); }, FTimeout);
}

}  // namespace kv
