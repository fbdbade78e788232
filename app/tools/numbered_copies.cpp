/*
 * Copies or moves pictures into a target folder under new numbered names, with their comment files
 * alongside. FindNumberRun finds the last run of digits in a name and NumberedName writes a new
 * number in its place. PlanNumberedCopies lists the target folder once and picks each picture's
 * name, placing its companion files directly after it in the plan. TransferFiles then walks that
 * plan, sending each picture and its companions as one unit. RunCopyNumber does this for a
 * "CopyNumber" line, which the dialog Tdiginform builds.
 */
#include "app/tools/numbered_copies.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "app/catalog/image_browser.h"
#include "app/catalog/image_source.h"
#include "app/catalog/image_source_frame.h"
#include "app/main/main_form.h"
#include "app/interpreter/interpreter.h"
#include "app/params/param_strings.h"
#include "app/tools/tool_files.h"
#include "components/controls/file_dir_edit.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/file_transfer.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

std::string Folded(const std::string& S, bool FoldsCase) { return FoldsCase ? LowerCase(S) : S; }

std::string NameOnly(const std::string& Path) { return ExtractFileName(Path); }

std::string WithoutExt(const std::string& Name) {
  const std::string ext = ExtractFileExt(Name);
  return Name.substr(0, Name.size() - ext.size());
}

// lstat, not stat: a link counts as present even when it points nowhere, so no target name is
// chosen over a dangling link.
bool Exists(const std::string& Path) {
  struct stat st {};
  return ::lstat(Path.c_str(), &st) == 0;
}

// The sound memo of a picture: the name with ".wav" for its extension, in either case.
std::string SoundMemoOf(const std::string& Source) {
  const std::string base = WithoutExt(Source);
  for (const char* ext : {".wav", ".WAV", ".Wav"})
    if (Exists(base + ext)) return base + ext;
  return {};
}

}  // namespace

TNumberRun FindNumberRun(const std::string& Base) {
  TNumberRun r;
  // Trailing non-digits are skipped, so the run is the last digit group: for "IMG_0042a", end
  // stops after the "2".
  int32_t end = int32_t(Base.size());
  while (end > 0 && !(Base[size_t(end - 1)] >= '0' && Base[size_t(end - 1)] <= '9')) --end;
  if (end == 0) return r;
  int32_t start = end;
  while (start > 0 && Base[size_t(start - 1)] >= '0' && Base[size_t(start - 1)] <= '9') --start;
  // Start is 1-based and End is the 1-based position of the last digit: "IMG_0042a" gives Start 5,
  // End 8, Value 42. A name without digits returns the run as default-constructed.
  r.Start = start + 1;
  r.End = end;
  // Clamping after every digit keeps Value at most INT32_MAX, so Value * 10 never overflows
  // however long the run is.
  for (int32_t i = start; i < end; ++i) r.Value = std::min<int64_t>(r.Value * 10 + (Base[size_t(i)] - '0'), INT32_MAX);
  return r;
}

std::string NumberedName(int64_t I, const std::string& Base, const TNumberRun& Run) {
  // Without a digit run the number is appended: "photo" with 7 gives "photo-7".
  if (Run.Start == 0) return Base + "-" + std::to_string(I);
  std::string digits = std::to_string(I);
  const size_t width = size_t(Run.End - Run.Start + 1);
  // The number is padded to the old run's width but never cut: 7 in "IMG_0042a" gives "IMG_0007a",
  // while 12345 gives "IMG_12345a".
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return Base.substr(0, size_t(Run.Start - 1)) + digits + Base.substr(size_t(Run.End));
}

bool FolderFoldsCase(const std::string& Folder) {
  // The probe is made inside Folder, so the folder must already exist; if it cannot be made, the
  // folder is treated as case-sensitive.
  std::string probe = Folder + ".kvcaseXXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  const std::string name = ExtractFileName(probe);
  std::string upper = name;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // Folding holds when the upper-case spelling of the probe's name finds the same file.
  const bool folds = upper != name && Exists(Folder + upper);
  ::unlink(probe.c_str());
  return folds;
}

TCopyPlan PlanNumberedCopies(const std::vector<std::string>& Files, const std::string& TargetDir, bool Comments,
                             bool FoldsCase) {
  TCopyPlan plan;
  std::vector<std::string> existing;
  {
    std::error_code ec;
    // A listing error ends the loop quietly; the lstat check in used still guards every chosen
    // name.
    for (std::filesystem::directory_iterator it(TargetDir, ec), end; !ec && it != end; it.increment(ec))
      existing.push_back(it->path().filename().string());
  }
  std::set<std::string> existingFolded;
  for (const std::string& e : existing) existingFolded.insert(Folded(e, FoldsCase));
  std::vector<std::string> planned;  // names within the target folder
  std::set<std::string> plannedFolded;
  auto used = [&](const std::string& Name) {
    const std::string f = Folded(Name, FoldsCase);
    // The lstat check also catches names that appeared after the listing or that the folded sets
    // miss.
    return existingFolded.count(f) || plannedFolded.count(f) || Exists(TargetDir + Name);
  };
  // A name whose comment names are in use would take over comments that are not its own.
  auto taken = [&](const std::string& Name) {
    if (used(Name)) return true;
    for (const char* c : kCommentExtensions)
      if (used(Name + c)) return true;
    return false;
  };

  for (const std::string& source : Files) {
    plan.Sources.push_back(source);
    const std::string name = NameOnly(source);
    const std::string ext = ExtractFileExt(name);
    const std::string base = WithoutExt(name);
    const TNumberRun run = FindNumberRun(base);
    // The prefix is the base with its digit run cut out: "IMG_0042" gives "IMG_".
    const std::string prefix = run.Start == 0 ? base : base.substr(0, size_t(run.Start - 1)) + base.substr(size_t(run.End));

    int64_t i = 1;
    const std::string pattern = Folded(prefix + "*" + ext, FoldsCase);
    for (const std::string& e : existing) {
      if (::fnmatch(pattern.c_str(), Folded(e, FoldsCase).c_str(), FNM_NOESCAPE) != 0) continue;
      // The search starts at the highest number among existing files with the same prefix and
      // extension; that name is usually taken, so the loop below moves on to the next number.
      i = std::max(i, FindNumberRun(WithoutExt(e)).Value);
    }
    for (const std::string& p : planned) {
      if (Folded(ExtractFileExt(p), FoldsCase) != Folded(ext, FoldsCase)) continue;
      std::string stem = WithoutExt(p);
      // Earlier planned names are compared with the digit run removed at the same position. For
      // two sources "IMG_0042.jpg" and "IMG_0099.jpg" in an empty folder, the first gets
      // "IMG_0001.jpg" and the second starts at 1, finds it taken, and gets "IMG_0002.jpg".
      if (run.Start > 0 && int32_t(stem.size()) >= run.End) stem.erase(size_t(run.Start - 1), size_t(run.End - run.Start + 1));
      if (Folded(stem, FoldsCase) == Folded(prefix, FoldsCase)) i = std::max(i, FindNumberRun(WithoutExt(p)).Value);
    }
    std::string target;
    for (;; ++i) {
      target = NumberedName(i, base, run) + ext;
      if (!taken(target)) break;
    }
    plan.Targets.push_back(TargetDir + target);
    planned.push_back(target);
    plannedFolded.insert(Folded(target, FoldsCase));
    // The picture's own comments always go with it; a camera memo becomes its
    // sound comment when it has none of its own.
    auto companion = [&](const std::string& Source, const std::string& Ext) {
      plan.Sources.push_back(Source);
      plan.Targets.push_back(TargetDir + target + Ext);
      plan.Companions.insert(plan.Sources.size() - 1);
      plannedFolded.insert(Folded(target + Ext, FoldsCase));
    };
    // The part of the comment's path past the picture's own path is kept as the suffix of the new
    // name.
    for (const std::string& c : CommentFilesOf(source)) companion(c, c.substr(source.size()));
    // A memo is skipped when a comment already claims the target's ".wav" name.
    if (Comments && !plannedFolded.count(Folded(target + ".wav", FoldsCase))) {
      const std::string memo = SoundMemoOf(source);
      if (!memo.empty()) companion(memo, ".wav");
    }
  }
  return plan;
}

std::vector<std::string> TransferFiles(const TCopyPlan& Plan, bool Move) {
  std::vector<std::string> failed;
  for (size_t k = 0; k < Plan.Sources.size();) {
    // A picture and its companions go as one: they only once the picture went.
    std::vector<TFilePair> companions;
    size_t next = k + 1;
    // Consecutive companion indices after k belong to the picture at k.
    for (; next < Plan.Sources.size() && Plan.Companions.count(next); ++next)
      companions.push_back({Plan.Sources[next], Plan.Targets[next]});
    std::string error;
    if (!TransferAsOne({Plan.Sources[k], Plan.Targets[k]}, companions, Move, error))
      for (size_t i = k; i < next; ++i) failed.push_back(Plan.Sources[i]);
    k = next;
  }
  return failed;
}

void RunCopyNumber(Tform1& Form, const std::string& Line) {
  std::vector<std::string> files = ListImageSource(Line);
  if (files.empty()) {
    ShowErrorBox(kNoFilesSelected);
    return;
  }
  std::string target = ReadParamString(Line, "TargetDir", "");
  if (target.empty()) throw ECommandError("Es ist kein Zielordner angegeben");
  // Names are joined to the folder by plain concatenation, so the trailing slash is needed.
  if (target.back() != '/') target += '/';
  if (!ForceDirectories(target)) throw ECommandError("Der Ordner \"" + target + "\" kann nicht angelegt werden");
  // FolderFoldsCase runs after ForceDirectories, since its probe file must be made inside the
  // target.
  const TCopyPlan plan = PlanNumberedCopies(files, target, ReadParamBool(Line, "Comments", true), FolderFoldsCase(target));
  const std::vector<std::string> failed = TransferFiles(plan, ReadParamInt(Line, "FileMode", 0) == 1);
  Form.PercentProc(0);
  if (ReadParamBool(Line, "OpenTarget", false)) ShowImageBrowser(Form).BrowserFrame1->SetDirectory(target);
  if (!failed.empty()) {
    std::string list;
    for (const std::string& f : failed) list += "\r" + f;
    throw ECommandError("Diese Dateien konnten nicht übertragen werden:" + list);
  }
}

Tdiginform::Tdiginform(TComponent* AOwner) : TToolDialog(AOwner, "diginform", "Bilder Kopieren & Umnummerieren") {
  TargetEdit = AddEdit("Ziel", "TargetEdit", "");
  ModeBox = AddCombo("Dateien", "ModeBox", {"Kopieren", "Verschieben"}, 0);
  AddNote("Quelle");
  imageSourceframe1 = new TimageSourceframe(this);
  imageSourceframe1->SetName("imageSourceframe1");
  imageSourceframe1->SetKindCount(2);  // files are copied: a catalog or a folder
  AddFrame(imageSourceframe1, 100);
  CommentsBox = AddCheck("WAV-Tonkommentare übernehmen", "CommentsBox", true);
  BrowserBox = AddCheck("Anschließend Bilder Browser öffnen", "BrowserBox", true);
  AddButtons("Ausführen", 241);
  OnRun = [this](TObject*) { ResultLine = BuildLine(); };
}

std::string Tdiginform::BuildLine() const {
  // Read as every file and folder edit is read: quotes in a name are part of it.
  const std::string target = NameOfEditText(TargetEdit->Text(), true);
  // FileMode 1 means move and any other selection means copy, matching the check in RunCopyNumber.
  return "CopyNumber" + WriteParamString("TargetDir", target) + WriteParamInt("FileMode", ModeBox->ItemIndex() == 1 ? 1 : 0) +
         WriteParamBool("Comments", CommentsBox->Checked()) + imageSourceframe1->GetParams() +
         WriteParamBool("OpenTarget", BrowserBox->Checked());
}

void ShowNumberedCopiesDialog(Tform1& Form) {
  auto dlg = std::make_unique<Tdiginform>(nullptr);
  // The line is run only when the dialog was confirmed and OnRun produced a line.
  if (dlg->ShowModal() != mrOk || dlg->ResultLine.empty()) return;
  Form.interpreter(&Form, dlg->ResultLine);
}

}  // namespace kv
