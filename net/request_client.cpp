/*
 * Drives the requests of a protocol client derived from this class. A command starts with
 * BeginRequest and ends through TriggerRequestDone. That call either hands control to
 * NextHighLevel for a chain's next step, or finishes the request and posts WM_REQUEST_DONE to the
 * hidden window, where WndProc calls RaiseRequestDone. A chain keeps its pending steps as bits in
 * FSteps and runs the lowest first. SendLine and ReceiveLines share FEarlyBytes to set stale lines
 * aside, and WaitForRequest pumps messages until the client is idle or the deadline passes.
 */
#include "net/request_client.h"

#include <algorithm>

#include "net/reply_lines.h"
#include "net/sync_socket.h"
#include "platform/sockets/winsock_errors.h"
#include "platform/ui/message_window.h"

namespace kv {

namespace {
// The request type travels in WParam and the error code in LParam.
constexpr UINT WM_REQUEST_DONE = WM_USER + 1;
}  // namespace

TRequestClient::TRequestClient(TComponent* AOwner, int StepCount, int QuitStep)
    : TComponent(AOwner), FStepPrv(StepCount), FStepCount(StepCount), FQuitStep(QuitStep) {
  EnsureMessageLoop();
  FWindowHandle = AllocateHWnd([this](TMessage& M) { WndProc(M); });
}

TRequestClient::~TRequestClient() {
  DeallocateHWnd(FWindowHandle);
  FWindowHandle = 0;
}

// An exception from the caller's handler goes to BackgroundException instead of leaving the
// message dispatch.
void TRequestClient::WndProc(TMessage& Msg) {
  try {
    if (Msg.Msg == WM_REQUEST_DONE) {
      RaiseRequestDone(uint16_t(Msg.WParam), uint16_t(Msg.LParam));
    } else {
      HandleMessage(Msg);
    }
  } catch (const Exception& E) {
    BackgroundException(E);
  }
}

void TRequestClient::BeginRequest(uint16_t RqType) {
  // Inside a chain, the chain's request type and its first error message are kept.
  if (!FHighLevelFlag) {
    FRequestType = RqType;
    FErrorMessage.clear();
  }
  FRequestDoneFlag = false;
  FRequestResult = 0;
  FEarlyBytes = 0;
}

void TRequestClient::TriggerRequestDone(uint16_t Error) {
  // A second end of the same command, such as a close after a failed reply, is ignored.
  if (FRequestDoneFlag) return;
  FRequestDoneFlag = true;
  FRequestResult = Error;
  StepEnded();
  if (FHighLevelFlag) {
    if (!Aborting()) EnterInternalReady();
    NextHighLevel();
    return;
  }
  RequestEnding();
  if (FStepPrv == FQuitStep && !FLastResponseSave.empty()) {
    // The caller wants the reply of the step before QUIT, not QUIT's.
    FLastResponse = FLastResponseSave;
    FStatusCode = FStatusCodeSave;
  }
  FLastResponseSave.clear();
  // FStepPrv goes back to none, so the next request does not restore this reply.
  FStepPrv = FStepCount;
  EnterReady();
  // Posting lets the caller's handler run after the socket event returns.
  PostRequestDone(Error);
}

void TRequestClient::PostRequestDone(uint16_t Error) { PostMessage(FWindowHandle, WM_REQUEST_DONE, FRequestType, Error); }

void TRequestClient::StartSteps(uint16_t RqType, uint64_t Steps) {
  FRequestType = RqType;
  FErrorMessage.clear();
  FRequestResult = 0;
  FHighLevelResult = 0;
  FHighLevelFlag = true;
  FSteps = Steps;
  FStepPrv = FStepCount;
  FLastResponseSave.clear();
  NextHighLevel();
}

// For example, with USER, PASS and QUIT pending, if USER fails with 500, FHighLevelResult becomes
// 500 and only the quit bit stays. QUIT runs, and the chain then reports 500 rather than QUIT's
// result.
void TRequestClient::NextHighLevel() {
  const uint64_t quit = uint64_t(1) << FQuitStep;
  if (Aborting()) {
    FSteps = 0;
    FHighLevelResult = 426;
    FErrorMessage = "426 Operation aborted.";
  } else if (FRequestResult != 0) {
    // After a failure only QUIT is left, unless it was QUIT that failed.
    if (FHighLevelResult == 0) FHighLevelResult = FRequestResult;
    FSteps = (FSteps & quit) && FStepPrv != FQuitStep ? quit : 0;
  }
  for (int step = 0; step < FStepCount; ++step) {
    const uint64_t bit = uint64_t(1) << step;
    if (!(FSteps & bit)) continue;
    // The bit is cleared before the step runs, because the step's end re-enters this method.
    FSteps &= ~bit;
    if (SkipStep(step)) continue;
    if (step == FQuitStep) {
      FLastResponseSave = FLastResponse;
      FStatusCodeSave = FStatusCode;
    }
    FStepPrv = step;
    try {
      RunStep(step);
    } catch (const Exception& E) {
      // A step refused before sending ends the chain like a failed reply.
      StepRefused(E);
      // Both flags are cleared so TriggerRequestDone reports the whole request, with the chain's
      // first failure, else the step's code, else 500.
      FHighLevelFlag = false;
      FRequestDoneFlag = false;
      TriggerRequestDone(FHighLevelResult ? FHighLevelResult : FRequestResult ? FRequestResult : 500);
    }
    return;
  }
  FHighLevelFlag = false;
  FRequestDoneFlag = false;
  if (!Aborting()) EnterInternalReady();
  TriggerRequestDone(FHighLevelResult);
}

std::string TRequestClient::WinsockReply(const char* Prefix, int32_t Code) {
  return std::string(Prefix) + NetSocketErrorText(Code) + " (Winsock error #" + std::to_string(Code) + ")";
}

void TRequestClient::ConnectAfterLookup(TNetSocket& Socket, uint16_t Error, const std::string& Port,
                                        const char* Prefix, bool WinsockCode) {
  if (Error != 0) {
    FLastResponse = FErrorMessage = WinsockReply(Prefix, Error);
    FStatusCode = 500;
    EnterInternalReady();
    TriggerRequestDone(WinsockCode ? Error : 500);
    return;
  }
  // An exception while setting the address or connecting ends the request with 500, the
  // exception's class and its message.
  try {
    Socket.SetAddr(Socket.DnsResult());
    Socket.SetProto("tcp");
    Socket.SetPort(Port);
    EnterConnecting(Socket);
    Socket.Connect();
  } catch (const Exception& E) {
    FLastResponse = FErrorMessage = std::string(Prefix) + ExceptionClassName(E) + ": " + E.Message();
    FStatusCode = 500;
    EnterInternalReady();
    TriggerRequestDone(500);
  }
}

void TRequestClient::ConnectionFailed(TNetSocket& Socket, uint16_t Error, const char* Prefix) {
  FLastResponse = FErrorMessage = WinsockReply(Prefix, Error);
  FStatusCode = 500;
  EnterInternalReady();
  // The request is reported before the socket is closed, so a close event finds FRequestDoneFlag
  // set.
  TriggerRequestDone(Error);
  if (Socket.State() != wsClosed) Socket.Close();
}

void TRequestClient::ReceiveLines(TNetSocket& Socket, TReplyLineBuffer& Lines) {
  char buf[4096];
  const int32_t n = Socket.Receive(buf, int32_t(sizeof buf));
  if (n <= 0) return;
  Lines.Append(buf, size_t(n));
  std::string line;
  for (;;) {
    // Held minus the count after NextLine is the size of the line just taken. For example, with
    // FEarlyBytes 30, a 20-byte line leaves 10 and a 15-byte line after it leaves 0; both are only
    // displayed.
    const size_t held = Lines.Pending();
    if (!Lines.NextLine(line)) break;
    if (FEarlyBytes > 0 && &Lines == FReplyLines) {
      const size_t used = held - Lines.Pending();
      FEarlyBytes = used < FEarlyBytes ? FEarlyBytes - used : 0;
      Display("< " + line);
      continue;
    }
    HandleLine(line);
  }
}

void TRequestClient::SendLine(TNetSocket* Socket, const std::string& Line) {
  Display("> " + Line);
  if (!Socket || Socket->State() != wsConnected) return;
  if (FReplyLines) {
    // Lines sent before the server saw this command (an unasked line, one left
    // unread) must not be taken for its answer.
    char buf[4096];
    // Reading stops when nothing is waiting or after about 64 KiB, and everything then pending
    // counts as early.
    for (size_t total = 0; total < 65536;) {
      const int32_t avail = Socket->RcvdCount();
      if (avail <= 0) break;
      const int32_t n = Socket->Receive(buf, std::min<int32_t>(avail, int32_t(sizeof buf)));
      if (n <= 0) break;
      FReplyLines->Append(buf, size_t(n));
      total += size_t(n);
    }
    FEarlyBytes = FReplyLines->Pending();
  }
  Socket->SendStr(Line + "\r\n");
}

bool TRequestClient::JudgeNumberedReply(const std::vector<int32_t>& Ok) {
  Display("< " + FLastResponse);
  FStatusCode = ReplyStatus(FLastResponse).Code;
  // For example, Ok {250} with a reply of 550 gives FRequestResult 550 and, if no message was set
  // before, FErrorMessage is the reply.
  const bool ok = Ok.empty() ? FStatusCode < 500 : std::find(Ok.begin(), Ok.end(), FStatusCode) != Ok.end();
  FRequestResult = ok ? 0 : uint16_t(FStatusCode);
  if (!ok && FErrorMessage.empty()) FErrorMessage = FLastResponse;
  return ok;
}

uint64_t TRequestClient::TickCountNow() { return TickCount64(); }

void TRequestClient::MoveDeadline(int32_t Timeout) {
  // Timeout is in seconds; 0 or less leaves the deadline as it was.
  if (Timeout > 0) FDeadline = TickCount64() + uint64_t(Timeout) * 1000;
}

bool TRequestClient::WaitForRequest(int32_t Timeout) {
  for (;;) {
    if (IdleNow()) return FRequestResult == 0;
    const uint64_t now = TickCount64();
    // Without a positive Timeout only the ending message loop stops the wait; either way the
    // request is aborted and marked 426.
    if (MessageLoopEnding() || (Timeout > 0 && now >= FDeadline)) {
      AbortRequest();
      FErrorMessage = "426 Timeout";
      FStatusCode = 426;
      FRequestResult = 426;
      return false;
    }
    // Each wait lasts at most 1000 ms so these checks run again; for example, 2500 ms left gives
    // waits of 1000, 1000 and 500 when no message arrives.
    const uint64_t left = Timeout > 0 ? FDeadline - now : 1000;
    WaitForMessages(uint32_t(std::min<uint64_t>(left, 1000)));
  }
}

}  // namespace kv
