/*
 * Drives an SMTP session without blocking, entirely from socket events. Connect does a DNS lookup
 * and a connection and then waits for a 220 banner. Every later command goes through ExecAsync,
 * which records the accepted reply codes and an optional continuation; HandleLine feeds reply
 * lines in until the reply is complete, and JudgeReply then either runs that continuation or ends
 * the request. Open and Mail chain several such steps through StartSteps and RunStep. The message
 * is built into a TSmtpMessageSource before DATA and, after the 354 reply, streamed in batches on
 * each data-sent event and ended with a lone dot; TSmtpClient adds a stored body and file
 * attachments as a multipart message, and TSyncSmtpClient waits for a call with a timeout.
 */
#include "net/smtp_client.h"

#include <algorithm>
#include <ctime>

#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/ui/message_window.h"

namespace kv {

namespace {

// Lines are handed to the socket in batches of about this many bytes per
// data-sent event, so a large attachment does not cost one loop turn per line.
constexpr size_t kSendBatch = 16384;

// Refuses CR or LF in a value that goes into a command or header, so that one value cannot start
// another command or header line.
void CheckHeaderValue(const char* Name, const std::string& Value) {
  if (HasLineBreak(Value)) throw SmtpException(std::string("Line break in ") + Name + " refused");
}

}  // namespace

TCustomSmtpClient::TCustomSmtpClient(TComponent* AOwner)
    : TRequestClient(AOwner, smtpFctNone, smtpFctQuit), FRcptName(std::make_unique<TStringList>()) {
  // The socket is created without an owner and deleted by the destructor; its events reach the
  // member handlers through lambdas that capture this.
  FSocket = new TNetSocket(nullptr);
  FReplyLines = &FLines;
  FSocket->OnDnsLookupDone = [this](TObject* S, uint16_t E) { SocketLookupDone(S, E); };
  FSocket->OnSessionConnected = [this](TObject* S, uint16_t E) { SocketConnected(S, E); };
  FSocket->OnDataAvailable = [this](TObject* S, uint16_t E) { SocketDataAvailable(S, E); };
  FSocket->OnDataSent = [this](TObject* S, uint16_t E) { SocketDataSent(S, E); };
  FSocket->OnSessionClosed = [this](TObject* S, uint16_t E) { SocketClosed(S, E); };
}

// The handlers are detached before the socket is deleted, so no event raised while it shuts down
// can call back into a client that is being destroyed.
TCustomSmtpClient::~TCustomSmtpClient() {
  FSocket->OnDnsLookupDone = nullptr;
  FSocket->OnSessionConnected = nullptr;
  FSocket->OnDataAvailable = nullptr;
  FSocket->OnDataSent = nullptr;
  FSocket->OnSessionClosed = nullptr;
  delete FSocket;
}

// Copies the strings rather than keeping V; a null V just empties the recipient list.
void TCustomSmtpClient::SetRcptName(const TStrings* V) {
  FRcptName->Clear();
  if (V) FRcptName->AddStrings(V);
}

void TCustomSmtpClient::Display(const std::string& Msg) {
  if (OnDisplay) OnDisplay(this, Msg);
}

// Both smtpReady and smtpInternalReady, the state set after each reply is handled, count as ready;
// every other state, such as waiting for DNS, the banner or a reply, makes a new command throw.
void TCustomSmtpClient::CheckReady() {
  if (FState != smtpReady && FState != smtpInternalReady) throw SmtpException("SMTP component not ready");
}

// Both checks throw before any state changes, so a refused call leaves the current request
// untouched. The codes and continuation are stored before the command goes out, so the reply,
// which arrives in a later event, is judged against them.
void TCustomSmtpClient::ExecAsync(TSmtpRequest RqType, const std::string& Cmd, std::vector<int32_t> OkResponses,
                                  TNext Next) {
  CheckReady();
  if (!FConnected) throw SmtpException("SMTP component not connected");
  BeginRequest(RqType);
  FOkResponses = std::move(OkResponses);
  FNext = Next;
  FMulti.Reset();
  FState = smtpWaitingResponse;
  SendCommand(Cmd);
}

void TCustomSmtpClient::SendCommand(const std::string& Cmd) {
  if (OnCommand) OnCommand(this, Cmd);
  SendLine(FSocket, Cmd);
}

// When a request ends, the prepared message is dropped so that a following Data or Mail builds a
// fresh one, and data-sent events stop pulling lines.
void TCustomSmtpClient::RequestEnding() {
  FSource.reset();
  FSending = false;
}

void TCustomSmtpClient::HighLevelAsync(TSmtpRequest RqType, TSmtpFctSet Fcts) {
  CheckReady();
  StartSteps(RqType, Fcts.ToMask());
}

// Maps one step of the mask built by HighLevelAsync onto the single-command method that starts it.
void TCustomSmtpClient::RunStep(int Step) {
  switch (TSmtpFct(Step)) {
    case smtpFctConnect: Connect(); break;
    case smtpFctHelo: Helo(); break;
    case smtpFctVrfy: Vrfy(); break;
    case smtpFctMailFrom: MailFrom(); break;
    case smtpFctRcptTo: RcptTo(); break;
    case smtpFctData: Data(); break;
    case smtpFctQuit: Quit(); break;
    case smtpFctNone: break;
  }
}

// A step that throws before sending is turned into an error text with a 500 prefix, and the client
// is put back into a ready state.
void TCustomSmtpClient::StepRefused(const Exception& E) {
  FErrorMessage = "500 " + E.Message();
  FState = smtpInternalReady;
}

void TCustomSmtpClient::RaiseRequestDone(uint16_t RqType, uint16_t Error) {
  if (OnRequestDone) OnRequestDone(this, RqType, Error);
}

// ---------------------------------------------------------------- connection

void TCustomSmtpClient::Connect() {
  CheckReady();
  if (FConnected) throw SmtpException("SMTP component already connected");
  BeginRequest(smtpRqConnect);
  // Partial reply lines left from an earlier session are dropped so they cannot be joined to the
  // new banner.
  FLines.Clear();
  FMulti.Reset();
  FState = smtpDnsLookup;
  FSocket->DnsLookup(FHost);
}

// Lookup results that arrive after Abort, or in any other state, are ignored.
void TCustomSmtpClient::SocketLookupDone(TObject*, uint16_t Error) {
  if (FState == smtpDnsLookup) ConnectAfterLookup(*FSocket, Error, FPort, "500 ", true);
}

void TCustomSmtpClient::SocketConnected(TObject*, uint16_t Error) {
  // A failed connection attempt is handed to ConnectionFailed with the 500 prefix used for error
  // texts.
  if (Error != 0) {
    ConnectionFailed(*FSocket, Error, "500 ");
    return;
  }
  // The Connect request does not end here; it ends once HandleLine has judged the banner.
  FConnected = true;
  FState = smtpWaitingBanner;
}

void TCustomSmtpClient::SocketDataAvailable(TObject*, uint16_t) { ReceiveLines(*FSocket, FLines); }

// Every line is stored as the last response and reported to OnResponse before the state decides
// what it means.
void TCustomSmtpClient::HandleLine(const std::string& Line) {
  FLastResponse = Line;
  if (OnResponse) OnResponse(this, Line);
  int32_t code = 0;
  if (FState == smtpWaitingBanner) {
    Display("< " + Line);
    // Banner lines are fed in one at a time, and only a finished reply carries the code used
    // below.
    if (!FMulti.Feed(Line, code)) return;
    FStatusCode = code;
    // Any banner code other than 220 ends the Connect request with that code as its error and
    // closes the connection; a 554 banner, for example, gives request result 554.
    if (code != 220) {
      FErrorMessage = Line;
      FState = smtpInternalReady;
      TriggerRequestDone(uint16_t(code));
      FSocket->Close();
      return;
    }
    // smtpConnected holds only while OnSessionConnected runs; the state then becomes
    // smtpInternalReady so that the next chained step, such as HELO, can start.
    FState = smtpConnected;
    if (OnSessionConnected) OnSessionConnected(this, 0);
    FState = smtpInternalReady;
    TriggerRequestDone(0);
  } else if (FState == smtpWaitingResponse) {
    // Continuation lines of a multi-line reply are only displayed; the finished reply goes to
    // JudgeReply.
    if (!FMulti.Feed(Line, code)) {
      Display("< " + Line);
      return;
    }
    JudgeReply();
  } else {
    // Lines that arrive while no reply is awaited are shown but change nothing.
    Display("< " + Line);
  }
}

// The continuation is cleared before it runs so that it can install its own next step, as
// RcptToNext does. A reply that is not accepted, or one with no continuation, ends the request
// with FRequestResult.
void TCustomSmtpClient::JudgeReply() {
  const bool ok = JudgeNumberedReply(FOkResponses);
  if (FNext && ok) {
    TNext next = FNext;
    FNext = nullptr;
    (this->*next)();
    return;
  }
  FNext = nullptr;
  TriggerRequestDone(FRequestResult);
}

// OnSessionClosed fires only if the session had been connected. A close while idle, during Abort,
// or after the request has already been reported changes nothing more. Otherwise the pending
// request ends with error 10004 and a 426 text, unless an error text was already recorded, and any
// high-level chain and message sending stop.
void TCustomSmtpClient::SocketClosed(TObject*, uint16_t Error) {
  const bool wasConnected = FConnected;
  FConnected = false;
  if (wasConnected && OnSessionClosed) OnSessionClosed(this, Error);
  if (FState == smtpReady || FState == smtpAbort || FRequestDoneFlag) return;
  if (FErrorMessage.empty()) FErrorMessage = "426 Connection closed";
  FHighLevelFlag = false;
  FSource.reset();
  FSending = false;
  TriggerRequestDone(10004);
}

// smtpAbort is set first so that SocketClosed, if the socket abort raises it, returns early
// without reporting a request as done.
void TCustomSmtpClient::Abort() {
  FState = smtpAbort;
  FSocket->CancelLookup();
  if (FSocket->State() != wsClosed) FSocket->Abort();
  FConnected = false;
  FHighLevelFlag = false;
  FSource.reset();
  FSending = false;
  FState = smtpReady;
}

// ---------------------------------------------------------------- commands

void TCustomSmtpClient::Helo() {
  // The sign-on name is checked even though it may be empty; an empty name is replaced by the
  // local host name.
  CheckHeaderValue("SignOn", FSignOn);
  std::string name = FSignOn;
  if (name.empty()) name = GetLocalHostName();
  ExecAsync(smtpRqHelo, "HELO " + name, {250}, nullptr);
}

void TCustomSmtpClient::MailFrom() {
  // SmtpAddressArg throws on a line break and adds angle brackets when they are missing.
  ExecAsync(smtpRqMailFrom, "MAIL FROM:" + SmtpAddressArg(FFromName), {250}, nullptr);
}

void TCustomSmtpClient::Vrfy() {
  CheckHeaderValue("HdrTo", FHdrTo);
  ExecAsync(smtpRqVrfy, "VRFY " + FHdrTo, {250}, nullptr);
}

void TCustomSmtpClient::RcptTo() {
  // Every recipient is validated before the first RCPT command, so a bad address late in the list
  // cannot leave the server holding only some of the recipients.
  if (FRcptName->Count() == 0) throw SmtpException("RcptName list is empty");
  for (int32_t i = 0; i < FRcptName->Count(); ++i) SmtpAddressArg(FRcptName->Strings(i));  // refuse before sending any
  FRcptIndex = 0;
  // One request covers all recipients: each accepted reply (250 or 251) runs RcptToNext for the
  // next name. With three names, three RCPT TO commands go out; if the second is refused, the
  // request ends with its result and the third is never sent.
  ExecAsync(smtpRqRcptTo, "RCPT TO:" + SmtpAddressArg(FRcptName->Strings(0)), {250, 251}, &TCustomSmtpClient::RcptToNext);
}

// Repeats the setup of ExecAsync without BeginRequest, so all recipients stay inside the same
// request; after the reply to the last one, the request ends with result 0.
void TCustomSmtpClient::RcptToNext() {
  if (++FRcptIndex >= FRcptName->Count()) {
    TriggerRequestDone(0);
    return;
  }
  FOkResponses = {250, 251};
  FNext = &TCustomSmtpClient::RcptToNext;
  FMulti.Reset();
  FState = smtpWaitingResponse;
  SendCommand("RCPT TO:" + SmtpAddressArg(FRcptName->Strings(FRcptIndex)));
}

void TCustomSmtpClient::Quit() { ExecAsync(smtpRqQuit, "QUIT", {221}, nullptr); }

void TCustomSmtpClient::Rset() { ExecAsync(smtpRqRset, "RSET", {250}, nullptr); }

// Connects and then sends HELO, as one high-level request.
void TCustomSmtpClient::Open() {
  if (FConnected) throw SmtpException("SMTP component already connected");
  HighLevelAsync(smtpRqOpen, {smtpFctConnect, smtpFctHelo});
}

// The sender and every recipient are checked before the chain starts, so none of MAIL FROM, RCPT
// TO or DATA is sent for a list with a bad entry.
void TCustomSmtpClient::Mail() {
  CheckReady();
  if (FRcptName->Count() == 0) throw SmtpException("RcptName list is empty");
  SmtpAddressArg(FFromName);
  for (int32_t i = 0; i < FRcptName->Count(); ++i) SmtpAddressArg(FRcptName->Strings(i));
  PrepareMessage();  // nothing is sent when the message cannot be built
  HighLevelAsync(smtpRqMail, {smtpFctMailFrom, smtpFctRcptTo, smtpFctData});
}

// ---------------------------------------------------------------- message

std::vector<std::string> TCustomSmtpClient::BodyText() {
  // Lines are requested from OnGetData one at a time, starting at number 1 with a 1023 limit. The
  // loop stops at the first call that leaves more false, and that call's line is not kept; without
  // a handler the body is empty.
  std::vector<std::string> lines;
  if (!OnGetData) return lines;
  bool more = true;
  for (int32_t n = 1; more; ++n) {
    std::string line;
    more = false;
    try {
      OnGetData(this, n, line, 1023, more);
    } catch (const Exception&) {
      break;  // the handler ends the body
    }
    if (!more) break;
    lines.push_back(line);
  }
  return lines;
}

void TCustomSmtpClient::AddParts(TSmtpMessageSource& Source, const TSmtpText& Text, std::vector<std::string>& Header) {
  Source.AddLines(std::move(Header));
  Source.AddLines(Text.Lines);
}

// Builds the whole message (header, body and, in TSmtpClient, attachments) into a new source,
// replacing any earlier one.
void TCustomSmtpClient::PrepareMessage() {
  const TSmtpText text = PrepareSmtpText(BodyText(), FCharSet);
  std::vector<std::string> fields;
  auto add = [&](const char* name, const std::string& value, bool address) {
    for (auto& l : HeaderField(name, value, address)) fields.push_back(std::move(l));
  };
  // Reply-To, Return-Path and Sender are written only when not blank; From, To and Subject are
  // always written, even when empty.
  if (!Trim(FHdrReplyTo).empty()) add("Reply-To", FHdrReplyTo, true);
  if (!Trim(FHdrReturnPath).empty()) add("Return-Path", FHdrReturnPath, true);
  add("From", FHdrFrom, true);
  add("To", FHdrTo, true);
  add("Subject", FHdrSubject, false);
  // When Sender is blank, the From value is repeated as Sender.
  if (!Trim(FHdrSender).empty())
    add("Sender", FHdrSender, true);
  else if (!Trim(FHdrFrom).empty())
    add("Sender", FHdrFrom, true);
  fields.push_back("Mime-Version: 1.0");
  // The charset comes from PrepareSmtpText, which may have changed a Latin-1 charset to utf-8.
  fields.push_back(std::string("Content-Type: ") + ContentTypeText() + "; charset=\"" + text.CharSet + "\"");
  if (text.QuotedPrintable) fields.push_back("Content-Transfer-Encoding: quoted-printable");
  fields.push_back("Date: " + SmtpDateNow());

  TStringList hdr;
  hdr.AssignLines(fields);
  // OnProcessHeader may add, drop or change fields; each resulting line then passes through
  // OnHeaderLine and is refused if it contains a line break.
  if (OnProcessHeader) OnProcessHeader(this, &hdr);
  hdr.Add("");  // ends the header
  std::vector<std::string> header;
  for (int32_t i = 0; i < hdr.Count(); ++i) {
    std::string l = hdr.Strings(i);
    if (OnHeaderLine) OnHeaderLine(this, l, 1024);
    if (HasLineBreak(l)) throw SmtpException("Line break in header line refused");
    header.push_back(l);
  }
  // A handler that filled in the closing empty line must not run the body into the header.
  if (!header.back().empty()) header.push_back("");
  auto source = std::make_unique<TSmtpMessageSource>();
  // AddParts is virtual, so TSmtpClient can replace the single-part header and append attachments.
  AddParts(*source, text, header);
  // Opening the source opens the attachment files, so a missing or unreadable file throws here,
  // before any command is sent.
  source->Open();
  FSource = std::move(source);
}

// A message already built by Mail is reused; a direct call to Data builds it now.
void TCustomSmtpClient::Data() {
  if (!FSource) PrepareMessage();
  ExecAsync(smtpRqData, "DATA", {354}, &TCustomSmtpClient::DataGoAhead);
}

// Runs on the 354 reply. The state goes back to waiting with no continuation, so the 250 that
// answers the final dot ends the request.
void TCustomSmtpClient::DataGoAhead() {
  FSending = true;
  FState = smtpWaitingResponse;
  FNext = nullptr;
  SendMessageLines();
}

// Each completed send pulls the next batch, so the message goes out one batch per data-sent event
// rather than being queued whole. A send error stops the stream here without ending the request.
void TCustomSmtpClient::SocketDataSent(TObject*, uint16_t Error) {
  if (!FSending || Error != 0) return;
  SendMessageLines();
}

void TCustomSmtpClient::SendMessageLines() {
  // Nothing goes out once sending has ended or the socket is no longer connected.
  if (!FSending || !FSource || FSocket->State() != wsConnected) return;
  std::string batch;
  std::string line;
  try {
    // The loop stops only after the batch reaches 16384 bytes, so a batch can overshoot by one
    // line. With 62-byte base64 lines (60 characters plus CR LF), 264 lines make 16368 bytes, so a
    // 265th is added and 16430 bytes go out.
    while (batch.size() < kSendBatch) {
      if (!FSource->NextLine(line)) {
        FSending = false;
        FSource.reset();
        break;
      }
      // A line that begins with a dot gets an extra dot, so no line can be taken for the
      // end-of-data marker.
      line = DotStuffed(line);
      Display("> " + line);  // as it goes out
      batch += line;
      batch += "\r\n";
    }
  } catch (const Exception& E) {
    // A message cut short must not be ended with "."; dropping the connection
    // makes the server discard it.
    FSending = false;
    FSource.reset();
    FErrorMessage = "426 " + E.Message();
    FStatusCode = 426;
    FHighLevelFlag = false;
    FSocket->Abort();
    // TriggerRequestDone is skipped when the request has already been reported as done.
    if (!FRequestDoneFlag) TriggerRequestDone(426);
    return;
  }
  // The source is exhausted: the dot ends the data, and the reply to it must be 250.
  if (!FSending) {
    batch += ".\r\n";
    Display("> .");
    FOkResponses = {250};
    FMulti.Reset();
    FState = smtpWaitingResponse;
  }
  // The last batch and the terminating dot travel in one send.
  if (!batch.empty()) FSocket->SendStr(batch);
}

// ---------------------------------------------------------------- with attachments

TSmtpClient::TSmtpClient(TComponent* AOwner)
    : TCustomSmtpClient(AOwner), FMailMessage(std::make_unique<TStringList>()),
      FEmailFiles(std::make_unique<TStringList>()) {}

// Copies the lines; a null V clears the stored body.
void TSmtpClient::SetMailMessage(const TStrings* V) {
  FMailMessage->Clear();
  if (V) FMailMessage->AddStrings(V);
}

// Every non-blank name must exist before the list is replaced, so a bad entry throws and leaves
// the previous list in place. Blank names are stored but skipped when attachments are added.
void TSmtpClient::SetEmailFiles(const TStrings* V) {
  if (V)
    for (int32_t i = 0; i < V->Count(); ++i) {
      const std::string name = Trim(V->Strings(i));
      if (!name.empty() && !FileExists(name)) throw SmtpException("File not found '" + name + "'");
    }
  FEmailFiles->Clear();
  if (V) FEmailFiles->AddStrings(V);
}

// The stored body comes first, followed by whatever OnGetData supplies.
std::vector<std::string> TSmtpClient::BodyText() {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < FMailMessage->Count(); ++i) lines.push_back(FMailMessage->Strings(i));
  for (auto& l : TCustomSmtpClient::BodyText()) lines.push_back(std::move(l));
  return lines;
}

void TSmtpClient::AddParts(TSmtpMessageSource& Source, const TSmtpText& Text, std::vector<std::string>& Header) {
  // Blank entries are skipped; if none remain, the message stays single-part.
  std::vector<std::string> files;
  for (int32_t i = 0; i < FEmailFiles->Count(); ++i) {
    const std::string name = Trim(FEmailFiles->Strings(i));
    if (!name.empty()) files.push_back(name);
  }
  if (files.empty()) {
    TCustomSmtpClient::AddParts(Source, Text, Header);
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The boundary is taken from the local time, to the minute.
  const std::string boundary = SmtpBoundary(local);
  // The single-part Content-Type (and its encoding) give way to the multipart one.
  std::vector<std::string> head;
  // The Content-Type line becomes a two-line multipart/mixed type that names the boundary, and
  // Content-Transfer-Encoding is dropped, since both now belong to the text part. All other header
  // lines, including the closing empty line, keep their order.
  for (auto& l : Header) {
    if (UpperCase(l).rfind("CONTENT-TYPE:", 0) == 0) {
      head.push_back("Content-Type: multipart/mixed;");
      head.push_back("\tboundary=\"" + boundary + "\"");
    } else if (UpperCase(l).rfind("CONTENT-TRANSFER-ENCODING:", 0) != 0) {
      head.push_back(l);
    }
  }
  Source.AddLines(std::move(head));
  // The text becomes the first part and carries the charset and transfer encoding chosen by
  // PrepareSmtpText.
  std::vector<std::string> lines = {"This is a multipart MIME message.", "", "--" + boundary,
                                    std::string("Content-Type: ") + ContentTypeText() + "; charset=\"" + Text.CharSet + "\"",
                                    std::string("Content-Transfer-Encoding: ") + Text.TransferEncoding(), ""};
  lines.insert(lines.end(), Text.Lines.begin(), Text.Lines.end());
  Source.AddLines(std::move(lines));
  for (size_t i = 0; i < files.size(); ++i) {
    std::string name = ExtractFileName(files[i]);
    std::string type = "application/octet-stream";
    // OnAttachContentType may change the displayed name and the type, which defaults to
    // application/octet-stream; the file name in Content-Disposition always comes from the path.
    if (OnAttachContentType) OnAttachContentType(this, int32_t(i), name, type);
    const std::string fileName = ExtractFileName(files[i]);
    // All three values are placed between quotes in the part header, so a quote or a line break in
    // any of them is refused.
    for (const std::string* v : std::initializer_list<const std::string*>{&name, &type, &fileName})
      if (HasLineBreak(*v) || v->find('"') != std::string::npos)
        throw SmtpException("Attachment name not allowed: '" + *v + "'");
    TStringList extra;
    extra.AssignLines({"--" + boundary, "Content-Type: " + type + ";", "\tname=\"" + name + "\"",
                       "Content-Transfer-Encoding: base64", "Content-Disposition: attachment;",
                       "\tfilename=\"" + fileName + "\""});
    // OnAttachHeader may edit the part header, but a line break added there is refused.
    if (OnAttachHeader) OnAttachHeader(this, int32_t(i), fileName, &extra);
    std::vector<std::string> part;
    for (int32_t k = 0; k < extra.Count(); ++k) {
      if (HasLineBreak(extra.Strings(k))) throw SmtpException("Line break in attachment header refused");
      part.push_back(extra.Strings(k));
    }
    part.push_back("");
    Source.AddLines(std::move(part));
    // The file content follows as base64 lines, read only while the message is being sent.
    Source.AddAttachmentContent(files[i]);
  }
  // The closing boundary, with its trailing dashes, ends the multipart body.
  Source.AddLines({"", "--" + boundary + "--"});
}

// ---------------------------------------------------------------- synchronous

TSyncSmtpClient::TSyncSmtpClient(TComponent* AOwner) : TSmtpClient(AOwner) {}

// Stores the flag and passes it on to the socket.
void TSyncSmtpClient::SetMultiThreaded(bool V) {
  FMultiThreaded = V;
  FSocket->SetMultiThreaded(V);
}

// Runs the given start method and waits, through TRequestClient::Sync, for its request to finish
// or for FTimeout to pass; the result is whatever that call returns.
bool TSyncSmtpClient::Sync(void (TCustomSmtpClient::*Start)()) {
  return TRequestClient::Sync([&] { (static_cast<TCustomSmtpClient*>(this)->*Start)(); }, FTimeout);
}

}  // namespace kv
