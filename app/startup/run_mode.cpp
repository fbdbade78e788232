/*
 * Tells which mode a start runs in from the program's file name, and reads its first arguments as
 * a switch and a value. Names are compared in capitals after dropping the folder and a trailing
 * ".EXE", so "Show.exe" and "SHOW" both choose the slide show. The argument helpers pick out
 * starts that need no window: a ".ATP" batch file or "/INIT". Relative file arguments are made
 * absolute against the current folder before they are handed on.
 */
#include "app/startup/run_mode.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/display_env.h"

namespace kv {

std::string ProgramBaseName(const std::string& Program) {
  std::string name = UpperCase(ExtractFileName(Program));
  // The length test keeps a name that is only ".EXE" as it is; "C:/x/Show.exe" gives "SHOW".
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".EXE") == 0) name.resize(name.size() - 4);
  return name;
}

bool IsEditorProgram(const std::string& Program) {
  const std::string name = ProgramBaseName(Program);
  return name == "KAVRELIN" || name == "KAVRELIN-EDITOR";
}

bool IsScreenSaverProgram(const std::string& Program) {
  return UpperCase(ExtractFileExt(ProgramBaseName(Program))) == ".SCR";
}

bool IsWallpaperProgram(const std::string& Program) { return ProgramBaseName(Program) == "WALLP"; }

// Each later test overrides an earlier one; "saver.scr.exe" gives base name "SAVER.SCR" and so the
// screen saver.
TRunModeKind RunModeOfProgram(const std::string& Program) {
  TRunModeKind mode = rmEditor;
  if (ProgramBaseName(Program) == "SHOW") mode = rmSlideShow;
  if (IsScreenSaverProgram(Program)) mode = rmScreenSaver;
  if (IsWallpaperProgram(Program)) mode = rmWallpaperChanger;
  return mode;
}

bool TSwitches::Counts(char Letter) const {
  // The letter counts in the first or second place, so both "/S" and "S" count for 'S'.
  return (Switch.size() >= 1 && Switch[0] == Letter) || (Switch.size() >= 2 && Switch[1] == Letter);
}

TSwitches ParseSwitches(const std::vector<std::string>& Args) {
  TSwitches s;
  s.HasArgument = !Args.empty();
  if (Args.empty()) return s;
  s.Switch = UpperCase(Args[0]);
  // "/P:123" gives Value "123", while Switch keeps the whole "/P:123"; "/P 123" takes Value from
  // the second argument.
  const size_t colon = s.Switch.find(':');
  if (colon != std::string::npos)
    s.Value = s.Switch.substr(colon + 1);
  else if (Args.size() > 1)
    s.Value = UpperCase(Args[1]);
  return s;
}

bool DisplayAvailable() { return SeenDisplayInEnvironment(); }

bool NamesBatchFile(const std::vector<std::string>& Args) {
  for (const std::string& a : Args)
    if (UpperCase(ExtractFileExt(a)) == ".ATP") return true;
  return false;
}

bool RunsWithoutWindow(const std::vector<std::string>& Args) {
  return NamesBatchFile(Args) || IsInitSwitch(Args);
}

bool IsInitSwitch(const std::vector<std::string>& Args) { return !Args.empty() && UpperCase(Args[0]) == "/INIT"; }

std::vector<std::string> AbsoluteFileArguments(const std::vector<std::string>& Args) {
  std::vector<std::string> r = Args;
  // "/INIT" is followed by a language, not a file.
  if (IsInitSwitch(r)) return r;
  // With a null buffer getcwd allocates the text itself, which is freed below; when it fails, the
  // arguments stay as given.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return r;
  const std::string here = std::string(cwd) + "/";
  std::free(cwd);
  // A name of a file that is not there is made absolute too: the editor
  // then says which file is missing where the user looked for it.
  for (std::string& a : r)
    if (!a.empty() && a[0] != '/' && a[0] != '-') a = ExpandFileName(here + a);
  return r;
}

}  // namespace kv
