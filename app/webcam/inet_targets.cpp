/*
 * Keeps the webcam's internet targets, each one a parameter text describing an FTP or e-mail
 * destination, and provides the dialog that edits one of them. Helpers read the mode, timeout and
 * list caption from a target text. InetTargetLineBreakKey rejects any value that contains a line
 * break. StoreInetTargetChanges merges one window's edits into the list as it is stored now.
 * Tinetoptionform is filled from a text by string2form and turned back into one by form2string.
 * Execute loops over the modal dialog until the values are acceptable or the user cancels.
 */
#include "app/webcam/inet_targets.h"

#include <algorithm>

#include "app/helpers/registry_helpers.h"
#include "app/params/param_strings.h"
#include "components/form_storage.h"
#include "platform/rtl/string_list.h"
#include "platform/ui/button.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/page_control.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

// The keys that InetTargetLineBreakKey checks, in that order. "Mode" and the yes/no keys ("Adv",
// "Passive", "Pop3Ident") are not among them.
const char* const kLineKeys[] = {"Host", "User", "Pass", "Dir", "Port", "Timeout", "SMTP", "From",
                                 "To",   "Signon", "Pop3", "PPort"};

}  // namespace

bool IsEmailTarget(const std::string& Target) {
  return SameTextNoCase(ReadParamString(Target, "Mode", ""), "EMAIL");
}

int32_t InetTargetTimeout(const std::string& Target, int32_t Default) {
  // A missing "Timeout" yields the empty text, which HeldStoredInt is given together with Default
  // and the bounds 1 and 3600.
  return HeldStoredInt(ReadParamString(Target, "Timeout", ""), Default, 1, 3600);
}

std::string InetTargetCaption(const std::string& Target) {
  if (IsEmailTarget(Target))
    return ReadParamString(Target, "To", "") + " (" + ReadParamString(Target, "From", "") + ")";
  return ReadParamString(Target, "Host", "");
}

std::string InetTargetLineBreakKey(const std::string& Target) {
  for (const char* key : kLineKeys) {
    const std::string v = ReadParamString(Target, key, "");
    // Returns at the first key whose value holds CR or LF, so only one offending key is ever
    // reported.
    if (v.find_first_of("\r\n") != std::string::npos) return key;
  }
  return {};
}

void ReadInetTargets(TStrings& List) { ReadRegistryList(List, InetTargetsKey); }

void StoreInetTargetChanges(const std::vector<std::string>& Read, const std::vector<std::string>& Now) {
  // Equal lists mean the window changed nothing, and the stored list is not touched.
  if (Now == Read) return;
  const auto holds = [](const std::vector<std::string>& List, const std::string& Target) {
    return std::find(List.begin(), List.end(), Target) != List.end();
  };
  UpdateRegistryList(InetTargetsKey, [&](TStrings& Stored) {
    std::vector<std::string> stored, out;
    for (int32_t i = 0; i < Stored.Count(); ++i) stored.push_back(Stored.Strings(i));
    // If nobody changed the stored list since this window read it, the window's list replaces it
    // as it is, order included.
    if (stored == Read) {
      out = Now;
    } else {
      for (const std::string& t : Now)
        if (!holds(Read, t)) out.push_back(t);
      for (const std::string& t : stored)
        if (!(holds(Read, t) && !holds(Now, t)) && !holds(out, t)) out.push_back(t);
    }
    Stored.Clear();
    for (const std::string& t : out) Stored.Add(t);
  });
}

// Builds both pages by hand. The label lambda leaves the row position alone, while edit and check
// move down one 28-pixel row, so each label shares a row with the field that follows it.
Tinetoptionform::Tinetoptionform(TComponent* AOwner) : TForm(AOwner) {
  SetName("inetoptionform");
  SetCaption("Internet-Einstellungen");
  SetBounds(0, 0, 430, 420);
  PageControl1 = new TPageControl(this);
  PageControl1->SetParent(this);
  PageControl1->SetBounds(8, 8, 414, 330);
  FtpSheet = new TTabSheet(this);
  FtpSheet->SetPageControl(PageControl1);
  FtpSheet->SetCaption("FTP");
  MailSheet = new TTabSheet(this);
  MailSheet->SetPageControl(PageControl1);
  MailSheet->SetCaption("E-MAIL");

  // Row position shared by the layout lambdas, which capture it by reference. It is reset for the
  // mail page.
  int32_t top = 8;
  auto label = [this, &top](TWinControl* Parent, const std::string& Text, int32_t X = 8) {
    auto* l = new TLabel(this);
    l->SetParent(Parent);
    l->SetCaption(Text);
    l->SetBounds(X, top + 3, 170, 18);
    return l;
  };
  auto edit = [this, &top](TWinControl* Parent, const std::string& Name, const std::string& Text, int32_t X = 180,
                           int32_t W = 210) {
    auto* e = new TEdit(this);
    e->SetParent(Parent);
    e->SetName(Name);
    e->SetText(Text);
    e->SetBounds(X, top, W, 22);
    top += 28;
    return e;
  };
  auto check = [this, &top](TWinControl* Parent, const std::string& Name, const std::string& Text) {
    auto* c = new TCheckBox(this);
    c->SetParent(Parent);
    c->SetName(Name);
    c->SetCaption(Text);
    c->SetBounds(8, top, 380, 22);
    top += 28;
    return c;
  };

  // FTP page
  label(FtpSheet, "FTP-Adresse");
  FtpHost = edit(FtpSheet, "FtpHost", "");
  label(FtpSheet, "Username");
  FtpUser = edit(FtpSheet, "FtpUser", "");
  label(FtpSheet, "Passwort");
  FtpPass = edit(FtpSheet, "FtpPass", "");
  FtpAdv = check(FtpSheet, "FtpAdv", "Erweitert");
  FtpPassive = check(FtpSheet, "FtpPassive", "Passive (für Firewall oder Proxy Server)");
  TLabel* tl = label(FtpSheet, "Timeout");
  FtpTimeout = edit(FtpSheet, "FtpTimeout", "240", 180, 80);
  // Steps back one row so that the "sec" label sits to the right of the narrow timeout field, then
  // moves on again.
  top -= 28;
  TLabel* sec = label(FtpSheet, "sec", 270);
  top += 28;
  TLabel* pl = label(FtpSheet, "Port");
  FtpPort = edit(FtpSheet, "FtpPort", "21");
  TLabel* dl = label(FtpSheet, "FTP-Verzeichnis");
  FtpDir = edit(FtpSheet, "FtpDir", "");
  // Everything below the "Erweitert" tick, shown or hidden as a group by UpdateVisibility.
  FFtpAdvanced = {FtpPassive, tl, FtpTimeout, sec, pl, FtpPort, dl, FtpDir};

  // e-mail page
  top = 8;
  label(MailSheet, "Server für ausgehende Mail");
  MailSmtp = edit(MailSheet, "MailSmtp", "");
  label(MailSheet, "e-mail Adresse des Absenders");
  MailFrom = edit(MailSheet, "MailFrom", "");
  label(MailSheet, "e-mail Adresse des Empfängers");
  MailTo = edit(MailSheet, "MailTo", "");
  MailAdv = check(MailSheet, "MailAdv", "Erweitert");
  TLabel* mtl = label(MailSheet, "Timeout");
  MailTimeout = edit(MailSheet, "MailTimeout", "240", 180, 80);
  top -= 28;
  TLabel* msec = label(MailSheet, "sec", 270);
  top += 28;
  TLabel* mpl = label(MailSheet, "Port");
  MailPort = edit(MailSheet, "MailPort", "smtp");
  TLabel* sl = label(MailSheet, "SignOn");
  MailSignon = edit(MailSheet, "MailSignon", "");
  MailPop3Ident = check(MailSheet, "MailPop3Ident", "Server benötigt POP3-Identifikation");
  TLabel* p3 = label(MailSheet, "POP3-Server");
  MailPop3 = edit(MailSheet, "MailPop3", "");
  TLabel* p3port = label(MailSheet, "Port");
  MailPPort = edit(MailSheet, "MailPPort", "pop3");
  TLabel* ul = label(MailSheet, "Username");
  MailUser = edit(MailSheet, "MailUser", "");
  TLabel* pw = label(MailSheet, "Passwort");
  MailPass = edit(MailSheet, "MailPass", "");
  FMailAdvanced = {mtl, MailTimeout, msec, mpl, MailPort, sl, MailSignon, MailPop3Ident,
                   p3,  MailPop3,    p3port, MailPPort, ul, MailUser,  pw, MailPass};
  // The POP3 fields are a subset of the mail page's advanced group: they are hidden with it and,
  // separately, enabled only by the POP3 tick.
  FPop3Fields = {p3, MailPop3, p3port, MailPPort, ul, MailUser, pw, MailPass};

  FtpAdv->OnClick = [this](TObject*) { UpdateVisibility(); };
  MailAdv->OnClick = [this](TObject*) { UpdateVisibility(); };
  MailPop3Ident->OnClick = [this](TObject*) { UpdateVisibility(); };

  OkButton = new TButton(this);
  OkButton->SetParent(this);
  OkButton->SetName("OkButton");
  OkButton->SetCaption("OK");
  OkButton->SetBounds(260, 350, 75, 25);
  OkButton->SetDefault(true);
  OkButton->SetModalResult(mrOk);
  CancelButton = new TButton(this);
  CancelButton->SetParent(this);
  CancelButton->SetName("CancelButton");
  CancelButton->SetCaption("Abbrechen");
  CancelButton->SetBounds(342, 350, 75, 25);
  CancelButton->SetCancel(true);
  CancelButton->SetModalResult(mrCancel);
  // Runs once with nothing ticked, so the dialog opens on the FTP page with its advanced fields
  // hidden until string2form is called.
  UpdateVisibility();
}

void Tinetoptionform::UpdateVisibility() {
  // Only the page of the current kind is offered, so a target cannot switch between FTP and e-mail
  // inside the dialog.
  FtpSheet->SetTabVisible(!FEmail);
  MailSheet->SetTabVisible(FEmail);
  PageControl1->SetActivePage(FEmail ? MailSheet : FtpSheet);
  for (TControl* c : FFtpAdvanced) c->SetVisible(FtpAdv->Checked());
  for (TControl* c : FMailAdvanced) c->SetVisible(MailAdv->Checked());
  for (TControl* c : FPop3Fields) c->SetEnabled(MailPop3Ident->Checked());
}

void Tinetoptionform::string2form(const std::string& Text, bool Email) {
  // A non-empty text decides the kind by its own "Mode", and the Email argument applies only to a
  // new, empty target.
  FEmail = Text.empty() ? Email : IsEmailTarget(Text);
  // An empty text leaves the fields as they are: either the constructor's defaults or whatever the
  // previous run of this dialog left behind.
  if (!Text.empty()) {
    if (FEmail) {
      MailSmtp->SetText(ReadParamString(Text, "SMTP", ""));
      MailFrom->SetText(ReadParamString(Text, "From", ""));
      MailTo->SetText(ReadParamString(Text, "To", ""));
      MailAdv->SetChecked(ReadParamBool(Text, "Adv", false));
      // The defaults here match those set in the constructor, so a text that lacks a key shows the
      // same thing as a new form.
      MailTimeout->SetText(ReadParamString(Text, "Timeout", "240"));
      MailPort->SetText(ReadParamString(Text, "Port", "smtp"));
      MailSignon->SetText(ReadParamString(Text, "Signon", ""));
      MailPop3Ident->SetChecked(ReadParamBool(Text, "Pop3Ident", false));
      MailPop3->SetText(ReadParamString(Text, "Pop3", ""));
      MailPPort->SetText(ReadParamString(Text, "PPort", "pop3"));
      MailUser->SetText(ReadParamString(Text, "User", ""));
      MailPass->SetText(ReadParamString(Text, "Pass", ""));
    } else {
      FtpHost->SetText(ReadParamString(Text, "Host", ""));
      FtpUser->SetText(ReadParamString(Text, "User", ""));
      FtpPass->SetText(ReadParamString(Text, "Pass", ""));
      FtpAdv->SetChecked(ReadParamBool(Text, "Adv", false));
      FtpDir->SetText(ReadParamString(Text, "Dir", ""));
      FtpPassive->SetChecked(ReadParamBool(Text, "Passive", false));
      FtpTimeout->SetText(ReadParamString(Text, "Timeout", "240"));
      FtpPort->SetText(ReadParamString(Text, "Port", "21"));
    }
  }
  UpdateVisibility();
}

void Tinetoptionform::form2string(std::string& Text) {
  // Only the page that is shown is written. The other page's fields do not enter the text,
  // whatever they hold.
  if (FEmail) {
    Text = WriteParamString("Mode", "EMAIL") + WriteParamString("SMTP", MailSmtp->Text()) +
           WriteParamString("From", MailFrom->Text()) + WriteParamString("To", MailTo->Text()) +
           WriteParamBool("Adv", MailAdv->Checked()) + WriteParamString("Timeout", MailTimeout->Text()) +
           WriteParamString("Port", MailPort->Text()) + WriteParamString("Signon", MailSignon->Text()) +
           WriteParamBool("Pop3Ident", MailPop3Ident->Checked()) + WriteParamString("Pop3", MailPop3->Text()) +
           WriteParamString("PPort", MailPPort->Text()) + WriteParamString("User", MailUser->Text()) +
           WriteParamString("Pass", MailPass->Text());
  } else {
    Text = WriteParamString("Mode", "FTP") + WriteParamString("Host", FtpHost->Text()) +
           WriteParamString("User", FtpUser->Text()) + WriteParamString("Pass", FtpPass->Text()) +
           WriteParamBool("Adv", FtpAdv->Checked()) + WriteParamString("Dir", FtpDir->Text()) +
           WriteParamBool("Passive", FtpPassive->Checked()) + WriteParamString("Timeout", FtpTimeout->Text()) +
           WriteParamString("Port", FtpPort->Text());
  }
  // The check for line breaks runs on the finished text, so it sees each value exactly as it will
  // be stored.
  Text = TrimSpaces(Text);
  // A line break would let a value send a command or header of its own.
  const std::string key = InetTargetLineBreakKey(Text);
  if (!key.empty()) throw EParamValueError("Der Wert von \"" + key + "\" enthält einen Zeilenumbruch");
}

// Fills the form once. Each OK then either yields Result or shows a warning and opens the dialog
// again with the user's edits kept.
bool Tinetoptionform::Execute(const std::string& Text, bool Email) {
  string2form(Text, Email);
  // Cleared first so that a Cancel, on the first showing or after a rejected OK, leaves Result
  // empty.
  Result.clear();
  for (;;) {
    if (ShowModal() != mrOk) return false;
    try {
      form2string(Result);
      return true;
    } catch (const EParamValueError&) {
      // A value no protocol line may carry: the user corrects it.
      Result.clear();
      MessageDlg("Die Angaben dürfen keine Zeilenumbrüche enthalten.", mtWarning,
                 TMsgDlgButtons{mbOK}, 0);
    }
  }
}

}  // namespace kv
