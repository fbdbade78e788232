/*
 * Keeps the command history window and the lines logged to it. AddHistoryLine sends each line to
 * the registered window when there is one. When tool windows are made on demand and none exists
 * yet, it buffers the newest lines instead, and BatchWindowForm replays them when it makes the
 * window. The constructor builds the controls and registers the first window made as
 * batchwindowform; the destructor unregisters it. Clicking a list line copies it into the edit
 * line. Enter or a double click hands the text to the main window's interpreter unless that window
 * refuses while busy.
 */
#include "app/batch/batch_window.h"

#include <algorithm>
#include <vector>

#include "app/batch/batch_list_frame.h"
#include "app/main/forms_on_demand.h"
#include "app/main/main_form.h"
#include "app/settings/form_storage1.h"
#include "platform/ui/application.h"
#include "platform/ui/list_box.h"
#include "platform/ui/menus.h"
#include "platform/ui/panel.h"
#include "platform/ui/std_controls.h"

namespace kv {

Tbatchwindowform* batchwindowform = nullptr;

namespace {

// The limit comes from the main window's stored "maxHistory"; before that window exists, 50 is
// used.
int32_t MaxHistoryLines() { return form1 ? form1->StoredInt("maxHistory") : 50; }

// The lines logged before the window is made, newest last, as many as it would keep.
std::vector<std::string>& EarlyLines() {
  // A function-local static is built on first use, so the buffer exists even for a line logged
  // during startup.
  static std::vector<std::string> lines;
  return lines;
}

}  // namespace

Tbatchwindowform* BatchWindowForm() {
  // Returns the registered window, or nullptr when windows are not made on demand or there is no
  // Application yet; only otherwise is a window created.
  if (batchwindowform || !ToolWindowsOnDemand() || !Application) return batchwindowform;
  Tbatchwindowform* w = nullptr;
  Application->CreateForm(w);
  // The buffered lines are replayed oldest first, so the list keeps their order, and each AddLine
  // trims to the limit again.
  for (const std::string& line : EarlyLines()) w->AddLine(line);
  // Cleared so no line is added twice; later lines go straight to the window, because its
  // constructor registered it.
  EarlyLines().clear();
  return w;
}

void AddHistoryLine(const std::string& Line) {
  if (batchwindowform) {
    batchwindowform->AddLine(Line);
    return;
  }
  // If windows are not made on demand and none exists, the line is dropped.
  if (!ToolWindowsOnDemand()) return;
  std::vector<std::string>& lines = EarlyLines();
  lines.push_back(Line);
  // std::max keeps at least one line when "maxHistory" is 0 or negative. For example, with a limit
  // of 50 and a 51st line pushed, the oldest line is erased.
  const size_t limit = size_t(std::max(1, MaxHistoryLines()));
  if (lines.size() > limit) lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(limit));
}

Tbatchwindowform::Tbatchwindowform(TComponent* AOwner) : TForm(AOwner) {
  SetName("batchwindowform");
  SetCaption("Batch");
  SetBounds(40, 400, 620, 240);

  batchlistFrame1 = new TbatchlistFrame(this);
  batchlistFrame1->SetName("batchlistFrame1");
  batchlistFrame1->SetParent(this);
  batchlistFrame1->SetAlign(alRight);
  batchlistFrame1->SetWidth(210);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alBottom);
  Panel1->SetHeight(26);
  Panel1->SetBevelOuter(bvNone);
  Panel1->OnResize = [this](TObject* Sender) { Panel1Resize(Sender); };

  Edit1 = new TEdit(this);
  Edit1->SetName("Edit1");
  Edit1->SetParent(Panel1);
  Edit1->SetBounds(0, 2, Panel1->ClientWidth(), 22);
  Edit1->SetText("");
  Edit1->SetHint("Hier können Sie Aktionen selber eingeben. Drücken Sie\r\n"
                 "Enter oder doppelklicken Sie mit der Maus, um sie auszuführen.");
  Edit1->SetShowHint(true);
  Edit1->OnKeyDown = [this](TObject* Sender, uint16_t& Key, TShiftState Shift) { Edit1KeyDown(Sender, Key, Shift); };

  TextListBox1 = new TListBox(this);
  TextListBox1->SetName("TextListBox1");
  TextListBox1->SetParent(this);
  TextListBox1->SetAlign(alClient);
  TextListBox1->SetHint("Hier sehen Sie die zuletzt ausgeführten Aktionen.");
  TextListBox1->SetShowHint(true);
  TextListBox1->OnClick = [this](TObject* Sender) { TextListBox1Click(Sender); };
  TextListBox1->OnDblClick = [this](TObject* Sender) { TextListBox1DblClick(Sender); };

  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  // Its place and size come back at the next start; the store hooks the events above.
  auto* store = new tformstorage1(this);
  store->SetName("formstorage1");
  store->BeginLoading();
  store->Loaded();
  // Only the first window made registers itself; a later one never replaces it.
  if (!batchwindowform) batchwindowform = this;
}

Tbatchwindowform::~Tbatchwindowform() {
  // Only the registered window clears the global, so destroying any other window leaves it set.
  if (batchwindowform == this) batchwindowform = nullptr;
}

void Tbatchwindowform::AddLine(const std::string& Line) { AddLine(Line, MaxHistoryLines()); }

void Tbatchwindowform::AddLine(const std::string& Line, int32_t MaxHistory) {
  TStrings& items = TextListBox1->Items();
  // Deleting while the count is at or above the limit leaves room for exactly one more. With a
  // limit of 3 and 3 items, one is deleted and the new line makes 3 again. If the limit drops from
  // 50 to 10, the loop removes all the surplus at once.
  const int32_t limit = MaxHistory < 1 ? 1 : MaxHistory;
  while (items.Count() >= limit) items.Delete(0);
  items.Add(Line);
  // Scrolls so the newest line is in view.
  TextListBox1->SetTopIndex(items.Count() - 1);
}

bool Tbatchwindowform::CopySelected() {
  const int32_t i = TextListBox1->ItemIndex();
  // An index of -1 (nothing selected) copies nothing and reports false.
  if (i < 0 || i >= TextListBox1->Items().Count()) return false;
  Edit1->SetText(TextListBox1->Items().Get(i));
  return true;
}

void Tbatchwindowform::TextListBox1Click(TObject*) { CopySelected(); }

void Tbatchwindowform::TextListBox1DblClick(TObject*) {
  // Nothing runs when no line is selected, when there is no main window, or when it refuses while
  // busy. The copied text runs with the list box as sender.
  if (!CopySelected() || !form1 || form1->RefusedWhileBusy()) return;
  form1->interpreter(TextListBox1, Edit1->Text());
}

void Tbatchwindowform::Edit1KeyDown(TObject*, uint16_t& Key, TShiftState) {
  // Other keys keep their usual handling in the edit.
  if (Key != VK_RETURN && Key != VK_UP && Key != VK_DOWN) return;
  const uint16_t key = Key;
  Key = 0;  // consumed: the edit keeps the focus and beeps at nothing
  const int32_t count = TextListBox1->Items().Count();
  const int32_t index = TextListBox1->ItemIndex();
  if (key == VK_RETURN) {
    // Typed lines wait, as menu actions do, for a batch or a message pump.
    if (form1 && !form1->RefusedWhileBusy()) form1->interpreter(Edit1, Edit1->Text());
  } else if (key == VK_UP) {
    // The selection stays put at the first line.
    if (index > 0) TextListBox1->SetItemIndex(index - 1);
  } else if (index < count - 1) {
    TextListBox1->SetItemIndex(index + 1);
  }
  // Runs after every handled key, Enter included: if a list line is selected the edit then shows
  // it; otherwise it keeps its text.
  CopySelected();
  if (Edit1->Showing()) Edit1->SetFocus();
}

void Tbatchwindowform::Panel1Resize(TObject*) { Edit1->SetWidth(Panel1->ClientWidth()); }

void Tbatchwindowform::FormClose(TObject*, TCloseAction&) {
  if (!form1) return;
  // Unchecks the main menu's "BatchFenster1" item, if such a menu item exists, so the menu shows
  // the window as closed.
  if (auto* item = dynamic_cast<TMenuItem*>(form1->FindComponent("BatchFenster1"))) item->SetChecked(false);
}

}  // namespace kv
