/*
 * Shows shell folders, and files when asked, as a tree below a chosen root, and keeps the
 * selection and the folder on disk in step with it. Rebuild adds the root through AddNode.
 * CanExpand calls Populate, which lists a folder once, adds each child through AddNode and sorts
 * the children in the folder's own order. Each node's Data owns a TFolderItemData that Delete
 * frees. Paths and linked controls reach nodes through FindPIDL, which walks down from the root
 * and populates as it goes. The selected folder is watched by a TFileChangeThread whose end calls
 * ChangeEnded, and FKeptSelection holds the selection while no window exists.
 */
#include "components/shell/system_tree_view.h"

#include <sys/stat.h>

#include <algorithm>

#include "components/shell/shell_context_menu.h"
#include "platform/rtl/strings.h"
#include "platform/system/debug_output.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/forms.h"
#include "platform/ui/scrolling.h"
#include "platform/ui/system_image_list.h"

namespace kv {

namespace {

// True only for an existing directory. An empty path is refused before stat is called, and stat
// follows links, so a link to a folder counts as a folder.
bool IsFolderPath(const std::string& P) {
  struct stat st {};
  return !P.empty() && ::stat(P.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for any existing entry that is not a directory, so devices and sockets count as files too.
bool IsFilePath(const std::string& P) {
  struct stat st {};
  return !P.empty() && ::stat(P.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Whether Prefix's items begin List.
bool StartsWithList(PCItemIDList List, PCItemIDList Prefix) {
  // Two bytes are left out of the size, as the rest of the code treats a list of size 2 as empty.
  // A prefix of size 10 compares 8 bytes, and an empty prefix begins any non-null list.
  const int32_t np = IdListSize(Prefix) - 2;
  if (np <= 0) return List != nullptr;
  return IdListSize(List) - 2 >= np && std::equal(Prefix, Prefix + np, List);
}

}  // namespace

// Every root record shares this one desktop folder as its parent folder.
TdfsSystemTreeView::TdfsSystemTreeView(TComponent* AOwner)
    : TdfsCustomSystemTreeView(AOwner), FDesktop(TShellFolder::Desktop()) {
  // No mask set: every file.
}

// FDestroying is set first, so Change, WatchNode, ChangeEnded, Rebuild and DestroyWnd's saving of
// the selection all do nothing while Clear deletes the nodes.
TdfsSystemTreeView::~TdfsSystemTreeView() {
  OutputDebugString("destroy start");
  FDestroying = true;
  FKeptSelection.clear();
  StopWatching();
  Clear();
  OutputDebugString("destroy end");
}

// A null node gives null, so callers can pass Selected() or Parent() unchecked.
TFolderItemData* TdfsSystemTreeView::NodeData(const TTreeNode* Node) {
  return Node ? static_cast<TFolderItemData*>(Node->Data) : nullptr;
}

// Setting the value it already has does not rebuild. Rebuild itself waits for the window and for
// loading to end.
void TdfsSystemTreeView::SetRootFolder(TRootFolder Value) {
  if (Value == FRootFolder) return;
  FRootFolder = Value;
  Rebuild();
}

void TdfsSystemTreeView::SetCustomDir(const std::string& Value) {
  if (Value == FCustomDir) return;
  FCustomDir = Value;
  if (FRootFolder == rfCustom) Rebuild();
}

void TdfsSystemTreeView::SetCustomDirCaption(const std::string& Value) {
  FCustomDirCaption = Value;
  // Only the root's label changes; nothing is rebuilt.
  if (FRootFolder == rfCustom && RootCount() > 0) {
    TTreeNode* root = Root(0);
    TFolderItemData* d = NodeData(root);
    // The root's display name is used only when the caption is cleared and the root has a record;
    // otherwise the label is Value.
    root->SetText(!Value.empty() || !d ? Value : d->ParentFolder->GetDisplayNameOf(d->RelativeIDL, SFN_NORMAL));
  }
}

void TdfsSystemTreeView::SetShowFiles(bool Value) {
  if (Value == FShowFiles) return;
  FShowFiles = Value;
  Rebuild();
}

void TdfsSystemTreeView::SetShowHiddenDirs(bool Value) {
  if (Value == FShowHiddenDirs) return;
  FShowHiddenDirs = Value;
  Rebuild();
}

// Unlike the other setters this one rebuilds even for the same mask.
void TdfsSystemTreeView::SetFileMask(const std::string& Value) {
  FFileMask = Value;
  BuildMaskList(Value, FMasks);
  Rebuild();
}

void TdfsSystemTreeView::SetCheckboxes(bool Value) { TCustomTreeView::SetCheckboxes(Value); }

// FreeNotification makes Notification clear the pointer when the menu is destroyed first.
void TdfsSystemTreeView::SetPopupMenu(TPopupMenu* Value) {
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

void TdfsSystemTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TdfsCustomSystemTreeView::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TdfsSystemTreeView::Loaded() {
  TdfsCustomSystemTreeView::Loaded();
  Rebuild();
}

// Rebuilds only when this call created the window, not when one already existed.
void TdfsSystemTreeView::CreateHandle() {
  const bool had = HandleAllocated();
  TdfsCustomSystemTreeView::CreateHandle();
  if (had || !HandleAllocated()) return;
  FNotifyAtOnce = true;
  Rebuild();
}

void TdfsSystemTreeView::DestroyWnd() {
  OutputDebugString("destroyingwnd start");
  // An empty selection does not overwrite a kept one, and nothing is kept while the component is
  // being destroyed.
  if (!FDestroying) {
    const std::string sel = Selection();
    if (!sel.empty()) FKeptSelection = sel;
  }
  TdfsCustomSystemTreeView::DestroyWnd();
  OutputDebugString("destroyingwnd end");
}

// ---- nodes ----

std::shared_ptr<TShellFolder> TdfsSystemTreeView::NodeFolder(TTreeNode* Node) const {
  TFolderItemData* d = NodeData(Node);
  if (!d) return nullptr;
  // A list of size 2 or less is the desktop itself, which cannot be bound from a parent.
  if (IdListSize(d->AbsoluteIDL) <= 2) return FDesktop;
  return d->ParentFolder->BindToObject(d->RelativeIDL);
}

std::string TdfsSystemTreeView::NodePath(const TTreeNode* Node) const {
  TFolderItemData* d = NodeData(Node);
  return d ? ShellPathFromIDList(d->AbsoluteIDL) : std::string();
}

bool TdfsSystemTreeView::FolderHasFiles(const std::shared_ptr<TShellFolder>& Folder) const {
  if (!Folder) return false;
  std::vector<PItemIDList> kids;
  // Only non-folders are asked for; hidden ones are included under the same flag as hidden
  // folders.
  Folder->EnumObjects(SFE_NONFOLDERS | (FShowHiddenDirs ? SFE_INCLUDEHIDDEN : 0), kids);
  const bool any = !kids.empty();
  for (PItemIDList k : kids) ShellFree(k);
  return any;
}

TTreeNode* TdfsSystemTreeView::AddNode(TTreeNode* Parent, const std::shared_ptr<TShellFolder>& Folder,
                                       PCItemIDList Relative) {
  const bool desktopRoot = IdListSize(Relative) <= 2;
  // The desktop root's attributes are fixed rather than asked, since it has no parent folder to
  // ask.
  const uint32_t attrs = desktopRoot ? SFA_FOLDER | SFA_HASSUBFOLDER | SFA_FILESYSANCESTOR
                                     : Folder->GetAttributesOf(Relative, kTreeAttributeMask);
  if (!desktopRoot && attrs == 0) return nullptr;  // gone since it was listed
  // The file-system root keeps only real file-system items and folders that lead to them.
  if (FRootFolder == rfFileSystem && !(attrs & (SFA_FILESYSTEM | SFA_FILESYSANCESTOR))) return nullptr;
  // The mask is tested only on non-folders, against the name shown inside the folder, so folders
  // always pass.
  if (!FFileMask.empty() && !(attrs & SFA_FOLDER) &&
      !MatchesMaskList(Folder->GetDisplayNameOf(Relative, SFN_INFOLDER), &FMasks))
    return nullptr;
  TFolderItemData* parentData = NodeData(Parent);
  // The root's list is relative to the desktop, so it equals its absolute list. The record gets
  // its own copies; the caller keeps and frees Relative.
  PItemIDList abs = parentData ? IdListJoin(parentData->AbsoluteIDL, Relative) : IdListCopy(Relative);
  auto* rec = new TFolderItemData(Folder, IdListCopy(Relative), attrs, abs);
  std::string caption = Folder->GetDisplayNameOf(desktopRoot ? nullptr : Relative, SFN_NORMAL);
  if (!Parent && FRootFolder == rfCustom && !FCustomDirCaption.empty()) caption = FCustomDirCaption;
  TTreeNode* node = AddChild(Parent, caption);
  node->Data = rec;
  // A file shows its open icon both ways: one look-up serves.
  int32_t open = ItemIconIndex(abs, true);
  const int32_t normal = (attrs & SFA_FOLDER) ? ItemIconIndex(abs, false) : open;
  // An icon index of 0 counts as no icon, so the normal icon stands in for a missing open icon.
  if (open == 0 && normal != 0) open = normal;
  node->ImageIndex = normal;
  node->SelectedIndex = open;
  if (attrs & SFA_SHARE) node->OverlayIndex = SystemOverlayIndex(0);
  // A link's overlay replaces a share's when an item is both.
  if (attrs & SFA_LINK) node->OverlayIndex = SystemOverlayIndex(1);
  bool button = attrs & SFA_HASSUBFOLDER;
  const bool loop = (attrs & SFA_LINK) && ShellIsLoopLink(ShellPathFromIDList(abs));
  // With files shown, a folder without subfolders still gets a button when it holds a file. Loop
  // links are not bound to look.
  if (!button && FShowFiles && (attrs & SFA_FOLDER) && !loop) button = FolderHasFiles(Folder->BindToObject(Relative));
  node->SetHasChildren(button);
  return node;
}

// A deleted watched node must not be left in FWatchNode for ChangeEnded. The record is freed
// before the base deletes the node.
void TdfsSystemTreeView::Delete(TTreeNode* Node) {
  if (Node == FWatchNode) StopWatching();
  delete NodeData(Node);
  Node->Data = nullptr;
  TdfsCustomSystemTreeView::Delete(Node);
}

void TdfsSystemTreeView::SortNode(TTreeNode* Node) {
  std::shared_ptr<TShellFolder> folder = NodeFolder(Node);
  if (!folder) return;
  SortChildren(Node, [&folder](TTreeNode* A, TTreeNode* B) -> int32_t {
    TFolderItemData* a = NodeData(A);
    TFolderItemData* b = NodeData(B);
    if (!a || !b) return 0;
    // Only the low byte of the result is used, read as signed. For example, 0xFF gives -1 and 0x01
    // gives 1.
    return static_cast<int8_t>(folder->CompareIDs(a->RelativeIDL, b->RelativeIDL) & 0xFF);
  });
}

// Returns false only when the node has no record, and CanExpand then refuses to expand. An already
// listed node is just re-sorted.
bool TdfsSystemTreeView::Populate(TTreeNode* Node) {
  TFolderItemData* d = NodeData(Node);
  if (!d) {
    Application->MessageBox("Could not get folder data.", Application->Title(), MB_OK | MB_ICONSTOP);
    return false;
  }
  if (d->Listed) {
    SortNode(Node);
    return true;
  }
  std::shared_ptr<TShellFolder> folder = NodeFolder(Node);
  if (!folder) return true;  // a file: nothing below it
  // A link back to a folder above shows nothing below it: no endless unfolding.
  if ((d->Attributes & SFA_LINK) && ShellIsLoopLink(NodePath(Node))) {
    d->Listed = true;
    Node->SetHasChildren(false);
    return true;
  }
  TBusyCursor busy;
  BeginUpdate();
  std::vector<PItemIDList> kids;
  uint32_t flags = SFE_FOLDERS;
  if (FShowHiddenDirs) flags |= SFE_INCLUDEHIDDEN;
  if (FShowFiles) flags |= SFE_NONFOLDERS;
  folder->EnumObjects(flags, kids);
  int32_t added = 0;
  for (PItemIDList k : kids) {
    // AddNode copies what it keeps, so each enumerated list is freed right after it.
    if (AddNode(Node, folder, k)) ++added;
    ShellFree(k);
  }
  d->Listed = true;
  SortNode(Node);
  EndUpdate();
  // When every child was filtered out, the button is removed and OnPopulated is not called.
  if (added > 0) {
    if (OnPopulated) OnPopulated(this, Node);
  } else {
    Node->SetHasChildren(false);
  }
  return true;
}

bool TdfsSystemTreeView::CanExpand(TTreeNode* Node) {
  if (!Populate(Node)) return false;
  return TdfsCustomSystemTreeView::CanExpand(Node);
}

// The selected list is copied first, because the selected node may be among the deleted children.
// SetHasChildren(true) makes the next expansion list the folder again.
void TdfsSystemTreeView::RefreshNode(TTreeNode* Node) {
  if (!Node) return;
  TFolderItemData* d = NodeData(Node);
  const bool wasExpanded = Node->Expanded();
  TIdListHolder selected(IdListCopy(GetSelectedPIDL()));
  BeginUpdate();
  Node->DeleteChildren();
  if (d) d->Listed = false;
  Node->SetHasChildren(true);
  if (wasExpanded) Node->Expand(false);
  EndUpdate();
  // A selection below the node that still exists is found again.
  if (!Selected() && selected.Get())
    if (TTreeNode* again = FindPIDL(selected.Get())) {
      SetSelected(again);
      return;
    }
  // The links hear of the change whenever the old selection is not found again.
  NotifyLinks();
}

void TdfsSystemTreeView::Rebuild() {
  // Does nothing before the window exists, while loading or during destruction. CreateHandle and
  // Loaded call it again later.
  if (!HandleAllocated() || ComponentState().Contains(csLoading) || FDestroying) return;
  // Copied, as Clear frees the record this list belongs to.
  TIdListHolder remembered(IdListCopy(GetSelectedPIDL()));
  FNotifyAtOnce = false;
  const uint16_t delay = ReadDelay();
  SetReadDelay(0);  // no timer runs while the tree is rebuilt
  StopWatching();
  BeginUpdate();
  SetSelected(nullptr);
  Clear();
  PItemIDList rootList = nullptr;
  // Any other root casts its value straight to a shell place, so the two enumerations must stay in
  // step.
  if (FRootFolder == rfCustom) rootList = FDesktop->ParseDisplayName(FCustomDir);
  else if (FRootFolder == rfFileSystem) rootList = ShellSpecialFolder(spDrives);
  else rootList = ShellSpecialFolder(static_cast<TShellPlace>(FRootFolder));
  TIdListHolder root(rootList);
  TTreeNode* rootNode = root.Get() ? AddNode(nullptr, FDesktop, root.Get()) : nullptr;
  if (rootNode && FExpandRoot) rootNode->Expand(false);
  EndUpdate();
  SetReadDelay(delay);
  if (rootNode) {
    // A selection kept while the window was gone wins over the list remembered just now.
    if (!FKeptSelection.empty()) {
      const std::string kept = FKeptSelection;
      FKeptSelection.clear();
      SetSelection(kept);
    } else if (remembered.Get()) {
      if (TTreeNode* n = FindPIDL(remembered.Get())) SetSelected(n);
    }
  }
  // The first change after a rebuild reaches the links at once.
  FNotifyAtOnce = true;
  NotifyLinks();
}

// Walks one item at a time, populating and expanding each ancestor. For a root [C] and a target
// [C][home][user], rest starts at [home] and two steps reach the node. Returns null when any step
// has no match.
TTreeNode* TdfsSystemTreeView::FindPIDL(PCItemIDList Absolute) {
  if (RootCount() == 0 || !Absolute) return nullptr;
  TTreeNode* node = Root(0);
  TFolderItemData* rd = NodeData(node);
  if (!rd || !StartsWithList(Absolute, rd->AbsoluteIDL)) return nullptr;
  // Skips the root's item bytes, so rest starts at the first item below the root.
  PCItemIDList rest = Absolute + (IdListSize(rd->AbsoluteIDL) - 2);
  while (rest && IdListSize(rest) > 2) {
    if (!Populate(node)) return nullptr;
    TIdListHolder first(IdListFirst(rest));
    TTreeNode* found = nullptr;
    for (int32_t i = 0; i < node->Count(); ++i)
      if (TFolderItemData* cd = NodeData(node->Item(i)); cd && IdListEqual(cd->RelativeIDL, first.Get())) {
        found = node->Item(i);
        break;
      }
    if (!found) return nullptr;
    node->Expand(false);
    node = found;
    rest = IdListNext(rest);
  }
  return node;
}

bool TdfsSystemTreeView::SelectPIDL(PCItemIDList Absolute) {
  TTreeNode* n = FindPIDL(Absolute);
  if (!n) {
    // The same place reached another way (a home folder under a Computer root).
    const std::string path = ShellPathFromIDList(Absolute);
    if (path.empty()) return false;
    SetSelection(path);
    // Counts as success only if the selected node's path matches exactly.
    return NodePath(Selected()) == path;
  }
  SetSelected(n);
  n->MakeVisible();
  return true;
}

std::string TdfsSystemTreeView::Selection() const {
  // Without a window the kept path is reported, since no node exists to read.
  if (!FKeptSelection.empty() && !const_cast<TdfsSystemTreeView*>(this)->HandleAllocated()) return FKeptSelection;
  if (!const_cast<TdfsSystemTreeView*>(this)->HandleAllocated()) return {};
  return NodePath(Selected());
}

void TdfsSystemTreeView::SetSelection(const std::string& Value) {
  // Before the window exists or while loading, the path is stored for Rebuild to apply.
  if (ComponentState().Contains(csLoading) || !HandleAllocated()) {
    FKeptSelection = Value;
    return;
  }
  if (RootCount() == 0 || Value.empty()) return;
  TTreeNode* root = Root(0);
  root->Expand(false);
  TFolderItemData* rd = NodeData(root);
  if (!rd) return;
  std::string path = Value;
  TIdListHolder abs;
  if (FRootFolder == rfDesktop) {
    abs.Reset(FDesktop->ParseDisplayName(path));
  } else if (FRootFolder == rfDrives || FRootFolder == rfFileSystem) {
    // For Computer-based roots the path is parsed from Computer.
    abs.Reset(ShellParsePathUnderComputer(path));
  } else {
    // A path that starts with the root's caption or the root's own folder is cut to the rest.
    const std::string caption = root->Text() + "/";
    const std::string rootPath = NodePath(root);
    std::string rest;
    if (path.size() > caption.size() && AnsiLowerCase(path.substr(0, caption.size())) == AnsiLowerCase(caption))
      rest = path.substr(caption.size());
    else if (!rootPath.empty() && path.rfind(rootPath + "/", 0) == 0)
      rest = path.substr(rootPath.size() + 1);
    else if (!rootPath.empty() && path == rootPath)
      rest.clear();
    else
      rest = path;
    if (rest.empty()) {
      abs.Reset(IdListCopy(rd->AbsoluteIDL));
    } else if (std::shared_ptr<TShellFolder> f = NodeFolder(root)) {
      TIdListHolder rel(f->ParseDisplayName(rest));
      if (rel.Get()) abs.Reset(IdListJoin(rd->AbsoluteIDL, rel.Get()));
    }
  }
  if (!abs.Get()) return;
  if (TTreeNode* n = FindPIDL(abs.Get())) {
    SetSelected(n);
    n->MakeVisible();
  }
}

PCItemIDList TdfsSystemTreeView::GetSelectedPIDL() const {
  TFolderItemData* d = NodeData(Selected());
  return d ? d->AbsoluteIDL : nullptr;
}

bool TdfsSystemTreeView::LinkedControlChanged(TdfsShellLinked* Sender) {
  // Before the tree is built a linked control's first entry (the desktop)
  // must not replace the folder the tree was told to show.
  if (!Sender || !HandleAllocated() || ComponentState().Contains(csLoading)) return false;
  PCItemIDList sel = Sender->GetSelectedPIDL();
  if (!sel) return false;
  // Already showing that item: nothing is reselected, so the change is not echoed back to the
  // links.
  if (IdListEqual(sel, GetSelectedPIDL())) return true;
  return SelectPIDL(sel);
}

// ---- selection, watching ----

void TdfsSystemTreeView::Change(TTreeNode* Node) {
  if (FDestroying) return;
  {
    TBusyCursor busy;
    // The base may pass the change to the links at once or start the read delay.
    TdfsCustomSystemTreeView::Change(Node);
  }
  // Passed on at once (no delay, or the first change after a rebuild): no
  // timer will fire, so the folder is watched now.
  if (!ReadPending() && NodeData(Node)) WatchNode(Node);
}

void TdfsSystemTreeView::ReadDelayElapsed() {
  if (NodeData(Selected())) WatchNode(Selected());
}

void TdfsSystemTreeView::StopWatching() {
  // Terminate only asks the thread to stop; reset drops this component's hold on it.
  if (FWatcher) FWatcher->Terminate();
  FWatcher.reset();
  FWatchNode = nullptr;
}

std::string TdfsSystemTreeView::WatchedPath() const { return FWatcher ? FWatcher->Path() : std::string(); }

void TdfsSystemTreeView::WatchNode(TTreeNode* Node) {
  StopWatching();
  if (!Node || FDestroying) return;
  std::string path = NodePath(Node);
  // With files shown, a selected file's folder is watched. "/a/b.txt" gives "/a", and "/b.txt"
  // gives "/" because the slash at 0 is kept.
  if (FShowFiles && IsFilePath(path)) path = path.substr(0, path.find_last_of('/') == 0 ? 1 : path.find_last_of('/'));
  if (path.empty()) return;  // a virtual folder
  FWatchNode = Node;
  TFileChangeFilter filter;
  // A linked list view also needs file changes; the tree alone needs only changes to folder names.
  if (FShowFiles || ListView()) {
    filter = TFileChangeFilter{fnFileName, fnDirName, fnAttributes, fnSize, fnLastWrite};
  } else {
    filter.Include(fnDirName);
  }
  // One change ends the watch and calls ChangeEnded.
  FWatcher = TFileChangeThread::Start(path, filter, false, [this] { ChangeEnded(); });
}

void TdfsSystemTreeView::ChangeEnded() {
  TTreeNode* node = FWatchNode;
  // The thread has finished, so its handle is dropped before any new watch starts.
  FWatcher.reset();
  FWatchNode = nullptr;
  if (!node || FDestroying) return;
  BeginUpdate();
  const std::string path = NodePath(node);
  if (IsFolderPath(path)) {
    // Watched again before the refresh reads the folder: a change made meanwhile is not lost.
    WatchNode(node);
    const bool wasExpanded = node->Expanded();
    RefreshNode(node);
    if (wasExpanded) {
      node->Expand(false);
      node->MakeVisible();
    }
    EndUpdate();
    return;
  }
  // A file node changed: only its folder is watched again, with no refresh.
  if (IsFilePath(path) && node->Parent()) {
    EndUpdate();
    WatchNode(node->Parent());
    return;
  }
  // The folder vanished: the nearest ancestor that still exists (or is a
  // virtual place) takes the selection; a whole chain may have gone at once.
  TTreeNode* parent = node->Parent();
  // Climbs while the path no longer exists, stopping at the root, at a virtual place (empty path)
  // or at an existing folder.
  while (parent && parent->Parent() && !NodePath(parent).empty() && !IsFolderPath(NodePath(parent)))
    parent = parent->Parent();
  // A null parent means the vanished node was the root itself, and nothing is left to refresh.
  if (!parent) {
    EndUpdate();
    return;
  }
  const bool wasExpanded = parent->Expanded();
  RefreshNode(parent);
  if (wasExpanded) {
    parent->Expand(false);
    parent->MakeVisible();
  }
  EndUpdate();
  SetSelected(parent);
  // A selection that did not move (it was the parent already) is watched here.
  if (!FWatcher && Selected() == parent && ReadDelay() != 0) WatchNode(parent);
}

// ---- editing ----

bool TdfsSystemTreeView::CanEdit(TTreeNode* Node) {
  TFolderItemData* d = NodeData(Node);
  // Only items the shell marks as renamable can be edited.
  if (!d || !(d->Attributes & SFA_CANRENAME)) return false;
  return TdfsCustomSystemTreeView::CanEdit(Node);
}

void TdfsSystemTreeView::Edit(TTreeNode* Node, std::string& S) {
  TFolderItemData* d = NodeData(Node);
  if (!d) {
    S = Node->Text();
    return;
  }
  std::string error;
  // An unchanged label is treated like a refusal and no rename is asked for.
  PItemIDList rel = S == Node->Text() ? nullptr : d->ParentFolder->SetNameOf(d->RelativeIDL, S, error);
  if (!rel) {
    S = Node->Text();  // refused: the label stays
    return;
  }
  // The parent's list is taken before the old lists are freed. The new absolute list is the
  // parent's list joined with the new relative one.
  TIdListHolder parentAbs(IdListParent(d->AbsoluteIDL));
  IdListFree(d->RelativeIDL);
  d->RelativeIDL = rel;
  PItemIDList abs = IdListJoin(parentAbs.Get(), rel);
  IdListFree(d->AbsoluteIDL);
  d->AbsoluteIDL = abs;
  // The label becomes the shell's name for the item, which may differ from what was typed.
  S = d->ParentFolder->GetDisplayNameOf(rel, SFN_NORMAL);
  // Children listed under the old name hold lists that lead nowhere now.
  if (Node->Count() > 0 || d->Listed) RefreshNode(Node);
  TdfsCustomSystemTreeView::Edit(Node, S);
  if (Node == Selected()) NotifyLinks();
}

// ---- mouse ----

void TdfsSystemTreeView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TdfsCustomSystemTreeView::MouseUp(Button, Shift, X, Y);
  if (Button != mbRight) return;
  const TPoint screen = ClientToScreen(TPoint{X, Y});
  bool ran = false;
  // Both context modes select the node under the pointer first. In pmmContextUser the user menu
  // opens only when no shell menu ran.
  if (FPopupMenuMethod == pmmContext || FPopupMenuMethod == pmmContextUser) {
    TTreeNode* n = GetNodeAt(X, Y);
    if (n) {
      SetSelected(n);
      if (TFolderItemData* d = NodeData(n)) {
        // The menu runs its own loop: a change of the watched folder may free
        // the node meanwhile. The menu works on copies, and a rename finds the
        // node again by its list when it runs.
        TIdListHolder absolute(IdListCopy(d->AbsoluteIDL));
        TIdListHolder relative(IdListCopy(d->RelativeIDL));
        const std::shared_ptr<TShellFolder> folder = d->ParentFolder;
        const uint32_t attributes = d->Attributes;
        std::vector<PCItemIDList> items{relative.Get()};
        TShellMenuHooks hooks;
        hooks.Rename = [this, &absolute](PCItemIDList) {
          if (TTreeNode* again = FindPIDL(absolute.Get())) {
            SetSelected(again);
            again->EditText();
          }
        };
        // The menu is placed at the screen point of the click.
        ran = ShellContextMenu(folder, items, attributes, screen, GetValidHandle(), caShowMenu, {}, &hooks);
      }
    }
  }
  if (!ran && (FPopupMenuMethod == pmmUser || FPopupMenuMethod == pmmContextUser) && FPopupMenu) {
    FPopupMenu->SetPopupComponent(this);
    FPopupMenu->Popup(screen.X, screen.Y);
  }
}

void TdfsSystemTreeView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TdfsCustomSystemTreeView::MouseMove(Shift, X, Y);
  if (!FAutoscroll) return;
  // Within a font height of an edge; the bottom and right zones keep clear
  // of the other bar's corner while it shows.
  const int32_t h = FontHeight();
  // For example, with a font height of 16 and no horizontal bar, any move below ClientHeight()-16
  // scrolls down one line per mouse event.
  const int32_t bottom = ClientHeight() - (ScrollBarVisible(this, SB_HORZ) ? kAutoscrollBarInset : 0);
  const int32_t right = ClientWidth() - (ScrollBarVisible(this, SB_VERT) ? kAutoscrollBarInset : 0);
  if (Y < h) Perform(WM_VSCROLL, SB_LINEUP, 0);
  else if (Y > bottom - h) Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  if (X < h) Perform(WM_HSCROLL, SB_LINELEFT, 0);
  else if (X > right - h) Perform(WM_HSCROLL, SB_LINERIGHT, 0);
}

}  // namespace kv
