/*
 * Opens a help file from the program folder in a window of its own, found again by a component
 * name made from the file name, so a second request for the same file reuses and raises the
 * existing window instead of building another.
 */
#include "app/main/help_window.h"

#include <cctype>

#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/paths.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/help_browser.h"

namespace kv {

Thelpform::Thelpform(TComponent* AOwner) : TForm(AOwner) {
  SetBounds(120, 90, 620, 520);
  Browser = new THelpBrowser(this);
  Browser->SetName("Browser");
  Browser->SetAlign(alClient);
  Browser->SetParent(this);
  // caFree destroys the window on close, so its name leaves the owner's components and the next
  // request builds and loads a fresh one.
  OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
}

Thelpform* ShowHelpFile(TComponent* Owner, const std::string& File, const std::string& Title, const std::string& What) {
  const std::string path = ProgramFolder() + File;
  if (!FileExists(path)) {
    MessageDlg(Format("%s \"%s\" fehlt im Programmordner.", What, path), mtInformation, TMsgDlgButtons{mbOK}, 0);
    return nullptr;
  }
  // One window per file: its component name is made of the file's name.
  std::string name = "help_";
  // Example: "Lizenz.hlp" becomes "help_Lizenz_hlp"; every character that is not a letter or digit
  // turns into an underscore.
  for (char c : File) name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  // Without an owner there is nothing to search, so each call builds a new window.
  auto* form = Owner ? dynamic_cast<Thelpform*>(Owner->FindComponent(name)) : nullptr;
  if (!form) {
    form = new Thelpform(Owner);
    form->SetName(name);
    // A window whose file cannot be loaded is deleted before it is ever shown, and the user gets
    // the same message as for a missing file.
    if (!form->Browser->LoadFromFile(path)) {
      delete form;
      MessageDlg(Format("%s \"%s\" fehlt im Programmordner.", What, path), mtInformation, TMsgDlgButtons{mbOK}, 0);
      return nullptr;
    }
  }
  form->SetCaption(Title);
  form->Show();
  form->BringToFront();
  return form;
}

}  // namespace kv
