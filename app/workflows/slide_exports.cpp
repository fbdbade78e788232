/*
 * Builds the self-running forms of a slide show: a CD folder, a screen-saver module and a
 * wallpaper changer. For the CD folder, CDFolderCopies turns the pictures listed from the settings
 * into parallel source and target lists plus refused names, and RunCopies carries them out and
 * collects what failed. WriteCDFolder then adds the folder's own start files under the same
 * replace rule. The screen saver and the wallpaper changer are symbolic links to the launcher in
 * WindowsFolder(), each with its own ini file, and the screen saver is also entered into the
 * xscreensaver programs list. The Export functions wrap these steps in confirmation dialogs and
 * report the outcome.
 */
#include "app/workflows/slide_exports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/helpers/desktop_helpers.h"
#include "app/helpers/folder_helpers.h"
#include "app/params/param_strings.h"
#include "app/startup/hand_over.h"
#include "app/catalog/image_source.h"
#include "app/workflows/slide_sources.h"
#include "app/workflows/slide_text_file.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/path_beneath.h"
#include "platform/rtl/strings.h"
#include "platform/system/file_lock.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/folder_dialog.h"
#include "platform/rtl/sys_error.h"

namespace kv {

// Narrows the first file's folder against each file's folder in turn; keep ends up just after the
// last '/' up to which both agree. Example: prefix "/a/b/" and folder "/a/bc/" match through
// "/a/b", the last '/' inside that is at index 2, so keep is 3 and the prefix becomes "/a/". A
// folder part that is empty cuts the prefix to empty, giving 0.
size_t CommonFolderLength(const std::vector<std::string>& Files) {
  if (Files.empty()) return 0;
  std::string prefix = ExtractFilePath(Files[0]);
  for (const std::string& f : Files) {
    const std::string folder = ExtractFilePath(f);
    // Whole folder names only: "/a/bc/" and "/a/b/" share "/a/", not "/a/b".
    size_t keep = 0;
    for (size_t i = 0; i < prefix.size() && i < folder.size() && prefix[i] == folder[i]; ++i)
      if (prefix[i] == '/') keep = i + 1;
    prefix.resize(keep);
  }
  return prefix.size();
}

TCopyList CDFolderCopies(const TSlideSettings& S, const std::vector<std::string>& Given, const std::string& Target) {
  TCopyList list;
  list.Folder = Target;
  // "a/../b" names "b": the shared folders and the places below "Pics" come from the names as they are meant.
  std::vector<std::string> pictures;
  for (const std::string& p : Given) pictures.push_back(std::filesystem::path(p).lexically_normal().string());
  // l is measured on the normalised names, so the substr below cuts each name at a whole folder
  // boundary.
  const size_t l = CommonFolderLength(pictures);
  const int32_t sound = S.Soundmode;
  auto add = [&](const std::string& Source, const std::string& Dest) {
    list.Sources.push_back(Source);
    list.Targets.push_back(Dest);
  };
  for (const std::string& p : pictures) {
    // std::min guards against a name shorter than l. Example: "/home/u/p/x/a.jpg" and
    // "/home/u/p/b.jpg" share "/home/u/p/", so they are placed under Pics as "x/a.jpg" and
    // "b.jpg".
    std::string rest = p.substr(std::min(l, p.size()));
    // Every ':' becomes the digit '0', so "a:b.jpg" is copied as "a0b.jpg".
    std::replace(rest.begin(), rest.end(), ':', '0');
    const std::string dest = PathBeneath(Target + "Pics", rest);
    // An empty result from PathBeneath marks a place that would leave the Pics folder; the picture
    // is recorded as refused, and its comment files are skipped with it.
    if (dest.empty()) {
      list.Refused.push_back(p);
      continue;
    }
    add(p, dest);
    // Companion files keep the picture's name plus suffix. They are added only when text comments
    // are chosen, or when Soundmode is 2 (the form's spoken-comment choice), and only if the file
    // exists.
    if (S.Info.Contains(tImageInfo::textcomment) && FileExists(p + ".txt")) add(p + ".txt", dest + ".txt");
    if (sound == 2 && FileExists(p + ".wav")) add(p + ".wav", dest + ".wav");
  }
  // A name typed in quotes is the name without them, as the command holds it.
  const std::string music = FileExists(S.SoundFile) ? S.SoundFile : ShowLineText(S.SoundFile);
  // Background music (Soundmode 1) goes to the folder's root under its bare file name, the same
  // name CDFolderShowIni writes as Soundmode1Filename.
  if (sound == 1 && FileExists(music)) {
    // Under the name "show.ini" can hold.
    const std::string dest = PathBeneath(Target, ShowLineText(ExtractFileName(S.SoundFile)));
    if (dest.empty())
      list.Refused.push_back(music);
    else
      add(music, dest);
  }
  // The player: the launcher under the player's name, the editor it starts, the plug-in host and the icon.
  const std::string bin = ProgramFolder();
  // The launcher is listed without an existence check, unlike the three files below, which are
  // added only when present in the program folder.
  list.Sources.push_back(bin + LauncherExecutableName);
  list.Targets.push_back(Target + kPlayerName);
  for (const char* f : {EditorExecutableName, "harlok.so", "kavrelin.svg"})
    if (FileExists(bin + f)) {
      list.Sources.push_back(bin + f);
      list.Targets.push_back(Target + f);
    }
  return list;
}

namespace {

// A name that is taken, by a file, a folder or a link (even a dangling one).
bool PathTaken(const std::string& Path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as taken; with the
  // error_code overload a failed lookup gives "not existing" instead of throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(Path, ec));
}

}  // namespace

// Walks Sources and Targets by one index, so both must be the same length. The failures are
// appended after the refused names the result starts with. A pair is skipped when its target has
// left Folder, or when the target name is taken and Replace is empty or answers false.
std::vector<std::string> RunCopies(const TCopyList& List, const TReplaceQuery& Replace) {
  std::vector<std::string> failed = List.Refused;
  for (size_t i = 0; i < List.Sources.size(); ++i) {
    // Checked again at the copy: a folder on the way may have become a link since.
    if (!List.Folder.empty() && !LiesBeneath(List.Folder, List.Targets[i])) {
      failed.push_back(List.Sources[i]);
      continue;
    }
    // Replace is asked outside the try, so an exception it raises (such as the EAbort that
    // ExportCDFolder expects) leaves RunCopies instead of being counted as a failure.
    if (PathTaken(List.Targets[i]) && !(Replace && Replace(List.Targets[i]))) {
      failed.push_back(List.Sources[i]);
      continue;
    }
    try {
      const std::string folder = ExtractFilePath(List.Targets[i]);
      // Missing parent folders are made first. The EInOutError thrown here is caught below like a
      // failed copy, so one bad target does not stop the remaining ones.
      if (!folder.empty() && !ForceDirectories(folder)) throw EInOutError("Der Zielordner kann nicht angelegt werden");
      ShellCopyFile(List.Sources[i], List.Targets[i]);
      // Programs stay programs.
      struct stat st {};
      // When the source has the owner-execute bit, the copy gets the source's permission bits,
      // masked with 07777 to drop the file-type bits. Other copies keep whatever ShellCopyFile
      // gave them.
      if (::stat(List.Sources[i].c_str(), &st) == 0 && (st.st_mode & S_IXUSR))
        ::chmod(List.Targets[i].c_str(), st.st_mode & 07777);
    } catch (const Exception&) {
      failed.push_back(List.Sources[i]);
    }
  }
  return failed;
}

// Starts from getCmdWithoutSourcesound's line and points the source at the relative folder "Pics"
// with subfolders, which is where CDFolderCopies puts the pictures. The music is named by its bare
// file name, as copied to the root. Source options are appended after a space only when there are
// any.
std::string CDFolderShowIni(const TSlideSettings& S) {
  std::string line = getCmdWithoutSourcesound(S) + WriteParamInt("SourceMode", 1) + WriteParamString("Dir", "Pics") +
                     WriteParamBool("Subdirs", true) +
                     WriteParamString("Soundmode1Filename", ShowLineText(ExtractFileName(S.SoundFile)));
  if (const std::string options = ShowLineSourceOptions(S.Source.Options); !options.empty()) line += " " + options;
  return line;
}

// Canvas mode 0 is the form's first canvas choice, "Vollbild". When the interval is switched off,
// 99 seconds is written in its place. Unlike the CD folder, the music keeps its full path.
std::string ScreenSaverShowIni(const TSlideSettings& S) {
  return "SLIDESHOW " + getSlideShowOKValues(S) + WriteParamInt("Canvasmode", 0) + WriteParamBool("noBorder", true) +
         WriteParamBool("Hidemouse", true) + WriteParamBool("forever", true) +
         WriteParamFloat("Interval", S.IntervalOn ? S.Interval : 99.0) + ImageSourceParams(S.Source) +
         WriteParamString("Soundmode1Filename", ShowLineText(S.SoundFile));
}

// Lists the pictures through the full command, makes Target, runs the copies and then writes the
// three start files. The result holds the refused and failed sources, followed by any start file
// that was kept from replacing an existing one.
std::vector<std::string> WriteCDFolder(const TSlideSettings& S, const std::string& Target, const TReplaceQuery& Replace) {
  const std::vector<std::string> pictures = ListImageSource(getcmdstring(S));
  // A folder that cannot be made raises before any copy starts, rather than being returned as a
  // failure.
  if (!ForceDirectories(Target)) throw EInOutError("Das Verzeichnis " + Target + " kann nicht angelegt werden.");
  std::vector<std::string> failed = RunCopies(CDFolderCopies(S, pictures, Target), Replace);
  // The folder's own files, under the same rule as the copies.
  auto write = [&](const std::string& Name, const std::string& Text) {
    const std::string file = Target + Name;
    if (PathTaken(file) && !(Replace && Replace(file))) {
      failed.push_back(file);
      return false;
    }
    // The return value tells the caller that the file was written; only the autorun script uses
    // it.
    WriteTextFile(file, Text);
    return true;
  };
  write("show.ini", CDFolderShowIni(S) + "\n");
  // autorun.inf uses CRLF line ends. The shell script after it changes to its own folder so that
  // "./show" finds the player copied there as kPlayerName, and it is made 0755 only when it was
  // actually written.
  write("autorun.inf", "[autorun]\r\nOPEN=show.exe\r\nICON=show.exe,0\r\n");
  // The freedesktop convention for media that start a program: an executable "autorun" at the root.
  if (write(kAutorunScript,
            "#!/bin/sh\n# Plays the slide show of this folder.\ncd \"$(dirname \"$0\")\" && exec ./show \"$@\"\n"))
    ::chmod((Target + kAutorunScript).c_str(), 0755);
  return failed;
}

namespace {

// Each name is preceded by '\r', the line break the dialog texts in this file use, so the list
// starts on a new line after the heading.
std::string FailedList(const std::vector<std::string>& Failed) {
  std::string s;
  for (const std::string& f : Failed) s += "\r" + f;
  return s;
}

}  // namespace

// Cancelling any dialog returns without writing. The folder is "burn/" under the chosen one, and a
// TReplaceAsker decides for each existing file. An EAbort during writing stops further work but
// keeps what was copied; other exceptions, such as EInOutError from WriteCDFolder, pass to the
// caller.
void ExportCDFolder(const TSlideSettings& S) {
  if (MessageDlg("Diese Funktion erstellt eine selbstablaufende Diashow, die Sie auf eine CD brennen und weitergeben "
                 "können.\rDazu kopiert es alle benötigten Bilder und Programme in ein spezielles Verzeichnis, welches Sie "
                 "dann nur noch mit Ihrem\rBrennerprogramm auf die CD brennen müssen.\rFalls Sie Tonkommentare, "
                 "Midi/Wav-Musik oder Textkommentare ausgewählt haben, werden diese ebenfalls übernommen.\r\rMöchten Sie "
                 "fortfahren?",
                 mtConfirmation, mbOKCancel, 0) != mrOk)
    return;
  // The example and the starting place are the user's home, where a folder can be made.
  const std::string home = HomeFolder();
  TFolderDialogRequest request;
  request.Text = "Bitte wählen Sie einen Ordner aus, in dem die Zusammenstellung gespeichert werden soll, z.B. " + home +
                 " .\rEs wird dort ein Unterordner namens \"Burn\" erstellt.";
  // Root "/" lets the whole file system be browsed, while OnInitialized preselects home once the
  // dialog exists.
  request.Root = "/";
  request.OnInitialized = [home](TFolderDialogSession& Session) { Session.SetSelection(home); };
  std::string chosen;
  if (!BrowseForFolder(request, chosen)) return;
  // The target ends in '/', because WriteCDFolder and CDFolderCopies append names such as
  // "show.ini" and "Pics" directly.
  const std::string target = IncludeBackslash(chosen) + "burn/";
  // An existing folder is only warned about. OK goes on into it, and its existing files are then
  // left to the replace question.
  if (DirectoryExists(target) &&
      MessageDlgSafe(Format("Hinweis: Das Verzeichnis %s existiert bereits, es sollte auf jeden Fall leer sein. Bitte "
                            "löschen Sie das Verzeichnis bevor Sie weitermachen.",
                            target),
                     mtWarning, mbOKCancel, mbCancel) != mrOk)
    return;
  std::vector<std::string> failed;
  TReplaceAsker ask;
  try {
    // std::ref makes the std::function call this asker itself rather than a copy, so any state it
    // keeps between questions lasts across all files.
    failed = WriteCDFolder(S, target, std::ref(ask));
  } catch (const EAbort&) {
    return;  // "Abbrechen": what was copied stays, nothing more is done
  }
  // What could not be copied is said; the folder is finished all the same.
  if (!failed.empty())
    MessageDlg("Folgende Dateien wurden nicht in das Verzeichnis übernommen:" + FailedList(failed), mtWarning,
               TMsgDlgButtons{mbOK}, 0);
  // Named as the program the folder holds; it starts the program's libraries where they are installed.
  ShowMessage(Format("Die Zusammenstellung ist fertig, sie können das Verzeichnis %s nun auf CD brennen.\rSie können "
                     "vorher die Datei %s im Verzeichnis laden, um das Ergebnis zu kontrollieren.\rDie Diashow läuft "
                     "auf Rechnern, auf denen die Bibliotheken von Kavrelin installiert sind.",
                     target, kPlayerName));
  // The folder is opened even when some files were not copied.
  ShellOpen(target);
}

namespace {

// A line continues onto the next when its last non-blank character is a backslash.
bool EndsWithContinuation(const std::string& Line) {
  const std::string t = TrimRight(Line);
  return !t.empty() && t.back() == '\\';
}

// Sets "Name:" to Value, or adds the line before the programs list.
void SetXResource(TStringList& Lines, const std::string& Name, const std::string& Value, int32_t Before) {
  // Only the first line starting with "Name:" is replaced. If there is none, the line is inserted
  // at Before, with a negative Before clamped to 0.
  const std::string line = Name + ":\t\t" + Value;
  for (int32_t i = 0; i < Lines.Count(); ++i)
    if (Lines.Get(i).rfind(Name + ":", 0) == 0) {
      Lines.Put(i, line);
      return;
    }
  Lines.Insert(std::max(0, Before), line);
}

}  // namespace

// Reads the file, or starts empty if it does not exist. It joins the programs value across its
// continuation lines, splits it into entries at each literal backslash-n, and reuses the first
// entry containing Module or appends a new one. It then rebuilds the block in place and sets mode
// and selected.
int32_t AddToXScreenSaverList(const std::string& ConfigFile, const std::string& Module) {
  TStringList lines;
  if (FileExists(ConfigFile)) lines.LoadFromFile(ConfigFile);
  // The programs list is one value over continued lines; its entries end with "\n".
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < lines.Count() && first < 0; ++i)
    if (lines.Get(i).rfind("programs:", 0) == 0) first = i;
  std::string value;
  if (first >= 0) {
    last = first;
    while (EndsWithContinuation(lines.Get(last)) && last + 1 < lines.Count()) ++last;
    for (int32_t i = first; i <= last; ++i) {
      std::string part = lines.Get(i);
      if (i == first) part = part.substr(std::string("programs:").size());
      // The trailing backslash is removed, and each part is joined to the next with a space.
      if (EndsWithContinuation(part)) part = TrimRight(part).substr(0, TrimRight(part).size() - 1);
      value += part + " ";
    }
  }
  std::vector<std::string> entries;
  for (size_t at = 0; at <= value.size();) {
    // For a value of two entries each followed by backslash-n and a blank tail, this yields the
    // two trimmed entries, drops the blank tail, and at = size + 2 then ends the loop. An empty
    // value yields no entries.
    const size_t end = std::min(value.find("\\n", at), value.size());
    const std::string entry = Trim(value.substr(at, end - at));
    if (!entry.empty()) entries.push_back(entry);
    at = end + 2;
  }
  int32_t index = -1;
  for (size_t i = 0; i < entries.size() && index < 0; ++i)
    if (entries[i].find(Module) != std::string::npos) index = int32_t(i);
  if (index < 0) {
    entries.push_back("\"Kavrelin Diashow\" " + Module + " -root");
    index = int32_t(entries.size()) - 1;
  }
  // The block is rebuilt as a header ending in a continuation, then one line per entry ending in
  // backslash-n. Every line but the last carries a backslash, so the value ends there; there is
  // always at least one entry by now.
  std::vector<std::string> block = {"programs:\t\t\t\t\t\t\t\t      \\"};
  for (size_t i = 0; i < entries.size(); ++i)
    block.push_back("\t\t\t\t" + entries[i] + " \\n" + (i + 1 < entries.size() ? "\\" : ""));
  if (first >= 0) {
    // Lines are deleted from the end backwards so the indexes still to be deleted stay valid.
    // Without a programs line, the block goes at the end of the file.
    for (int32_t i = last; i >= first; --i) lines.Delete(i);
  } else {
    first = lines.Count();
  }
  for (size_t i = 0; i < block.size(); ++i) lines.Insert(first + int32_t(i), block[i]);
  // Chosen as the one saver that runs.
  SetXResource(lines, "mode", "one", first);
  // In that case first is moved back onto the header, so that selected is also inserted above the
  // header, after mode.
  if (lines.Get(first).rfind("programs:", 0) != 0) ++first;
  // selected holds the entry's zero-based place in the programs list.
  SetXResource(lines, "selected", IntToStr(index), first);
  std::string text;
  for (int32_t i = 0; i < lines.Count(); ++i) text += lines.Get(i) + "\n";
  // The whole file is rewritten in one call, with each line ended by "\n".
  AtomicWriteFile(ConfigFile, text);
  return index;
}

// A link that cannot be made raises EInOutError before show.ini is written. The module is
// registered only when ~/.xscreensaver exists or xscreensaver is on the path; a config that cannot
// be written is reported as a message instead of being raised.
void ExportScreenSaver(const TSlideSettings& S) {
  if (MessageDlgSafe("Diese Funktion speichert ihre aktuelle Diashow als Bildschirmschoner ab und aktiviert ihn.\r\r"
                     "Hinweis: Einige Einstellungen wie z.B. die Fenstergröße sind fest vorgegeben unabhängig von Ihren "
                     "Einstellungen.\r\rMöchten Sie fortfahren?",
                     mtConfirmation, mbOKCancel, mbCancel) != mrOk)
    return;
  const std::string folder = WindowsFolder();
  const std::string module = folder + kScreenSaverName;
  // The module is a link to the program: it starts in the screen-saver mode by its name.
  std::error_code ec;
  // Removing first lets create_symlink succeed over an old module. A failing remove is ignored,
  // because create_symlink resets ec on success.
  std::filesystem::remove(module, ec);
  std::filesystem::create_symlink(ProgramFolder() + LauncherExecutableName, module, ec);
  if (ec)
    throw EInOutError("Der Bildschirmschoner " + module + " kann nicht angelegt werden: " + SysErrorMessage(ec.value()));
  WriteTextFile(folder + "show.ini", ScreenSaverShowIni(S) + "\n");
  // An unset HOME is passed on as an empty string rather than as a null pointer.
  const std::string config = IncludeBackslash(std::getenv("HOME") ? std::getenv("HOME") : "") + ".xscreensaver";
  if (FileExists(config) || !FindProgram("xscreensaver").empty()) {
    try {
      AddToXScreenSaverList(config, module);
    } catch (const Exception& E) {
      // The saver is in place, but not switched on: said as it is.
      ShowMessage("Der Bildschirmschoner wurde als " + module + " abgelegt, aber nicht eingeschaltet: " + config +
                  " kann nicht geschrieben werden.\r" + E.Message());
      return;
    }
    ShowMessage("Der Bildschirmschoner wurde installiert und in " + config +
                " eingeschaltet.\rDrücken Sie auf \"Konfigurieren\", um den Bildschirmschoner zu testen oder die "
                "Wartezeit zu ändern.");
  } else {
    ShowMessage("Der Bildschirmschoner wurde als " + module +
                " abgelegt.\rDieser Desktop führt jedoch keine Bildschirmschoner-Module aus.");
  }
}

// Tries the settings tools in order and stops at the first one that is found and starts; if
// neither does, the user is told.
void ConfigureScreenSaver() {
  for (const char* tool : {"xscreensaver-settings", "xscreensaver-demo"})
    if (!FindProgram(tool).empty() && StartDetachedProcess({tool})) return;
  ShowMessage("Dieser Desktop hat kein Einstellungsprogramm für Bildschirmschoner-Module.");
}

// Closes the running changers, replaces the link named kWallpaperName, writes wallp.ini with the
// full command and starts the changer. A start failure raises after the link and the ini are
// already in place.
void ExportWallpaperChanger(const TSlideSettings& S) {
  if (MessageDlgSafe("Mit dieser Funktion werden die Bilder auf dem Desktop als Hintergrundbild angezeigt und "
                     "automatisch gewechselt.\r\rIn Ihrer Taskleiste wird ein Icon zur Steuerung hinzugefügt.\r\rMöchen "
                     "Sie fortfahren?",
                     mtConfirmation, mbOKCancel, mbCancel) != mrOk)
    return;
  // Only now: a user who declines keeps the changer that runs.
  CloseWallpaperChangers();
  const std::string folder = WindowsFolder();
  const std::string changer = folder + kWallpaperName;
  std::error_code ec;
  std::filesystem::remove(changer, ec);
  std::filesystem::create_symlink(ProgramFolder() + LauncherExecutableName, changer, ec);
  if (ec)
    throw EInOutError("Der Hintergrundbildwechsler " + changer +
                      " kann nicht angelegt werden: " + SysErrorMessage(ec.value()));
  WriteTextFile(folder + "wallp.ini", getcmdstring(S) + "\n");
  if (!StartDetachedProcess({changer})) throw EInOutError("Der Hintergrundbildwechsler kann nicht gestartet werden.");
}

}  // namespace kv
