#include "app/tools/lossless_jpeg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "app/batch/run_status.h"
#include "app/catalog/thumbnail_cache.h"
#include "app/main/main_form.h"
#include "app/params/file_kinds.h"
#include "app/params/param_strings.h"
#include "components/controls/file_dir_edit.h"
#include "imaging/formats/jpeg.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/regular_file.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sys_error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

// Through the one writer of a user's files: the new bytes take the name only
// once they are whole, a symbolic link is written through, a file with
// further hard links keeps its inode, and a write-protected file is refused as
// a save refuses it. The file keeps its permissions and, when asked, its
// times. Empty when the file was replaced, else the reason.
std::string ReplaceFile(const std::string& Name, const uint8_t* Data, size_t Size, bool KeepTimes) {
  struct stat old {};
  if (::stat(Name.c_str(), &old) != 0) return SysErrorMessage(errno);
  try {
    SaveFileAtomically(Name, std::string_view(reinterpret_cast<const char*>(Data), Size));
  } catch (const EStreamError& e) {
    return e.Message();
  }
  const struct timespec times[2] = {old.st_atim, old.st_mtim};
  if (KeepTimes && ::utimensat(AT_FDCWD, Name.c_str(), times, 0) != 0) return SysErrorMessage(errno);
  return {};
}

// The file stays as it was: the message says why, and a run nobody watches
// says in its status that the line failed.
bool RefuseTrafo(const std::string& Text) {
  NoteFailedCommand();
  ShowErrorBox(Text);
  return false;
}

bool KnownTrafo(int32_t Code) { return Code == 2 || Code == 5 || Code == 6 || Code == 7 || Code == 8; }

}  // namespace

int32_t Tlosslessjpgform::TrafoOfEntry(int32_t Index) {
  int32_t code = Index + 2;
  if (code > 2) code += 2;
  return code;
}

Tlosslessjpgform::Tlosslessjpgform(TComponent* AOwner, bool WithFile)
    : TToolDialog(AOwner, "losslessjpgform", "Verlustfreie JPG-Transformation") {
  if (WithFile) {
    FileEdit = new TFilenameEdit(this);
    FileEdit->SetName("FileEdit");
    FileEdit->SetFilter(AddAllFilesFilter("(JPG) Jpeg |*.jpg;*.jpeg;*.jpe"));
    AddSized("JPG-Datei", FileEdit, 260, 23);
    AddStored("FileEdit", FileEdit);
  }
  AddNote("Hinweis: Die Originaldatei wird überschrieben!");
  TrafoBox = AddCombo("Transformation", "TrafoBox",
                      {"Horizontal spiegeln", "Vertikal spiegeln", "-90° drehen (im Uhrzeigersinn)", "180° drehen",
                       "90° drehen (gegen Uhrzeigersinn)"},
                      2);
  KeepDateBox = AddCheck("Dateidatum und -zeit nicht ändern", "KeepDateBox", true);
  OpenBox = AddCheck("Bild anschließend öffnen", "OpenBox", true);
  TrimBox = AddCheck("Unvollständige Randblöcke abschneiden", "TrimBox", false);
  AddButtons("Ausführen", 241);
  OnRun = [this](TObject*) {
    ResultLine = SettingsLine();
    if (FileEdit)
      ResultLine += WriteParamString("File", FileEdit->FileName());
  };
}

std::string Tlosslessjpgform::SettingsLine() const {
  return "JPGTrafo" + WriteParamInt("Trafo", TrafoOfEntry(std::max(TrafoBox->ItemIndex(), 0))) +
         WriteParamBool("KeepDateTime", KeepDateBox->Checked()) + WriteParamBool("Open", OpenBox->Checked()) +
         WriteParamBool("Trim", TrimBox->Checked());
}

bool Tlosslessjpgform::RunJpgTrafo(Tform1& Form, const std::string& Line) {
  const std::string file = ReadParamString(Line, "File", "");
  const int32_t trafo = ReadParamInt(Line, "Trafo", 0);
  const bool keepDate = ReadParamBool(Line, "KeepDateTime", true);
  const bool open = ReadParamBool(Line, "Open", false);
  const bool trim = ReadParamBool(Line, "Trim", false);

  struct stat old {};
  std::vector<uint8_t> bytes;
  {
    // A pipe named as the file cannot hold the program; a file too large for
    // the transformation is refused before memory is taken for it.
    const int fd = file.empty() ? -1 : OpenRegularFile(file, O_RDONLY, &old);
    if (fd < 0 || old.st_size > off_t(INT32_MAX)) {
      if (fd >= 0) ::close(fd);
      return RefuseTrafo(kJpgOpenFailed);
    }
    bytes.resize(size_t(old.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    ::close(fd);
    if (got != bytes.size()) return RefuseTrafo(kJpgOpenFailed);
  }
  if (!KnownTrafo(trafo)) return RefuseTrafo(std::string(kJpgBadTrafo) + " " + IntToStr(trafo));
  TReadOnlyMemoryStream input(bytes.data(), int64_t(bytes.size()));
  switch (CheckJpegTransform(input, uint8_t(trafo))) {
    case jfNotJpeg: return RefuseTrafo(kJpgNotJpeg);
    case jfBadCode: return RefuseTrafo(std::string(kJpgBadTrafo) + " " + IntToStr(trafo));
    case jfDropsEdges:
      if (!trim) return RefuseTrafo(kJpgDropsEdges);
      break;
    case jfPerfect: break;
  }

  TMemoryStream output;
  TProgressRec progress;
  progress.Sender = &Form;
  bool failed = false;
  progress.Aborted = &failed;
  // Escape held during the work stops it before the file is touched.
  Form.AbortRequested = false;
  progress.OnProgress = [&Form](TObject* Sender, int32_t Percent) { Form.onprogressany(Sender, Percent); };
  TransformJpegLossless(input, output, progress, 0, 0, 0, 0, jcCopyAll, trim, uint8_t(trafo));
  Form.PercentProc(0);
  if (Form.AbortRequested) return false;
  if (failed || output.Size() <= 0) return RefuseTrafo(kJpgFailed);
  // The file is replaced only once the new one is complete in memory.
  const std::string why = ReplaceFile(file, static_cast<const uint8_t*>(output.Memory()), size_t(output.Size()), keepDate);
  if (!why.empty()) return RefuseTrafo(std::string(kJpgWriteFailed) + "\r" + why);
  // The old date would otherwise keep the old thumbnail.
  if (keepDate) tcache().Remove(file);
  if (open) Form.interpreter(&Form, "Hidden open" + WriteParamString("Filename", file));
  return true;
}

void ShowLosslessJpegDialog(Tform1& Form) {
  auto dlg = std::make_unique<Tlosslessjpgform>(nullptr);
  if (dlg->ShowModal() != mrOk || dlg->ResultLine.empty()) return;
  Form.interpreter(&Form, dlg->ResultLine);
}

}  // namespace kv
