// The shell namespace over the file system and GIO.
#include "platform/system/shell_namespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

// GIO names a struct field after a word Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gunixmounts.h>
#pragma pop_macro("signals")

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/shared_library.h"
#include "platform/system/file_lock.h"
#include "platform/system/file_transfer.h"
#include "platform/system/paths.h"
#include "platform/rtl/sys_error.h"

namespace kv {

namespace {

// GIO (with GObject and what they pull in: mounts, SELinux, block devices) is
// opened when the shell namespace first needs it, not when the program
// starts; GLib itself is loaded with Qt and called directly.
#define KV_GIO_FUNCTIONS(X)                                                                                       \
  X(g_unix_mounts_get) X(g_unix_mount_get_mount_path) X(g_unix_mount_guess_should_display) X(g_unix_mount_free) \
  X(g_unix_mount_at) X(g_unix_mount_guess_name) X(g_unix_mount_guess_icon) X(g_themed_icon_get_type)            \
  X(g_themed_icon_get_names) X(g_type_check_instance_is_a) X(g_object_unref) X(g_content_type_guess)            \
  X(g_content_type_get_mime_type) X(g_content_type_get_icon) X(g_file_new_for_path) X(g_file_trash)             \
  X(g_app_info_get_default_for_type) X(g_app_info_get_all_for_type) X(g_app_info_get_id) X(g_app_info_get_name) \
  X(g_app_info_get_icon) X(g_app_info_launch) X(g_desktop_app_info_new)

// TGio has one callable member for each name in KV_GIO_FUNCTIONS, used below as gio->name(...),
// and a Ready flag that Gio() checks before handing the table out.
KV_LIBRARY_TABLE(TGio, KV_GIO_FUNCTIONS, "libgio-2.0.so.0");

// Never closed: GIO keeps threads and types of its own to the end. Null when
// it cannot be loaded: mounts, content types, icons and applications are then
// what the file system alone says.
const TGio* Gio() {
  // The static is built on the first call, so the library is looked up only once. Later calls test
  // only Ready, so a load that failed once keeps giving null.
  static const TGio* g = new TGio;
  return g->Ready ? g : nullptr;
}

// Counts the blocks ShellAlloc handed out minus those given back through ShellFree;
// ShellLiveBlocks reads it. It is atomic, so lists made and freed on different threads keep it
// exact.
std::atomic<int64_t> gLiveBlocks{0};

// Every item begins with a two-byte count that covers itself, the kind byte and the name; a count
// of zero ends the list. The count is in host byte order, as AppendItem writes it.
uint16_t ItemCount(PCItemIDList P) {
  uint16_t cb;
  std::memcpy(&cb, P, 2);  // items sit at odd offsets
  return cb;
}

// Walks from count to count up to the zero count and adds its two bytes. An item of kind only
// (count 3) gives 3 + 2 = 5. Null gives 0, not 2, so callers can tell no list from an empty one.
size_t ListBytes(PCItemIDList P) {
  if (!P) return 0;
  size_t n = 0;
  for (uint16_t cb; (cb = ItemCount(P + n)) != 0;) n += cb;
  return n + 2;
}

// Each copy keeps its own count but no terminator, so the copies are passed only to DecodeItem,
// which reads no more than that one count.
std::vector<std::vector<uint8_t>> SplitItems(PCItemIDList P) {
  std::vector<std::vector<uint8_t>> items;
  if (!P) return items;
  for (uint16_t cb; (cb = ItemCount(P)) != 0; P += cb) items.emplace_back(P, P + cb);
  return items;
}

// The two extra bytes are the terminator. ShellAlloc zero-fills, so they need no writing. Empty
// Bytes gives the two-byte empty list, which stands for the desktop.
PItemIDList ListFromBytes(const std::vector<uint8_t>& Bytes) {
  PItemIDList p = ShellAlloc(Bytes.size() + 2);
  if (!Bytes.empty()) std::memcpy(p, Bytes.data(), Bytes.size());
  return p;
}

// The count is 2 count bytes + 1 kind byte + the name, with no terminating null: "Bilder" gives 2
// + 1 + 6 = 9. A name longer than 65532 bytes would overflow the count, so nothing is appended and
// Bytes stays as it was.
void AppendItem(std::vector<uint8_t>& Bytes, TShellItemKind Kind, const std::string& Name) {
  const size_t cb = 2 + 1 + Name.size();
  if (cb > 0xFFFF) return;
  const uint16_t c = static_cast<uint16_t>(cb);
  const size_t at = Bytes.size();
  Bytes.resize(at + cb);
  std::memcpy(&Bytes[at], &c, 2);
  Bytes[at + 2] = Kind;
  if (!Name.empty()) std::memcpy(&Bytes[at + 3], Name.data(), Name.size());
}

// A count below 3 cannot hold the count and the kind byte, so such an item, and the zero
// terminator, are refused. Otherwise the name is the count minus 3 bytes: a count of 9 gives a
// name of 6 bytes.
bool DecodeItem(const uint8_t* Item, TShellItemKind& Kind, std::string& Name) {
  const uint16_t cb = ItemCount(Item);
  if (cb < 3) return false;
  Kind = static_cast<TShellItemKind>(Item[2]);
  Name.assign(reinterpret_cast<const char*>(Item + 3), cb - 3u);
  return true;
}

// Trailing slashes go but a lone "/" stays: "/home/a//" becomes "/home/a", and "/" stays "/". The
// path strings below are compared as text, so both forms must agree.
std::string NoSlash(std::string P) {
  while (P.size() > 1 && P.back() == '/') P.pop_back();
  return P;
}

std::string Home() { return NoSlash(HomeFolder()); }
std::string DesktopDir() { return NoSlash(XdgUserDir("DESKTOP")); }
// Uses the freedesktop trash layout: "files" holds the trashed entries and "info" holds one
// NAME.trashinfo per entry.
std::string TrashDir() { return XdgDataHome() + "Trash"; }

// Avoids a double slash at the root: Join("/", "usr") gives "/usr", and Join("/home", "a") gives
// "/home/a".
std::string Join(const std::string& Dir, const std::string& Name) {
  return Dir == "/" ? "/" + Name : Dir + "/" + Name;
}

// stat follows symlinks, so a link to a folder counts as a folder.
bool IsDir(const std::string& P) {
  struct stat st {};
  return ::stat(P.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a dangling symlink still counts as existing.
bool Exists(const std::string& P) {
  struct stat st {};
  return ::lstat(P.c_str(), &st) == 0;
}

// Mount points shown below Computer: the root and what a file manager shows.
std::vector<std::string> MountPoints() {
  // The root goes in first and stays even without GIO. The find check keeps a mount path listed
  // twice by the system to one entry.
  std::vector<std::string> mps{"/"};
  const TGio* gio = Gio();
  if (!gio) return mps;
  GList* mounts = gio->g_unix_mounts_get(nullptr);
  for (GList* l = mounts; l; l = l->next) {
    auto* m = static_cast<GUnixMountEntry*>(l->data);
    const std::string mp = gio->g_unix_mount_get_mount_path(m);
    if (mp != "/" && gio->g_unix_mount_guess_should_display(m) && std::find(mps.begin(), mps.end(), mp) == mps.end())
      mps.push_back(mp);
  }
  // Each entry is freed through GIO's own free function. Every path was copied into mps
  // beforehand, so none of them dangles.
  g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(gio->g_unix_mount_free));
  // Sorting from the second element keeps "/" first, ahead of the sorted rest.
  std::sort(mps.begin() + 1, mps.end());
  return mps;
}

std::string MountName(const std::string& Mp) {
  // GIO names the root in the locale's language ("Filesystem root" under C);
  // the program speaks German whatever the locale.
  if (Mp == "/") return "Dateisystem";
  // Without GIO, or when nothing is mounted exactly at Mp, the path itself is the name.
  const TGio* gio = Gio();
  GUnixMountEntry* m = gio ? gio->g_unix_mount_at(Mp.c_str(), nullptr) : nullptr;
  if (!m) return Mp;
  gchar* n = gio->g_unix_mount_guess_name(m);
  std::string name = n ? n : Mp;
  g_free(n);
  gio->g_unix_mount_free(m);
  return name;
}

// Only themed icons carry names, so any other kind of icon, or null, gives an empty list and the
// caller adds its own fallback. The name array belongs to the icon and is copied out before the
// icon is released.
std::vector<std::string> IconNamesOf(const TGio& Gio, GIcon* Icon) {
  std::vector<std::string> names;
  if (Icon && Gio.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(Icon), Gio.g_themed_icon_get_type()))
    for (const gchar* const* n = Gio.g_themed_icon_get_names(reinterpret_cast<GThemedIcon*>(Icon)); n && *n; ++n)
      names.emplace_back(*n);
  return names;
}

// The folder a list names, walked item by item.
struct TLocation {
  // A default location is the desktop and valid, which is where every walk in Locate begins.
  TShellFolder::TKind Kind = TShellFolder::fkDesktop;
  std::string Path;
  bool Valid = true;
};

// Decides where one item leads from From, and whether it may stand there. File items belong under
// the desktop (they resolve in DesktopDir) or under a file-system folder. Home, Computer, Trash
// and empty nodes belong only directly below the desktop. Mounts belong only below Computer and
// need an absolute name; trash items belong only below Trash. Example: desktop, then Computer,
// then mount "/media/usb", then file "a.jpg" gives fkFileSystem "/media/usb/a.jpg".
TLocation Step(const TLocation& From, TShellItemKind Kind, const std::string& Name) {
  TLocation to;
  switch (Kind) {
    case sikFile:
      if (From.Kind == TShellFolder::fkDesktop) to = {TShellFolder::fkFileSystem, Join(DesktopDir(), Name), true};
      else if (From.Kind == TShellFolder::fkFileSystem) to = {TShellFolder::fkFileSystem, Join(From.Path, Name), true};
      else to.Valid = false;
      // The test runs after the branch above, so a name with a slash, or "." or "..", can never
      // lead out of the folder it is in.
      if (Name.empty() || Name.find('/') != std::string::npos || Name == "." || Name == "..") to.Valid = false;
      break;
    case sikHome: to = {TShellFolder::fkFileSystem, Home(), From.Kind == TShellFolder::fkDesktop}; break;
    case sikComputer: to = {TShellFolder::fkComputer, "", From.Kind == TShellFolder::fkDesktop}; break;
    case sikTrash: to = {TShellFolder::fkTrash, "", From.Kind == TShellFolder::fkDesktop}; break;
    case sikMount:
      to = {TShellFolder::fkFileSystem, Name, From.Kind == TShellFolder::fkComputer && !Name.empty() && Name[0] == '/'};
      break;
    case sikTrashItem:
      to = {TShellFolder::fkFileSystem, TrashDir() + "/files/" + Name,
            From.Kind == TShellFolder::fkTrash && !Name.empty() && Name.find('/') == std::string::npos};
      break;
    case sikEmpty: to = {TShellFolder::fkEmpty, "", From.Kind == TShellFolder::fkDesktop}; break;
    default: to.Valid = false;
  }
  return to;
}

// Applies Step item by item from the desktop. A null or empty list stays at the valid desktop; the
// first item that cannot be decoded, or that Step refuses, ends the walk as invalid.
TLocation Locate(PCItemIDList Abs) {
  TLocation loc;
  for (const auto& item : SplitItems(Abs)) {
    TShellItemKind k = sikFile;
    std::string name;
    if (!DecodeItem(item.data(), k, name)) return {TShellFolder::fkDesktop, "", false};
    loc = Step(loc, k, name);
    if (!loc.Valid) return loc;
  }
  return loc;
}

// Whether a folder holds a subfolder; symlinks that lead back up count as none.
bool HasSubfolder(const std::string& Dir) {
  // An unreadable folder answers false.
  DIR* d = ::opendir(Dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
    // DT_DIR avoids a stat for each entry. Links, and file systems that report no type, are
    // checked with IsDir, which follows the link.
    if (e->d_type == DT_DIR) { found = true; break; }
    if ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) && IsDir(Join(Dir, e->d_name))) { found = true; break; }
  }
  ::closedir(d);
  return found;
}

// A symlinked folder that leads to itself or to one of its ancestors would
// let the tree unfold without end.
bool IsLoopLink(const std::string& Path) {
  // canonical resolves every link, so target is where the link really points. A link that cannot
  // be resolved (for example a dangling one) is never a loop.
  std::error_code ec;
  const auto target = std::filesystem::canonical(Path, ec);
  if (ec) return false;
  const auto parent = std::filesystem::canonical(std::filesystem::path(Path).parent_path(), ec);
  if (ec) return false;
  const std::string t = target.string(), p = parent.string();
  // A loop is the target equal to the parent or above it. For /a/b/l pointing to /a, p is "/a/b",
  // which starts with "/a" followed by '/'. The '/' test keeps "/ab" from counting as below "/a".
  // The root needs its own case because the character after "/" in p is not a slash.
  return p == t || (p.size() > t.size() && p.compare(0, t.size(), t) == 0 && (t == "/" || p[t.size()] == '/'));
}

// The text of a trash entry's info file; empty when it is missing or no file.
std::string TrashInfo(const std::string& Name) {
  // Any read error becomes empty text, so callers never see an exception from a missing or
  // unreadable info file.
  std::string text;
  try {
    // 1 << 20 is 1048576, the third argument passed to ReadFileToString.
    ReadFileToString(TrashDir() + "/info/" + Name + ".trashinfo", text, 1 << 20);
  } catch (const Exception&) {
    text.clear();
  }
  return text;
}

std::string TrashOriginal(const std::string& Name) {
  std::istringstream f(TrashInfo(Name));
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("Path=", 0) == 0) {
      gchar* un = g_uri_unescape_string(line.c_str() + 5, nullptr);
      std::string p = un ? un : line.substr(5);
      g_free(un);
      return p;
    }
  return {};
}

std::string DisplayFileName(const std::string& Name) {
  // g_filename_display_name turns file-name bytes into valid UTF-8 for showing. The raw name is
  // kept only if it returns null.
  gchar* d = g_filename_display_name(Name.c_str());
  std::string s = d ? d : Name;
  g_free(d);
  return s;
}

}  // namespace

// ---- allocator and items ----

PItemIDList ShellAlloc(size_t Bytes) {
  // Zero fill matters: ListFromBytes relies on the last two bytes already being the terminator.
  // Asking for at least one byte keeps calloc(0) from returning a null that would be taken as
  // failure.
  auto* p = static_cast<PItemIDList>(std::calloc(std::max<size_t>(Bytes, 1), 1));
  if (!p) throw std::bad_alloc();
  ++gLiveBlocks;
  return p;
}

void ShellFree(PCItemIDList List) {
  // Null is neither freed nor counted, so the counter tracks only blocks that ShellAlloc really
  // made.
  if (!List) return;
  --gLiveBlocks;
  std::free(const_cast<uint8_t*>(List));
}

int64_t ShellLiveBlocks() { return gLiveBlocks.load(); }

// Gives a one-item list. A name too long for the count leaves only the two-byte empty list.
PItemIDList ShellMakeItem(TShellItemKind Kind, const std::string& Name) {
  std::vector<uint8_t> b;
  AppendItem(b, Kind, Name);
  return ListFromBytes(b);
}

bool ShellItemOf(PCItemIDList List, TShellItemKind& Kind, std::string& Name) {
  // Decodes the first item only, and answers false for null or an empty list.
  return List && ItemCount(List) != 0 && DecodeItem(List, Kind, Name);
}

PItemIDList ShellSpecialFolder(TShellPlace Place) {
  // The first of the folders that exists, else an empty node of that caption.
  auto firstOf = [](std::initializer_list<std::string> Paths, const std::string& Caption) -> PItemIDList {
    // A folder that exists goes through ShellParsePath, so it comes back as a full list from the
    // desktop, with Home or Computer and a mount in front. With spDocumentDir and no documents
    // folder, Home is used.
    for (const std::string& p : Paths)
      if (IsDir(p)) return ShellParsePath(p);
    return ShellMakeItem(sikEmpty, Caption);
  };
  switch (Place) {
    // The two zero bytes are the empty list, the desktop itself.
    case spDesktop: return ShellAlloc(2);
    case spRecycleBin: return ShellMakeItem(sikTrash, "");
    case spDrives: return ShellMakeItem(sikComputer, "");
    case spDesktopDir: return firstOf({DesktopDir()}, "Desktop");
    case spDocumentDir: return firstOf({NoSlash(XdgUserDir("DOCUMENTS")), Home()}, "Dokumente");
    case spTemplates: return firstOf({NoSlash(XdgUserDir("TEMPLATES"))}, "Vorlagen");
    case spFonts: return firstOf({XdgDataHome() + "fonts", Home() + "/.fonts", "/usr/share/fonts"}, "Schriftarten");
    case spPrograms:
    case spStartMenu: return firstOf({XdgDataHome() + "applications", "/usr/share/applications"}, "Programme");
    case spStartup: return firstOf({XdgConfigHome() + "autostart", "/etc/xdg/autostart"}, "Autostart");
    case spRecentDir: return ShellMakeItem(sikEmpty, "Zuletzt verwendet");
    case spControlPanel: return ShellMakeItem(sikEmpty, "Systemsteuerung");
    case spFavoriteURLs: return ShellMakeItem(sikEmpty, "Favoriten");
    case spNetHood:
    case spNetHoodDir: return ShellMakeItem(sikEmpty, "Netzwerk");
    case spPrinters: return ShellMakeItem(sikEmpty, "Drucker");
    case spSendTo: return ShellMakeItem(sikEmpty, "Senden an");
  }
  // Reached only for a Place outside the cases above.
  return nullptr;
}

// The desktop, including the empty list, gives DesktopDir. Computer, Trash and empty nodes have no
// path, so they give an empty string.
std::string ShellPathFromIDList(PCItemIDList Abs) {
  const TLocation loc = Locate(Abs);
  if (!loc.Valid) return {};
  if (loc.Kind == TShellFolder::fkDesktop) return DesktopDir();
  return loc.Path;
}

PItemIDList ShellParsePath(const std::string& Path) {
  // Parsing starts at the desktop, so the result is absolute.
  return TShellFolder::Desktop()->ParseDisplayName(Path);
}

namespace {
// Read by ParseDisplayName. Nothing guards it, so only one parse may run while it is set.
bool gSkipHome = false;  // set only on the GUI thread, around one parse
}

PItemIDList ShellParsePathUnderComputer(const std::string& Path) {
  // With the flag set, "/home/u/Bilder" becomes Computer, then the longest mount holding it, then
  // the remaining folders, instead of Home then Bilder. The flag is cleared again right after the
  // parse.
  gSkipHome = true;
  PItemIDList l = TShellFolder::Desktop()->ParseDisplayName(Path);
  gSkipHome = false;
  return l;
}

bool ShellIsLoopLink(const std::string& Path) {
  struct stat st {};
  // Only a path that is itself a symlink can be a loop. lstat sees the link and does not follow
  // it.
  return ::lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && IsLoopLink(Path);
}

std::string ShellContentType(const std::string& Path) {
  // Folders are decided by stat (links followed) before anything else.
  if (IsDir(Path)) return "inode/directory";
  const TGio* gio = Gio();
  if (!gio) return "application/octet-stream";
  gboolean uncertain = false;
  // The guess uses the name only (no data, size 0), so the file is never read. The MIME type comes
  // from the content type; if there is none, the content type itself is returned, and
  // "application/octet-stream" when both are missing.
  gchar* ct = gio->g_content_type_guess(Path.c_str(), nullptr, 0, &uncertain);
  gchar* mime = ct ? gio->g_content_type_get_mime_type(ct) : nullptr;
  std::string s = mime ? mime : (ct ? ct : "application/octet-stream");
  g_free(mime);
  g_free(ct);
  return s;
}

// Each vector lists names from the most specific onward; most end in a broader one ("folder",
// "user-trash", "drive-harddisk", "text-x-generic").
std::vector<std::string> ShellIconNames(PCItemIDList Abs, bool Open) {
  const auto items = SplitItems(Abs);
  if (items.empty()) return {"user-desktop", "folder"};
  TShellItemKind k = sikFile;
  std::string name;
  // The result is ignored. If the last item cannot be decoded, k stays sikFile, Locate fails as
  // well, and "text-x-generic" follows.
  DecodeItem(items.back().data(), k, name);
  const TLocation loc = Locate(Abs);
  switch (k) {
    case sikHome: return {"user-home", "folder"};
    case sikComputer: return {"computer", "drive-harddisk"};
    case sikTrash: {
      // The trash counts as full as soon as files/ holds any entry but "." and "..". A missing
      // folder is an empty trash.
      DIR* d = ::opendir((TrashDir() + "/files").c_str());
      bool full = false;
      while (d && !full)
        if (dirent* e = ::readdir(d)) full = std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..");
        else break;
      if (d) ::closedir(d);
      return {full ? "user-trash-full" : "user-trash", "user-trash"};
    }
    case sikMount: {
      std::vector<std::string> names;
      const TGio* gio = Gio();
      // The icon comes from the mount entry. "drive-harddisk" is always added last, with or
      // without GIO.
      if (GUnixMountEntry* m = gio ? gio->g_unix_mount_at(name.c_str(), nullptr) : nullptr) {
        GIcon* icon = gio->g_unix_mount_guess_icon(m);
        names = IconNamesOf(*gio, icon);
        if (icon) gio->g_object_unref(icon);
        gio->g_unix_mount_free(m);
      }
      names.push_back("drive-harddisk");
      return names;
    }
    case sikEmpty: return {"folder"};
    default: break;
  }
  if (!loc.Valid) return {"text-x-generic"};
  // IsDir follows links, so a link to a folder gets a folder icon.
  if (IsDir(loc.Path)) {
    if (loc.Path == DesktopDir()) return {"user-desktop", "folder"};
    return Open ? std::vector<std::string>{"folder-open", "folder"} : std::vector<std::string>{"folder"};
  }
  const TGio* gio = Gio();
  if (!gio) return {"text-x-generic"};
  gboolean uncertain = false;
  // The guess again uses the item's name alone, which is why results can be shared by type.
  gchar* ct = gio->g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
  const std::string type = ct ? ct : "";
  g_free(ct);
  // A folder of photos asks for the same type thousands of times.
  static std::mutex lock;
  static std::unordered_map<std::string, std::vector<std::string>> byType;
  // One cache serves every thread. The lock is held through the GIO lookup, so two threads asking
  // for a new type fill its entry only once. The empty type is cached as well.
  std::lock_guard<std::mutex> guard(lock);
  auto it = byType.find(type);
  if (it != byType.end()) return it->second;
  std::vector<std::string> names;
  if (!type.empty()) {
    GIcon* icon = gio->g_content_type_get_icon(type.c_str());
    names = IconNamesOf(*gio, icon);
    if (icon) gio->g_object_unref(icon);
  }
  names.push_back("text-x-generic");
  byType.emplace(type, names);
  return names;
}

// ---- TShellFolder ----

struct TShellFolder::TCache {
  // Keys maps a child name to its collation key, and Folder maps a child name to whether it is a
  // folder. Entries are dropped only by SetNameOf.
  std::unordered_map<std::string, std::string> Keys;
  std::unordered_map<std::string, bool> Folder;
};

// Abs is the folder's absolute list without its terminator. The cache is shared by every copy of
// this object.
TShellFolder::TShellFolder(TKind Kind, std::string Path, std::vector<uint8_t> Abs)
    : FKind(Kind), FPath(std::move(Path)), FAbs(std::move(Abs)), FCache(std::make_shared<TCache>()) {}

std::shared_ptr<TShellFolder> TShellFolder::Desktop() {
  // Each call makes a new folder with an empty cache.
  return std::make_shared<TShellFolder>(fkDesktop, DesktopDir(), std::vector<uint8_t>{});
}

std::shared_ptr<TShellFolder> TShellFolder::Bind(PCItemIDList Abs) {
  // A list that cannot be walked, or a file-system path that is not a folder, binds to nothing.
  const TLocation loc = Locate(Abs);
  if (!loc.Valid) return nullptr;
  if (loc.Kind == fkFileSystem && !IsDir(loc.Path)) return nullptr;
  const size_t n = ListBytes(Abs);
  // The terminator is left out of FAbs. A null Abs gives ListBytes 0 and no bytes, so
  // Bind(nullptr) binds the desktop.
  std::vector<uint8_t> bytes(Abs, Abs + (n >= 2 ? n - 2 : 0));
  return std::make_shared<TShellFolder>(loc.Kind, loc.Kind == fkDesktop ? DesktopDir() : loc.Path, std::move(bytes));
}

PItemIDList TShellFolder::AbsoluteList() const { return ListFromBytes(FAbs); }

std::shared_ptr<TShellFolder> TShellFolder::BindToObject(PCItemIDList Rel) const {
  // Rel may hold several items; all of them are appended behind this folder's list, followed by a
  // new terminator.
  if (!Rel || ItemCount(Rel) == 0) return nullptr;
  std::vector<uint8_t> abs = FAbs;
  const size_t n = ListBytes(Rel);
  abs.insert(abs.end(), Rel, Rel + n - 2);
  abs.push_back(0);
  abs.push_back(0);
  return Bind(abs.data());
}

bool TShellFolder::ChildIsFolder(TShellItemKind Kind, const std::string& Name) const {
  // Home, Computer, Trash, mounts and empty nodes are folders by nature. Only file and trash items
  // are checked with stat, once per name, and then cached.
  if (Kind != sikFile && Kind != sikTrashItem) return true;
  auto it = FCache->Folder.find(Name);
  if (it != FCache->Folder.end()) return it->second;
  const std::string p = Kind == sikTrashItem ? TrashDir() + "/files/" + Name
                                             : Join(FKind == fkDesktop ? DesktopDir() : FPath, Name);
  const bool f = IsDir(p);
  FCache->Folder.emplace(Name, f);
  return f;
}

bool TShellFolder::EnumObjects(uint32_t Flags, std::vector<PItemIDList>& Items) const {
  // Items is appended to, never cleared. Every item pushed is a fresh one-item list from
  // ShellAlloc.
  const bool folders = Flags & SFE_FOLDERS, files = Flags & SFE_NONFOLDERS, hidden = Flags & SFE_INCLUDEHIDDEN;
  auto listDir = [&](const std::string& Dir, TShellItemKind Kind) -> bool {
    DIR* d = ::opendir(Dir.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
      const char* n = e->d_name;
      // "." and ".." are always skipped; other dot names are skipped unless SFE_INCLUDEHIDDEN is
      // set.
      if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
      if (!hidden && n[0] == '.') continue;
      bool isDir;
      if (e->d_type == DT_DIR) isDir = true;
      else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) isDir = IsDir(Join(Dir, n));
      else isDir = false;
      // What was found here is cached, so ChildIsFolder and CompareIDs need no second stat for
      // these names.
      FCache->Folder[n] = isDir;
      if (isDir ? folders : files) Items.push_back(ShellMakeItem(Kind, n));
    }
    ::closedir(d);
    // The result is false only when the folder cannot be opened.
    return true;
  };
  switch (FKind) {
    case fkDesktop:
      if (folders) {
        Items.push_back(ShellMakeItem(sikHome, ""));
        Items.push_back(ShellMakeItem(sikComputer, ""));
        Items.push_back(ShellMakeItem(sikTrash, ""));
      }
      // The desktop folder is often missing; the places above are still there.
      if (IsDir(DesktopDir()) && DesktopDir() != Home()) listDir(DesktopDir(), sikFile);
      return true;
    case fkFileSystem: return listDir(FPath, sikFile);
    case fkComputer:
      if (folders)
        for (const std::string& mp : MountPoints()) Items.push_back(ShellMakeItem(sikMount, mp));
      return true;
    case fkTrash: {
      // A missing trash folder counts as an empty trash, not as an error.
      if (!IsDir(TrashDir() + "/files")) return true;
      return listDir(TrashDir() + "/files", sikTrashItem);
    }
    case fkEmpty: return true;
  }
  return false;
}

// The answer is limited to the bits in Mask. SFA_HASSUBFOLDER is worked out only when asked,
// because it reads the folder.
uint32_t TShellFolder::GetAttributesOf(PCItemIDList Rel, uint32_t Mask) const {
  TShellItemKind k = sikFile;
  std::string name;
  if (!ShellItemOf(Rel, k, name)) return 0;
  // The attributes of a deeper list are those of its last item.
  if (ItemCount(Rel + ItemCount(Rel)) != 0) {
    // Binds the folder of the first item and asks it about the rest of the list, so the answer is
    // that of the last item.
    PItemIDList first = ShellMakeItem(k, name);
    auto sub = BindToObject(first);
    ShellFree(first);
    return sub ? sub->GetAttributesOf(Rel + ItemCount(Rel), Mask) : 0;
  }
  uint32_t a = 0;
  // Step checks that the item belongs in this folder: a mount item asked of the desktop is invalid
  // and gets 0.
  const TLocation loc = Step({FKind, FPath, true}, k, name);
  if (!loc.Valid) return 0;
  switch (k) {
    case sikHome:
    case sikMount:
      a = SFA_FOLDER | SFA_FILESYSTEM | SFA_FILESYSANCESTOR | SFA_STORAGE | SFA_HASPROPSHEET | SFA_DROPTARGET;
      if ((Mask & SFA_HASSUBFOLDER) && HasSubfolder(loc.Path)) a |= SFA_HASSUBFOLDER;
      break;
    case sikComputer: a = SFA_FOLDER | SFA_FILESYSANCESTOR | SFA_HASSUBFOLDER | SFA_HASPROPSHEET; break;
    case sikTrash:
      a = SFA_FOLDER | SFA_HASPROPSHEET | SFA_DROPTARGET;
      if ((Mask & SFA_HASSUBFOLDER) && HasSubfolder(TrashDir() + "/files")) a |= SFA_HASSUBFOLDER;
      break;
    case sikEmpty: a = SFA_FOLDER; break;
    case sikFile:
    case sikTrashItem: {
      struct stat lst {};
      // lstat lets a dangling link still get attributes. A name that no longer exists gets 0.
      if (::lstat(loc.Path.c_str(), &lst) != 0) return 0;
      a = SFA_CANCOPY | SFA_HASPROPSHEET | SFA_FILESYSTEM | SFA_CANDELETE;
      // Trash items can only be copied or deleted; moving, linking and renaming are for plain
      // files.
      if (k == sikFile) a |= SFA_CANMOVE | SFA_CANLINK | SFA_CANRENAME;
      if (name[0] == '.') a |= SFA_HIDDEN;
      // access checks with the real user id.
      if (::access(loc.Path.c_str(), W_OK) != 0) a |= SFA_READONLY;
      const bool link = S_ISLNK(lst.st_mode);
      if (link) a |= SFA_LINK;
      if (ChildIsFolder(k, name)) {
        a |= SFA_FOLDER | SFA_FILESYSANCESTOR | SFA_STORAGE | SFA_DROPTARGET;
        // A link that leads back up never reports subfolders, so the tree cannot unfold without
        // end.
        if ((Mask & SFA_HASSUBFOLDER) && !(link && IsLoopLink(loc.Path)) && HasSubfolder(loc.Path))
          a |= SFA_HASSUBFOLDER;
      }
      break;
    }
  }
  return a & Mask;
}

std::string TShellFolder::GetDisplayNameOf(PCItemIDList Rel, uint32_t Kind) const {
  TShellItemKind k = sikFile;
  std::string name;
  // An empty Rel names this folder itself.
  if (!ShellItemOf(Rel, k, name)) {
    switch (FKind) {
      case fkDesktop: return Kind == SFN_FORPARSING ? DesktopDir() : "Desktop";
      case fkComputer: return Kind == SFN_FORPARSING ? "computer:///" : "Computer";
      case fkTrash: return Kind == SFN_FORPARSING ? "trash:///" : "Papierkorb";
      // An empty node's caption is the name of the last item in FAbs. A terminator is appended so
      // the bytes can be split.
      case fkEmpty: {
        TShellItemKind ek = sikEmpty;
        std::string en;
        std::vector<uint8_t> abs = FAbs;
        abs.insert(abs.end(), {0, 0});
        const auto items = SplitItems(abs.data());
        return items.empty() || !DecodeItem(items.back().data(), ek, en) ? "" : en;
      }
      case fkFileSystem:
        if (Kind == SFN_FORPARSING) return FPath;
        // The root shows as MountName("/"); other folders show their last path part.
        return FPath == "/" ? MountName("/") : DisplayFileName(std::filesystem::path(FPath).filename().string());
    }
    return {};
  }
  // With more than one item, the folder of the first item is asked about the rest.
  if (ItemCount(Rel + ItemCount(Rel)) != 0) {
    PItemIDList first = ShellMakeItem(k, name);
    auto sub = BindToObject(first);
    ShellFree(first);
    return sub ? sub->GetDisplayNameOf(Rel + ItemCount(Rel), Kind) : "";
  }
  const TLocation loc = Step({FKind, FPath, true}, k, name);
  if (!loc.Valid) return {};
  const bool parse = Kind == SFN_FORPARSING;
  switch (k) {
    case sikFile: return parse ? loc.Path : DisplayFileName(name);
    case sikHome: return parse ? loc.Path : DisplayFileName(std::filesystem::path(loc.Path).filename().string());
    case sikComputer: return parse ? "computer:///" : "Computer";
    case sikTrash: return parse ? "trash:///" : "Papierkorb";
    case sikMount: return parse ? name : MountName(name);
    case sikTrashItem: {
      // A trash item is shown under the file name its info file records, or under its own name
      // when there is none.
      if (parse) return "trash:///" + name;
      const std::string orig = TrashOriginal(name);
      return DisplayFileName(orig.empty() ? name : std::filesystem::path(orig).filename().string());
    }
    case sikEmpty: return name;
  }
  return {};
}

std::string TShellFolder::CollateKey(const std::string& Name) const {
  auto it = FCache->Keys.find(Name);
  if (it != FCache->Keys.end()) return it->second;
  // The key sorts digit runs by their numeric value, so "Bild 2" comes before "Bild 10". It is
  // built from the display name and cached for each raw name.
  gchar* k = g_utf8_collate_key_for_filename(DisplayFileName(Name).c_str(), -1);
  std::string key = k ? k : Name;
  g_free(k);
  return FCache->Keys.emplace(Name, std::move(key)).first->second;
}

int32_t TShellFolder::CompareIDs(PCItemIDList A, PCItemIDList B) const {
  TShellItemKind ka = sikFile, kb = sikFile;
  std::string na, nb;
  const bool ha = ShellItemOf(A, ka, na), hb = ShellItemOf(B, kb, nb);
  // A missing or empty list sorts before a real one, and two missing ones are equal.
  if (!ha || !hb) return ha == hb ? 0 : (ha ? 1 : -1);
  // Order: Home, Computer, Trash, the root mount, other mounts, empty nodes, folders, then files.
  // A folder "Zeta" (6) therefore sorts before a file "Alpha" (7).
  auto rank = [this](TShellItemKind K, const std::string& N) {
    switch (K) {
      case sikHome: return 0;
      case sikComputer: return 1;
      case sikTrash: return 2;
      case sikMount: return N == "/" ? 3 : 4;
      case sikEmpty: return 5;
      default: return ChildIsFolder(K, N) ? 6 : 7;
    }
  };
  const int ra = rank(ka, na), rb = rank(kb, nb);
  if (ra != rb) return ra < rb ? -1 : 1;
  int c = 0;
  if (ka == sikFile || ka == sikTrashItem) c = CollateKey(na).compare(CollateKey(nb));
  // Byte order breaks ties between names with equal keys and orders mounts and the other kinds.
  if (c == 0) c = na.compare(nb);
  if (c == 0) {
    // Deeper lists order by their next items.
    const uint8_t* ra2 = A + ItemCount(A);
    const uint8_t* rb2 = B + ItemCount(B);
    const uint16_t ca = ItemCount(ra2), cb = ItemCount(rb2);
    // The list that ends first sorts first: ca 0 with cb not 0 gives -1.
    if (ca == 0 || cb == 0) return ca == cb ? 0 : (ca ? 1 : -1);
    auto sub = BindToObject(A);
    return sub ? sub->CompareIDs(ra2, rb2) : 0;
  }
  return c < 0 ? -1 : 1;
}

// At the desktop this accepts "computer:", "trash:", file URIs and absolute paths; a file-system
// folder accepts relative paths below it; every other kind refuses. Example: with home "/home/u",
// "/home/u/./Bilder//a.jpg" gives Home, "Bilder", "a.jpg", and each step must exist.
PItemIDList TShellFolder::ParseDisplayName(const std::string& Name) const {
  std::vector<uint8_t> bytes;
  std::string rest;
  TLocation loc{FKind, FPath, true};
  if (FKind == fkDesktop) {
    // Anything after "computer:" is ignored.
    if (Name.rfind("computer:", 0) == 0) {
      AppendItem(bytes, sikComputer, "");
      return ListFromBytes(bytes);
    }
    if (Name.rfind("trash:", 0) == 0) {
      AppendItem(bytes, sikTrash, "");
      std::string n = Name.substr(6);
      while (!n.empty() && n[0] == '/') n.erase(0, 1);
      if (!n.empty()) {
        // Only one level below the trash is accepted, and only an entry that exists under files/.
        if (n.find('/') != std::string::npos || !Exists(TrashDir() + "/files/" + n)) return nullptr;
        AppendItem(bytes, sikTrashItem, n);
      }
      return ListFromBytes(bytes);
    }
    std::string p = Name.rfind("file://", 0) == 0 ? ShellUriToPath(Name) : Name;
    // Other schemes, relative paths and URIs that do not convert all fail here.
    if (p.empty() || p[0] != '/') return nullptr;
    // Collapse repeated separators; "." and ".." are taken lexically.
    std::vector<std::string> parts;
    for (size_t i = 0; i < p.size();) {
      const size_t j = p.find('/', i);
      const std::string part = p.substr(i, j == std::string::npos ? std::string::npos : j - i);
      // ".." at the root is dropped, so "/../etc" becomes "/etc".
      if (part == "..") { if (!parts.empty()) parts.pop_back(); }
      else if (!part.empty() && part != ".") parts.push_back(part);
      if (j == std::string::npos) break;
      i = j + 1;
    }
    std::string norm;
    for (const auto& s : parts) norm += "/" + s;
    if (norm.empty()) norm = "/";
    const std::string home = Home();
    auto under = [&](const std::string& Base) {
      // The root holds everything. Otherwise the match is exact or must continue with '/', so
      // "/home/user2" is not under "/home/user".
      return norm == Base || (Base == "/" ? true : norm.rfind(Base + "/", 0) == 0);
    };
    // Home wins over the mounts unless gSkipHome is set. A home of "/" is passed over because
    // every path would fall under it.
    if (!gSkipHome && !home.empty() && home != "/" && under(home)) {
      AppendItem(bytes, sikHome, "");
      loc = {fkFileSystem, home, true};
      rest = norm.substr(home.size());
    } else {
      std::string best;
      for (const std::string& mp : MountPoints())
        if (under(mp) && mp.size() > best.size()) best = mp;
      if (best.empty()) return nullptr;
      AppendItem(bytes, sikComputer, "");
      AppendItem(bytes, sikMount, best);
      loc = {fkFileSystem, best, true};
      // The rest begins with '/' or is empty; the empty parts this leaves are skipped by the loop
      // below.
      rest = best == "/" ? norm.substr(1) : norm.substr(best.size());
    }
  } else if (FKind == fkFileSystem) {
    // Taken as a relative path, unnormalised; ".." is refused below.
    rest = Name;
  } else {
    return nullptr;
  }
  for (size_t i = 0; i < rest.size();) {
    const size_t j = rest.find('/', i);
    const std::string part = rest.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!part.empty() && part != ".") {
      // A ".." here could only come from a name given to a file-system folder, since the desktop
      // path was already normalised.
      if (part == ".." || loc.Kind != fkFileSystem) return nullptr;
      loc.Path = Join(loc.Path, part);
      // Exists uses lstat, so each part must be present, though a link may be dangling.
      if (!Exists(loc.Path)) return nullptr;
      AppendItem(bytes, sikFile, part);
    }
    if (j == std::string::npos) break;
    i = j + 1;
  }
  // An empty or "." name under a file-system folder gives no items, and so null.
  if (bytes.empty()) return nullptr;
  return ListFromBytes(bytes);
}

PItemIDList TShellFolder::SetNameOf(PCItemIDList Rel, const std::string& NewName, std::string& Error) const {
  TShellItemKind k = sikFile;
  std::string name;
  // Only a single plain file item can be renamed.
  if (!ShellItemOf(Rel, k, name) || k != sikFile || ItemCount(Rel + ItemCount(Rel)) != 0) {
    Error = "Dieses Objekt kann nicht umbenannt werden.";
    return nullptr;
  }
  if (NewName.empty() || NewName == "." || NewName == ".." || NewName.find('/') != std::string::npos ||
      NewName.find('\0') != std::string::npos) {
    Error = "Ungültiger Dateiname: " + NewName;
    return nullptr;
  }
  const std::string dir = FKind == fkDesktop ? DesktopDir() : FPath;
  // The rename never replaces an existing file. The same name skips the rename, yet the caches are
  // still cleared and a new item is returned.
  if (NewName != name && !ShellRenameNoReplace(Join(dir, name), Join(dir, NewName), Error)) return nullptr;
  // The old name's cache entries go; the new name's are worked out when next asked for.
  FCache->Folder.erase(name);
  FCache->Keys.erase(name);
  return ShellMakeItem(sikFile, NewName);
}

std::string TShellFolder::ChildPath(PCItemIDList Rel) const {
  TShellItemKind k = sikFile;
  std::string name;
  // An empty Rel gives this folder's own path.
  if (!ShellItemOf(Rel, k, name)) return FKind == fkDesktop ? DesktopDir() : FPath;
  TLocation loc{FKind, FPath, true};
  for (const auto& item : SplitItems(Rel)) {
    if (!DecodeItem(item.data(), k, name)) return {};
    loc = Step(loc, k, name);
    if (!loc.Valid) return {};
  }
  // Computer, Trash and empty nodes have no path and give "".
  return loc.Kind == fkFileSystem ? loc.Path : (loc.Kind == fkDesktop ? DesktopDir() : "");
}

// ---- file operations ----

bool ShellRenameNoReplace(const std::string& From, const std::string& To, std::string& Error) {
  // errno is read at once, before anything else can change it. EEXIST gets a message naming the
  // target file.
  if (RenameNoReplace(From, To)) return true;
  Error = errno == EEXIST ? "Es gibt bereits eine Datei namens \"" + std::filesystem::path(To).filename().string() + "\"."
                          : SysErrorMessage(errno);
  return false;
}

bool ShellMoveToTrash(const std::string& Path, std::string& Error) {
  const TGio* gio = Gio();
  if (!gio) {
    Error = "Der Papierkorb ist nicht verfügbar.";
    return false;
  }
  // g_file_trash moves the file into the user's trash. No cancellable is passed, and the GError
  // message becomes the error text.
  GFile* f = gio->g_file_new_for_path(Path.c_str());
  GError* err = nullptr;
  const bool ok = gio->g_file_trash(f, nullptr, &err);
  if (!ok) Error = err ? err->message : "Der Papierkorb ist nicht verfügbar.";
  if (err) g_error_free(err);
  gio->g_object_unref(f);
  return ok;
}

bool ShellDeleteForGood(const std::string& Path, std::string& Error) {
  std::error_code ec;
  // A path that does not exist is no error for remove_all, so the result is still true.
  std::filesystem::remove_all(Path, ec);  // removes links, never follows them
  if (ec) Error = SysErrorMessage(ec.value());
  return !ec;
}

bool ShellCopyInto(const std::string& Source, const std::string& TargetDir, bool Move, std::string& Result,
                   std::string& Error) {
  const std::filesystem::path src(NoSlash(Source));
  std::string dir = NoSlash(TargetDir);
  const std::string name = src.filename().string();
  if (!Exists(src.string())) {
    Error = "Die Datei \"" + src.string() + "\" gibt es nicht.";
    return false;
  }
  const bool folder = IsDir(src.string());
  // A folder cannot go into itself or below itself (the root holds every folder).
  if (folder && IsSameOrBeneath(dir, src.string())) {
    Error = "Ein Ordner kann nicht in sich selbst kopiert werden.";
    return false;
  }
  std::error_code ec;
  // weakly_canonical resolves links in the parts that exist, so two spellings of the same folder
  // compare equal.
  const auto srcParent = std::filesystem::weakly_canonical(src.parent_path(), ec);
  const auto dst = std::filesystem::weakly_canonical(dir, ec);
  if (Move && srcParent == dst) {
    Result = src.string();  // cut and paste in the same folder leaves the file where it is
    return true;
  }
  // A picture's comments take the picture's final name: the name is free only when theirs are too.
  std::string target = Join(dir, name);
  if (!NameAndCommentsFree(target)) {
    // A move refuses a taken name rather than picking a new one.
    if (Move) {
      Error = "Es gibt bereits eine Datei namens \"" + name + "\".";
      return false;
    }
    // Name parts come from std::filesystem: "a.tar.gz" has stem "a.tar" and extension ".gz", so a
    // copy becomes "a.tar (Kopie).gz". A folder keeps its whole name: "Fotos (Kopie)", then "Fotos
    // (Kopie 2)".
    const std::string stem = folder ? name : src.stem().string();
    const std::string ext = folder ? "" : src.extension().string();
    // Counts up until a name is free for the target and its comments alike.
    for (int i = 1;; ++i) {
      target = Join(dir, stem + (i == 1 ? " (Kopie)" : " (Kopie " + std::to_string(i) + ")") + ext);
      if (NameAndCommentsFree(target)) break;
    }
  }
  // Folders are moved or copied without replacing anything; single files go through
  // TransferWithComments, which takes their comments along. Result is set only on success.
  const bool ok = folder ? (Move ? MoveNoReplace(src.string(), target, Error) : CopyNoReplace(src.string(), target, Error))
                         : TransferWithComments(src.string(), target, Move, Error);
  if (ok) Result = target;
  return ok;
}

std::vector<TShellApp> ShellAppsFor(const std::string& Path) {
  std::vector<TShellApp> apps;
  const TGio* gio = Gio();
  if (!gio) return apps;
  // Folders ask for "inode/directory", because ShellContentType decides them first.
  const std::string ct = ShellContentType(Path);
  GAppInfo* def = gio->g_app_info_get_default_for_type(ct.c_str(), false);
  GList* all = gio->g_app_info_get_all_for_type(ct.c_str());
  // Applications without an id are skipped; an id already listed is skipped as well, so the
  // default stays first and appears once. The icon is the first themed name, or empty.
  auto add = [&apps, gio](GAppInfo* A) {
    const char* id = gio->g_app_info_get_id(A);
    if (!id) return;
    for (const auto& a : apps)
      if (a.Id == id) return;
    TShellApp app;
    app.Id = id;
    app.Name = gio->g_app_info_get_name(A) ? gio->g_app_info_get_name(A) : id;
    GIcon* icon = gio->g_app_info_get_icon(A);
    const auto names = IconNamesOf(*gio, icon);
    if (!names.empty()) app.Icon = names.front();
    apps.push_back(app);
  };
  if (def) add(def);
  for (GList* l = all; l; l = l->next) add(static_cast<GAppInfo*>(l->data));
  // The list's references are dropped with the list; the default application holds a reference of
  // its own.
  g_list_free_full(all, gio->g_object_unref);
  if (def) gio->g_object_unref(def);
  return apps;
}

bool ShellOpen(const std::vector<std::string>& Paths, const std::string& AppId, std::string& Error) {
  // An empty list fails without setting Error.
  if (Paths.empty()) return false;
  const TGio* gio = Gio();
  if (!gio) {
    Error = "Kein Programm zum Öffnen dieser Datei gefunden.";
    return false;
  }
  GList* files = nullptr;
  for (const auto& p : Paths) files = g_list_append(files, gio->g_file_new_for_path(p.c_str()));
  GError* err = nullptr;
  bool ok = false;
  GAppInfo* app = nullptr;
  if (!AppId.empty()) {
    // A desktop entry's object is an application's (GAppInfo is its interface).
    app = reinterpret_cast<GAppInfo*>(gio->g_desktop_app_info_new(AppId.c_str()));
  } else {
    // The default application for the first path's type opens every path.
    app = gio->g_app_info_get_default_for_type(ShellContentType(Paths.front()).c_str(), false);
  }
  if (app) {
    // No launch context is passed.
    ok = gio->g_app_info_launch(app, files, nullptr, &err);
    gio->g_object_unref(app);
  }
  if (!ok) Error = err ? err->message : "Kein Programm zum Öffnen dieser Datei gefunden.";
  if (err) g_error_free(err);
  g_list_free_full(files, gio->g_object_unref);
  return ok;
}

// Ends in '/', unlike TrashDir.
std::string ShellTrashFolder() { return TrashDir() + "/"; }

std::vector<TTrashInfo> ShellTrashEntries() {
  std::vector<TTrashInfo> entries;
  DIR* d = ::opendir((TrashDir() + "/files").c_str());
  if (!d) return entries;
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    TTrashInfo t;
    t.Name = e->d_name;
    // A missing info file leaves OriginalPath and DeletionDate empty.
    t.OriginalPath = TrashOriginal(t.Name);
    std::istringstream f(TrashInfo(t.Name));
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("DeletionDate=", 0) == 0) t.DeletionDate = line.substr(13);
    entries.push_back(t);
  }
  ::closedir(d);
  // Sorted by name in the trash, because readdir order is not fixed.
  std::sort(entries.begin(), entries.end(), [](const auto& A, const auto& B) { return A.Name < B.Name; });
  return entries;
}

std::string ShellPathToUri(const std::string& Path) {
  // g_filename_to_uri takes only absolute paths; a relative path gives "".
  gchar* u = g_filename_to_uri(Path.c_str(), nullptr, nullptr);
  std::string s = u ? u : "";
  g_free(u);
  return s;
}

std::string ShellUriToPath(const std::string& Uri) {
  // Only local file URIs convert; anything else gives "", which ParseDisplayName then refuses.
  gchar* p = g_filename_from_uri(Uri.c_str(), nullptr, nullptr);
  std::string s = p ? p : "";
  g_free(p);
  return s;
}

}  // namespace kv
