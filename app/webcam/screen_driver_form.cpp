/*
 * A small modal dialog that lists the windows on screen for screen capture and returns the handle
 * of the one the user picks. The list is built once in the constructor. A "Desktop" entry with id
 * 0 comes first, followed by each window from ListScreenWindows. OK or a double click copies the
 * selected entry's id into Result and closes the dialog with mrOk. ChooseScreenWindow creates the
 * dialog, shows it and writes the id back only after OK.
 */
#include "app/webcam/screen_driver_form.h"

#include <memory>

#include "platform/devices/screen_windows.h"
#include "platform/ui/button.h"
#include "platform/ui/list_box.h"

namespace kv {

Tscreendriverform::Tscreendriverform(TComponent* AOwner) : TForm(AOwner) {
  SetName("screendriverform");
  SetCaption("Fenster auswählen");
  SetBounds(0, 0, 360, 320);
  SetPosition(poScreenCenter);
  ListBox1 = new TListBox(this);
  ListBox1->SetParent(this);
  ListBox1->SetName("ListBox1");
  ListBox1->SetBounds(8, 8, 344, 240);
  ListBox1->OnDblClick = [this](TObject* S) { ListBox1DblClick(S); };
  OkButton = new TButton(this);
  OkButton->SetParent(this);
  OkButton->SetName("OkButton");
  OkButton->SetCaption("OK");
  OkButton->SetBounds(196, 258, 75, 25);
  OkButton->SetDefault(true);
  OkButton->OnClick = [this](TObject* S) { OkClick(S); };
  CancelButton = new TButton(this);
  CancelButton->SetParent(this);
  CancelButton->SetName("CancelButton");
  CancelButton->SetCaption("Abbrechen");
  CancelButton->SetBounds(277, 258, 75, 25);
  CancelButton->SetCancel(true);
  CancelButton->SetModalResult(mrCancel);
  FillList();
}

void Tscreendriverform::FillList() {
  FEntries.clear();
  // Id 0 stands for the whole desktop. The capture code passes the same 0 to ScreenWindowSize for
  // the full screen.
  FEntries.push_back(TEntry{"Desktop", 0});
  for (const TScreenWindow& w : ListScreenWindows()) FEntries.push_back(TEntry{w.Title, w.Id});
  ListBox1->Items().Clear();
  for (const TEntry& e : FEntries) ListBox1->Items().Add(e.Text);
  // Entry 0 is always selected at first, so an immediate OK picks the desktop.
  ListBox1->SetItemIndex(0);
}

void Tscreendriverform::OkClick(TObject*) {
  const int32_t i = ListBox1->ItemIndex();
  // With no valid selection, OK does nothing and the dialog stays open.
  if (i < 0 || i >= int32_t(FEntries.size())) return;
  Result = FEntries[size_t(i)].Window;
  SetModalResult(mrOk);
}

void Tscreendriverform::ListBox1DblClick(TObject* Sender) { OkClick(Sender); }

bool ChooseScreenWindow(uint32_t& Window) {
  // Has no owner, so the unique_ptr alone frees the dialog on every return path.
  auto form = std::make_unique<Tscreendriverform>(nullptr);
  if (form->ShowModal() != mrOk) return false;
  // Window is written only after OK, so a cancelled choice leaves the caller's value unchanged.
  Window = form->Result;
  return true;
}

}  // namespace kv
