// The folder chooser on the platform's folder dialog.
#include "components/browse_folder.h"

#include <cstdlib>

#include "components/str_utils.h"
#include "platform/rtl/file_utils.h"
#include "platform/ui/application.h"
#include "platform/ui/folder_dialog.h"
#include "platform/ui/forms.h"

namespace kv {

// The owner is passed straight to TComponent. Every dialog setting keeps its default until a
// setter or the property table changes it.
TBrowseFolderDlg::TBrowseFolderDlg(TComponent* AOwner) : TComponent(AOwner) {}

// FSelectedName gets the full path, and FDisplayName gets the path's last name after
// RemoveTrailingBackslash, cut to 260 characters.
void TBrowseFolderDlg::SelChanged(TFolderDialogSession& S, const std::string& Path) {
  FSelectedName = Path;
  std::string name = ExtractFileName(RemoveTrailingBackslash(Path));
  // When no name comes out of the path, the whole path serves as the display name.
  if (name.empty()) name = Path;
  FDisplayName = name.substr(0, 260);
  // For bfComputers the selection becomes the short name and OK is left as the dialog set it.
  if (FBrowseKind == bfComputers) FSelectedName = FDisplayName;
  // Only an existing folder can be chosen.
  else S.EnableOK(!Path.empty() && FolderExists(Path));
  if (OnSelChanged) OnSelChanged(this);
}

bool TBrowseFolderDlg::Execute() {
  TFolderDialogRequest r;
  r.Title = Application ? Application->Title() : std::string();
  r.Text = FDialogText;
  // Desktop, network and drives have one stand-in each here: the home folder or the root.
  const char* home = std::getenv("HOME");
  // The home folder is the root only for bfFolders with DesktopRoot set and HOME defined. Every
  // other case starts at "/".
  r.Root = FBrowseKind == bfFolders && FDesktopRoot && home ? std::string(home) : std::string("/");
  r.CenterOnScreen = FPosition == dpScreenCenter;
  // A help button is added only when a non-zero help context is set.
  if (FHelpContext != 0) {
    r.HelpCaption = "&Hilfe";
    r.OnHelp = [this] {
      if (Application) Application->HelpContext(FHelpContext);
    };
  }
  // FSession points at the live session only while the dialog runs. A preset FFolderName is
  // selected only if it exists, and for bfComputers it is selected without that check.
  r.OnInitialized = [this](TFolderDialogSession& S) {
    FSession = &S;
    if (!FFolderName.empty() && (FBrowseKind == bfComputers || FolderExists(FFolderName))) S.SetSelection(FFolderName);
    if (OnInitialized) OnInitialized(this);
  };
  r.OnSelChanged = [this](TFolderDialogSession& S, const std::string& Path) {
    FSession = &S;
    SelChanged(S, Path);
  };
  // The active form is remembered before the modal dialog so it can be brought back afterwards.
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  std::string chosen;
  bool ok;
  // FSession is cleared before rethrowing, so a failed dialog never leaves it pointing at a dead
  // session.
  try {
    ok = BrowseForFolder(r, chosen);
  } catch (...) {
    FSession = nullptr;
    throw;
  }
  FSession = nullptr;
  // The form is raised only if it is still one of the screen's forms and is visible.
  if (active && Screen) {
    for (int32_t i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i) == active && active->Visible()) active->BringToFront();
  }
  if (!ok) return false;
  // For bfComputers the result is the short name (or the whole path when no name comes out). For
  // folders it is the path after RemoveTrailingBackslash.
  if (FBrowseKind == bfComputers) {
    std::string name = ExtractFileName(RemoveTrailingBackslash(chosen));
    FFolderName = name.empty() ? chosen : name.substr(0, 260);
  } else {
    FFolderName = RemoveTrailingBackslash(chosen);
  }
  return true;
}

const TPropertyTable& TBrowseFolderDlg::PropertyTable() const {
  // The table is built once, on the base component's table, and then shared by every instance.
  static const auto& table = TPropertyTable::Make<TBrowseFolderDlg>(TComponent::PropertyTable(), [](auto& p) {
    p.Enum("BrowseKind", &TBrowseFolderDlg::BrowseKind, &TBrowseFolderDlg::SetBrowseKind, {"bfFolders", "bfComputers"});
    p.Bool("DesktopRoot", &TBrowseFolderDlg::DesktopRoot, &TBrowseFolderDlg::SetDesktopRoot);
    p.String("DialogText", &TBrowseFolderDlg::DialogText, &TBrowseFolderDlg::SetDialogText);
    p.String("FolderName", &TBrowseFolderDlg::FolderName, &TBrowseFolderDlg::SetFolderName);
    p.Integer("HelpContext", &TBrowseFolderDlg::HelpContext, &TBrowseFolderDlg::SetHelpContext);
    p.Enum("Position", &TBrowseFolderDlg::Position, &TBrowseFolderDlg::SetPosition, {"dpDefault", "dpScreenCenter"});
    p.Method("OnInitialized").Method("OnSelChanged");
  });
  return table;
}

// This is a one-shot helper. Folder is both the start folder and the result, and it is left
// unchanged when the user cancels.
bool PickFolder(std::string& Folder, const std::string& DialogText, int32_t HelpContext) {
  TBrowseFolderDlg d(nullptr);
  d.SetFolderName(Folder);
  d.SetDialogText(DialogText);
  d.SetHelpContext(HelpContext);
  if (!d.Execute()) return false;
  Folder = d.FolderName();
  return true;
}

}  // namespace kv
