/*
 * Implements a file context menu on top of TShellFolder item IDs. ShellContextMenu turns a folder
 * and its items into a TRequest of paths and shared attributes, then either runs one verb through
 * RunVerb or shows a popup whose items call RunVerb with the verb stored at their index. Cut, copy
 * and paste exchange file lists through two clipboard formats, a URI list and a copied-files text
 * whose first line says cut or copy; delete goes through the trash, asking before deleting for
 * good, and properties opens a modal dialog. ShellContextMenuForFile resolves a path or wildcard
 * pattern into item IDs, owns them and frees them after the menu call.
 */
#include "components/shell/shell_context_menu.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "components/shell/shell_items.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/file_transfer.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/button.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/std_controls.h"

namespace kv {

// Verb names that RunVerb compares against; "openwith:" is a prefix followed by an application's
// desktop-entry id.
const char* const kVerbOpen = "open";
const char* const kVerbOpenWith = "openwith:";
const char* const kVerbCut = "cut";
const char* const kVerbCopy = "copy";
const char* const kVerbPaste = "paste";
const char* const kVerbDelete = "delete";
const char* const kVerbRename = "rename";
const char* const kVerbProperties = "properties";

namespace {

TClipFormat UriListFormat() { return RegisterClipboardFormat("text/uri-list"); }
TClipFormat CopiedFilesFormat() { return RegisterClipboardFormat("x-special/gnome-copied-files"); }

// "/a/b.txt" gives "/a", "/b.txt" gives "/" and a bare "b.txt" gives ".".
std::string FolderOf(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : Path.substr(0, slash);
}

bool IsDirectory(const std::string& P) {
  struct stat st {};
  return ::stat(P.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ShowError(const std::string& Text) {
  Application->MessageBox(Text, Application->Title(), MB_OK | MB_ICONSTOP);
}

// Ends a line at CR, LF or NUL and drops empty lines, so CRLF endings and a trailing terminator
// add no blank entries.
std::vector<std::string> SplitLines(const std::vector<uint8_t>& Bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t b : Bytes) {
    if (b == '\n' || b == '\r' || b == 0) {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line.push_back(char(b));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// In the user's number format: the decimal separator and the thousands grouping.
std::string SizeText(uintmax_t Bytes) {
  // 1536 bytes gives "1.5 KB (1,536 Bytes)" where those are the locale's separators; from 1 MiB on
  // the leading figure is in MB.
  const std::string bytes = FormatFloat("#,##0", double(Bytes)) + " Bytes";
  if (Bytes < 1024) return bytes;
  if (Bytes < 1024 * 1024) return FormatFloat("0.0", double(Bytes) / 1024) + " KB (" + bytes + ")";
  return FormatFloat("0.0", double(Bytes) / (1024 * 1024)) + " MB (" + bytes + ")";
}

// Sums a folder's files without following links.
uintmax_t TreeSize(const std::string& Path) {
  std::error_code ec;
  struct stat st {};
  // The path itself is not followed: a link counts its own size, and only a real folder is walked.
  if (::lstat(Path.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return uintmax_t(st.st_size);
  uintmax_t total = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(Path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat s {};
    if (::lstat(it->path().c_str(), &s) == 0 && S_ISREG(s.st_mode)) total += uintmax_t(s.st_size);
  }
  return total;
}

std::string ModeText(mode_t M) {
  std::string s = S_ISDIR(M) ? "d" : (S_ISLNK(M) ? "l" : "-");
  const char* rwx = "rwxrwxrwx";
  // Bit 8 - i is the i-th permission from owner read down to other execute, so mode 040755 gives
  // "drwxr-xr-x"; setuid, setgid and sticky bits are not shown.
  for (int i = 0; i < 9; ++i) s += (M & (1u << (8 - i))) ? rwx[i] : '-';
  return s;
}

}  // namespace

// ---- clipboard ----

bool ShellClipboardFiles(std::vector<std::string>& Paths, bool& Cut) {
  Paths.clear();
  Cut = false;
  TClipboard& c = Clipboard();
  std::vector<std::string> lines = SplitLines(c.GetBuffer(CopiedFilesFormat()));
  // The copied-files format wins when its first line is "cut" or "copy"; otherwise the uri-list
  // format is read and Cut stays false.
  if (!lines.empty() && (lines.front() == "cut" || lines.front() == "copy")) {
    Cut = lines.front() == "cut";
    lines.erase(lines.begin());
  } else {
    lines = SplitLines(c.GetBuffer(UriListFormat()));
  }
  for (const std::string& l : lines) {
    if (l.empty() || l[0] == '#') continue;  // comments of uri lists
    // Lines starting with "/" are taken as paths; others are converted from URIs and dropped if
    // that yields nothing.
    const std::string p = l[0] == '/' ? l : ShellUriToPath(l);
    if (!p.empty()) Paths.push_back(p);
  }
  return !Paths.empty();
}

void ShellSetClipboardFiles(const std::vector<std::string>& Paths, bool Cut) {
  // Both formats get the same files: the uri list with CRLF after each URI, the copied-files text
  // with "cut" or "copy" first and one URI per line; paths without a URI are left out.
  std::string uris, special = Cut ? "cut" : "copy";
  for (const std::string& p : Paths) {
    const std::string u = ShellPathToUri(p);
    if (u.empty()) continue;
    uris += u + "\r\n";
    special += "\n" + u;
  }
  TClipboard& c = Clipboard();
  c.Open();
  c.SetBuffer(UriListFormat(), uris.data(), uris.size());
  c.SetBuffer(CopiedFilesFormat(), special.data(), special.size());
  c.Close();
}

bool ShellPasteInto(const std::string& Folder, std::string& Error) {
  std::vector<std::string> paths;
  bool cut = false;
  if (!ShellClipboardFiles(paths, cut)) {
    Error = "Die Zwischenablage enthält keine Dateien.";
    return false;
  }
  // The result is true only if something was pasted and no file failed; failure messages are
  // joined one per line.
  bool any = false;
  std::vector<std::string> moved;
  for (const std::string& p : paths) {
    // A comment goes with its picture, under the picture's final name, or not at all.
    if (std::any_of(paths.begin(), paths.end(), [&p](const std::string& Picture) { return IsCommentOf(p, Picture); }))
      continue;
    std::string result, err;
    if (ShellCopyInto(p, Folder, cut, result, err)) {
      any = true;
      if (cut) {
        // ShellCopyInto reports the final path in result, and the comment files moved with it are
        // collected from there.
        moved.push_back(result);
        for (const std::string& c : CommentFilesOf(result)) moved.push_back(c);
      }
    } else {
      Error += (Error.empty() ? "" : "\n") + err;
    }
  }
  // Moved files are no longer where the clipboard says: it now names where they went, for copying.
  if (cut && !moved.empty() && Error.empty()) ShellSetClipboardFiles(moved, false);
  return any && Error.empty();
}

bool ShellTrashFiles(const std::vector<std::string>& Paths) {
  // The result is false when any file stays, either because the user said no or because deleting
  // it failed.
  bool all = true;
  for (const std::string& p : Paths) {
    std::string error;
    if (ShellMoveToTrash(p, error)) continue;
    // Without a trash a file is removed for good only when the user says so.
    const std::string name = std::filesystem::path(p).filename().string();
    const int32_t answer = Application->MessageBox(
        "\"" + name + "\" kann nicht in den Papierkorb verschoben werden (" + error + ").\nEndgültig löschen?",
        Application->Title(), MB_YESNO | MB_ICONWARNING, IDNO);
    if (answer != IDYES) {
      all = false;
      continue;
    }
    std::string err;
    if (!ShellDeleteForGood(p, err)) {
      ShowError(err);
      all = false;
    }
  }
  return all;
}

// ---- properties ----

void ShowShellProperties(const std::vector<std::string>& Paths) {
  // Name, type, place, time and rights come from the first path, while the size sums every path
  // with TreeSize.
  if (Paths.empty()) return;
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poScreenCenter);
  const std::string first = Paths.front();
  const std::string name = std::filesystem::path(first).filename().string();
  form->SetCaption("Eigenschaften von " + (Paths.size() == 1 ? name : IntToStr(int32_t(Paths.size())) + " Objekten"));
  struct stat st {};
  const bool ok = ::lstat(first.c_str(), &st) == 0;
  uintmax_t size = 0;
  for (const std::string& p : Paths) size += TreeSize(p);
  char when[64] = "";
  if (ok) {
    std::tm tm {};
    localtime_r(&st.st_mtime, &tm);
    std::strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", &tm);
  }
  std::vector<std::pair<std::string, std::string>> rows = {
      {"Name:", Paths.size() == 1 ? name : IntToStr(int32_t(Paths.size())) + " Objekte"},
      {"Typ:", ShellContentType(first)},
      {"Ort:", FolderOf(first)},
      {"Größe:", SizeText(size)},
      {"Geändert:", when},
      {"Rechte:", ok ? ModeText(st.st_mode) : ""},
  };
  // Six rows 22 pixels apart leave y at 144, so the button sits at 152 and the client area is 408
  // by 188.
  int32_t y = 12, row = 0;
  for (const auto& [label, value] : rows) {
    auto* l = new TLabel(form.get());
    l->SetParent(form.get());
    l->SetBounds(12, y, 80, 18);
    l->SetCaption(label);
    auto* v = new TLabel(form.get());
    v->SetName("Value" + IntToStr(row++));
    v->SetParent(form.get());
    v->SetBounds(96, y, 300, 18);
    v->SetCaption(value);
    y += 22;
  }
  auto* button = new TButton(form.get());
  button->SetParent(form.get());
  button->SetCaption("OK");
  button->SetDefault(true);
  // The button is both default and cancel, so Enter and Escape both close the dialog with mrOk.
  button->SetCancel(true);
  button->SetModalResult(mrOk);
  button->SetBounds(320, y + 8, 75, 25);
  form->SetClientSize(408, y + 44);
  form->ShowModal();
}

// ---- the menu ----

namespace {

// Items are not owned by the request; Paths holds only the items that have a file path, so it can
// be shorter than Items, or empty.
struct TRequest {
  std::shared_ptr<TShellFolder> Folder;
  std::vector<PCItemIDList> Items;
  uint32_t Attributes = 0;
  std::vector<std::string> Paths;
  const TShellMenuHooks* Hooks = nullptr;
};

bool PasteTarget(const TRequest& R) { return R.Paths.size() == 1 && IsDirectory(R.Paths.front()); }

// Returns whether the verb did its work; an unknown verb or one the request cannot take returns
// false.
bool RunVerb(const TRequest& R, const std::string& Verb) {
  std::string error;
  if (Verb == kVerbOpen) {
    // A launch that fails ends the request with false and no message, as a failing shell call does.
    return !R.Paths.empty() && ShellOpen(R.Paths, "", error);
  }
  if (Verb.rfind(kVerbOpenWith, 0) == 0)
    return !R.Paths.empty() && ShellOpen(R.Paths, Verb.substr(std::strlen(kVerbOpenWith)), error);
  if (Verb == kVerbCut || Verb == kVerbCopy) {
    if (R.Paths.empty()) return false;
    ShellSetClipboardFiles(R.Paths, Verb == kVerbCut);
    return true;
  }
  if (Verb == kVerbPaste) {
    // Only into a real folder: a place without one ("Computer", the trash) takes nothing.
    if (!PasteTarget(R)) return false;
    if (ShellPasteInto(R.Paths.front(), error)) return true;
    ShowError(error);
    return false;
  }
  if (Verb == kVerbDelete) {
    if (R.Paths.empty()) return false;
    ShellTrashFiles(R.Paths);
    // True when anything went: a file the user chose to keep was not deleted.
    return std::any_of(R.Paths.begin(), R.Paths.end(), [](const std::string& P) {
      std::error_code ec;
      return std::filesystem::symlink_status(P, ec).type() == std::filesystem::file_type::not_found;
    });
  }
  if (Verb == kVerbRename) {
    // Renaming needs exactly one item that allows it; a Rename hook, when given, takes over the
    // whole job.
    if (R.Items.size() != 1 || !(R.Attributes & SFA_CANRENAME)) return false;
    if (R.Hooks && R.Hooks->Rename) {
      R.Hooks->Rename(R.Items.front());
      return true;
    }
    // A file's name as it is on disk: its display name holds U+FFFD for bytes
    // that are no UTF-8, and OK on it unchanged would rename the file.
    std::string name = R.Paths.size() == 1 ? ExtractFileName(R.Paths.front())
                                           : R.Folder->GetDisplayNameOf(R.Items.front(), SFN_INFOLDER);
    // Cancelling the dialog counts as handled and returns true.
    if (!InputQuery("Umbenennen", "Neuer Name:", name)) return true;
    // The file operations say themselves why they failed, as a file manager does.
    PItemIDList renamed = R.Folder->SetNameOf(R.Items.front(), name, error);
    if (!renamed) ShowError(error);
    ShellFree(renamed);
    return renamed != nullptr;
  }
  if (Verb == kVerbProperties) {
    if (R.Paths.empty()) return false;
    ShowShellProperties(R.Paths);
    return true;
  }
  // Any other verb names one of the applications registered for the file's
  // type, by its desktop-entry id ("viewer.desktop" or "viewer") or its name.
  if (R.Paths.empty() || Verb.empty()) return false;
  for (const TShellApp& app : ShellAppsFor(R.Paths.front()))
    if (app.Id == Verb || app.Id == Verb + ".desktop" || SameText(app.Name, Verb))
      return ShellOpen(R.Paths, app.Id, error);
  return false;
}

}  // namespace

bool ShellContextMenu(const std::shared_ptr<TShellFolder>& Folder, const std::vector<PCItemIDList>& Items,
                      uint32_t Attributes, TPoint Point, HWND Wnd, int32_t Action, const std::string& Verb,
                      const TShellMenuHooks* Hooks) {
  (void)Wnd;
  if (!Folder || Items.empty()) return false;
  TRequest r;
  r.Folder = Folder;
  r.Items = Items;
  r.Attributes = Attributes;
  r.Hooks = Hooks;
  for (PCItemIDList i : Items) {
    const std::string p = Folder->ChildPath(i);
    if (!p.empty()) r.Paths.push_back(p);
  }
  // Properties needs SFA_HASPROPSHEET, the default action opens, and caVerb runs Verb without a
  // menu; only caShowMenu goes on to build one.
  switch (Action) {
    case caProperties:
      if (!(Attributes & SFA_HASPROPSHEET)) return false;
      return RunVerb(r, kVerbProperties);
    case caDefault: return RunVerb(r, kVerbOpen);
    case caVerb: return RunVerb(r, Verb);
    case caShowMenu: break;
    default: return false;
  }
  // The clipboard is read once, before the menu, only to decide whether Paste is enabled.
  std::vector<bool> fileOnClipboard(1);
  {
    std::vector<std::string> clip;
    bool cut;
    fileOnClipboard[0] = ShellClipboardFiles(clip, cut);
  }
  TPopupMenu menu(nullptr);
  std::vector<std::string> verbs;  // kept alive while the menu runs: the items refer to them by index
  auto item = [&](const std::string& Caption, const std::string& V, bool Enabled, const std::string& Icon) {
    TPopupItem i;
    i.Caption = Caption;
    i.Enabled = Enabled;
    i.Icon = Icon;
    if (Caption != "-") {
      // Every call pushes one verb, separators included, so the index captured here always points
      // at this item's own verb.
      const size_t index = verbs.size();
      // The handler holds references to r and verbs, locals of this function, so it must not run
      // after ShellContextMenu returns.
      i.OnClick = [&r, &verbs, index](TObject*) { RunVerb(r, verbs[index]); };
    }
    verbs.push_back(V);
    return i;
  };
  auto add = [&](const std::string& Caption, const std::string& V, bool Enabled, const std::string& Icon = {}) {
    menu.Items().push_back(item(Caption, V, Enabled, Icon));
  };
  const bool files = !r.Paths.empty();
  add("Öffnen", kVerbOpen, files, "document-open");
  if (files) {
    // The registered applications in a submenu of their own, each with its icon.
    TPopupItem with;
    with.Caption = "Öffnen mit";
    // Each application's verb is the openwith prefix plus its id, so a click opens the files with
    // it.
    for (const TShellApp& app : ShellAppsFor(r.Paths.front()))
      with.Items.push_back(item(app.Name, kVerbOpenWith + app.Id, true, app.Icon));
    with.Enabled = !with.Items.empty();
    // With no application the submenu is disabled and holds a single disabled placeholder.
    if (with.Items.empty()) with.Items.push_back(item("(kein Programm)", "", false, {}));
    menu.Items().push_back(with);
  }
  add("-", "", true);
  // Each action is enabled from the one Attributes value given for the whole selection;
  // ShellContextMenuForFile passes the AND of every item's attributes.
  add("Ausschneiden", kVerbCut, files && (Attributes & SFA_CANMOVE), "edit-cut");
  add("Kopieren", kVerbCopy, files && (Attributes & SFA_CANCOPY), "edit-copy");
  add("Einfügen", kVerbPaste, fileOnClipboard[0] && PasteTarget(r), "edit-paste");
  add("-", "", true);
  add("In den Papierkorb verschieben", kVerbDelete, files && (Attributes & SFA_CANDELETE), "user-trash");
  add("Umbenennen", kVerbRename, Items.size() == 1 && (Attributes & SFA_CANRENAME), "edit-rename");
  add("-", "", true);
  add("Eigenschaften", kVerbProperties, files && (Attributes & SFA_HASPROPSHEET), "document-properties");
  menu.Popup(Point.X, Point.Y);
  return true;  // shown, whether or not something was chosen
}

bool ShellContextMenuForFile(const std::string& FileName, TPoint Point, HWND Wnd, int32_t Action,
                             const std::string& Verb) {
  // The cursor sits in an optional so it can be dropped before the menu opens; early returns
  // release it too.
  std::optional<TBusyCursor> busy(std::in_place);  // parsing and listing may take a while
  std::shared_ptr<TShellFolder> desktop = TShellFolder::Desktop();
  const std::string dir = FolderOf(FileName);
  const std::string part = FileName.substr(FileName.find_last_of('/') == std::string::npos
                                               ? 0
                                               : FileName.find_last_of('/') + 1);
  TIdListHolder dirList(desktop->ParseDisplayName(dir));
  std::shared_ptr<TShellFolder> folder = dirList.Get() ? TShellFolder::Bind(dirList.Get()) : nullptr;
  std::vector<PItemIDList> owned;
  // A part with "*" or "?" is matched as a mask against the display names of every entry, hidden
  // ones too; IDs that do not match are freed at once, and no match ends with false.
  if (folder && part.find_first_of("*?") != std::string::npos) {
    TMaskList masks;
    BuildMaskList(part, masks);
    std::vector<PItemIDList> all;
    folder->EnumObjects(SFE_FOLDERS | SFE_NONFOLDERS | SFE_INCLUDEHIDDEN, all);
    for (PItemIDList k : all) {
      if (MatchesMaskList(folder->GetDisplayNameOf(k, SFN_INFOLDER), &masks)) owned.push_back(k);
      else ShellFree(k);
    }
    if (owned.empty()) return false;
  } else if (folder && !part.empty()) {
    if (PItemIDList k = folder->ParseDisplayName(part)) owned.push_back(k);
  }
  // Also reached when the folder could not be parsed or bound, or the part was empty or unknown.
  if (owned.empty()) {
    // The whole name, in the first folder the desktop lists.
    std::vector<PItemIDList> top;
    desktop->EnumObjects(SFE_FOLDERS, top);
    // With no desktop entries, folder keeps its earlier value, which may be null.
    if (!top.empty()) folder = desktop->BindToObject(top.front());
    for (PItemIDList k : top) ShellFree(k);
    if (!folder) return false;
    PItemIDList k = folder->ParseDisplayName(FileName);
    if (!k) return false;
    owned.push_back(k);
  }
  // Starting from all bits set, the AND keeps only the attributes every item has; a single item
  // keeps its own.
  uint32_t attrs = ~0u;
  std::vector<PCItemIDList> items;
  for (PItemIDList k : owned) {
    attrs &= folder->GetAttributesOf(k, 0xFFFFFFFF);
    items.push_back(k);
  }
  busy.reset();  // the menu and the command show their own cursor
  const bool result = ShellContextMenu(folder, items, attrs, Point, Wnd, Action, Verb);
  for (PItemIDList k : owned) ShellFree(k);
  return result;
}

}  // namespace kv
