/*
 * Locates the program's folders under the user's data folder and the XDG user folders, and
 * supplies path, copy and name helpers. Folder results end with "/" because they pass through
 * IncludeBackslash or are built from folders that already do. Every copy runs through
 * CopyFileContents, which streams the source's bytes into a TAtomicFileStream and commits it only
 * after the last read. ShellCopyFile and ShellCopyFileAsk first turn a folder target into a file
 * name with CopyTarget, and the asking variants show a message box before replacing a file.
 * FindNumberInName and CommonFolderPrefix work on the text alone, without touching the file
 * system.
 */
#include "app/helpers/folder_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <vector>

#include "platform/rtl/atomic_file_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/regular_file.h"
#include "platform/rtl/sys_error.h"
#include "platform/ui/dialogs.h"

namespace kv {

std::string IncludeBackslash(std::string_view Path) {
  // An empty path stays empty rather than becoming "/", which would name the root.
  if (Path.empty()) return {};
  std::string r(Path);
  if (r.back() != '/') r += '/';
  return r;
}

std::string ImagesFolder() { return UserDataFolder() + "Images/"; }

std::string StartImagesFolder() {
  const std::string own = ImagesFolder();
  std::error_code ec;
  // Errors in the shared error code count as false, and is_empty runs only once the folder is
  // known to exist.
  if (std::filesystem::is_directory(own, ec) && !std::filesystem::is_empty(own, ec)) return own;
  // The user's pictures folder, or home where user-dirs.dirs names none (or
  // one that is gone): an empty folder of the program's shows nothing.
  const std::string pictures = XdgUserDir("PICTURES");
  if (std::filesystem::is_directory(pictures, ec)) return pictures;
  return IncludeBackslash(HomeFolder());
}

std::string BatchFolder() { return UserDataFolder() + "Batch/"; }

std::string CacheFolder() { return UserDataFolder() + "Cache/"; }

std::string WindowsFolder() {
  const std::string dir = UserDataFolder();
  // ForceDirectories runs on each call, so callers can write into the result at once.
  ForceDirectories(dir);
  return dir;
}

std::string SystemFolder() { return "/usr/lib/"; }

std::string SpecialFolder(int32_t Csidl) {
  switch (Csidl) {
    // Both desktop numbers map to the same user folder.
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return XdgUserDir("DESKTOP");
    case CSIDL_PERSONAL: return XdgUserDir("DOCUMENTS");
    case CSIDL_MYMUSIC: return XdgUserDir("MUSIC");
    case CSIDL_MYVIDEO: return XdgUserDir("VIDEOS");
    case CSIDL_MYPICTURES: return XdgUserDir("PICTURES");
    case CSIDL_TEMPLATES: return XdgUserDir("TEMPLATES");
    case CSIDL_STARTUP: return XdgConfigHome() + "autostart/";
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU: return XdgDataHome() + "applications/";
    case CSIDL_FONTS: return XdgDataHome() + "fonts/";
    case CSIDL_APPDATA: return XdgConfigHome();
    case CSIDL_LOCAL_APPDATA: return XdgDataHome();
    case CSIDL_INTERNET_CACHE: return XdgCacheHome();
    case CSIDL_WINDOWS: return WindowsFolder();
    case CSIDL_SYSTEM: return SystemFolder();
    case CSIDL_PROFILE: return HomeFolder();
    default: return {};
  }
}

std::string FileNameWithoutExt(std::string_view Path) { return ChangeFileExt(ExtractFileName(Path), ""); }

std::string RemoveDots(std::string_view Text) {
  std::string r;
  for (char c : Text)
    if (c != '.') r += c;
  return r;
}

bool DirectoryExistsByChDir(const std::string& Path) {
  struct stat st {};
  // stat follows symbolic links, and execute permission on a folder is what changing into it
  // needs.
  return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(Path.c_str(), X_OK) == 0;
}

bool MakeFolder(const std::string& Path) { return !Path.empty() && CreateDir(Path); }

namespace {

std::string CopyTarget(const std::string& Source, const std::string& Target) {
  // A folder target keeps the source's file name: "a/pic.jpg" copied onto the folder "out" gives
  // "out/pic.jpg".
  return DirectoryExists(Target) ? IncludeBackslash(Target) + ExtractFileName(Source) : Target;
}

bool SameFile(const std::string& A, const std::string& B) {
  struct stat a {}, b {};
  // Device and inode compare the files themselves, so two different names for one file still
  // match.
  return ::stat(A.c_str(), &a) == 0 && ::stat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void CopyFileContents(const std::string& Source, const std::string& Target) {
  if (!FileExists(Source)) throw EInOutError("Die Datei \"" + Source + "\" wurde nicht gefunden.");
  if (SameFile(Source, Target)) return;  // a file copied onto itself stays as it is
  // Only a file's bytes are copied: a pipe under the name cannot hold the program.
  struct stat st {};
  const int in = OpenRegularFile(Source, O_RDONLY, &st);
  if (in < 0) throw EInOutError("Die Datei \"" + Source + "\" kann nicht gelesen werden: " + SysErrorMessage(errno));
  // Closes the source descriptor on every way out, including the throws below.
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{in};
  try {
    // Only the permission bits of the source carry over, and nothing reaches the target name until
    // Commit.
    TAtomicFileStream out(Target, unsigned(st.st_mode & 0777));
    std::vector<char> buf(1 << 16);
    for (;;) {
      const ssize_t got = ::read(in, buf.data(), buf.size());
      // A read interrupted by a signal is retried rather than reported.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw EInOutError("Die Datei \"" + Source + "\" kann nicht gelesen werden: " + SysErrorMessage(errno));
      if (got == 0) break;
      out.Write(buf.data(), int32_t(got));
    }
    out.Commit();
  } catch (const EStreamError& e) {
    throw EInOutError("Die Datei \"" + Target + "\" kann nicht geschrieben werden (" + e.Message() + ").");
  }
}

std::string ReplaceQuestion(const std::string& Target) {
  return "Die Datei \"" + Target + "\" ist bereits vorhanden.\nSoll sie ersetzt werden?";
}

}  // namespace

void ShellCopyFile(const std::string& Source, const std::string& Target) {
  CopyFileContents(Source, CopyTarget(Source, Target));
}

bool AskReplaceFile(const std::string& Target) {
  return MessageDlgSafe(ReplaceQuestion(Target), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, mbNo) == mrYes;
}

bool TReplaceAsker::operator()(const std::string& Target) {
  // Once an "all" answer is stored, later calls return it without asking again.
  if (FAll == 0)
    switch (MessageDlgSafe(ReplaceQuestion(Target), mtConfirmation, mbYesAllNoAllCancel, mbNoToAll)) {
      case mrYes: return true;
      case mrNo: return false;
      case mrYesToAll: FAll = mrYesToAll; break;
      case mrNoToAll: FAll = mrNoToAll; break;
      default: Abort();  // "Abbrechen", or the box closed
    }
  return FAll == mrYesToAll;
}

bool ShellCopyFileAsk(const std::string& Source, const std::string& Target) {
  const std::string target = CopyTarget(Source, Target);
  // Copying a file onto itself asks nothing, since CopyFileContents leaves such a file unchanged.
  if (FileExists(target) && !SameFile(Source, target) && !AskReplaceFile(target)) return false;
  CopyFileContents(Source, target);
  return true;
}

// Example: the items "a" and "b" give "a\0b\0\0", and an empty list gives a single NUL.
std::string JoinNullSeparated(const TStrings& List) {
  std::string r;
  for (int32_t i = 0; i < List.Count(); ++i) {
    r += List.Strings(i);
    r += '\0';
  }
  r += '\0';
  return r;
}

std::string CommonFolderPrefix(std::string_view Path1, std::string_view Path2) {
  const std::string a = ExtractFilePath(Path1), b = ExtractFilePath(Path2);
  // Whole folders only: the shared part ends at a delimiter that both have.
  size_t end = 0;
  // Example: "/a/bc/x.jpg" and "/a/bd/y.jpg" agree on "/a/b", but the last delimiter in that part
  // is at index 2, so the result is "/a/".
  for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
    if (a[i] == '/') end = i + 1;
  return a.substr(0, end);
}

TNumberInName FindNumberInName(std::string_view Name) {
  TNumberInName r;
  // The length is capped so that the 1-based positions and the length + 1 result fit in int32_t.
  const int32_t n = int32_t(std::min<size_t>(Name.size(), size_t(std::numeric_limits<int32_t>::max() - 1)));
  int32_t last = n;
  while (last > 0 && !(Name[size_t(last - 1)] >= '0' && Name[size_t(last - 1)] <= '9')) --last;
  if (last == 0) {
    r.Start = r.End = n + 1;
    return r;
  }
  int32_t first = last;
  while (first > 1 && Name[size_t(first - 2)] >= '0' && Name[size_t(first - 2)] <= '9') --first;
  r.Start = first;
  r.End = last;
  for (int32_t i = first; i <= last; ++i) {
    const int64_t d = Name[size_t(i - 1)] - '0';
    // Each step is checked against (max - d) / 10, so a long run of digits stays at the int64
    // maximum instead of overflowing.
    r.Value = r.Value > (std::numeric_limits<int64_t>::max() - d) / 10 ? std::numeric_limits<int64_t>::max()
                                                                        : r.Value * 10 + d;
  }
  return r;
}

}  // namespace kv
