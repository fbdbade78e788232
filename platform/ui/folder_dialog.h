// The folder chooser: a modal dialog that shows the folder tree and returns
// the folder the user confirms. Like every dialog it can be answered by a
// script, so a test never waits for a person.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/set.h"

namespace kv {

struct TFolderDialogRequest;

// The dialog while it runs, for the caller's callbacks and for scripts.
class TFolderDialogSession {
 public:
  virtual ~TFolderDialogSession() = default;
  // Moves the selection; the request's OnSelChanged runs.
  virtual void SetSelection(const std::string& Path) = 0;
  virtual std::string Selection() const = 0;
  virtual void EnableOK(bool Enable) = 0;
  virtual bool OKEnabled() const = 0;
  // Whether a help button was added, and pressing it (runs OnHelp).
  virtual bool HasHelpButton() const = 0;
  virtual void PressHelp() = 0;
  // What the dialog was asked to show.
  virtual const TFolderDialogRequest& Request() const = 0;
};

struct TFolderDialogRequest {
  std::string Title;
  std::string Text;              // shown above the tree
  std::string Root;              // where browsing starts
  std::string HelpCaption;       // empty: no help button
  bool CenterOnScreen = true;
  // A folder that does not exist may be chosen (typed into the name field).
  bool AllowMissing = false;
  // Asked with the folder about to be chosen; false keeps the dialog open.
  std::function<bool(const std::string& Path)> OnAccept;
  std::function<void()> OnHelp;
  std::function<void(TFolderDialogSession&)> OnInitialized;
  std::function<void(TFolderDialogSession&, const std::string& Path)> OnSelChanged;
};

// Runs the dialog; true when the user confirmed, with the chosen folder in Chosen.
bool BrowseForFolder(const TFolderDialogRequest& Request, std::string& Chosen);

// The platform's directory selection. sdAllowCreate lets a folder that does not exist
// be chosen; with it, sdPrompt asks before such a folder is taken and sdPerformCreate
// creates it. Directory is where the dialog starts and, when confirmed, the choice.
enum TSelectDirOpt : uint8_t { sdAllowCreate, sdPerformCreate, sdPrompt };
using TSelectDirOpts = TSet<TSelectDirOpt, 8>;
bool SelectDirectory(std::string& Directory, TSelectDirOpts Options, int32_t HelpCtx);

// Tests: the next folder dialogs are answered by these scripts, first in
// first out. A script works the session and returns whether it confirms;
// a confirmation while OK is disabled counts as a cancel.
using TFolderDialogScript = std::function<bool(TFolderDialogSession& Session)>;
void AnswerFolderDialog(TFolderDialogScript Script);
int32_t PendingFolderAnswers();

}  // namespace kv
