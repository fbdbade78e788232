#include "app/tools/lossless_jpeg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/catalog/thumbnail_cache.h"
#include "app/main/main_form.h"
#include "app/params/file_kinds.h"
#include "app/params/param_strings.h"
#include "components/controls/file_dir_edit.h"
#include "imaging/formats/jpeg.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/regular_file.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

// Closes a descriptor and removes the temporary file unless it was handed over.
struct TTempFile {
  int Fd = -1;
  std::string Name;
  bool Keep = false;
  ~TTempFile() {
    if (Fd >= 0) ::close(Fd);
    if (!Keep && !Name.empty()) ::unlink(Name.c_str());
  }
};

// The file the name stands for: a symbolic link is followed to its target,
// so that the link stays a link and the picture it points to is changed.
std::string RealTarget(const std::string& Name) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(Name.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : Name;
}

bool SetTimes(int Fd, const struct stat& Old) {
  const struct timespec times[2] = {Old.st_atim, Old.st_mtim};
  return ::futimens(Fd, times) == 0;
}

// A file with further hard links is rewritten in place, so that every name
// keeps showing the same file. Room for the new bytes is reserved first: a
// full disk fails here, before the old content is touched.
bool WriteInPlace(const std::string& Target, const uint8_t* Data, size_t Size, const struct stat& Old,
                  bool KeepTimes) {
  const int fd = OpenRegularFile(Target, O_WRONLY);
  if (fd < 0) return false;
  TTempFile guard;  // closes the descriptor; there is no temporary name to remove
  guard.Fd = fd;
  const off_t room = off_t(std::max<size_t>(Size, size_t(Old.st_size)));
  if (room > 0 && ::posix_fallocate(fd, 0, room) != 0) return false;
  size_t done = 0;
  while (done < Size) {
    const ssize_t n = ::pwrite(fd, Data + done, Size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  if (::ftruncate(fd, off_t(Size)) != 0) return false;
  if (KeepTimes && !SetTimes(fd, Old)) return false;
  if (::fsync(fd) != 0) return false;
  guard.Fd = -1;
  return ::close(fd) == 0;
}

// Writes the bytes beside Target and renames them over it, so that a reader
// sees either the old file or the new one, never half of one. The file keeps
// its permissions and, when asked, its times. A link is written through, and
// a file with several hard links is written in place instead.
bool ReplaceFile(const std::string& Name, const uint8_t* Data, size_t Size, bool KeepTimes) {
  const std::string Target = RealTarget(Name);
  struct stat Old {};
  if (::stat(Target.c_str(), &Old) != 0) return false;
  if (Old.st_nlink > 1) return WriteInPlace(Target, Data, Size, Old, KeepTimes);
  TTempFile tmp;
  const std::string folder = ExtractFilePath(Target);
  tmp.Name = (folder.empty() ? std::string("./") : folder) + ".kvtrafoXXXXXX";
  tmp.Fd = ::mkstemp(tmp.Name.data());
  if (tmp.Fd < 0) {
    tmp.Name.clear();
    return false;
  }
  if (!WriteAll(tmp.Fd, Data, Size)) return false;
  (void)::fchmod(tmp.Fd, Old.st_mode & 07777);
  if (KeepTimes && !SetTimes(tmp.Fd, Old)) return false;
  if (::fsync(tmp.Fd) != 0) return false;
  if (::close(tmp.Fd) != 0) {
    tmp.Fd = -1;
    return false;
  }
  tmp.Fd = -1;
  if (::rename(tmp.Name.c_str(), Target.c_str()) != 0) return false;
  tmp.Keep = true;
  return true;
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
      ShowMessage(kJpgOpenFailed);
      return false;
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
    if (got != bytes.size()) {
      ShowMessage(kJpgOpenFailed);
      return false;
    }
  }
  if (!KnownTrafo(trafo)) {
    ShowMessage(std::string(kJpgBadTrafo) + " " + IntToStr(trafo));
    return false;
  }
  TReadOnlyMemoryStream input(bytes.data(), int64_t(bytes.size()));
  switch (CheckJpegTransform(input, uint8_t(trafo))) {
    case jfNotJpeg: ShowMessage(kJpgNotJpeg); return false;
    case jfBadCode: ShowMessage(std::string(kJpgBadTrafo) + " " + IntToStr(trafo)); return false;
    case jfDropsEdges:
      if (!trim) {
        ShowMessage(kJpgDropsEdges);
        return false;
      }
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
  if (failed || output.Size() <= 0) {
    ShowMessage(kJpgFailed);
    return false;
  }
  // The file is replaced only once the new one is complete in memory.
  if (!ReplaceFile(file, static_cast<const uint8_t*>(output.Memory()), size_t(output.Size()), keepDate)) {
    ShowMessage(kJpgWriteFailed);
    return false;
  }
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
