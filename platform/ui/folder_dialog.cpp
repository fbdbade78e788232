// The folder chooser over Qt's own (non-native) file dialog, and its scripted stand-in.
#include "platform/ui/folder_dialog.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/rtl/file_utils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_app.h"

namespace kv {

namespace {

// A function-local static, so the queue exists on first use. AnswerFolderDialog appends to it and
// BrowseForFolder takes from the front, one script per dialog.
std::deque<TFolderDialogScript>& FolderDialogScripts() {
  static std::deque<TFolderDialogScript> q;
  return q;
}

// The session a script works: the selection, the OK state and the help button.
class TScriptSession : public TFolderDialogSession {
 public:
  // The selection starts at Root and OK starts enabled, so a script that confirms without moving
  // chooses the starting folder.
  explicit TScriptSession(const TFolderDialogRequest& R) : FRequest(R), FSelection(R.Root) {}
  // OK is enabled before OnSelChanged runs, so the callback can still disable it for a folder it
  // rejects; BrowseForFolder then treats the confirmation as a cancel.
  void SetSelection(const std::string& Path) override {
    FSelection = Path;
    FOK = true;
    if (FRequest.OnSelChanged) FRequest.OnSelChanged(*this, Path);
  }
  std::string Selection() const override { return FSelection; }
  void EnableOK(bool Enable) override { FOK = Enable; }
  bool OKEnabled() const override { return FOK; }
  // There is a help button exactly when the request has a caption, which is also when RunQtDialog
  // tries to add one.
  bool HasHelpButton() const override { return !FRequest.HelpCaption.empty(); }
  void PressHelp() override {
    if (HasHelpButton() && FRequest.OnHelp) FRequest.OnHelp();
  }
  const TFolderDialogRequest& Request() const override { return FRequest; }

 private:
  // A reference: the request must outlive the session, which lives only inside BrowseForFolder.
  const TFolderDialogRequest& FRequest;
  std::string FSelection;
  bool FOK = true;
};

// The session over the running Qt dialog. The selection is fed by Selected from currentChanged,
// and the OK state is read from the dialog's button box.
class TQtFolderSession : public TFolderDialogSession {
 public:
  TQtFolderSession(QFileDialog& D, const TFolderDialogRequest& R) : FDialog(D), FRequest(R) {}
  const TFolderDialogRequest& Request() const override { return FRequest; }
  // Navigates the dialog and records the path; this method does not call OnSelChanged itself.
  void SetSelection(const std::string& Path) override {
    FDialog.setDirectory(QString::fromStdString(Path));
    FSelection = Path;
  }
  std::string Selection() const override { return FSelection; }
  // Without a button box nothing changes, and OKEnabled then reports false.
  void EnableOK(bool Enable) override {
    if (QPushButton* b = OkButton()) b->setEnabled(Enable);
  }
  bool OKEnabled() const override {
    QPushButton* b = OkButton();
    return b && b->isEnabled();
  }
  bool HasHelpButton() const override { return FHelp != nullptr; }
  void PressHelp() override {
    if (FHelp) FHelp->click();
  }
  void Selected(const std::string& Path) { FSelection = Path; }
  // Set by RunQtDialog when it adds the help button; null means there is none.
  QPushButton* FHelp = nullptr;

 private:
  // The accept button is looked up as Open first, then as Ok; null when the box or both buttons
  // are absent.
  QPushButton* OkButton() const {
    auto* box = FDialog.findChild<QDialogButtonBox*>();
    if (!box) return nullptr;
    QPushButton* b = box->button(QDialogButtonBox::Open);
    return b ? b : box->button(QDialogButtonBox::Ok);
  }
  QFileDialog& FDialog;
  const TFolderDialogRequest& FRequest;
  std::string FSelection;
};

// Qt's dialog refuses a folder that does not exist; this one takes it when the request allows.
class TFolderFileDialog : public QFileDialog {
 public:
  // The dialog has no parent, the request's title, and starts in Root.
  TFolderFileDialog(const TFolderDialogRequest& R)
      : QFileDialog(nullptr, QString::fromStdString(R.Title), QString::fromStdString(R.Root)), FRequest(R) {}
  // Qt disables its button for a typed folder that is not there; after it has, a folder
  // that may be made gets the button back.
  void AllowTypedMissing() {
    // The name field is found by object name; if it or the button box is absent, nothing is
    // connected and Qt's own enabling stands.
    auto* e = findChild<QLineEdit*>("fileNameEdit");
    auto* box = findChild<QDialogButtonBox*>();
    if (!e || !box) return;
    // On each text change, non-blank text re-enables every accept-role button. Blank text leaves
    // the buttons as Qt set them.
    QObject::connect(e, &QLineEdit::textChanged, this, [e, box] {
      if (e->text().trimmed().isEmpty()) return;
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) b->setEnabled(true);
    });
  }
  // The cleaned absolute path when a missing folder was accepted, empty otherwise; RunQtDialog
  // uses it in preference to selectedFiles.
  std::string Missing;

  void accept() override {
    QString typed;
    if (auto* e = findChild<QLineEdit*>("fileNameEdit")) typed = e->text().trimmed();
    // The typed name is resolved against the folder shown: "new" typed in /home/u gives
    // /home/u/new, while an absolute typed path stays as typed.
    const QString path = typed.isEmpty() ? QString() : QDir(directory()).absoluteFilePath(typed);
    if (!path.isEmpty() && !QFileInfo::exists(path) && FRequest.AllowMissing) {
      if (FRequest.OnAccept && !FRequest.OnAccept(path.toStdString())) return;
      Missing = QDir::cleanPath(path).toStdString();
      // QDialog::accept closes the dialog without QFileDialog's own check, which would refuse the
      // missing folder.
      QDialog::accept();
      return;
    }
    // For an existing folder, OnAccept sees the first selected entry; with none selected, Qt's
    // accept alone decides.
    if (FRequest.OnAccept) {
      const QStringList chosen = selectedFiles();
      if (!chosen.isEmpty() && !FRequest.OnAccept(chosen.first().toStdString())) return;
    }
    QFileDialog::accept();
  }

 private:
  const TFolderDialogRequest& FRequest;
};

bool RunQtDialog(const TFolderDialogRequest& R, std::string& Chosen) {
  EnsureQtWidgets();
  const QString platform = QGuiApplication::platformName();
  if (RunningWithoutDisplay() || platform == "offscreen" || platform == "minimal") {
    // Nobody can pick a folder on a screen nobody sees: a run without one cancels,
    // a test that did not script the dialog fails at once rather than hang.
    std::fprintf(stderr, "kavrelin: a folder dialog was shown with no one to answer it: %s\n", R.Text.c_str());
    if (RunningWithoutDisplay()) return false;
    std::abort();
  }
  TFolderFileDialog dlg(R);
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setFileMode(QFileDialog::Directory);
  // Only with AllowMissing; otherwise Qt's disabling of the button for a missing typed folder
  // stays.
  if (R.AllowMissing) dlg.AllowTypedMissing();
  TQtFolderSession session(dlg, R);
  // Gives Selection a value even if the user never moves the highlight.
  session.Selected(R.Root);
  // The text goes into a new last row of the dialog's grid, spanning all of its columns.
  if (!R.Text.empty())
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
      auto* label = new QLabel(QString::fromStdString(R.Text), &dlg);
      label->setWordWrap(true);
      grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
  if (!R.HelpCaption.empty())
    if (auto* box = dlg.findChild<QDialogButtonBox*>()) {
      session.FHelp = box->addButton(QString::fromStdString(R.HelpCaption), QDialogButtonBox::HelpRole);
      // Given the box's font so it matches the dialog's other buttons.
      session.FHelp->setFont(box->font());
      // R is captured by reference, which holds because the dialog ends within this call.
      QObject::connect(session.FHelp, &QPushButton::clicked, [&R] {
        if (R.OnHelp) R.OnHelp();
      });
    }
  // Keeps the session's selection on the highlighted entry first, then tells the caller, so
  // OnSelChanged reads a current Selection.
  QObject::connect(&dlg, &QFileDialog::currentChanged, [&](const QString& Path) {
    session.Selected(Path.toStdString());
    if (R.OnSelChanged) R.OnSelChanged(session, Path.toStdString());
  });
  if (R.CenterOnScreen)
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      const QRect a = s->availableGeometry();
      // Sizes the dialog first so that its width and height are real before it is centred on the
      // screen's available area.
      dlg.adjustSize();
      dlg.move(a.center() - QPoint(dlg.width() / 2, dlg.height() / 2));
    }
  // Runs once the label, help button and connections exist and before exec, so it can move the
  // selection or disable OK.
  if (R.OnInitialized) R.OnInitialized(session);
  if (dlg.exec() != QDialog::Accepted) return false;
  if (!dlg.Missing.empty()) {
    Chosen = dlg.Missing;
    return true;
  }
  const QStringList files = dlg.selectedFiles();
  // If Qt reports no selected entry, the session's last selection is used instead.
  Chosen = files.isEmpty() ? session.Selection() : files.first().toStdString();
  return true;
}

}  // namespace

void AnswerFolderDialog(TFolderDialogScript Script) { FolderDialogScripts().push_back(std::move(Script)); }

int32_t PendingFolderAnswers() { return static_cast<int32_t>(FolderDialogScripts().size()); }

// While scripts are queued, no Qt dialog is made; each call consumes one script, even when it
// cancels.
bool BrowseForFolder(const TFolderDialogRequest& Request, std::string& Chosen) {
  if (FolderDialogScripts().empty()) return RunQtDialog(Request, Chosen);
  TFolderDialogScript script = std::move(FolderDialogScripts().front());
  FolderDialogScripts().pop_front();
  TScriptSession session(Request);
  if (Request.OnInitialized) Request.OnInitialized(session);
  // A script that returns false, or confirms while OK is disabled, cancels.
  if (!script(session) || !session.OKEnabled()) return false;
  // A confirmation the dialog would not take leaves it open, and the script is done: cancelled.
  const std::string chosen = session.Selection();
  // Like Qt's dialog, this refuses a missing folder unless AllowMissing is set; here the refusal
  // is a cancel.
  if (!Request.AllowMissing && !DirectoryExists(chosen)) return false;
  if (Request.OnAccept && !Request.OnAccept(chosen)) return false;
  Chosen = chosen;
  return true;
}

bool SelectDirectory(std::string& Directory, TSelectDirOpts Options, int32_t HelpCtx) {
  TFolderDialogRequest r;
  r.Title = "Verzeichnis auswählen";
  // A start folder that does not exist (an empty string, say) becomes "/" for the dialog only.
  r.Root = DirectoryExists(Directory) ? Directory : std::string("/");
  r.AllowMissing = Options.Contains(sdAllowCreate);
  // sdPrompt acts only together with sdAllowCreate. An existing folder passes without asking, and
  // answering no keeps the dialog open.
  if (r.AllowMissing && Options.Contains(sdPrompt))
    r.OnAccept = [](const std::string& Path) {
      return DirectoryExists(Path) ||
             MessageDlg("Das Verzeichnis \"" + Path + "\" existiert nicht. Soll es angelegt werden?", mtConfirmation,
                        TMsgDlgButtons{mbYes, mbNo}, 0) == mrYes;
    };
  // A HelpCtx of 0 gives no help button.
  if (HelpCtx != 0) {
    r.HelpCaption = "&Hilfe";
    r.OnHelp = [HelpCtx] {
      if (Application) Application->HelpContext(HelpCtx);
    };
  }
  std::string chosen;
  if (!BrowseForFolder(r, chosen)) return false;
  // A folder that could not be made is no choice to report as made.
  if (r.AllowMissing && Options.Contains(sdPerformCreate) && !DirectoryExists(chosen) && !ForceDirectories(chosen))
    throw EInOutError("Das Verzeichnis \"" + chosen + "\" kann nicht angelegt werden.");
  // Directory changes only on success; after a cancel it keeps the caller's value, not the "/" the
  // dialog may have started in.
  Directory = chosen;
  return true;
}

}  // namespace kv
