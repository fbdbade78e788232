// Playing a batch file line by line, and logging lines to the history window
// and the recording.
#include "app/batch/batch_player.h"

#include "app/batch/batch_recorder.h"
#include "app/batch/batch_window.h"
#include "app/batch/run_status.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_app.h"

namespace kv {

namespace {

bool StartsWithNoCase(const std::string& Text, std::string_view Prefix) {
  return Text.size() >= Prefix.size() && SameText(std::string_view(Text).substr(0, Prefix.size()), Prefix);
}

// Busy for as long as this player runs, however it ends; a nested player
// leaves the outer one busy.
class TBusyScope {
 public:
  explicit TBusyScope(Tform1& Form) : FForm(Form) { ++FForm.BatchBusy; }
  ~TBusyScope() {
    if (FForm.BatchBusy > 0) --FForm.BatchBusy;
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  Tform1& FForm;
};

// Nobody watching a run without a display reads which line of which file
// failed, and that the batch stopped there, on standard error.
void ReportFailedLine(const std::string& FileName, int32_t Number, const std::string& Line) {
  ReportWithoutDisplay(FailedLineText(FileName, Number, Line) + " Die Batch-Datei endet hier.");
}

// The parameters a batch line names files and folders with (any case).
constexpr const char* kFileParams[] = {"FileName", "Name",  "File", "Dir",   "Directory", "TargetDir",         "thumbdir",
                                       "catalog",  "left",  "right", "Pic3D", "Startfile", "Soundmode1Filename"};

// In a batch file "/" starts an escape: "/home/anna/raw" reads "/r" as a
// line break. A file name holding a line break or another control character
// is such a path nearly always, and would be saved or looked for under a
// name nobody meant: the line fails instead, with the advice. Empty when the
// line (as the player runs it) names no such file.
std::string BrokenFileName(const std::string& PreparedLine) {
  const std::string line = StartsWithNoCase(PreparedLine, "HIDDEN") ? PreparedLine.substr(7) : PreparedLine;
  const std::string keyword = ReadCommandParam(line, "command", "");
  for (const char* param : kFileParams) {
    // An effect's name is no file name.
    if (SameText(keyword, "EFFECT") && SameText(param, "Name")) continue;
    const std::string value = ReadParamString(line, param, "");
    std::string shown;
    bool broken = false;
    for (const char c : value) {
      const bool control = static_cast<unsigned char>(c) < ' ' || c == 0x7F;
      broken = broken || control;
      shown += control ? '?' : c;
    }
    if (broken)
      return "Der Dateiname " + std::string(param) + "=\"" + shown +
             "\" enthält einen Zeilenumbruch oder ein anderes Steuerzeichen (hier als ? gezeigt). In einer "
             "Batch-Datei beginnt / eine Ersatzfolge (/n und /r sind Zeilenumbrüche): bitte in Pfaden jeden / "
             "doppelt schreiben (//), z. B. \"//home//anna//bild.jpg\".";
  }
  return {};
}

}  // namespace

std::string FailedLineText(const std::string& FileName, int32_t Number, const std::string& Line) {
  return "Zeile " + IntToStr(Number) + " von " + FileName + " ist fehlgeschlagen: " + TrimSpaces(Line) + ".";
}

std::string PrepareBatchLine(const std::string& Line, bool& Quit) {
  std::string line = TrimSpaces(Line);
  Quit = StartsWithNoCase(line, "QUIT");
  if (!StartsWithNoCase(line, "HIDDEN")) line = "HIDDEN " + line;
  return line;
}

void PlayBatch(Tform1& Form, const std::string& FileName, const TBatchLineRunner& RunLine) {
  if (!Form.Quiet && Form.Visible() && Form.Enabled()) Form.SetFocus();
  TStringList lines;
  std::string unreadable;
  try {
    if (!LoadBatchFile(FileName, lines))
      unreadable = DirectoryExists(FileName) ? " ist ein Ordner." : " wurde nicht gefunden.";
  } catch (const Exception& E) {
    unreadable = " kann nicht gelesen werden: " + E.Message();
  }
  if (!unreadable.empty()) {
    // A batch that never ran did not do what was asked: a run nobody
    // watches ends as if its first line had failed.
    NoteFailedCommand();
    Application->MessageBox("Die Batch-Datei \"" + FileName + "\"" + unreadable, "Batch", MB_OK | MB_ICONERROR);
    return;
  }
  TBusyScope busy(Form);
  Application->ProcessMessages();
  for (int32_t i = 0; i < lines.Count(); ++i) {
    bool quit = false;
    const std::string line = PrepareBatchLine(lines.Get(i), quit);
    // The close handling of QUIT must not be refused as a menu action during a batch.
    if (quit) Form.BatchBusy = 0;
    const int32_t failedBefore = FailedCommands();
    const int32_t errorsBefore = UnseenErrorBoxes();
    try {
      if (const std::string broken = BrokenFileName(line); !broken.empty()) {
        NoteFailedCommand();
        ShowErrorBox(broken);
      } else {
        RunLine(line);
      }
    } catch (...) {
      ReportFailedLine(FileName, i + 1, lines.Get(i));
      // Without a display the line and its reason have been said, in that
      // order, before the end of the batch: nothing is left to show.
      if (RunningWithoutDisplay()) throw EAbort(FailedLineText(FileName, i + 1, lines.Get(i)));
      throw;
    }
    // A command that counted its own failure, or that said an error nobody
    // could see and ended, did not do what the line asked: what follows it
    // would work on the wrong picture, or on none. The batch ends here as
    // after an exception. (In a window the user has seen the error, and may
    // have mended what a dialog of the line showed it for.)
    if (FailedCommands() > failedBefore || UnseenErrorBoxes() > errorsBefore) {
      if (FailedCommands() == failedBefore) NoteFailedCommand();
      ReportFailedLine(FileName, i + 1, lines.Get(i));
      throw EAbort(FailedLineText(FileName, i + 1, lines.Get(i)));
    }
    Application->ProcessMessages();
  }
}

void Tform1::playbatch(const std::string& FileName) {
  PlayBatch(*this, FileName, [this](const std::string& Line) { interpreter(this, Line); });
}

void Tform1::LogLine(const std::string& Line) {
  AddHistoryLine(Line);
  if (Recorder().State() != rsRecording) return;
  if (StartsWithNoCase(Line, "ALREADYDONE "))
    Recorder().Recording().Add(Line.substr(12));
  else
    Recorder().Recording().Add(Line);
}

}  // namespace kv
