// The webcam window's sending: the cycle over the chosen targets, FTP uploads
// and mails, the target list, and the HTTP server that serves the frame.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "app/webcam/inet_targets.h"
#include "app/webcam/video_form.h"
#include "components/controls/file_dir_edit.h"
#include "components/controls/kv_spin.h"
#include "imaging/formats/file_types.h"
#include "imaging/views/image_control.h"
#include "imaging/views/io_previews.h"
#include "net/ftp_client.h"
#include "net/net_socket.h"
#include "net/pop3_client.h"
#include "net/smtp_client.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/system/paths.h"
#include "platform/ui/check_list_box.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"

namespace kv {

namespace {

// The frame's bytes shared with the window: no copy per request.
class TSharedBytesStream : public TCustomMemoryStream {
 public:
  // The stream reads the vector's own bytes, and holding the shared pointer keeps them alive while
  // the connection sends, even if the window drops or replaces its JPEG meanwhile.
  explicit TSharedBytesStream(std::shared_ptr<const std::vector<uint8_t>> Bytes) : FBytes(std::move(Bytes)) {
    SetPointer(const_cast<uint8_t*>(FBytes->data()), int64_t(FBytes->size()));
  }
  // Writes store nothing and report 0 bytes, so the shared bytes are not changed through this
  // stream.
  int32_t Write(const void*, int32_t) override { return 0; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> FBytes;
};

}  // namespace

// ---- the HTTP connection ----

myTHttpConnection::myTHttpConnection(TComponent* AOwner) : THttpConnection(AOwner) {}

void myTHttpConnection::TriggerGetDocument(THttpGetFlag& Flags) {
  // The base trigger runs first; its flags are then replaced, so only this method decides the
  // answer.
  THttpConnection::TriggerGetDocument(Flags);
  // Only the frame is served, never a file of any folder.
  if (Path() != "/" || !Webcam) {
    Flags = kv::Answer404;
    return;
  }
  SendCurrentFrame(true);
  Flags = AnswerMyself;
}

void myTHttpConnection::TriggerHeadDocument(THttpGetFlag& Flags) {
  THttpConnection::TriggerHeadDocument(Flags);
  // HEAD follows the same rules as GET and differs only in the body.
  if (Path() != "/" || !Webcam) {
    Flags = kv::Answer404;
    return;
  }
  SendCurrentFrame(false);
  Flags = AnswerMyself;
}

void myTHttpConnection::SendCurrentFrame(bool WithBody) {
  SetAnswerContentType("image/jpeg");
  auto stream = std::make_unique<TSharedBytesStream>(Webcam->CurrentJpeg());
  // The size is read before any seek, so a HEAD answer still gives the full Content-Length; moving
  // to the end leaves nothing for SendStream to send.
  const int64_t size = stream->Size();
  if (!WithBody) stream->Seek(0, soEnd);
  // The stream is released to the connection, which sends from it after the header line.
  SetDocStream(stream.release());
  SendStr(StatusLine(200, "OK") + "Content-Type: " + AnswerContentType() + "\r\nContent-Length: " +
          std::to_string(size) + "\r\n\r\n");
  SendStream();
}

void Tvideoform::UpdateAddresses() {
  // The old selection is kept by index, not by address: a changed list may put another address
  // there. Otherwise the first entry is chosen, or none when the list is empty.
  const int32_t keep = mycombobox3->ItemIndex();
  mycombobox3->ClearItems();
  if (TStringList* list = GetLocalAddresses())
    for (int32_t i = 0; i < list->Count(); ++i) mycombobox3->AddItem(list->Strings(i));
  if (keep >= 0 && keep < mycombobox3->Count()) mycombobox3->SetItemIndex(keep);
  else mycombobox3->SetItemIndex(mycombobox3->Count() > 0 ? 0 : -1);
}

void Tvideoform::ServerClick() {
  // Releasing the button stops the server and lets address and port be edited again.
  if (!ServerButton->Down()) {
    if (HttpServer1->Listening()) HttpServer1->Stop();
    mycombobox3->SetEnabled(true);
    Edit7->SetEnabled(true);
    return;
  }
  const std::string port = Trim(Edit7->Text());
  // With no address selected the server listens on every interface.
  HttpServer1->SetAddr(mycombobox3->ItemIndex() >= 0 ? mycombobox3->Item(mycombobox3->ItemIndex()) : "0.0.0.0");
  HttpServer1->SetPort(port);
  HttpServer1->SetMaxClients(Round32(KvSpinEdit7->Value()));
  const int32_t linger = Round32(myKvSpinEdit6->Value());
  HttpServer1->SetLingerTimeout(linger);
  // A linger time of 0 turns lingering off; any other value turns it on with that timeout.
  HttpServer1->SetLingerOnOff(linger != 0 ? wsLingerOn : wsLingerOff);
  try {
    HttpServer1->Start();
  } catch (const Exception& E) {
    // On failure the button is released and the fields stay editable, so the user can pick another
    // port.
    ServerButton->SetDown(false);
    const int32_t n = StrToIntDef(port, -1);
    // The program runs without privileges: ports below 1024 are the system's.
    if (n > 0 && n < 1024)
      MessageDlg("Der Port " + port + " kann nicht geöffnet werden (" + E.Message() +
                     "). Ports unter 1024 sind dem System vorbehalten; bitte einen Port über 1024 wählen, z. B. 8080.",
                 mtWarning, TMsgDlgButtons{mbOK}, 0);
    else
      MessageDlg("Der Port " + port + " kann nicht geöffnet werden: " + E.Message(), mtWarning,
                 TMsgDlgButtons{mbOK}, 0);
    return;
  }
  mycombobox3->SetEnabled(false);
  Edit7->SetEnabled(false);
}

void Tvideoform::ParamsClick() {
  TIOParamsVals& params = frameie->IOParams();
  // The webcam file's extension selects the format whose parameters the dialog shows: ".jpg"
  // becomes "jpg"; an unknown extension leaves the file type unchanged.
  std::string ext = ExtractFileExt(FilenameEdit1->FileName());
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (const TIMFileTypeRecord* t = FindFileTypeByExtension(ext)) params.FileType = t->Id;
  const std::unique_ptr<TfIOPreviews> form(new TfIOPreviews(nullptr));
  form->SetParams(&params);
  form->Imager1->Bitmap().Assign(&frameie->Bitmap());
  form->Imager1->Update();
  // The dialog opens only if its pages can be set up; the form is freed either way.
  if (form->SetupPages(2)) form->Execute();
}

// ---- the target list ----

void Tvideoform::AddTarget(bool Email) {
  Tinetoptionform form(nullptr);
  if (!form.Execute("", Email)) return;
  // The new entry comes first; the others keep their ticks, which say where
  // a running webcam sends.
  std::vector<bool> ticks{false};
  for (int32_t k = 0; k < int32_t(FTargets.size()); ++k) ticks.push_back(ListBox1->Checked(k));
  FTargets.insert(FTargets.begin(), form.Result);
  SetTargets(FTargets);
  for (int32_t k = 0; k < int32_t(ticks.size()); ++k) ListBox1->SetChecked(k, ticks[size_t(k)]);
  ListBox1->SetItemIndex(0);
  UpdateEnabled();
}

void Tvideoform::EditTarget() {
  const int32_t i = ListBox1->ItemIndex();
  if (i < 0 || i >= int32_t(FTargets.size())) return;
  Tinetoptionform form(nullptr);
  if (!form.Execute(FTargets[size_t(i)], false)) return;
  FTargets[size_t(i)] = form.Result;
  std::vector<bool> ticks;
  // An edit keeps the list's order, so each tick stays at its index.
  for (int32_t k = 0; k < int32_t(FTargets.size()); ++k) ticks.push_back(ListBox1->Checked(k));
  SetTargets(FTargets);
  for (int32_t k = 0; k < int32_t(ticks.size()); ++k) ListBox1->SetChecked(k, ticks[size_t(k)]);
  ListBox1->SetItemIndex(0);
  UpdateEnabled();
}

void Tvideoform::DeleteTargets() {
  // The ticks are the marks: the highlighted entry is only where the user
  // clicked last, and goes only when it is ticked too.
  bool any = false;
  for (int32_t k = 0; k < int32_t(FTargets.size()); ++k) any = any || ListBox1->Checked(k);
  if (!any) {
    MessageDlg("Keine Einstellungen markiert: bitte die zu löschenden Einträge ankreuzen.", mtInformation,
               TMsgDlgButtons{mbOK}, 0);
    return;
  }
  if (MessageDlgSafe("Sind Sie sicher, dass Sie die markierten Einstellungen löschen möchten?", mtConfirmation,
                     mbOKCancel, mbCancel) != mrOk)
    return;
  // Every unticked entry is kept in its order; all ticked ones go.
  std::vector<std::string> keep;
  for (int32_t k = 0; k < int32_t(FTargets.size()); ++k)
    if (!ListBox1->Checked(k)) keep.push_back(FTargets[size_t(k)]);
  SetTargets(keep);
}

// ---- the sending cycle ----

void Tvideoform::GoClick() {
  // Pressing again ends a running wait.
  if (sleeptimer->Enabled()) {
    // This wait is what ProcessTakenFrame checks: while the timer runs no cycle starts.
    sleeptimer->SetEnabled(false);
    StatusLabel->SetCaption("Inaktiv");
  }
}

void Tvideoform::SleepTimerFired() {
  // The timer fires once: disabling it lets the next taken frame start a cycle.
  sleeptimer->SetEnabled(false);
  StatusLabel->SetCaption("Inaktiv");
}

std::string Tvideoform::WebcamFile() const {
  const std::string name = FilenameEdit1->FileName();
  // A bare name is the user's, not the program folder's or the working folder's.
  if (name.empty() || name[0] == '/') return name;
  return XdgUserDir("PICTURES") + name;
}

bool Tvideoform::SaveWebcamFile(const std::string& File) {
  std::string reason;
  try {
    const std::unique_ptr<timagerlayer> shot = FrameSnapshot();
    shot->SaveToFileByExtension(File);
    // An aborted save and an exception both give a reason; either one releases Go and makes the
    // cycle count as not done.
    if (shot->IO()->Aborted()) reason = shot->IO()->AbortReason();
  } catch (const Exception& E) {
    reason = E.Message();
  }
  if (reason.empty()) return true;
  StopRule(GoButton,
           "Die Webcam-Datei \"" + File + "\" kann nicht gespeichert werden, das Senden ist beendet: " + reason);
  return false;
}

bool Tvideoform::SendingCycle() {
  if (form1)
    frameie->SetOnProgress([](TObject* S, int32_t P) { form1->onprogressany(S, P); });
  const std::string file = WebcamFile();
  // Sending the file of an earlier frame would pass an old picture off as new.
  if (!file.empty() && !SaveWebcamFile(file)) return false;
  bool any = false;
  // Targets go in list order, one after the other; the label names the one being sent.
  for (int32_t k = 0; k < int32_t(FTargets.size()); ++k) {
    if (!ListBox1->Checked(k)) continue;
    any = true;
    TargetLabel->SetCaption(ListBox1->Items().Strings(k));
    SendWebcamImage(FTargets[size_t(k)]);
    TargetLabel->SetCaption("");
  }
  if (!any) {
    TargetLabel->SetCaption("Fehler, keine Internet-Einstellungen gewählt");
    // No ticked target still counts as a finished cycle, so Go follows the repeat setting instead
    // of being released.
    return true;
  }
  const int32_t seconds = Round32(KvSpinEdit5->Value());
  if (seconds != 0) {
    // The wait is given in seconds: 30 sets 30000 ms.
    sleeptimer->SetInterval(uint32_t(seconds) * 1000);
    sleeptimer->SetEnabled(true);
    StatusLabel->SetCaption(StatusLabel->Caption() + ", Warte " + IntToStr(seconds) + " Sekunden");
  }
  return true;
}

bool Tvideoform::TargetStep(const std::string& Name, bool Ok) {
  // The step's name, a blank, and the outcome, which begins with a blank of its own.
  StatusLabel->SetCaption(Name + " " + (Ok ? " war erfolgreich" : " schlug fehl"));
  return Ok;
}

void Tvideoform::SendWebcamImage(const std::string& Target) {
  const std::string file = WebcamFile();
  struct stat st{};
  // The size turns sent bytes into percent: 25000 of 50000 is 50. If stat fails it is 0 and no
  // percent is reported.
  FSendSize = ::stat(file.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
  // Values with a line break would smuggle commands into the protocol.
  if (const std::string key = InetTargetLineBreakKey(Target); !key.empty()) {
    TargetStep("Verbindung", false);
    StatusLabel->SetCaption(StatusLabel->Caption() + " (Zeilenumbruch in \"" + key + "\")");
    return;
  }
  // Without Adv, passive mode, folder, port and timeout are ignored, and port 21 with 240 s is
  // used.
  const bool adv = ReadParamBool(Target, "Adv", false);
  auto progress = [this](TObject* Sender, int64_t Count, bool& Abort) {
    if (form1) {
      if (FSendSize > 0) form1->onprogressany(Sender, int32_t(Count * 100 / FSendSize));
      if (form1->AbortRequested) Abort = true;
    }
  };
  if (!IsEmailTarget(Target)) {
    if (!FFtp) FFtp = std::make_unique<TFtpClient>(nullptr);
    TFtpClient& f = *FFtp;
    f.SetHostName(ReadParamString(Target, "Host", ""));
    f.SetUserName(ReadParamString(Target, "User", ""));
    f.SetPassWord(ReadParamString(Target, "Pass", ""));
    f.SetPassive(ReadParamBool(Target, "Passive", false) && adv);
    f.SetTimeout(adv ? InetTargetTimeout(Target, 240) : 240);
    f.SetHostDirName(adv ? ReadParamString(Target, "Dir", "") : "");
    const std::string port = ReadParamString(Target, "Port", "");
    f.SetPort(adv && !port.empty() ? port : "21");
    const std::string name = ExtractFileName(file);
    // The upload goes under the name plus "p", e.g. "cam.jpgp", and is renamed to "cam.jpg" only
    // after Put succeeds.
    f.SetHostFileName(name + "p");
    f.SetLocalFileName(file);
    f.OnProgress = progress;
    // One client serves all targets: a connection left from before is quit, and Open runs only
    // when none remains.
    if (f.Connected()) f.Quit();
    bool ok = f.Connected();
    if (!ok) ok = TargetStep("Verbindung", f.Open());
    if (ok && TargetStep("Username", f.User()) && TargetStep("Passwort", f.Pass())) {
      bool cwdOk = true;
      // The folder change runs only when the target names a folder.
      if (!f.HostDirName().empty()) cwdOk = TargetStep("Verzeichniswechsel", f.Cwd());
      if (cwdOk) {
        f.SetBinary(true);
        f.TypeSet();
        // Only a complete upload replaces the picture on the server.
        if (TargetStep("Upload", f.Put())) {
          f.SetLocalFileName(name);
          TargetStep("Rename", f.Rename());
        }
      }
    }
    if (f.Connected()) f.Quit();
    return;
  }
  if (!FSmtp) {
    // The client is made once and reused for every mail target.
    FSmtp = std::make_unique<TSyncSmtpClient>(nullptr);
    FSmtp->SetTimeout(240);
  }
  if (!FPop3) FPop3 = std::make_unique<TSyncPop3Client>(nullptr);
  // A POP3 sign-in runs only with Adv and Pop3Ident, and its connection is closed right after,
  // before the mail is sent.
  if (adv && ReadParamBool(Target, "Pop3Ident", false)) {
    TSyncPop3Client& p = *FPop3;
    const std::string pport = ReadParamString(Target, "PPort", "");
    if (!pport.empty()) p.SetPort(pport);
    p.SetHost(ReadParamString(Target, "Pop3", ""));
    p.SetUserName(ReadParamString(Target, "User", ""));
    p.SetPassWord(ReadParamString(Target, "Pass", ""));
    if (p.Connected()) p.Quit();
    const bool signedIn = TargetStep("POP3", p.Connect()) && TargetStep("POP3-Username", p.User()) &&
                          TargetStep("POP3-Passwort", p.Pass());
    if (p.Connected()) p.Quit();
    // A failed sign-in ends this target: the mail server would refuse the mail.
    if (!signedIn) return;
  }
  TSyncSmtpClient& s = *FSmtp;
  s.SetHost(ReadParamString(Target, "SMTP", ""));
  s.SetFromName(ReadParamString(Target, "From", ""));
  s.SetHdrFrom(ReadParamString(Target, "From", ""));
  TStringList rcpt;
  // The mail goes to the single To address, which is also its header recipient.
  rcpt.Add(ReadParamString(Target, "To", ""));
  s.SetRcptName(&rcpt);
  s.SetHdrTo(ReadParamString(Target, "To", ""));
  s.SetHdrSubject("Webcam Schnappschuss mit Kavrelin");
  TStringList body;
  body.Add("Dieser Schnappschuss wurde automatisch mit Kavrelin gesendet, dem Bilder Multitalent. "
           "Mehr über Kavrelin steht auf der Seite des Programms im Netz.");
  s.SetMailMessage(&body);
  TStringList files;
  files.Add(file);
  s.SetEmailFiles(&files);
  s.SetCharSet("iso-8859-1");
  s.SetContentType(smtpPlainText);
  if (adv) {
    s.SetTimeout(InetTargetTimeout(Target, s.Timeout()));
    const std::string port = ReadParamString(Target, "Port", "");
    if (!port.empty()) s.SetPort(port);
    const std::string signon = ReadParamString(Target, "Signon", "");
    if (!signon.empty()) s.SetSignOn(signon);
  }
  if (s.Connected()) s.Quit();
  // Connect only when no connection remains; HELO for a sign-on value only with Adv, and the mail
  // only after every earlier step succeeded.
  if (!s.Connected() && TargetStep("Verbindung", s.Connect())) {
    bool signed_ = true;
    if (adv && !s.SignOn().empty()) signed_ = TargetStep("SignOn", s.Helo());
    if (signed_) TargetStep("Mail", s.Mail());
  }
  // QUIT without waiting for the answer.
  if (s.Connected()) s.TCustomSmtpClient::Quit();
}

}  // namespace kv
