/*
 * Runs a POP3 session over one socket, driven by the socket's events. Each command checks the
 * client and protocol state, then ExecAsync sends one line and leaves the client in
 * pop3WaitingResponse. HandleLine takes each reply line as one of three things: the banner, a line
 * of a multi-line listing, or a status reply for JudgeReply. On +OK, JudgeReply moves to the
 * command's next protocol state and either runs its follow-up (FNext) or reports the request done.
 * QUIT ends in one of three ways: on the server's close, on its reply by closing the socket here,
 * or when FQuitTimer fires. TSyncPop3Client starts any command through Sync and waits for its
 * report.
 */
#include "net/pop3_client.h"

#include <algorithm>

#include "platform/rtl/strings.h"
#include "platform/ui/message_window.h"
#include "platform/ui/timer.h"

namespace kv {

namespace {

// A server that neither answers QUIT nor closes is dropped after this long.
constexpr uint32_t kQuitTimeoutMs = 10000;

}  // namespace

// Step numbers are the TPop3Fct values below pop3FctNone, so RunStep can cast them back, and
// pop3FctQuit is the step that still runs after a failure.
TCustomPop3Client::TCustomPop3Client(TComponent* AOwner) : TRequestClient(AOwner, pop3FctNone, pop3FctQuit) {
  FSocket = new TNetSocket(nullptr);
  // Pointing FReplyLines at FLines makes SendLine pull unread server bytes into FLines before each
  // command, and makes ReceiveLines treat those bytes as no answer to it.
  FReplyLines = &FLines;
  FSocket->OnDnsLookupDone = [this](TObject* S, uint16_t E) { SocketLookupDone(S, E); };
  FSocket->OnSessionConnected = [this](TObject* S, uint16_t E) { SocketConnected(S, E); };
  FSocket->OnDataAvailable = [this](TObject* S, uint16_t E) { SocketDataAvailable(S, E); };
  FSocket->OnSessionClosed = [this](TObject* S, uint16_t E) { SocketClosed(S, E); };
  // The timer stays off until Quit arms it, so it only bounds how long a QUIT waits for the
  // server.
  FQuitTimer = new TTimer(this);
  FQuitTimer->SetEnabled(false);
  FQuitTimer->SetInterval(kQuitTimeoutMs);
  FQuitTimer->SetOnTimer([this](TObject*) { QuitTimedOut(); });
}

TCustomPop3Client::~TCustomPop3Client() {
  // The handlers are cleared first so that nothing the socket raises while it is deleted calls
  // back into this client.
  FSocket->OnDnsLookupDone = nullptr;
  FSocket->OnSessionConnected = nullptr;
  FSocket->OnDataAvailable = nullptr;
  FSocket->OnSessionClosed = nullptr;
  delete FSocket;
}

void TCustomPop3Client::Display(const std::string& Msg) {
  if (OnDisplay) OnDisplay(this, Msg);
}

void TCustomPop3Client::SetProtocolState(TPop3ProtocolState V) {
  FProtocolState = V;
  if (OnStateChange) OnStateChange(this);
}

// pop3InternalReady is the state between the steps of a chain, so a step may start a command there
// as well as a caller in pop3Ready.
void TCustomPop3Client::CheckReady() {
  if (FState != pop3Ready && FState != pop3InternalReady) throw Pop3Exception("POP3 component not ready");
}

// Inside a chain NextHighLevel catches this exception, and StepRefused keeps the message stored
// here because FErrorMessage is no longer empty.
void TCustomPop3Client::RefuseNow(const std::string& Msg) {
  FErrorMessage = Msg;
  Display(Msg);
  throw Pop3Exception(Msg);
}

// FNext, when set, runs after a +OK reply in place of the report, and NextState is taken only on
// +OK. FLineKind is reset here, so callers that need a line kind set it after this call.
void TCustomPop3Client::ExecAsync(TPop3Request RqType, const std::string& Cmd, TPop3ProtocolState NextState,
                                  TNext Next) {
  CheckReady();
  if (!FConnected) throw Pop3Exception("POP3 component not connected");
  BeginRequest(RqType);
  FNextProtocolState = NextState;
  FNext = Next;
  FInMultiLine = false;
  FLineKind = lkNone;
  FState = pop3WaitingResponse;
  SendLine(FSocket, Cmd);
}

void TCustomPop3Client::HighLevelAsync(TPop3Request RqType, TPop3FctSet Fcts) {
  CheckReady();
  StartSteps(RqType, Fcts.ToMask());
}

void TCustomPop3Client::RunStep(int Step) {
  switch (TPop3Fct(Step)) {
    case pop3FctConnect: Connect(); break;
    case pop3FctUser: User(); break;
    case pop3FctPass: Pass(); break;
    case pop3FctRPop: RPop(); break;
    case pop3FctDele: Dele(); break;
    case pop3FctNoop: Noop(); break;
    case pop3FctList: List(); break;
    case pop3FctRset: Rset(); break;
    case pop3FctAPop: APop(); break;
    case pop3FctRetr: Retr(); break;
    case pop3FctTop: Top(); break;
    case pop3FctStat: Stat(); break;
    case pop3FctUidl: Uidl(); break;
    case pop3FctLast: Last(); break;
    case pop3FctQuit: Quit(); break;
    case pop3FctNone: break;
  }
}

// A message from RefuseNow is kept, and only a bare exception fills FErrorMessage.
void TCustomPop3Client::StepRefused(const Exception& E) {
  if (FErrorMessage.empty()) FErrorMessage = E.Message();
  FState = pop3InternalReady;
}

void TCustomPop3Client::RaiseRequestDone(uint16_t RqType, uint16_t Error) {
  if (OnRequestDone) OnRequestDone(this, RqType, Error);
}

// ---------------------------------------------------------------- connection

void TCustomPop3Client::Connect() {
  // The old timestamp and buffered lines are dropped so that APOP and the banner check see only
  // the new session.
  CheckReady();
  if (FConnected) throw Pop3Exception("POP3 component already connected");
  BeginRequest(pop3RqConnect);
  FTimestamp.clear();
  FLines.Clear();
  FQuitReplied = FQuitting = false;
  FState = pop3DnsLookup;
  FSocket->DnsLookup(FHost);
}

void TCustomPop3Client::SocketLookupDone(TObject*, uint16_t Error) {
  // A lookup result that arrives after Abort or another request changed the state is ignored.
  if (FState == pop3DnsLookup) ConnectAfterLookup(*FSocket, Error, FPort, "-ERR ", true);
}

void TCustomPop3Client::SocketConnected(TObject*, uint16_t Error) {
  if (Error != 0) {
    ConnectionFailed(*FSocket, Error, "-ERR ");
    return;
  }
  // The connect request is not reported yet: it ends when the banner arrives and HandleLine judges
  // it.
  FConnected = true;
  FState = pop3WaitingBanner;
}

void TCustomPop3Client::SocketDataAvailable(TObject*, uint16_t) { ReceiveLines(*FSocket, FLines); }

void TCustomPop3Client::HandleLine(const std::string& Line) {
  FLastResponse = Line;
  if (OnResponse) OnResponse(this, Line);
  if (FState == pop3WaitingBanner) {
    Display("< " + Line);
    // On -ERR the request is reported with 500 before the socket is closed, so the close finds
    // FRequestDoneFlag set and reports nothing more.
    if (!Pop3ReplyOk(Line)) {
      FStatusCode = 500;
      FErrorMessage = Line;
      FState = pop3InternalReady;
      TriggerRequestDone(500);
      FSocket->Close();
      return;
    }
    FStatusCode = 0;
    FTimestamp = ApopTimestamp(Line);
    SetProtocolState(pop3WaitingUser);
    // FState is pop3Connected only while OnSessionConnected runs, then pop3InternalReady, so a
    // chain's next step such as USER passes CheckReady.
    FState = pop3Connected;
    if (OnSessionConnected) OnSessionConnected(this, 0);
    FState = pop3InternalReady;
    TriggerRequestDone(0);
    return;
  }
  // Lines that come when no command is pending are only displayed.
  if (FState != pop3WaitingResponse) {
    Display("< " + Line);
    return;
  }
  // During a listing every line is data until Pop3DataLine rejects one. That ends the listing: the
  // end handler for FLineKind runs and the request is reported with 0.
  if (FInMultiLine) {
    FLastLine = Line;
    if (!Pop3DataLine(FLastLine)) {
      const TNotifyEvent& end = FLineKind == lkList ? OnListEnd : FLineKind == lkUidl ? OnUidlEnd : OnMessageEnd;
      FInMultiLine = false;
      if (end) end(this);
      TriggerRequestDone(0);
      return;
    }
    if (FLineKind == lkList) {
      const TPop3Numbers n = ParsePop3Numbers(FLastLine);
      FMsgNum = n.First;
      FMsgSize = n.Second;
      if (OnListLine) OnListLine(this);
    } else if (FLineKind == lkUidl) {
      ParseUidlLine(FLastLine, FMsgNum, FMsgUidl);
      if (OnUidlLine) OnUidlLine(this);
    } else if (OnMessageLine) {
      OnMessageLine(this);
    }
    return;
  }
  JudgeReply();
}

void TCustomPop3Client::JudgeReply() {
  Display("< " + FLastResponse);
  // On -ERR the follow-up is dropped so no parser runs on an error reply, while a QUIT still goes
  // through QuitDone so the socket gets closed.
  if (!Pop3ReplyOk(FLastResponse)) {
    FStatusCode = 500;
    FErrorMessage = FLastResponse;
    FNext = nullptr;
    if (FQuitting) {
      QuitDone();
      return;
    }
    TriggerRequestDone(500);
    return;
  }
  FStatusCode = 0;
  if (FQuitting) {
    QuitDone();
    return;
  }
  // The new protocol state is set before the follow-up runs. FNext is cleared before the call so
  // that a later reply cannot run it again.
  SetProtocolState(FNextProtocolState);
  if (FNext) {
    TNext next = FNext;
    FNext = nullptr;
    (this->*next)();
    return;
  }
  TriggerRequestDone(0);
}

void TCustomPop3Client::SocketClosed(TObject*, uint16_t Error) {
  const bool wasConnected = FConnected;
  FConnected = false;
  FQuitTimer->SetEnabled(false);
  SetProtocolState(pop3Disconnected);
  if (wasConnected && OnSessionClosed) OnSessionClosed(this, Error);
  // Nothing is reported when no request is pending, after Abort, or when the request was already
  // reported.
  if (FState == pop3Ready || FState == pop3Abort || FRequestDoneFlag) return;
  if (FQuitting) {
    // The server's close ends QUIT whether or not its reply came first.
    FQuitting = false;
    // FQuitReplied means QuitDone or QuitTimedOut stored a result in FRequestResult, and a close
    // with no reply yet counts as success.
    TriggerRequestDone(FQuitReplied ? FRequestResult : 0);
    return;
  }
  if (FInMultiLine) {
    FErrorMessage = "-ERR Disconneced unexpectedly";
    FStatusCode = 500;
    // Clearing FHighLevelFlag makes TriggerRequestDone report at once instead of running later
    // steps, QUIT included.
    FHighLevelFlag = false;
    TriggerRequestDone(500);
    return;
  }
  if (FErrorMessage.empty()) FErrorMessage = "-ERR Connection closed";
  FHighLevelFlag = false;
  TriggerRequestDone(10004);
}

void TCustomPop3Client::Abort() {
  // FState is pop3Abort while the socket is torn down, so a close event raised meanwhile reports
  // nothing. The protocol state is set without SetProtocolState, so OnStateChange does not fire,
  // and no report is posted.
  FState = pop3Abort;
  FQuitTimer->SetEnabled(false);
  FSocket->CancelLookup();
  if (FSocket->State() != wsClosed) FSocket->Abort();
  FConnected = false;
  FHighLevelFlag = false;
  FQuitting = false;
  FProtocolState = pop3Disconnected;
  FState = pop3Ready;
}

// ---------------------------------------------------------------- commands

void TCustomPop3Client::User() {
  CheckReady();
  // The check relies on the order of TPop3ProtocolState: USER is allowed until the session is past
  // pop3WaitingUser.
  if (FProtocolState > pop3WaitingUser) RefuseNow("-ERR USER command invalid now");
  ExecAsync(pop3RqUser, Pop3CommandLine("USER", Trim(FUserName)), pop3WaitingPass, nullptr);
}

void TCustomPop3Client::Pass() {
  CheckReady();
  if (FProtocolState > pop3WaitingPass) RefuseNow("-ERR PASS command invalid now");
  ExecAsync(pop3RqPass, Pop3CommandLine("PASS", Trim(FPassWord)), pop3Transaction, nullptr);
}

void TCustomPop3Client::RPop() {
  CheckReady();
  if (FProtocolState > pop3WaitingPass) RefuseNow("-ERR RPOP command invalid now");
  ExecAsync(pop3RqRPop, Pop3CommandLine("RPOP", Trim(FPassWord)), pop3Transaction, nullptr);
}

void TCustomPop3Client::APop() {
  CheckReady();
  // APOP needs the banner's timestamp. The user name must hold no space or line break, since it
  // shares one command line with the digest made from the timestamp and the password.
  if (FProtocolState != pop3WaitingUser) RefuseNow("-ERR APOP command invalid now");
  if (FTimestamp.empty()) throw Pop3Exception("-ERR Server do not support APOP (no timestamp)");
  const std::string user = Trim(FUserName);
  if (HasLineBreak(user) || user.find(' ') != std::string::npos)
    throw Pop3Exception("-ERR Invalid user name for APOP");
  ExecAsync(pop3RqAPop, Pop3CommandLine("APOP", user + " " + ApopDigest(FTimestamp, Trim(FPassWord))),
            pop3Transaction, nullptr);
}

void TCustomPop3Client::Quit() {
  CheckReady();
  // Without a connection, QUIT succeeds at once. BeginRequest is not called, so the done flag is
  // reset here for TriggerRequestDone to report, and the request type is set only outside a chain.
  if (!FConnected) {
    if (!FHighLevelFlag) FRequestType = pop3RqQuit;
    FRequestDoneFlag = false;
    TriggerRequestDone(0);
    return;
  }
  ExecAsync(pop3RqQuit, "QUIT", pop3Disconnected, nullptr);
  FQuitting = true;
  FQuitReplied = false;
  FQuitTimer->SetEnabled(true);
}

void TCustomPop3Client::QuitDone() {
  // The reply is in: close ourselves rather than wait for the server to.
  FQuitReplied = true;
  // Any nonzero status is stored as 500. SocketClosed reports it when the close arrives, or
  // through the direct call when the socket is already closed.
  FRequestResult = FStatusCode == 0 ? 0 : 500;
  FQuitTimer->SetEnabled(false);
  if (FSocket->State() != wsClosed)
    FSocket->Close();
  else
    SocketClosed(FSocket, 0);
}

void TCustomPop3Client::QuitTimedOut() {
  FQuitTimer->SetEnabled(false);
  // The timer may fire after QUIT has already ended, and then nothing happens; otherwise the
  // socket is aborted and the request ends with 426.
  if (!FQuitting) return;
  FErrorMessage = "426 Timeout";
  FStatusCode = 426;
  FQuitReplied = true;
  FRequestResult = 426;
  if (FSocket->State() != wsClosed)
    FSocket->Abort();
  else
    SocketClosed(FSocket, 0);
}

void TCustomPop3Client::Stat() {
  CheckReady();
  if (FProtocolState != pop3Transaction) RefuseNow("-ERR STAT command invalid now");
  ExecAsync(pop3RqStat, "STAT", pop3Transaction, &TCustomPop3Client::StatDone);
}

void TCustomPop3Client::StatDone() {
  // Both counts are taken only when the reply text holds two numbers: for example, 2 320 gives
  // FMsgCount 2 and FMsgSize 320, while a single number gives 0 and 0.
  const TPop3Numbers n = ParsePop3Numbers(Pop3ReplyText(FLastResponse));
  FMsgCount = n.HasSecond ? n.First : 0;
  FMsgSize = n.HasSecond ? n.Second : 0;
  TriggerRequestDone(0);
}

void TCustomPop3Client::List() {
  CheckReady();
  if (FProtocolState != pop3Transaction) RefuseNow("-ERR LIST command invalid now");
  // FMsgNum above 0 asks about one message with a single-line reply, and 0 or less asks for the
  // whole listing.
  ExecAsync(pop3RqList, FMsgNum > 0 ? "LIST " + std::to_string(FMsgNum) : "LIST", pop3Transaction,
            &TCustomPop3Client::ListDone);
}

void TCustomPop3Client::ListDone() {
  // A single-line reply is parsed at once; otherwise the listing lines follow through HandleLine.
  if (FMsgNum > 0) {
    const TPop3Numbers n = ParsePop3Numbers(Pop3ReplyText(FLastResponse));
    FMsgNum = n.First;
    FMsgSize = n.Second;
    TriggerRequestDone(0);
    return;
  }
  FLineKind = lkList;
  MultiLineBegin();
}

void TCustomPop3Client::Uidl() {
  CheckReady();
  if (FProtocolState != pop3Transaction) RefuseNow("-ERR UIDL command invalid now");
  ExecAsync(pop3RqUidl, FMsgNum > 0 ? "UIDL " + std::to_string(FMsgNum) : "UIDL", pop3Transaction,
            &TCustomPop3Client::UidlDone);
}

void TCustomPop3Client::UidlDone() {
  if (FMsgNum > 0) {
    ParseUidlLine(Pop3ReplyText(FLastResponse), FMsgNum, FMsgUidl);
    TriggerRequestDone(0);
    return;
  }
  FLineKind = lkUidl;
  MultiLineBegin();
}

void TCustomPop3Client::MultiLineBegin() {
  // FState stays pop3WaitingResponse so the data lines reach the multi-line branch of HandleLine,
  // and the begin handler runs before any of them.
  FInMultiLine = true;
  FState = pop3WaitingResponse;
  const TNotifyEvent& begin =
      FLineKind == lkList ? OnListBegin : FLineKind == lkUidl ? OnUidlBegin : OnMessageBegin;
  if (begin) begin(this);
}

void TCustomPop3Client::Retr() {
  CheckReady();
  if (FProtocolState != pop3Transaction) RefuseNow("-ERR RETR command invalid now");
  ExecAsync(pop3RqRetr, "RETR " + std::to_string(FMsgNum), pop3Transaction, &TCustomPop3Client::MultiLineBegin);
  // Set after ExecAsync, which resets the line kind, so that MultiLineBegin and HandleLine pick
  // the message handlers.
  FLineKind = lkMessage;
}

void TCustomPop3Client::Top() {
  CheckReady();
  if (FProtocolState != pop3Transaction) RefuseNow("-ERR TOP command invalid now");
  // FMsgLines may be 0; for example, FMsgNum 4 with FMsgLines 10 sends TOP 4 10.
  if (FMsgLines < 0) throw Pop3Exception("Invalid MsgLines for TOP command");
  ExecAsync(pop3RqTop, "TOP " + std::to_string(FMsgNum) + " " + std::to_string(FMsgLines), pop3Transaction,
            &TCustomPop3Client::MultiLineBegin);
  FLineKind = lkMessage;
}

void TCustomPop3Client::Dele() {
  CheckReady();
  if (FProtocolState != pop3Transaction) RefuseNow("-ERR DELE command invalid now");
  ExecAsync(pop3RqDele, "DELE " + std::to_string(FMsgNum), pop3Transaction, nullptr);
}

void TCustomPop3Client::Noop() {
  CheckReady();
  if (FProtocolState != pop3Transaction) RefuseNow("-ERR NOOP command invalid now");
  ExecAsync(pop3RqNoop, "NOOP", pop3Transaction, nullptr);
}

void TCustomPop3Client::Last() {
  CheckReady();
  if (FProtocolState != pop3Transaction) RefuseNow("-ERR LAST command invalid now");
  ExecAsync(pop3RqLast, "LAST", pop3Transaction, &TCustomPop3Client::LastDone);
}

void TCustomPop3Client::LastDone() {
  FMsgNum = ParsePop3Numbers(Pop3ReplyText(FLastResponse)).First;
  TriggerRequestDone(0);
}

void TCustomPop3Client::Rset() {
  CheckReady();
  if (FProtocolState != pop3Transaction) RefuseNow("-ERR RSET command invalid now");
  ExecAsync(pop3RqRset, "RSET", pop3Transaction, nullptr);
}

void TCustomPop3Client::Open() {
  if (FConnected) throw Pop3Exception("pop3 component already connected");
  // A failure stops the chain outright, since QUIT is not one of its steps.
  HighLevelAsync(pop3RqOpen, {pop3FctConnect, pop3FctUser, pop3FctPass});
}

// ---------------------------------------------------------------- synchronous

TSyncPop3Client::TSyncPop3Client(TComponent* AOwner) : TPop3Client(AOwner) {}

void TSyncPop3Client::SetMultiThreaded(bool V) {
  FMultiThreaded = V;
  FSocket->SetMultiThreaded(V);
}

bool TSyncPop3Client::Sync(void (TCustomPop3Client::*Start)()) {
  // The cast lets a pointer to a TCustomPop3Client command be called on this object, and FTimeout
  // is in seconds, as Sync expects.
  return TRequestClient::Sync([&] { (static_cast<TCustomPop3Client*>(this)->*Start)(); }, FTimeout);
}

}  // namespace kv
