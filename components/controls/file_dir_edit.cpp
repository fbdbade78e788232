// File and folder edits.
#include "components/controls/file_dir_edit.h"

#include <algorithm>
#include <memory>

#include "components/browse_folder.h"
#include "components/str_utils.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/ui/drop_files.h"
#include "platform/ui/image.h"

namespace kv {

namespace {
// Filter in the dialog's "description|pattern" form. DialogFilter falls back to it when no entry
// of Filter has a pattern, and the property table gives it as Filter's default.
const char* const kDefaultFilter = "Alle Dateien (*.*)|*.*";
const char* const kDefaultTitle = "Durchsuchen";
// Width in pixels of the side area that the two picture dialog kinds set aside for the preview.
const int32_t kPreviewWidth = 160;

// A name with a blank goes in double quotes, and so does one that would be
// read as quoted or trimmed, so NameOfEditText reads every name back whole.
std::string QuotedIfBlank(const std::string& Name) {
  // A leading quote alone forces quoting: the name "x (starting with a quote) becomes ""x", and
  // NameOfEditText strips the outer pair back to "x. An empty name stays empty and unquoted.
  bool quote = !Name.empty() && Name[0] == '"';
  // Every byte up to the space counts, control characters included, because Trim in NameOfEditText
  // would drop them at the ends. UTF-8 lead and trail bytes are above 127 after the cast, so they
  // never force quotes.
  for (char c : Name) quote = quote || static_cast<unsigned char>(c) <= ' ';
  return quote ? '"' + Name + '"' : Name;
}

// One pair of quotes around a dropped name goes; the rest is the name.
std::string Unquoted(std::string Name) {
  // Both ends must be quotes and there must be at least two characters, so a lone quote is kept as
  // the name.
  if (Name.size() >= 2 && Name.front() == '"' && Name.back() == '"') Name = Name.substr(1, Name.size() - 2);
  return Name;
}

// Splits at every ';' with no trimming and keeps empty pieces: "a;;b" gives "a", "" and "b", and
// an empty text gives one empty item. LongName and ShortName drop the pieces whose conversion
// comes back empty.
std::vector<std::string> SplitDirs(const std::string& Text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= Text.size(); ++i)
    if (i == Text.size() || Text[i] == ';') {
      out.push_back(Text.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// Only the program part of SplitProgramAndParams is kept; whatever follows it as parameters is
// dropped.
std::string FirstItem(const std::string& Text) {
  std::string program, params;
  SplitProgramAndParams(Text, program, params);
  return program;
}
}  // namespace

std::string NameOfEditText(const std::string& Text, bool Folder) {
  // An existing path wins before any trimming or unquoting, so a real name with blanks at its ends
  // or quotes in it is returned as it stands.
  if (Folder ? DirectoryExists(Text) : FileExists(Text)) return Text;
  const std::string t = Trim(Text);
  // Only the outer pair goes: `"  my file "` returns `  my file ` with its inner blanks kept.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
  // A quoted name with something after it, as a program and its parameters.
  if (!t.empty() && t.front() == '"') return FirstItem(t);
  // A name typed without quotes is taken whole, blanks inside included.
  return t;
}

bool FileNameIsValid(const std::string& Name) {
  // A std::string can carry embedded NULs that a C path would cut short, so the search for '\0'
  // rejects such names.
  return !Name.empty() && Name.find('\0') == std::string::npos;
}

void MakeFileEditGlyph(TBitmap& Glyph) {
  // An open folder, 14 x 12, on transparent olive.
  Glyph.SetSize(14, 12);
  TCanvas& c = Glyph.Canvas();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clOlive);
  // The whole 14 x 12 field gets the background colour first. The yellow body, the black outline
  // and tab, and the line at y 6 for the open flap are drawn over it.
  c.FillRect(Rect(0, 0, 14, 12));
  c.Brush().SetColor(clYellow);
  c.FillRect(Rect(1, 3, 12, 11));
  c.Brush().SetColor(clBlack);
  c.FrameRect(Rect(0, 2, 13, 12));
  c.FrameRect(Rect(0, 1, 5, 3));
  c.Pen().SetColor(clBlack);
  c.MoveTo(3, 6);
  c.LineTo(13, 6);
}

// ---- TFileDirEdit ----

TFileDirEdit::TFileDirEdit(TComponent* AOwner) : TCustomComboEdit(AOwner) { SetGlyphKind(gkDefault); }

TFileDirEdit::~TFileDirEdit() {
  // Registration is undone only while a window exists, because UpdateDropTarget registers only on
  // an allocated handle.
  if (FAcceptFiles && HandleAllocated()) AcceptDropFiles(this, nullptr);
}

void TFileDirEdit::DefaultGlyph(TBitmap& Glyph) { MakeFileEditGlyph(Glyph); }

void TFileDirEdit::SetAcceptFiles(bool Value) {
  // Setting the same value returns early, so the drop target is not registered again.
  if (Value == FAcceptFiles) return;
  FAcceptFiles = Value;
  UpdateDropTarget();
}

void TFileDirEdit::UpdateDropTarget() {
  // Without a handle nothing is registered yet. CreateWnd calls this again once the window exists,
  // so the setting takes effect then.
  if (!HandleAllocated()) return;
  if (!FAcceptFiles) {
    AcceptDropFiles(this, nullptr);
    return;
  }
  // The handler captures this. Turning AcceptFiles off and the destructor both replace it with
  // nullptr.
  AcceptDropFiles(this, [this](TObject*, const TStrings& Files) {
    std::vector<std::string> names;
    // The platform's TStrings is copied into a vector, the form that FilesDropped and
    // ReceptFileDir work on.
    for (int32_t i = 0; i < Files.Count(); ++i) names.push_back(Files.Get(i));
    FilesDropped(names);
  });
}

void TFileDirEdit::CreateWnd() {
  TCustomComboEdit::CreateWnd();
  // The base creates the handle first; registering afterwards ties the drop target to the window
  // just made, including a re-created one.
  UpdateDropTarget();
}

void TFileDirEdit::FilesDropped(const std::vector<std::string>& Files) {
  // Each drop replaces the earlier list instead of adding to it.
  ClearFileList();
  // Without FMultipleDirs only the first name is used: three dropped files give n = 1. An empty
  // drop gives n = 0, and OnDropFiles still fires.
  const size_t n = FMultipleDirs ? Files.size() : std::min<size_t>(Files.size(), 1);
  for (size_t i = 0; i < n; ++i) {
    // Taken whole: names and paths here run far beyond 255 bytes.
    ReceptFileDir(Unquoted(Files[i]));
  }
  // Fires once, after every name has been received.
  if (OnDropFiles) OnDropFiles(this);
}

void TFileDirEdit::DoAfterDialog(std::string& FileName, bool& Action) {
  if (OnAfterDialog) OnAfterDialog(this, FileName, Action);
}

void TFileDirEdit::DoBeforeDialog(std::string& FileName, bool& Action) {
  if (OnBeforeDialog) OnBeforeDialog(this, FileName, Action);
}

const TPropertyTable& TFileDirEdit::PropertyTable() const {
  // The table is built once, on the first call, on top of the base class table. C++ makes the
  // initialisation of the local static thread-safe.
  static const auto& table = TPropertyTable::Make<TFileDirEdit>(TCustomComboEdit::PropertyTable(), [](auto& p) {
    // AcceptFiles goes through its setter, so a loaded value also registers the drop target.
    p.Bool("AcceptFiles", &TFileDirEdit::AcceptFiles, &TFileDirEdit::SetAcceptFiles);
    p.Method("OnBeforeDialog");
    p.Method("OnAfterDialog");
    p.Method("OnDropFiles");
  });
  return table;
}

// ---- TFilenameEdit ----

TFilenameEdit::TFilenameEdit(TComponent* AOwner)
    : TFileDirEdit(AOwner), FFilter(kDefaultFilter), FDialogTitle(kDefaultTitle) {}

// Folder is false, so only an existing file, not a folder, is taken unchanged.
std::string TFilenameEdit::FileName() const { return NameOfEditText(FText); }

void TFilenameEdit::SetFileName(const std::string& Value) {
  // An empty value is allowed and clears the edit.
  if (!Value.empty() && !FileNameIsValid(Value))
    throw EInvalidFileName(Format("Ungültiger Dateiname - %s", Value));
  SetText(QuotedIfBlank(Value));
  // A name set here drops the list of earlier multi-selected or dropped names.
  ClearFileList();
}

void TFilenameEdit::SetDialogOptions(TOpenOptions Value) {
  FDialogOptions = Value;
  // Choosing multi-select in the dialog options also lets drops take several names, since
  // FilesDropped reads FMultipleDirs.
  FMultipleDirs = Value.Contains(ofAllowMultiSelect);
}

std::string TFilenameEdit::LongName() const { return ToLongPath(FileName()); }

std::string TFilenameEdit::ShortName() const { return ToShortPath(FileName()); }

std::string TFilenameEdit::DialogFilter() const {
  std::string out;
  // The entries (Text, *.txt), ("", *.log) and (Empty, " ") give "Text|*.txt|*.log|*.log". The
  // blank pattern is dropped, and the missing description is replaced by the pattern.
  for (const auto& [description, pattern] : SplitDialogFilter(FFilter)) {
    if (Trim(pattern).empty()) continue;  // an entry without a pattern would show nothing
    if (!out.empty()) out += '|';
    out += (description.empty() ? pattern : description) + '|' + pattern;
  }
  // When every entry was dropped, the dialog still gets the default filter.
  return out.empty() ? kDefaultFilter : out;
}

void TFilenameEdit::ButtonClick() {
  TFileDirEdit::ButtonClick();
  // The dialog starts from the unquoted name, which OnBeforeDialog may change or veto through
  // action.
  std::string temp = FileName();
  bool action = true;
  DoBeforeDialog(temp, action);
  if (!action) return;
  TFileDialogRequest r;
  // Both save kinds open a save dialog; both picture kinds also get the preview further down.
  r.Save = FDialogKind == dkSave || FDialogKind == dkSavePicture;
  r.MultiSelect = FDialogOptions.Contains(ofAllowMultiSelect);
  r.FileMustExist = FDialogOptions.Contains(ofFileMustExist);
  r.OverwritePrompt = FDialogOptions.Contains(ofOverwritePrompt);
  r.Title = FDialogTitle;
  r.Filter = DialogFilter();
  r.FilterIndex = FFilterIndex;
  r.DefaultExt = FDefaultExt;
  r.History = FHistoryList;
  r.FileNameCombo = FFileEditStyle == fsComboBox;
  // A name the system cannot take is not handed over.
  if (FileNameIsValid(temp)) {
    // For "/home/u/a.txt" the folder "/home/u" becomes FInitialDir and the full path is proposed.
    // For "/home/u/" the file part is empty, so no name is proposed. An invalid temp leaves both
    // alone.
    const std::string dir = ExtractFileDir(temp);
    // A folder that does not exist keeps the earlier FInitialDir.
    if (!dir.empty() && DirectoryExists(dir)) FInitialDir = dir;
    const std::string file = ExtractFileName(temp);
    r.FileName = file.empty() || !FileNameIsValid(file) ? std::string() : temp;
  }
  r.InitialDir = FInitialDir;
  // The picture kinds show the chosen picture beside the files, as the platform's picture dialogs do.
  std::unique_ptr<TImage> preview;
  // preview is owned by this call and freed when ButtonClick returns. OnShow creates it inside the
  // dialog's side area; until then OnSelectionChange finds it null and returns.
  if (FDialogKind == dkOpenPicture || FDialogKind == dkSavePicture) {
    r.SideWidth = kPreviewWidth;
    r.OnShow = [&preview](TFileDialogSession& S) {
      preview = std::make_unique<TImage>(nullptr);
      preview->SetAlign(alClient);
      preview->SetCenter(true);
      preview->SetProportional(true);
      preview->SetParent(S.SideArea());
    };
    r.OnSelectionChange = [&preview](TFileDialogSession& S) {
      if (!preview) return;
      const std::string path = S.CurrentPath();
      try {
        // A path that is no existing file, such as a folder or a typed name, empties the preview.
        if (FileExists(path)) preview->Picture().LoadFromFile(path);
        else preview->Picture().Assign(nullptr);
      } catch (const Exception&) {
        preview->Picture().Assign(nullptr);  // no picture we can read: an empty preview
      }
    };
  }
  TFileDialogResult result;
  // A cancel or an empty result counts as no action, but OnAfterDialog still runs and may set
  // Action back to true.
  action = RunFileDialog(r, result) && !result.Files.empty();
  if (action) {
    // Only the first chosen name goes into the text; the others are kept in FFiles when
    // multi-select is on.
    temp = result.Files.front();
    FFilterIndex = result.FilterIndex;
  }
  // Focus returns to the edit before OnAfterDialog runs.
  if (CanFocus()) SetFocus();
  DoAfterDialog(temp, action);
  if (!action) return;
  // When OnAfterDialog has turned a cancel into an action, temp is the earlier name or the
  // handler's one. result.Files is then empty, so FFiles empties and FInitialDir stays as it was.
  SetText(QuotedIfBlank(temp));
  FModified = true;
  FFiles = r.MultiSelect ? result.Files : std::vector<std::string>();
  if (!result.Files.empty()) FInitialDir = ExtractFileDir(result.Files.front());
  // The newest name first, each once.
  FHistoryList.erase(std::remove(FHistoryList.begin(), FHistoryList.end(), temp), FHistoryList.end());
  // History {b, a} with a chosen becomes {a, b}.
  FHistoryList.insert(FHistoryList.begin(), temp);
}

void TFilenameEdit::ReceptFileDir(const std::string& AFileName) {
  // SetFileName clears FFiles, so only the first name received sets the text and later ones are
  // only appended. Dropping a and b with FMultipleDirs gives the text a and FFiles {a, b}. A name
  // with a NUL throws EInvalidFileName here.
  if (FFiles.empty()) SetFileName(AFileName);
  if (FMultipleDirs) FFiles.push_back(AFileName);
}

const TPropertyTable& TFilenameEdit::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TFilenameEdit>(TFileDirEdit::PropertyTable(), [](auto& p) {
    p.Enum("DialogKind", &TFilenameEdit::DialogKind, &TFilenameEdit::SetDialogKind,
           {"dkOpen", "dkSave", "dkOpenPicture", "dkSavePicture"});
    p.String("DefaultExt", &TFilenameEdit::DefaultExt, &TFilenameEdit::SetDefaultExt);
    p.Enum("FileEditStyle", &TFilenameEdit::FileEditStyle, &TFilenameEdit::SetFileEditStyle,
           {"fsEdit", "fsComboBox"});
    p.String("FileName", &TFilenameEdit::FileName, &TFilenameEdit::SetFileName);
    // With Default, a Filter equal to kDefaultFilter counts as the default value.
    p.String("Filter", &TFilenameEdit::Filter, &TFilenameEdit::SetFilter).Default(kDefaultFilter);
    p.Integer("FilterIndex", &TFilenameEdit::FilterIndex, &TFilenameEdit::SetFilterIndex);
    p.String("InitialDir", &TFilenameEdit::InitialDir, &TFilenameEdit::SetInitialDir);
    p.String("DialogTitle", &TFilenameEdit::DialogTitle, &TFilenameEdit::SetDialogTitle).Default(kDefaultTitle);
    // DialogOptions is stored only when it differs from {ofHideReadOnly}, the value the
    // constructor gives. The names run in the enumerator order of TOpenOptions.
    p.Set("DialogOptions", &TFilenameEdit::DialogOptions, &TFilenameEdit::SetDialogOptions,
          {"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
           "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
           "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
           "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing"})
        .StoredIf([](const TFilenameEdit& E) { return E.DialogOptions() != TOpenOptions{ofHideReadOnly}; });
  });
  return table;
}

// ---- TDirectoryEdit ----

TDirectoryEdit::TDirectoryEdit(TComponent* AOwner) : TFileDirEdit(AOwner) {}

// Folder is true, so an existing directory is taken whole. The text is unquoted as a whole, not
// piece by piece.
std::string TDirectoryEdit::Directory() const { return NameOfEditText(FText, true); }

std::string TDirectoryEdit::LongName() const {
  std::string out;
  // Each ';' piece is converted on its own. A piece whose conversion is empty is left out together
  // with its separator.
  for (const std::string& d : SplitDirs(Directory())) {
    const std::string l = ToLongPath(d);
    if (l.empty()) continue;
    if (!out.empty()) out += ';';
    out += l;
  }
  return out;
}

std::string TDirectoryEdit::ShortName() const {
  std::string out;
  for (const std::string& d : SplitDirs(Directory())) {
    const std::string s = ToShortPath(d);
    if (s.empty()) continue;
    if (!out.empty()) out += ';';
    out += s;
  }
  return out;
}

void TDirectoryEdit::ButtonClick() {
  TFileDirEdit::ButtonClick();
  std::string temp = Directory();
  bool action = true;
  DoBeforeDialog(temp, action);
  if (!action) return;
  // An empty start becomes FInitialDir, or "/" when that is empty too. A start that is not an
  // existing folder also falls back to "/".
  if (temp.empty()) temp = FInitialDir.empty() ? "/" : FInitialDir;
  if (!DirectoryExists(temp)) temp = "/";
  // The shell's chooser shows DialogText; the platform's own takes DialogOptions.
  if (FDialogKind == dkWin32) action = PickFolder(temp, FDialogText, 0);
  else action = SelectDirectory(temp, FDialogOptions, 0);
  if (CanFocus()) SetFocus();
  DoAfterDialog(temp, action);
  if (!action) return;
  SetSelLength(0);
  // With MultipleDirs the chosen folder is appended to the raw text: "/a" and a pick of "/b" give
  // "/a;/b". Without it the text is replaced.
  SetText(FMultipleDirs && !FText.empty() ? FText + ";" + temp : temp);
  FModified = true;
  // Only a folder that exists is remembered as the next starting point.
  if (DirectoryExists(temp)) FInitialDir = temp;
}

void TDirectoryEdit::ReceptFileDir(const std::string& AFileName) {
  // A dropped file stands for its folder. Anything else, an existing folder or a name that exists
  // as neither, is taken as it is, without quoting.
  const std::string dir = FileExists(AFileName) ? ExtractFileDir(AFileName) : AFileName;
  // With MultipleDirs and the text "/a", dropping "/b/x.txt" gives "/a;/b".
  SetText(FMultipleDirs && !FText.empty() ? FText + ";" + dir : dir);
}

const TPropertyTable& TDirectoryEdit::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TDirectoryEdit>(TFileDirEdit::PropertyTable(), [](auto& p) {
    // The names follow the enumerator order of TDirDialogKind.
    p.Enum("DialogKind", &TDirectoryEdit::DialogKind, &TDirectoryEdit::SetDialogKind, {"dkVCL", "dkWin32"});
    p.String("DialogText", &TDirectoryEdit::DialogText, &TDirectoryEdit::SetDialogText);
    p.Set("DialogOptions", &TDirectoryEdit::DialogOptions, &TDirectoryEdit::SetDialogOptions,
          {"sdAllowCreate", "sdPerformCreate", "sdPrompt"});
    p.String("InitialDir", &TDirectoryEdit::InitialDir, &TDirectoryEdit::SetInitialDir);
    p.Bool("MultipleDirs", &TDirectoryEdit::MultipleDirs, &TDirectoryEdit::SetMultipleDirs);
  });
  return table;
}

}  // namespace kv
