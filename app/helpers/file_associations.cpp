/*
 * Makes the program the desktop's default opener for file extensions. Each extension maps to a
 * MIME type: either a known image or media type, or a private "application/x-kavrelin-<ext>" type
 * declared in the user's MIME package folder. RegisterExtension writes a hidden desktop entry,
 * named from a class name, to the user's applications folder and makes it the default through
 * xdg-mime. The entry records the earlier default under X-Kavrelin-PreviousLink, so
 * UnassociateExtension can give it back, or drop the program's line from the user's mimeapps.list
 * when there was none. The current default is read by walking the mimeapps.list files in search
 * order, and tool failures raise Exception with a German message.
 */
#include "app/helpers/file_associations.h"

#include <cstdlib>
#include <vector>

#include "app/helpers/desktop_entry.h"
#include "app/params/file_kinds.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/file_lock.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"

namespace kv {

namespace {

// The extension without its dot, in lower case; raises for characters that
// have no place in a file or type name.
std::string CleanExtension(std::string_view Extension) {
  // One leading dot is removed, so ".PNG" becomes "png"; "" and "." both raise.
  if (!Extension.empty() && Extension.front() == '.') Extension.remove_prefix(1);
  std::string e = LowerCase(Extension);
  bool ok = !e.empty();
  // ok latches false at the first disallowed character, so "tar.gz" is rejected because of its
  // dot.
  for (char c : e) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-');
  // The message shows the extension without its leading dot.
  if (!ok) throw Exception("\"" + std::string(Extension) + "\" ist keine gültige Dateiendung.");
  return e;
}

struct TKnownType {
  const char* Extension;
  const char* Mime;
};

// The types of the shared MIME database for the image kinds the program reads.
constexpr TKnownType KnownTypes[] = {
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"png", "image/png"},
    {"bmp", "image/bmp"},
    {"dib", "image/bmp"},
    {"pcx", "image/vnd.zbrush.pcx"},
    {"gif", "image/gif"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"tga", "image/x-tga"},
    {"icb", "image/x-tga"},
    {"vda", "image/x-tga"},
    {"vst", "image/x-tga"},
    {"wmf", "image/wmf"},
    {"emf", "image/emf"},
    {"ico", "image/vnd.microsoft.icon"},
    {"cur", "image/x-win-bitmap"},
    {"pbm", "image/x-portable-bitmap"},
    {"pgm", "image/x-portable-graymap"},
    {"ppm", "image/x-portable-pixmap"},
    {"pnm", "image/x-portable-anymap"},
    {"avi", "video/x-msvideo"},
    {"wav", "audio/x-wav"},
};

// This is the type for extensions missing from KnownTypes; for example, "xyz" gives
// "application/x-kavrelin-xyz".
std::string OwnMimeType(const std::string& Ext) { return "application/x-kavrelin-" + Ext; }
std::string MimeFolder() { return XdgDataHome() + "mime/"; }
std::string OwnMimePackage(const std::string& Ext) { return MimeFolder() + "packages/kavrelin-" + Ext + ".xml"; }
std::string ApplicationsFolder() { return XdgDataHome() + "applications/"; }

// Runs a desktop tool; raises with what went wrong.
std::string RunTool(const std::vector<std::string>& Args) {
  const TProcessResult r = RunProcess(Args);
  // The three failures are told apart: the tool did not start, it timed out, or it exited with a
  // nonzero code. Output is returned only on success.
  if (!r.Started) throw Exception("Das Programm \"" + Args[0] + "\" wurde nicht gefunden.");
  if (r.TimedOut) throw Exception("Das Programm \"" + Args[0] + "\" antwortet nicht.");
  if (r.ExitCode != 0)
    throw Exception("Das Programm \"" + Args[0] + "\" meldet den Fehler " + std::to_string(r.ExitCode) + ".");
  return r.Output;
}

std::string CurrentDefault(const std::string& Mime) { return DefaultDesktopIdForMime(Mime); }

// An entry the program writes for an association (AssociationDesktopId).
bool IsOwnDesktopId(const std::string& Id) {
  const std::string id = LowerCase(Id);
  // "kavrelin-" (9) plus ".desktop" (8) is 17 characters, so the size test demands at least one
  // character between them; "kavrelin-a.desktop" has 18.
  return id.rfind("kavrelin-", 0) == 0 && id.size() > 17 && id.compare(id.size() - 8, 8, ".desktop") == 0;
}

// A colon-separated list of folders from the environment, each ending in "/".
std::vector<std::string> EnvFolders(const char* Name, const char* Default) {
  const char* v = std::getenv(Name);
  // An unset or empty variable falls back to Default.
  const std::string list = v && *v ? v : Default;
  std::vector<std::string> out;
  size_t pos = 0;
  // Using <= still handles the piece after the last colon, and empty pieces such as in "a::b" are
  // dropped; "/a:/b" gives "/a/" and "/b/".
  while (pos <= list.size()) {
    size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    std::string d = list.substr(pos, end - pos);
    if (!d.empty()) out.push_back(IncludeTrailingPathDelimiter(d));
    pos = end + 1;
  }
  return out;
}

// The mimeapps.list files, the first one with an answer wins.
std::vector<std::string> MimeAppsFiles() {
  // The folders are searched in this order: user config, system config folders, the user's
  // applications folder, then the system data applications folders.
  std::vector<std::string> folders = {IncludeTrailingPathDelimiter(XdgConfigHome())};
  for (const std::string& d : EnvFolders("XDG_CONFIG_DIRS", "/etc/xdg")) folders.push_back(d);
  folders.push_back(ApplicationsFolder());
  for (const std::string& d : EnvFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    folders.push_back(d + "applications/");
  std::vector<std::string> desktops;
  for (const std::string& d : EnvFolders("XDG_CURRENT_DESKTOP", "")) {
    // This strips the "/" that EnvFolders added; "GNOME:ubuntu" gives "gnome" and "ubuntu", and
    // names containing "/" are dropped so they cannot form paths.
    const std::string name = LowerCase(d.substr(0, d.size() - 1));
    if (name.find('/') == std::string::npos) desktops.push_back(name);
  }
  std::vector<std::string> files;
  for (const std::string& f : folders) {
    // In each folder the desktop-specific file comes before the plain one, for example
    // "gnome-mimeapps.list" before "mimeapps.list".
    for (const std::string& d : desktops) files.push_back(f + d + "-mimeapps.list");
    files.push_back(f + "mimeapps.list");
  }
  return files;
}

void UpdateMimeDatabase() {
  // Nothing is refreshed when the tool is absent; a failing run raises.
  if (!FindProgram("update-mime-database").empty()) RunTool({"update-mime-database", MimeFolder()});
}

void DeclareOwnMimeType(const std::string& Ext, const std::string& Description) {
  const std::string package = OwnMimePackage(Ext);
  ForceDirectories(ExtractFilePath(package));
  std::string comment;
  // Escaping &, < and > keeps the description from breaking the XML element text.
  for (char c : Description) {
    switch (c) {
      case '&': comment += "&amp;"; break;
      case '<': comment += "&lt;"; break;
      case '>': comment += "&gt;"; break;
      default: comment += c;
    }
  }
  // The glob "*.<ext>" ties file names to the private type; Ext has already passed CleanExtension.
  AtomicWriteFile(package,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                  "  <mime-type type=\"" + OwnMimeType(Ext) + "\">\n"
                  "    <comment>" + comment + "</comment>\n"
                  "    <glob pattern=\"*." + Ext + "\"/>\n"
                  "  </mime-type>\n"
                  "</mime-info>\n");
  UpdateMimeDatabase();
}

// Takes the desktop entry off the type's default in the user's mimeapps.list
// when nothing was the default before.
void DropDefault(const std::string& Mime, const std::string& Id) {
  const std::string file = XdgConfigHome() + "mimeapps.list";
  std::string text;
  // There is nothing to change when the file cannot be read.
  if (!ReadFileToString(file, text, 4 << 20)) return;
  std::string out;
  // The file is rewritten only when a line was actually dropped.
  if (DropDefaultFromText(text, Mime, Id, out)) AtomicWriteFile(file, out);
}

}  // namespace

bool DropDefaultFromText(std::string_view Text, const std::string& Mime, const std::string& Id, std::string& Out) {
  Out.clear();
  bool inDefaults = false, changed = false;
  const std::string key = Mime + "=";
  size_t pos = 0;
  while (pos < Text.size()) {
    size_t end = Text.find('\n', pos);
    if (end == std::string_view::npos) end = Text.size();
    const std::string_view line = Text.substr(pos, end - pos);
    pos = end + 1;
    std::string_view bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    // Each section header switches the state, so only lines under [Default Applications] are
    // matched.
    if (!bare.empty() && bare.front() == '[') inDefaults = bare == "[Default Applications]";
    // The key must start the line with no blanks. For
    // "image/png=kavrelin-pnggrafik.desktop;other.desktop;", only the first id is compared,
    // case-insensitively after trimming, and a match drops the whole line, including the other
    // ids.
    if (inDefaults && !Mime.empty() && bare.substr(0, key.size()) == key) {
      const std::string_view rest = bare.substr(key.size());
      const std::string first(rest.substr(0, rest.find(';')));
      if (SameText(Trim(first), Id)) {
        changed = true;
        continue;
      }
    }
    // Kept lines keep any "\r" and always end in "\n", so a file without a final newline gains
    // one.
    Out.append(line);
    Out += '\n';
  }
  return changed;
}

std::string DefaultIdFromMimeApps(std::string_view Text, const std::string& Mime) {
  bool inDefaults = false;
  size_t pos = 0;
  // An empty Mime returns an empty id at once.
  while (pos < Text.size() && !Mime.empty()) {
    size_t end = Text.find('\n', pos);
    if (end == std::string_view::npos) end = Text.size();
    const std::string line = Trim(std::string(Text.substr(pos, end - pos)));
    pos = end + 1;
    if (!line.empty() && line.front() == '[') inDefaults = line == "[Default Applications]";
    // "type=ids", blanks around "=" allowed as in any key file
    const size_t eq = line.find('=');
    // Unlike DropDefaultFromText, the line is trimmed and blanks around "=" are allowed.
    if (!inDefaults || eq == std::string::npos || Trim(line.substr(0, eq)) != Mime) continue;
    const std::string rest = line.substr(eq + 1);
    size_t from = 0;
    // The first non-empty id wins: "image/png= ;a.desktop;b" gives "a.desktop".
    while (from <= rest.size()) {
      size_t semi = rest.find(';', from);
      if (semi == std::string::npos) semi = rest.size();
      const std::string id = Trim(rest.substr(from, semi - from));
      if (!id.empty()) return id;
      from = semi + 1;
    }
  }
  return {};
}

std::string DefaultDesktopIdForMime(const std::string& Mime) {
  // The first file that names a default decides, even when a later file names another.
  for (const std::string& file : MimeAppsFiles()) {
    std::string text;
    if (!ReadFileToString(file, text, 4 << 20)) continue;
    const std::string id = DefaultIdFromMimeApps(text, Mime);
    if (!id.empty()) return id;
  }
  return {};
}

std::string AssociationDesktopId(std::string_view ClassName) {
  // Only characters that keep the name a plain file name in the applications folder.
  std::string id = "kavrelin-";
  // For example, "JPG Grafik" becomes "kavrelin-jpg_grafik.desktop".
  for (char c : LowerCase(ClassName))
    id += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ? c : '_';
  return id + ".desktop";
}

std::string KnownMimeTypeOfExtension(std::string_view Extension) {
  // Matching is case-insensitive, so ".JPG" finds "jpg".
  if (!Extension.empty() && Extension.front() == '.') Extension.remove_prefix(1);
  for (const TKnownType& t : KnownTypes)
    if (SameText(Extension, t.Extension)) return t.Mime;
  return {};
}

std::string MimeTypeOfExtension(std::string_view Extension) {
  const std::string known = KnownMimeTypeOfExtension(Extension);
  // CleanExtension runs only for unknown extensions, so only those can raise here.
  return known.empty() ? OwnMimeType(CleanExtension(Extension)) : known;
}

void RegisterExtension(const std::string& Extension, const std::string& ClassName, const std::string& Description,
                       const std::string& OpenProgram, const std::string& Icon) {
  const std::string ext = CleanExtension(Extension);
  const std::string id = AssociationDesktopId(ClassName);
  const std::string entry = ApplicationsFolder() + id;
  const bool known = !KnownMimeTypeOfExtension(ext).empty();
  // The private type is declared before the default is read or set, so the MIME database already
  // knows it.
  if (!known) DeclareOwnMimeType(ext, Description);
  const std::string mime = MimeTypeOfExtension(ext);
  // Registering again keeps the owner recorded the first time while the type
  // is still the program's: one of its own entries (this extension's, or
  // another's of the same type) must never become the previous owner then,
  // or the owner before the program is lost.
  std::string previous = CurrentDefault(mime);
  // When the default is already this entry, or another of the program's entries while this one
  // exists, the owner stored earlier is kept instead.
  if (SameText(previous, id) || (IsOwnDesktopId(previous) && FileExists(entry)))
    previous = ReadDesktopEntryValue(entry, "X-Kavrelin-PreviousLink");
  std::vector<std::pair<std::string, std::string>> keys = {
      {"Type", "Application"},
      {"Name", Description},
      {"Exec", QuoteExecArgument(OpenProgram) + " %f"},
      {"MimeType", mime + ";"},
      {"NoDisplay", "true"},
  };
  // "%1" lets the file show itself; the program file stands for the program's icon.
  if (Icon == OpenProgram) keys.emplace_back("Icon", "kavrelin");
  else if (!Icon.empty() && Icon != "%1") keys.emplace_back("Icon", Icon);
  // The key is written even when empty, which marks that there was no earlier default.
  keys.emplace_back("X-Kavrelin-PreviousLink", previous);
  const bool existed = FileExists(entry);
  ForceDirectories(ApplicationsFolder());
  WriteDesktopEntry(entry, keys);
  try {
    RunTool({"xdg-mime", "default", id, mime});
  } catch (...) {
    // A failed xdg-mime call removes only an entry that this call created; an entry that already
    // existed stays overwritten.
    if (!existed) DeleteFile(entry);
    throw;
  }
}

void AssociateExtension(const std::string& Extension, const std::string& Icon) {
  const std::string ext = CleanExtension(Extension);
  // For "png", the class is "pngGrafik", so the id is "kavrelin-pnggrafik.desktop".
  RegisterExtension(ext, ext + "Grafik", "Kavrelin (" + ext + ")", ParamStr(0), Icon);
}

void AssociateFileKind(tFileFormat Kind) {
  // BMP, ICO and CUR files get "%1", so no Icon key is written and they show themselves.
  const bool showsItself = Kind == tFileFormat::bmp || Kind == tFileFormat::ico || Kind == tFileFormat::cur;
  const std::string icon = showsItself ? "%1" : ParamStr(0);
  const std::string first = FileKindExtension(Kind);
  if (first.empty()) return;
  AssociateExtension(first, icon);
  // Extra extensions are numbered from 0 until an empty string ends the list.
  for (int32_t n = 0;; ++n) {
    const std::string ext = FileKindExtraExtension(Kind, n);
    if (ext.empty()) break;
    AssociateExtension(ext, icon);
  }
}

void UnassociateExtension(const std::string& Extension, const std::string& ClassName) {
  // Nothing happens unless this class's entry is still the default, and in that case the entry
  // file is left as it is.
  if (!IsExtensionAssociated(Extension, ClassName)) return;
  const std::string ext = CleanExtension(Extension);
  const std::string mime = MimeTypeOfExtension(ext);
  const std::string id = AssociationDesktopId(ClassName);
  const std::string entry = ApplicationsFolder() + id;
  const std::string previous = ReadDesktopEntryValue(entry, "X-Kavrelin-PreviousLink");
  // The earlier default is restored when one was recorded; otherwise only the program's line is
  // removed from the user's mimeapps.list.
  if (!previous.empty()) RunTool({"xdg-mime", "default", previous, mime});
  else DropDefault(mime, id);
  DeleteFile(entry);
  // The private MIME package is removed only for extensions that are not in KnownTypes.
  if (KnownMimeTypeOfExtension(ext).empty() && FileExists(OwnMimePackage(ext))) {
    DeleteFile(OwnMimePackage(ext));
    UpdateMimeDatabase();
  }
}

bool IsExtensionAssociated(const std::string& Extension, const std::string& ClassName) {
  // The ids are compared case-insensitively; an unknown extension with invalid characters raises
  // here.
  return SameText(CurrentDefault(MimeTypeOfExtension(Extension)), AssociationDesktopId(ClassName));
}

}  // namespace kv
