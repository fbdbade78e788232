// The dialog service: the real one over Qt's dialogs, and the scripted one for tests.
#include "platform/ui/dialogs.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/graphics/qt_text.h"
#include "platform/rtl/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"
#include "platform/ui/peer.h"
#include "platform/ui/qt_app.h"

namespace kv {

// The table is indexed by the button's enum value, so its entries must stay in TMsgDlgBtn's order.
TModalResult ModalResultOf(TMsgDlgBtn Button) {
  static const TModalResult results[] = {mrYes,   mrNo,     mrOk,  mrCancel,  mrAbort,   mrRetry,
                                         mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};
  return results[Button];
}

namespace {

// Read by DeclinedWithoutDisplay and UnseenErrorBoxes.
int32_t GDeclined = 0;
int32_t GUnseenErrors = 0;

// Nobody can answer a dialog on a screen nobody sees. Without a display, or
// on a platform that draws into memory only, true is returned and the caller
// answers for the dialog; in the test programs (SetOffscreenForTests) a
// dialog nobody scripted fails at once rather than wait forever.
bool NobodyCanAnswer(const std::string& What) {
  if (RunningWithoutDisplay()) return true;
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") {
    // The dialog's text is printed before the abort, so the failing test shows which dialog was
    // not scripted.
    std::fprintf(stderr, "kavrelin: a modal dialog was shown with no one to answer it: %s\n", What.c_str());
    std::abort();
  }
  return false;
}

// A dialog's text on one line of standard error: its lines follow each other
// after one blank, and so do other control characters (a broken name).
std::string OneLine(const std::string& Text) {
  // Example: "Zeile 1\n\nZeile 2 " becomes "Zeile 1 Zeile 2". The first break adds one space, the
  // second finds a space already there, and the trailing space is removed. Leading blanks never
  // enter because r is still empty. Bytes of 128 and above pass through, since the test is made on
  // the unsigned value.
  std::string r;
  for (const char c : Text) {
    const bool blank = c == ' ' || static_cast<unsigned char>(c) < ' ';
    if (!blank) r += c;
    else if (!r.empty() && r.back() != ' ') r += ' ';
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

// What went unseen goes to standard error, with the answer taken when there
// was a choice. A caption that only names the program (the boxes captioned
// with the application's title) would repeat the line's own prefix.
void ReportUnseen(const std::string& Caption, const std::string& What, const std::string& Answer = "") {
  // The caption is compared, ignoring case, with the name the line starts with. An empty caption
  // or one equal to that name is left out.
  const bool named = !Caption.empty() && LowerCase(Caption) != "kavrelin";
  // Example: caption "Fehler", text "Datei fehlt" and answer "Nein" print the prefix, then
  // "Fehler: Datei fehlt -> Nein". With no answer there is no arrow.
  std::fprintf(stderr, "kavrelin: %s%s%s%s%s\n", named ? Caption.c_str() : "", named ? ": " : "", OneLine(What).c_str(),
               Answer.empty() ? "" : " -> ", Answer.c_str());
}

// The text of the button that gives Result (or a message box's ID, the same
// numbers), as the German dialog labels it.
std::string AnswerText(TModalResult Result) {
  // Default handles modal results and message-box IDs alike because they share numbers. Any other
  // value gives an empty text, and ReportUnseen then prints no arrow.
  switch (Result) {
    case mrYes: return "Ja";
    case mrNo: return "Nein";
    case mrOk: return "OK";
    case mrCancel:
    case mrAbort: return "Abbrechen";
    case mrRetry: return "Wiederholen";
    case mrIgnore: return "Ignorieren";
    case mrAll: return "Alle";
    case mrNoToAll: return "Nein, keine";
    case mrYesToAll: return "Ja, alle";
    default: return "";
  }
}

int32_t ButtonCount(TMsgDlgButtons Buttons) {
  int32_t n = 0;
  // Every button from mbYes to mbHelp is counted; more than one means the user would have had a
  // choice.
  for (int b = mbYes; b <= mbHelp; ++b) n += Buttons.Contains(static_cast<TMsgDlgBtn>(b)) ? 1 : 0;
  return n;
}

// The answer to a question nobody sees: its safe one where it has one (and
// the run counts it as declined), else the default button. Said on standard
// error, with the answer when there was a choice.
int32_t AnswerUnseen(const std::string& Caption, const TDialogRequest& R, int32_t Default, bool Choice) {
  // A SafeAnswer of 0 means the request has none, and the default button is used. Only a safe
  // answer counts as declined, while an unseen error box is counted either way.
  const int32_t answer = R.SafeAnswer != 0 ? R.SafeAnswer : Default;
  if (R.SafeAnswer != 0) ++GDeclined;
  if (IsErrorBox(R)) ++GUnseenErrors;
  ReportUnseen(Caption, R.Text, Choice ? AnswerText(answer) : "");
  return answer;
}

// The button a message dialog puts the focus on: OK, else Yes, else Retry,
// else the first it shows.
TModalResult DefaultDlgResult(TMsgDlgButtons Buttons) {
  for (TMsgDlgBtn b : {mbOK, mbYes, mbRetry})
    if (Buttons.Contains(b)) return ModalResultOf(b);
  // The button lowest in enum order is taken; an empty set gives mrCancel.
  for (int b = mbYes; b <= mbHelp; ++b)
    if (Buttons.Contains(static_cast<TMsgDlgBtn>(b))) return ModalResultOf(static_cast<TMsgDlgBtn>(b));
  return mrCancel;
}

// The button MB_DEFBUTTONn picks among those of the box's type (the first
// when there are fewer).
int32_t DefaultBoxResult(uint32_t Flags) {
  std::vector<int32_t> ids;
  switch (Flags & MB_TYPEMASK) {
    case MB_OKCANCEL: ids = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: ids = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: ids = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: ids = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: ids = {IDRETRY, IDCANCEL}; break;
    default: ids = {IDOK}; break;
  }
  // The four bits above the low byte hold n. Example: MB_YESNOCANCEL with n 2 gives IDCANCEL,
  // while MB_YESNO with n 2 has only two buttons and falls back to IDYES.
  const size_t n = (Flags >> 8) & 0x0F;
  return ids[n < ids.size() ? n : 0];
}

QMessageBox::Icon IconOf(TMsgDlgType Type) {
  switch (Type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

std::string CaptionOf(TMsgDlgType Type) {
  switch (Type) {
    case mtWarning: return "Warnung";
    case mtError: return "Fehler";
    case mtInformation: return "Hinweis";
    case mtConfirmation: return "Bestätigen";
    // mtCustom and any other type are captioned with the application's title, or with nothing when
    // there is no Application.
    default: return Application ? Application->Title() : std::string();
  }
}

QMessageBox::StandardButton StandardOf(TMsgDlgBtn B) {
  switch (B) {
    case mbYes: return QMessageBox::Yes;
    case mbNo: return QMessageBox::No;
    case mbOK: return QMessageBox::Ok;
    case mbCancel: return QMessageBox::Cancel;
    case mbAbort: return QMessageBox::Abort;
    case mbRetry: return QMessageBox::Retry;
    case mbIgnore: return QMessageBox::Ignore;
    case mbNoToAll: return QMessageBox::NoToAll;
    case mbYesToAll: return QMessageBox::YesToAll;
    case mbHelp: return QMessageBox::Help;
    // mbAll has no standard button here; MessageDlg adds its own.
    default: return QMessageBox::NoButton;
  }
}

TDialogRequest MessageRequest(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
  TDialogRequest r;
  r.Kind = dkMessageDlg;
  r.Text = Msg;
  r.Type = DlgType;
  r.Buttons = Buttons;
  r.HelpCtx = HelpCtx;
  return r;
}

class TQtDialogs : public TDialogService {
 public:
  TModalResult MessageDlg(const TDialogRequest& R) override {
    EnsureQtWidgets();
    // There is a choice only with more than one button; a lone OK is reported without an answer.
    if (NobodyCanAnswer(R.Text))
      return AnswerUnseen(CaptionOf(R.Type), R, DefaultDlgResult(R.Buttons), ButtonCount(R.Buttons) > 1);
    QMessageBox box(IconOf(R.Type), QString::fromStdString(CaptionOf(R.Type)), QString::fromStdString(R.Text));
    std::vector<std::pair<QAbstractButton*, TModalResult>> map;
    // The buttons are added in enum order, and each is paired with the result it gives.
    for (int b = mbYes; b <= mbHelp; ++b) {
      const auto btn = static_cast<TMsgDlgBtn>(b);
      if (!R.Buttons.Contains(btn)) continue;
      // A custom button labelled "All" in the accept role stands in for mbAll.
      QAbstractButton* qb = btn == mbAll ? box.addButton(QStringLiteral("All"), QMessageBox::AcceptRole)
                                         : box.addButton(StandardOf(btn));
      map.emplace_back(qb, ModalResultOf(btn));
    }
    box.exec();
    for (auto& [qb, result] : map)
      if (box.clickedButton() == qb) return result;
    // A box closed without any of the added buttons being clicked gives mrCancel.
    return mrCancel;
  }

  int32_t MessageBox(const TDialogRequest& R) override {
    EnsureQtWidgets();
    if (NobodyCanAnswer(R.Text))
      return AnswerUnseen(R.Caption, R, DefaultBoxResult(R.Flags), (R.Flags & MB_TYPEMASK) != MB_OK);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (R.Flags & MB_ICONMASK) {
      case MB_ICONHAND: icon = QMessageBox::Critical; break;
      case MB_ICONQUESTION: icon = QMessageBox::Question; break;
      case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
      case MB_ICONASTERISK: icon = QMessageBox::Information; break;
      default: break;
    }
    QMessageBox::StandardButtons buttons;
    switch (R.Flags & MB_TYPEMASK) {
      case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
      case MB_ABORTRETRYIGNORE: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
      case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
      case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
      case MB_RETRYCANCEL: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
      default: buttons = QMessageBox::Ok; break;
    }
    QMessageBox box(icon, QString::fromStdString(R.Caption), QString::fromStdString(R.Text), buttons);
    // exec returns the standard button pressed; anything else, Cancel included, becomes IDCANCEL.
    switch (box.exec()) {
      case QMessageBox::Ok: return IDOK;
      case QMessageBox::Abort: return IDABORT;
      case QMessageBox::Retry: return IDRETRY;
      case QMessageBox::Ignore: return IDIGNORE;
      case QMessageBox::Yes: return IDYES;
      case QMessageBox::No: return IDNO;
      default: return IDCANCEL;
    }
  }

  bool InputQuery(const TDialogRequest& R, std::string& Value) override {
    EnsureQtWidgets();
    if (NobodyCanAnswer(R.Text)) {
      // Unseen input is reported without an answer and counts as cancelled; Value is left
      // unchanged.
      ReportUnseen(R.Caption, R.Text);
      return false;  // nobody typed anything
    }
    bool ok = false;
    const QString s = QInputDialog::getText(nullptr, QString::fromStdString(R.Caption), QString::fromStdString(R.Text),
                                            QLineEdit::Normal, ToQText(R.Value), &ok);
    // Value changes only when the dialog was accepted.
    if (ok) Value = FromQText(s);
    return ok;
  }

  TModalResult RunModal(TCustomForm& Form) override {
    EnsureQtWidgets();
    if (NobodyCanAnswer("form " + Form.ClassName())) {
      ReportUnseen("", "form " + Form.ClassName());
      return mrCancel;
    }
    // The watch tells whether the form was freed while messages were handled, after which the form
    // must not be touched.
    TFormFreeWatch watch(Form);
    // The form's window is made so that its widget exists and can be made application-modal; the
    // old modality is restored afterwards.
    Form.HandleNeeded();
    QWidget* w = Form.Peer()->Widget();
    const Qt::WindowModality before = w->windowModality();
    w->setWindowModality(Qt::ApplicationModal);
    Form.Show();
    Form.SetModalResult(mrNone);  // what OnShow set does not end the run
    while (true) {
      // Each pass handles one message; any of them may set the form's ModalResult, free it or
      // terminate the application.
      Application->HandleMessage();
      if (watch.Freed()) return mrCancel;
      // A terminated application ends the run without asking the form.
      if (Application->Terminated()) {
        Form.SetModalResult(mrCancel);
        break;
      }
      if (Form.ModalResult() != mrNone) {
        // CloseModal may put the result back to mrNone, and then the run goes on.
        Form.CloseModal();
        if (watch.Freed()) return mrCancel;
        if (Form.ModalResult() != mrNone) break;
      }
    }
    const TModalResult result = Form.ModalResult();
    Form.Hide();
    // The modality is restored only while the form and its widget still exist.
    if (!watch.Freed() && Form.Peer()) Form.Peer()->Widget()->setWindowModality(before);
    return result;
  }
};

TQtDialogs GQtDialogs;
// While null, DialogService hands out the Qt dialogs.
TDialogService* GService = nullptr;

}  // namespace

TDialogService& DialogService() { return GService ? *GService : GQtDialogs; }

TDialogService* SetDialogService(TDialogService* Service) {
  // The previous service is returned so the caller can put it back, as TScriptedDialogsScope does.
  TDialogService* old = GService;
  GService = Service;
  return old;
}

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
  return DialogService().MessageDlg(MessageRequest(Msg, DlgType, Buttons, HelpCtx));
}

TModalResult MessageDlgSafe(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, TMsgDlgBtn Safe,
                            int32_t HelpCtx) {
  TDialogRequest r = MessageRequest(Msg, DlgType, Buttons, HelpCtx);
  // The safe answer is only used when nobody can answer the dialog.
  r.SafeAnswer = ModalResultOf(Safe);
  return DialogService().MessageDlg(r);
}

int32_t DeclinedWithoutDisplay() { return GDeclined; }

void ReportWithoutDisplay(const std::string& Text) {
  // With a display this prints nothing.
  if (RunningWithoutDisplay()) ReportUnseen("", Text);
}

// mtCustom gives the box the application's title as its caption.
void ShowMessage(const std::string& Msg) { MessageDlg(Msg, mtCustom, TMsgDlgButtons{mbOK}, 0); }

void ShowErrorBox(const std::string& Msg) { MessageDlg(Msg, mtError, TMsgDlgButtons{mbOK}, 0); }

bool IsErrorBox(const TDialogRequest& Request) {
  switch (Request.Kind) {
    case dkMessageDlg: return Request.Type == mtError;
    case dkMessageBox: return (Request.Flags & MB_ICONMASK) == MB_ICONHAND;
    default: return false;
  }
}

int32_t UnseenErrorBoxes() { return GUnseenErrors; }

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  TDialogRequest r;
  r.Kind = dkInputQuery;
  r.Caption = Caption;
  r.Text = Prompt;
  r.Value = Value;
  // The service works on a copy, so Value changes only when the query succeeds.
  std::string v = Value;
  if (!DialogService().InputQuery(r, v)) return false;
  Value = v;
  return true;
}

std::string InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Default) {
  std::string v = Default;
  // A cancelled query gives Default.
  return InputQuery(Caption, Prompt, v) ? v : Default;
}

// ---- TScriptedDialogs ----

void TScriptedDialogs::Answer(int32_t Result) {
  // Queued answers are taken in order, one per dialog. A number answers MessageDlg and MessageBox
  // alike.
  TAnswer a(dkMessageDlg);
  a.Result = Result;
  FAnswers.push_back(std::move(a));
}

void TScriptedDialogs::AnswerInput(bool Ok, const std::string& Value) {
  TAnswer a(dkInputQuery);
  a.Ok = Ok;
  a.Value = Value;
  FAnswers.push_back(std::move(a));
}

void TScriptedDialogs::AnswerModal(TModalScript Script) {
  TAnswer a(dkModalForm);
  a.Script = std::move(Script);
  FAnswers.push_back(std::move(a));
}

bool TScriptedDialogs::Take(TDialogKind Kind, const TDialogRequest& Request, TAnswer& Out) {
  // Every request is recorded in Shown, including an unexpected one.
  Shown.push_back(Request);
  // Message boxes and MessageDlg take the same kind of answer: a number.
  const TDialogKind want = Kind == dkMessageBox ? dkMessageDlg : Kind;
  // Indexed by TDialogKind, so the names must follow that enum's order.
  const char* names[] = {"message dialog", "message box", "input query", "modal form"};
  std::string problem;
  if (FAnswers.empty()) problem = std::string("no scripted answer for a ") + names[Kind];
  else if (FAnswers.front().Kind != want)
    problem = std::string("the next scripted answer is for a ") + names[FAnswers.front().Kind] + ", not for a " +
              names[Kind];
  // A mismatched answer stays at the front of the queue, and nothing is taken.
  if (problem.empty()) {
    Out = std::move(FAnswers.front());
    FAnswers.pop_front();
    return true;
  }
  problem += ": " + (Kind == dkModalForm ? Request.FormClass : Request.Text);
  // With OnUnexpected set, the test is told about the problem instead of the program aborting.
  // Take then returns false, and the callers give cancel answers.
  if (OnUnexpected) OnUnexpected(problem);
  else {
    std::fprintf(stderr, "kavrelin: %s\n", problem.c_str());
    std::abort();
  }
  return false;
}

TModalResult TScriptedDialogs::MessageDlg(const TDialogRequest& Request) {
  TAnswer a(dkMessageDlg);
  return Take(dkMessageDlg, Request, a) ? a.Result : mrCancel;
}

int32_t TScriptedDialogs::MessageBox(const TDialogRequest& Request) {
  TAnswer a(dkMessageDlg);
  return Take(dkMessageBox, Request, a) ? a.Result : IDCANCEL;
}

bool TScriptedDialogs::InputQuery(const TDialogRequest& Request, std::string& Value) {
  TAnswer a(dkInputQuery);
  if (!Take(dkInputQuery, Request, a)) return false;
  // A scripted cancel leaves Value unchanged.
  if (a.Ok) Value = a.Value;
  return a.Ok;
}

TModalResult TScriptedDialogs::RunModal(TCustomForm& Form) {
  TDialogRequest r;
  r.Kind = dkModalForm;
  r.Form = &Form;
  r.FormClass = Form.ClassName();
  r.Caption = Form.Caption();
  TAnswer a(dkModalForm);
  // The form is not shown when no modal answer is queued.
  if (!Take(dkModalForm, r, a)) return mrCancel;
  TFormFreeWatch watch(Form);
  Form.Show();
  Form.SetModalResult(mrNone);  // what OnShow set does not end the run
  try {
    // An empty script returns mrNone, which leaves the result to whatever the form itself set.
    const TModalResult result = a.Script ? a.Script(Form) : mrNone;
    if (watch.Freed()) return mrCancel;
    if (result != mrNone) Form.SetModalResult(result);
    // CloseModal may put the result back to mrNone; that case is reported below.
    if (Form.ModalResult() != mrNone) Form.CloseModal();
  } catch (...) {
    // On an exception a living form is hidden before the exception goes on.
    if (!watch.Freed()) Form.Hide();
    throw;
  }
  if (watch.Freed()) return mrCancel;
  if (Form.ModalResult() == mrNone) {
    const std::string problem = "the scripted modal form " + r.FormClass + " did not end with a modal result";
    if (OnUnexpected) OnUnexpected(problem);
    else {
      std::fprintf(stderr, "kavrelin: %s\n", problem.c_str());
      std::abort();
    }
    Form.SetModalResult(mrCancel);
  }
  const TModalResult result = Form.ModalResult();
  Form.Hide();
  return result;
}

// Installs its own dialogs at construction and puts back the previous service at destruction, so
// scopes can be nested.
TScriptedDialogsScope::TScriptedDialogsScope() : FPrevious(SetDialogService(&FDialogs)) {}
TScriptedDialogsScope::~TScriptedDialogsScope() { SetDialogService(FPrevious); }

}  // namespace kv
