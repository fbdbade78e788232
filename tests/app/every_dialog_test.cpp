// Every dialog the menus open, made as the program makes them on this
// desktop's font: no label, box, button or edit is narrower than its text,
// and no text is one of the English words the German program must not show.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/main/main_form.h"
#include "command_fixture.h"
#include "platform/rtl/file_utils.h"
#include "platform/ui/actions.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form_scaling.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_controls.h"

namespace kv {
namespace {

using namespace kv::test;

// Words of English interface texts; a text the Parts give in English (such
// as "Edit...") is not among them.
const std::set<std::string> kEnglish = {
    "Preview", "Parameters", "Advanced", "Cancel",  "Confirm", "Warning", "Error",    "Information", "Settings",
    "Browse",  "Apply",      "Close",    "Save",    "Open",    "Width",   "Height",   "Source",      "Result",
    "Inactive", "Black",     "White",    "Filesystem", "root", "Color",   "Colour",   "Brightness",  "Contrast",
    "Quality", "Size",       "Lock",     "Original", "Help",   "Yes",     "No",       "Menu",        "File",
};

std::vector<std::string> Words(const std::string& Text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : Text + " ") {
    if (std::isalpha(static_cast<unsigned char>(c))) w += c;
    else if (!w.empty()) out.push_back(w), w.clear();
  }
  return out;
}

// Looks at every form shown, modal or not, and answers every dialog with Cancel.
class TInspectingDialogs : public TDialogService {
 public:
  std::vector<std::string> Problems;
  std::set<const TCustomForm*> Seen;
  std::string Via;

  void CheckText(const std::string& Where, const std::string& Text) {
    // The user's home, where a new user's folders start, is named as it is
    // ("/root/" when the tests run as root).
    const char* homeVar = std::getenv("HOME");
    const std::string home = homeVar ? ExcludeTrailingPathDelimiter(homeVar) : std::string();
    if (!home.empty() && (ExcludeTrailingPathDelimiter(Text) == home || Text == ExtractFileName(home))) return;
    for (const std::string& w : Words(Text))
      if (kEnglish.count(w)) Problems.push_back(Via + ": " + Where + " shows \"" + Text + "\" (English)");
  }
  void Walk(TWinControl& Parent, const std::string& Path) {
    for (int32_t i = 0; i < Parent.ControlCount(); ++i) {
      TControl* c = Parent.Controls(i);
      const std::string where = Path + "." + (c->Name().empty() ? std::string("?") : c->Name());
      CheckText(where, c->Caption());
      if (auto* combo = dynamic_cast<TComboBox*>(c))
        for (int32_t k = 0; k < combo->Count(); ++k) CheckText(where, combo->Item(k));
      if (c->Visible()) {
        const int32_t need = TextFitWidth(*c);
        if (need > c->Width())
          Problems.push_back(Via + ": " + where + " is " + std::to_string(c->Width()) + " wide for \"" + c->Caption() +
                             "\", which needs " + std::to_string(need));
      }
      if (auto* w = dynamic_cast<TWinControl*>(c)) Walk(*w, where);
    }
  }
  void Inspect(TCustomForm& F) {
    if (!Seen.insert(&F).second) return;
    F.HandleNeeded();  // made as when shown: scaled and fitted
    const std::string name = F.Name();
    CheckText(name + " (title)", F.Caption());
    Walk(F, name.empty() ? std::string("form") : name);
  }

  TModalResult MessageDlg(const TDialogRequest& R) override {
    CheckText("message", R.Text);
    return mrCancel;
  }
  int32_t MessageBox(const TDialogRequest& R) override {
    CheckText("message box", R.Text);
    CheckText("message box title", R.Caption);
    return IDCANCEL;
  }
  bool InputQuery(const TDialogRequest& R, std::string&) override {
    CheckText("input title", R.Caption);
    CheckText("input prompt", R.Text);
    return false;
  }
  TModalResult RunModal(TCustomForm& Form) override {
    Inspect(Form);
    return mrCancel;
  }
};

class EveryDialog : public CommandTest {};

TEST_F(EveryDialog, TextsFitAtTheDesktopFontAndAreGerman) {
  SetFormScale(DesktopFontScale());  // as the program does at start
  TInspectingDialogs inspector;
  TDialogService* previous = SetDialogService(&inspector);
  // Windows that stay open are looked at and closed again.
  OpenEveryDialog(inspector.Via, [&](TCustomForm& F) { inspector.Inspect(F); });
  SetDialogService(previous);
  SetFormScale(1);
  std::ostringstream all;
  for (const std::string& p : inspector.Problems) all << "\n  " << p;
  EXPECT_TRUE(inspector.Problems.empty()) << inspector.Problems.size() << " problems:" << all.str();
  // A floor that shows the walk reached the dialogs: a few windows that show
  // and hide by themselves are not always seen in between.
  EXPECT_GE(inspector.Seen.size(), 11u);
}

}  // namespace
}  // namespace kv
