#include "app/helpers/desktop_helpers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/helpers/desktop_entry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/instance_client.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"
#include "platform/system/process_mark.h"
#include "platform/system/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"

namespace kv {

namespace {

std::string FileUri(const std::string& Path) {
  static const char* const Hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : ExpandFileName(Path)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += char(c);
    } else {
      uri += '%';
      uri += Hex[c >> 4];
      uri += Hex[c & 15];
    }
  }
  return uri;
}

bool GSettingsSet(const std::string& Key, const std::string& Value) {
  return RunProcess({"gsettings", "set", "org.gnome.desktop.background", Key, Value}).Succeeded();
}

std::string ChangerMarkPrefix() { return PrivateRuntimeFolder() + "wallpaper-"; }

// The mark this process holds while it runs as a changer.
TProcessMark& OwnChangerMark() {
  static TProcessMark mark;
  return mark;
}

// A changer proves itself by the lock on its mark: asked while it still holds it.
bool ChangerRunning(const std::string& Mark, pid_t Pid) { return ProcessMarkHolder(Mark) == Pid; }

}  // namespace

bool SetDesktopWallpaper(const std::string& FileName, int32_t Mode) {
  {
    TRegistry r;
    if (r.OpenKey("\\Control Panel\\desktop", true)) {
      if (Mode != 4) r.WriteString("TileWallPaper", Mode == 1 ? "1" : "0");
      r.WriteString("Wallpaper", FileName);
      r.WriteInteger("WallpaperStyle", 3);
      r.CloseKey();
    }
  }
  if (FindProgram("gsettings").empty()) return false;
  if (FileName.empty()) return GSettingsSet("picture-options", "none");
  const std::string uri = FileUri(FileName);
  if (!GSettingsSet("picture-uri", uri)) return false;
  GSettingsSet("picture-uri-dark", uri);  // older desktops have no dark variant
  if (Mode != 4) GSettingsSet("picture-options", Mode == 1 ? "wallpaper" : "centered");
  return true;
}

void AnnounceWallpaperChanger() {
  OwnChangerMark().Release();  // first: a second descriptor's close would drop the new lock
  OwnChangerMark().Hold(ChangerMarkPrefix() + std::to_string(::getpid()));
}

void CloseWallpaperChangers() {
  // This process's changers: closed one by one; a window that refuses to close
  // is not asked again, so the loop always ends.
  std::vector<TCustomForm*> refused;
  for (;;) {
    TCustomForm* found = nullptr;
    for (int32_t i = 0; Screen && i < Screen->FormCount() && !found; ++i) {
      TCustomForm* f = Screen->Forms(i);
      if (SameText(f->ClassName(), "twallpaperform") && SameText(f->Caption(), "kavrelinwallpaper") &&
          std::find(refused.begin(), refused.end(), f) == refused.end())
        found = f;
    }
    if (!found) break;
    refused.push_back(found);
    found->Close();
    if (Application) Application->ProcessMessages();
  }
  // Other processes: only a changer that still holds the lock on its mark is
  // asked to end; a mark held by nobody is left over and goes. The number in
  // a mark's name alone is never trusted: it may belong to any process now.
  const std::string prefix = ChangerMarkPrefix();
  TSearchRec rec;
  std::vector<std::string> marks;
  if (FindFirst(prefix + "*", faAnyFile, rec) == 0) {
    do marks.push_back(ExtractFilePath(prefix) + rec.Name);
    while (FindNext(rec) == 0);
    FindClose(rec);
  }
  for (const std::string& mark : marks) {
    const int32_t pid = StrToIntDef(mark.substr(prefix.size()), 0);
    if (pid <= 0 || pid == ::getpid()) continue;  // asking for its own mark would drop its lock
    if (SignalProcessMarkHolder(mark, pid, SIGTERM)) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (ChangerRunning(mark, pid) && std::chrono::steady_clock::now() < deadline) {
        if (Application) Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (!ChangerRunning(mark, pid)) DeleteFile(mark);
  }
}

std::string ShellLinkFileName(const std::string& LinkFile) {
  return SameText(ExtractFileExt(LinkFile), ".lnk") ? ChangeFileExt(LinkFile, ".desktop") : LinkFile;
}

bool CreateShellLink(const std::string& Target, const std::string& LinkFile, const std::string& Description) {
  const std::string name = ShellLinkFileName(LinkFile);
  const std::string title = Description.empty() ? ExtractFileName(Target) : Description;
  std::vector<std::pair<std::string, std::string>> keys;
  struct stat st {};
  const bool program = ::stat(Target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(Target.c_str(), X_OK) == 0;
  if (program) {
    keys = {{"Type", "Application"}, {"Name", title}, {"Exec", QuoteExecArgument(Target)}};
  } else {
    keys = {{"Type", "Link"}, {"Name", title}, {"URL", FileUri(Target)}};
  }
  if (!Description.empty()) keys.emplace_back("Comment", Description);
  try {
    ForceDirectories(ExtractFilePath(name));
    // Desktops start only entries marked executable.
    WriteDesktopEntry(name, keys, 0755);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

}  // namespace kv
