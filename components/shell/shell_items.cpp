/*
 * Implements the shell item id list helpers, a live count of folder item records, a ';'-separated
 * file mask matcher and the three mutually linked shell controls. An id list is a run of items,
 * each led by a 2-byte count that includes itself, and a zero count ends the run. Every helper
 * that returns a list allocates a new one with 2 spare bytes for that terminator. The tree, list
 * and combo each keep pointers to their partners in FLinks. The setters write both ends of a link,
 * Notification and the destructors clear them, and NotifyLinks calls each partner's
 * LinkedControlChanged, guarded by FNotifying against echoes.
 */
#include "components/shell/shell_items.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/rtl/strings.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"
#include "platform/ui/system_image_list.h"

namespace kv {

namespace {

// Adding the count to an item's address reaches the next item, because the count covers its own 2
// bytes; a count of 0 is the terminator.
uint16_t CountAt(PCItemIDList P) {
  uint16_t cb;
  std::memcpy(&cb, P, 2);  // items sit at odd offsets
  return cb;
}

// Atomic, so records made and destroyed on different threads do not lose increments or decrements.
std::atomic<int64_t> gRecords{0};

}  // namespace

// ---- item id lists ----

int32_t IdListSize(PCItemIDList List) {
  // A missing list gives 0 while an empty list gives 2, so callers can tell the two apart.
  if (!List) return 0;
  int32_t n = 0;
  // With items of 6 and 4 bytes, n goes 0, 6, 10, the count at 10 is 0, and the result is 12.
  for (uint16_t cb; (cb = CountAt(List + n)) != 0;) n += cb;
  return n + 2;
}

// A negative size is clamped to an empty request.
PItemIDList IdListAlloc(int32_t Bytes) { return ShellAlloc(size_t(std::max(Bytes, 0))); }

void IdListFree(PItemIDList& List) {
  ShellFree(List);
  List = nullptr;
}

PItemIDList IdListJoin(PCItemIDList Absolute, PCItemIDList Relative) {
  if (!Absolute) return IdListCopy(Relative);
  // The first list's terminator is left out, while r keeps the second list's terminator. With a
  // 12-byte absolute and a 6-byte relative list, a is 10 and the block is 16 bytes.
  const int32_t a = IdListSize(Absolute) - 2;
  const int32_t r = Relative ? IdListSize(Relative) : 2;
  PItemIDList p = IdListAlloc(a + r);
  std::memcpy(p, Absolute, size_t(a));
  // With no relative list, the last 2 bytes are never written, so they end the list only because
  // the block comes back zeroed.
  if (Relative) std::memcpy(p + a, Relative, size_t(r));
  return p;
}

PItemIDList IdListCopy(PCItemIDList List) {
  const int32_t n = IdListSize(List);
  // Only a missing list gives nullptr; an empty list of just a terminator is copied as 2 bytes.
  if (n == 0) return nullptr;
  PItemIDList p = IdListAlloc(n);
  std::memcpy(p, List, size_t(n));
  return p;
}

bool IdListEqual(PCItemIDList A, PCItemIDList B) {
  if (!A && !B) return true;
  if (!A || !B) return false;
  const int32_t n = IdListSize(A);
  // Sizes are compared first, so memcmp never reads past the end of the shorter list.
  return n == IdListSize(B) && std::memcmp(A, B, size_t(n)) == 0;
}

PCItemIDList IdListNext(PCItemIDList List) {
  if (!List) return nullptr;
  const uint16_t cb = CountAt(List);
  // A one-item list yields a pointer to its terminator, not nullptr.
  return cb == 0 ? nullptr : List + cb;
}

PItemIDList IdListFirst(PCItemIDList List) {
  if (!List || CountAt(List) == 0) return nullptr;
  const uint16_t cb = CountAt(List);
  // Only cb bytes are copied, so the 2 extra bytes serve as the terminator through the allocator's
  // zero fill.
  PItemIDList p = IdListAlloc(cb + 2);
  std::memcpy(p, List, cb);
  return p;
}

PItemIDList IdListLast(PCItemIDList List) {
  if (!List || CountAt(List) == 0) return nullptr;
  PCItemIDList last = List;
  // last trails p by one item, so it ends at the start of the final non-empty item.
  for (PCItemIDList p = List; CountAt(p) != 0; p += CountAt(p)) last = p;
  return IdListFirst(last);
}

PItemIDList IdListParent(PCItemIDList List) {
  if (!List || CountAt(List) == 0) return nullptr;
  PCItemIDList last = List;
  for (PCItemIDList p = List; CountAt(p) != 0; p += CountAt(p)) last = p;
  // n is the byte offset of the last item. For items of 6 and 4 bytes, n is 6 and the new list is
  // 8 bytes.
  const int32_t n = int32_t(last - List);
  // A one-item list has no parent here: the result is nullptr, not an empty list.
  if (n == 0) return nullptr;
  PItemIDList p = IdListAlloc(n + 2);
  std::memcpy(p, List, size_t(n));
  return p;
}

std::string ItemDisplayName(const TShellFolder* Folder, PCItemIDList Relative, uint32_t Kind) {
  // A missing folder gives an empty string instead of a call.
  return Folder ? Folder->GetDisplayNameOf(Relative, Kind) : std::string();
}

int32_t ItemIconIndex(PCItemIDList Absolute, bool Open) {
  return SystemIconIndex(ShellIconNames(Absolute, Open));
}

// ---- folder item record ----

TFolderItemData::TFolderItemData(std::shared_ptr<TShellFolder> Parent, PItemIDList Relative, uint32_t Attr,
                                 PItemIDList Absolute)
    : ParentFolder(std::move(Parent)), RelativeIDL(Relative), Attributes(Attr), AbsoluteIDL(Absolute) {
  // The record takes both lists as they are and frees them in its destructor, so callers must not
  // free them afterwards.
  ++gRecords;
}

TFolderItemData::~TFolderItemData() {
  IdListFree(RelativeIDL);
  IdListFree(AbsoluteIDL);
  --gRecords;
}

int64_t FolderItemDataCount() { return gRecords.load(); }

// ---- file masks ----

void BuildMaskList(const std::string& Masks, TMaskList& List) {
  // Any earlier contents are dropped, so the list reflects only Masks.
  List.clear();
  if (Masks.empty()) {
    List.push_back("*");
    return;
  }
  std::string s = Masks;
  // The trailing ';' lets the loop push the last mask. Leading or doubled ';' yield empty entries.
  if (s.back() != ';') s += ';';
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == ';') {
      // For example, "*.TXT;*.doc" becomes "*.txt" and "*.doc", which are then sorted to "*.doc",
      // "*.txt".
      List.push_back(AnsiLowerCase(s.substr(start, i - start)));
      start = i + 1;
    }
  // Sorting first is needed because unique removes only adjacent duplicates.
  std::sort(List.begin(), List.end());
  List.erase(std::unique(List.begin(), List.end()), List.end());
}

namespace {

std::u32string Decode(const std::string& S) {
  std::u32string out;
  // Decoding into code points makes '?' stand for one character rather than one UTF-8 byte;
  // utf8::Next moves i past each sequence.
  for (size_t i = 0; i < S.size();) out.push_back(utf8::Next(S, i));
  return out;
}

bool MatchTokens(const std::u32string& Name, const std::u32string& Mask) {
  // Tokens: each "*", each "?", each run of other characters.
  std::vector<std::u32string> tokens;
  for (size_t i = 0; i < Mask.size();) {
    if (Mask[i] == U'*' || Mask[i] == U'?') {
      // For example, "a*b?c" becomes "a", "*", "b", "?", "c".
      tokens.emplace_back(1, Mask[i++]);
      continue;
    }
    size_t j = i;
    while (j < Mask.size() && Mask[j] != U'*' && Mask[j] != U'?') ++j;
    tokens.push_back(Mask.substr(i, j - i));
    i = j;
  }
  const size_t len = Name.size();
  size_t pos = 0;  // 0-based: the Part's position minus one
  bool star = false;
  for (size_t t = 0; t < tokens.size(); ++t) {
    const std::u32string& tok = tokens[t];
    if (tok == U"?") {
      ++pos;
      // A '?' past the last character fails the match.
      if (pos > len) return false;
    } else if (tok == U"*") {
      star = true;
    } else if (star && t + 1 == tokens.size()) {
      // A closing text after a star must end the name.
      const std::u32string rest = Name.substr(std::min(pos, len));
      // For "report.txt" with "*.txt", rest is the whole name and ends in ".txt", so pos jumps to
      // the end and the match succeeds.
      if (rest.size() < tok.size() || rest.compare(rest.size() - tok.size(), tok.size(), tok) != 0) return false;
      pos = len;
      star = false;
    } else if (star) {
      // The first occurrence after pos is taken and never revisited. For "banana" against "*a*",
      // 'a' is found at 1 and the trailing star accepts the rest.
      const size_t at = pos <= len ? Name.find(tok, pos) : std::u32string::npos;
      if (at == std::u32string::npos) return false;
      pos = at + tok.size();
      star = false;
    } else {
      // A literal with no star before it must sit exactly at pos.
      if (pos > len || Name.compare(pos, tok.size(), tok) != 0) return false;
      pos += tok.size();
    }
  }
  // A pending star swallows whatever is left; otherwise the name must be used up exactly.
  return star || pos == len;
}

}  // namespace

bool MatchesShellMask(const std::string& Name, const std::string& Mask) {
  if (Mask == "*") return true;
  // Through MatchesMaskList, every name contains a '.', so this mask accepts all of them there.
  if (Mask == "*.*") return Name.find('.') != std::string::npos;
  // A mask with no wildcards that equals the name matches at once, skipping the decoding.
  if (Mask.find_first_of("*?") == std::string::npos && Mask == Name) return true;
  return MatchTokens(Decode(Name), Decode(Mask));
}

bool MatchesMaskList(const std::string& Name, const TMaskList* List) {
  if (!List || List->empty()) return true;
  std::string n = AnsiLowerCase(Name);
  // The appended '.' lets "*." and "*.*" match names with no extension: "Makefile" becomes
  // "makefile.", which ends in '.'.
  if (n.find('.') == std::string::npos) n += '.';
  for (const std::string& m : *List)
    if (MatchesShellMask(n, m)) return true;
  return false;
}

// ---- links ----

namespace {

// Falls back from the control to its parent, its form and then the main form, taking the first one
// whose window exists; 0 when none has one.
HWND ValidHandleOf(TWinControl* C) {
  if (C->HandleAllocated()) return C->Handle();
  if (C->Parent() && C->Parent()->HandleAllocated()) return C->Parent()->Handle();
  if (TCustomForm* f = GetParentForm(C); f && f->HandleAllocated()) return f->Handle();
  if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
    return Application->MainForm()->Handle();
  return 0;
}

}  // namespace

// Links are made only where both sides' slots are empty, so an existing pairing is never taken
// over. The setters write both ends of each link.
void LinkWithSiblings(TComponent* Control) {
  TComponent* owner = Control->Owner();
  if (!owner) return;
  // At most one of these casts succeeds; a control of any other type links nothing.
  auto* tree = dynamic_cast<TdfsCustomSystemTreeView*>(Control);
  auto* list = dynamic_cast<TdfsCustomSystemListView*>(Control);
  auto* combo = dynamic_cast<TdfsCustomSystemComboBox*>(Control);
  for (int32_t i = 0; i < owner->ComponentCount(); ++i) {
    TComponent* c = owner->Components(i);
    if (c == Control) continue;
    if (auto* t = dynamic_cast<TdfsCustomSystemTreeView*>(c)) {
      if (list && !list->TreeView() && !t->ListView()) list->SetTreeView(t);
      if (combo && !combo->TreeView() && !t->ComboBox()) combo->SetTreeView(t);
    } else if (auto* l = dynamic_cast<TdfsCustomSystemListView*>(c)) {
      if (tree && !tree->ListView() && !l->TreeView()) tree->SetListView(l);
      if (combo && !combo->ListView() && !l->ComboBox()) combo->SetListView(l);
    } else if (auto* b = dynamic_cast<TdfsCustomSystemComboBox*>(c)) {
      if (tree && !tree->ComboBox() && !b->TreeView()) tree->SetComboBox(b);
      if (list && !list->ComboBox() && !b->ListView()) list->SetComboBox(b);
    }
  }
}

// ---- tree ----

TdfsCustomSystemTreeView::TdfsCustomSystemTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  // The timer is switched off first so it fires once per delayed change. The partners are told
  // before the ReadDelayElapsed hook runs.
  FTimer->SetOnTimer([this](TObject*) {
    FTimer->SetEnabled(false);
    NotifyLinks();
    ReadDelayElapsed();
  });
  SetImages(SystemImageList(false));
  // Linking at construction lets controls created on the same owner find each other without setup
  // code.
  LinkWithSiblings(this);
}

TdfsCustomSystemTreeView::~TdfsCustomSystemTreeView() {
  // Partners' back pointers are cleared so they do not keep pointing at a destroyed tree.
  if (FLinks.ListView) FLinks.ListView->FLinks.TreeView = nullptr;
  if (FLinks.ComboBox) FLinks.ComboBox->FLinks.TreeView = nullptr;
}

// The tree is where the tree-list link is written, since the list's SetTreeView delegates here.
// The old partner's back pointer is cleared, and FreeNotification makes Notification drop the new
// one if it is freed.
void TdfsCustomSystemTreeView::SetListView(TdfsCustomSystemListView* Value) {
  if (Value == FLinks.ListView) return;
  if (FLinks.ListView) FLinks.ListView->FLinks.TreeView = nullptr;
  FLinks.ListView = Value;
  if (Value) {
    Value->FLinks.TreeView = this;
    Value->FreeNotification(this);
  }
}

// The combo's SetTreeView delegates here in the same way.
void TdfsCustomSystemTreeView::SetComboBox(TdfsCustomSystemComboBox* Value) {
  if (Value == FLinks.ComboBox) return;
  if (FLinks.ComboBox) FLinks.ComboBox->FLinks.TreeView = nullptr;
  FLinks.ComboBox = Value;
  if (Value) {
    Value->FLinks.TreeView = this;
    Value->FreeNotification(this);
  }
}

HWND TdfsCustomSystemTreeView::GetValidHandle() { return ValidHandleOf(this); }

void TdfsCustomSystemTreeView::RebuildImageLists() {
  SetImages(SystemImageList(false));
  Invalidate();
}

void TdfsCustomSystemTreeView::Dispatch(TMessage& Message) {
  // The image list is taken again before the base class handles the message.
  if (Message.Msg == CM_SYSCOLORCHANGE) RebuildImageLists();
  TCustomTreeView::Dispatch(Message);
}

void TdfsCustomSystemTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomTreeView::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Only this side is cleared; the partner being removed keeps no further role.
  if (AComponent == FLinks.ListView) FLinks.ListView = nullptr;
  if (AComponent == FLinks.ComboBox) FLinks.ComboBox = nullptr;
}

// The timer runs only between a delayed Change and its firing.
bool TdfsCustomSystemTreeView::ReadPending() const { return FTimer->Enabled(); }

void TdfsCustomSystemTreeView::Change(TTreeNode* Node) {
  TCustomTreeView::Change(Node);
  // FNotifyAtOnce starts true, so the first change notifies at once. It stays true while loading,
  // so changes made during loading also go out immediately.
  if (FReadDelay == 0 || FNotifyAtOnce) {
    FTimer->SetEnabled(false);
    NotifyLinks();
    if (!ComponentState().Contains(csLoading)) FNotifyAtOnce = false;
  } else {
    // A new change restarts the count: quick arrow key moves read only the last folder.
    FTimer->SetEnabled(false);
    // With the default 500 ms, three arrow presses 200 ms apart notify once, 500 ms after the last
    // press.
    FTimer->SetInterval(FReadDelay);
    FTimer->SetEnabled(true);
  }
}

void TdfsCustomSystemTreeView::NotifyLinks() {
  if (FNotifying) return;
  // A partner that notifies back into this control during the calls finds FNotifying set and
  // returns at once.
  FNotifying = true;
  try {
    if (FLinks.ListView) FLinks.ListView->LinkedControlChanged(this);
    if (FLinks.ComboBox) FLinks.ComboBox->LinkedControlChanged(this);
  } catch (...) {
    // The flag is reset before rethrowing, so an exception does not block all later notifications.
    FNotifying = false;
    throw;
  }
  FNotifying = false;
}

void TdfsCustomSystemTreeView::DestroyWnd() {
  // A pending read is cancelled so the timer does not notify while the window is gone.
  FTimer->SetEnabled(false);
  TCustomTreeView::DestroyWnd();
}

// ---- list view ----

TdfsCustomSystemListView::TdfsCustomSystemListView(TComponent* AOwner)
    : TCustomListBox(AOwner), FDesktop(TShellFolder::Desktop()) {
  LinkWithSiblings(this);
}

TdfsCustomSystemListView::~TdfsCustomSystemListView() {
  if (FLinks.TreeView) FLinks.TreeView->FLinks.ListView = nullptr;
  if (FLinks.ComboBox) FLinks.ComboBox->FLinks.ListView = nullptr;
}

void TdfsCustomSystemListView::SetTreeView(TdfsCustomSystemTreeView* Value) {
  // Delegates to the tree's setter so both ends stay consistent; nullptr unlinks the current tree.
  if (Value) Value->SetListView(this);
  else if (FLinks.TreeView) FLinks.TreeView->SetListView(nullptr);
}

void TdfsCustomSystemListView::SetComboBox(TdfsCustomSystemComboBox* Value) {
  // The list is where the list-combo link is written; the combo's SetListView delegates here.
  if (Value == FLinks.ComboBox) return;
  if (FLinks.ComboBox) FLinks.ComboBox->FLinks.ListView = nullptr;
  FLinks.ComboBox = Value;
  if (Value) {
    Value->FLinks.ListView = this;
    Value->FreeNotification(this);
  }
}

TCustomImageList* TdfsCustomSystemListView::LargeImages() const { return SystemImageList(true); }
TCustomImageList* TdfsCustomSystemListView::SmallImages() const { return SystemImageList(false); }

// The list takes its image lists on each call, so a repaint is enough.
void TdfsCustomSystemListView::RebuildImageLists() { Invalidate(); }

void TdfsCustomSystemListView::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_SYSCOLORCHANGE) RebuildImageLists();
  TCustomListBox::Dispatch(Message);
}

HWND TdfsCustomSystemListView::GetValidHandle() { return ValidHandleOf(this); }

void TdfsCustomSystemListView::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomListBox::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FLinks.TreeView) FLinks.TreeView = nullptr;
  if (AComponent == FLinks.ComboBox) FLinks.ComboBox = nullptr;
}

bool TdfsCustomSystemListView::ShowFolder(PCItemIDList Absolute) {
  auto folder = TShellFolder::Bind(Absolute);
  // A list that does not bind as a folder leaves the shown contents untouched.
  if (!folder) return false;
  const bool same = IdListEqual(FFolder.Get(), Absolute) && FFolder.Get();
  FFolder.Reset(IdListCopy(Absolute ? Absolute : nullptr));
  // The desktop, given as nullptr, is stored as a 2-byte empty list, so GetSelectedPIDL is
  // non-null after any successful call.
  if (!FFolder.Get()) FFolder.Reset(IdListAlloc(2));
  Items().Clear();
  std::vector<PItemIDList> kids;
  // Children are sorted with the folder's own CompareIDs, so lines follow the shell's order.
  folder->EnumObjects(SFE_FOLDERS | SFE_NONFOLDERS, kids);
  std::sort(kids.begin(), kids.end(),
            [&](PItemIDList A, PItemIDList B) { return folder->CompareIDs(A, B) < 0; });
  FIcons.clear();
  for (PItemIDList k : kids) {
    // The icon needs the absolute list, made by joining the folder and child lists; the holder
    // frees the join.
    TIdListHolder abs(IdListJoin(FFolder.Get(), k));
    FIcons.push_back(ItemIconIndex(abs.Get(), false));
    Items().Add(folder->GetDisplayNameOf(k, SFN_NORMAL));
    // Each enumerated child list is freed once its icon and name have been read.
    ShellFree(k);
  }
  // Showing the same folder again does not notify, which avoids echoing the partners' notices back
  // to them.
  if (!same) NotifyLinks();
  return true;
}

int32_t TdfsCustomSystemListView::IconOf(int32_t Index) const {
  // Indexes outside FIcons give -1, which makes PaintItem fall back to the plain line.
  return Index >= 0 && size_t(Index) < FIcons.size() ? FIcons[size_t(Index)] : -1;
}

void TdfsCustomSystemListView::PaintItem(TCanvas& C, int32_t Index, const TRect& R, bool Selected) {
  TCustomImageList* images = SmallImages();
  const int32_t icon = IconOf(Index);
  // Without images or an icon, the base class paints the whole line.
  if (!images || icon < 0) {
    TCustomListBox::PaintItem(C, Index, R, Selected);
    return;
  }
  // With 16-pixel icons the column is 20 pixels: the icon sits at Left+2 and the text starts at
  // Left+20.
  const int32_t room = images->Width() + 4;
  C.Brush().SetColor(Color());
  C.FillRect(Rect(R.Left, R.Top, R.Left + room, R.Bottom));
  // The icon is centred vertically: in a 20-pixel row, a 16-pixel icon is drawn at Top+2.
  images->Draw(C, R.Left + 2, R.Top + (R.Height() - images->Height()) / 2, icon);
  TCustomListBox::PaintItem(C, Index, Rect(R.Left + room, R.Top, R.Right, R.Bottom), Selected);
}

bool TdfsCustomSystemListView::LinkedControlChanged(TdfsShellLinked* Sender) {
  if (!Sender || FNotifying) return false;
  PCItemIDList sel = Sender->GetSelectedPIDL();
  if (!sel) return false;
  // A file selected in the tree shows its folder.
  auto folder = TShellFolder::Bind(sel);
  if (!folder) {
    TIdListHolder parent(IdListParent(sel));
    // FNotifying is not set on this path, so ShowFolder goes on to tell the tree and combo about
    // the parent folder.
    return ShowFolder(parent.Get() ? parent.Get() : nullptr);
  }
  // With FNotifying set, ShowFolder's NotifyLinks returns at once, so the folder is not sent back
  // to its sender.
  FNotifying = true;
  const bool ok = ShowFolder(sel);
  FNotifying = false;
  return ok;
}

void TdfsCustomSystemListView::NotifyLinks() {
  if (FNotifying) return;
  FNotifying = true;
  // Same guard as the tree's NotifyLinks: re-entry returns early, and the flag is reset on an
  // exception.
  try {
    if (FLinks.TreeView) FLinks.TreeView->LinkedControlChanged(this);
    if (FLinks.ComboBox) FLinks.ComboBox->LinkedControlChanged(this);
  } catch (...) {
    FNotifying = false;
    throw;
  }
  FNotifying = false;
}

// ---- combo ----

TdfsCustomSystemComboBox::TdfsCustomSystemComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {
  // Linking at construction, as in the tree and list.
  LinkWithSiblings(this);
}

TdfsCustomSystemComboBox::~TdfsCustomSystemComboBox() {
  if (FLinks.TreeView) FLinks.TreeView->FLinks.ComboBox = nullptr;
  // Partners' back pointers are cleared so they do not point at a destroyed combo.
  if (FLinks.ListView) FLinks.ListView->FLinks.ComboBox = nullptr;
}

void TdfsCustomSystemComboBox::SetTreeView(TdfsCustomSystemTreeView* Value) {
  // The tree writes the tree-combo link, so this delegates to it; nullptr unlinks the current
  // tree.
  if (Value) Value->SetComboBox(this);
  else if (FLinks.TreeView) FLinks.TreeView->SetComboBox(nullptr);
}

void TdfsCustomSystemComboBox::SetListView(TdfsCustomSystemListView* Value) {
  // The list writes the list-combo link; nullptr unlinks the current list.
  if (Value) Value->SetComboBox(this);
  else if (FLinks.ListView) FLinks.ListView->SetComboBox(nullptr);
}

TCustomImageList* TdfsCustomSystemComboBox::Images() const { return SystemImageList(false); }

// The combo takes its image list on each call, so a repaint is enough.
void TdfsCustomSystemComboBox::RebuildImageLists() { Invalidate(); }

void TdfsCustomSystemComboBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_SYSCOLORCHANGE) RebuildImageLists();
  TCustomComboBox::Dispatch(Message);
}

HWND TdfsCustomSystemComboBox::GetValidHandle() { return ValidHandleOf(this); }

void TdfsCustomSystemComboBox::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomComboBox::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FLinks.TreeView) FLinks.TreeView = nullptr;
  if (AComponent == FLinks.ListView) FLinks.ListView = nullptr;
}

void TdfsCustomSystemComboBox::NotifyLinks() {
  if (FNotifying) return;
  FNotifying = true;
  try {
    // The combo tells the list first and then the tree, under the same re-entry guard as the other
    // controls.
    if (FLinks.ListView) FLinks.ListView->LinkedControlChanged(this);
    if (FLinks.TreeView) FLinks.TreeView->LinkedControlChanged(this);
  } catch (...) {
    FNotifying = false;
    throw;
  }
  FNotifying = false;
}

}  // namespace kv
