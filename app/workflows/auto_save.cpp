/*
 * Turns an auto-save parameter text into settings, a target folder and a file name, and saves a
 * picture under that name. AutoSaveImage reads the settings and resolves the folder. It then picks
 * a name by the "Exists" rule, reserving it on disk with an exclusive create before the imager
 * writes. A failed or aborted write restores the picture's file name and removes any empty
 * placeholder it created. Number is passed by reference so callers carry the count from picture to
 * picture, and a TAutoSaveRun remembers the names one run wrote. Tautosaveframe builds the
 * controls that produce the text and ties them to a settings store; EditFormatParams opens the
 * format dialog on a throwaway 1 x 1 picture.
 */
#include "app/workflows/auto_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "app/helpers/folder_helpers.h"
#include "app/main/main_form.h"
#include "app/params/file_kinds.h"
#include "app/params/format_params.h"
#include "app/params/param_strings.h"
#include "app/settings/form_storage1.h"
#include "components/controls/file_dir_edit.h"
#include "components/controls/kv_spin.h"
#include "imaging/formats/imager_io.h"
#include "imaging/views/image_control.h"
#include "imaging/views/io_previews.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/ui/button.h"
#include "platform/ui/std_controls.h"
#include "platform/rtl/sys_error.h"
#include "platform/rtl/path_beneath.h"

namespace kv {

namespace {

// Bounds the search for a free number: a folder never holds this many.
constexpr int32_t kMaxNumberTries = 1000000;
// The spin edit's maximum and the clamp on "Startnumber". Even with every try used, 999999999 +
// 1000000 = 1000999999 stays below the int32 limit of 2147483647, so the ++Number steps cannot
// overflow.
constexpr int32_t kMaxStartNumber = 999999999;

// Start name and extension go through this, so generated names come out in lower case.
std::string LowerAscii(std::string_view S) { return LowerCase(S); }

// Creates the file only when no file of the name exists: 0, or the errno.
int Reserve(const std::string& Name) {
  // O_CREAT with O_EXCL fails with EEXIST when the name exists, so checking and creating are one
  // step. The empty file is left for the writer to replace.
  const int fd = open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // errno is read straight after the failed open, before any other call could change it.
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

[[noreturn]] void FailReserve(const std::string& Name, int Err) {
  // The reason comes from the errno, for example EACCES for a folder without write permission.
  throw EAutoSaveError("Kann " + Name + " nicht speichern: " + SysErrorMessage(Err));
}

// The page of the format parameters dialog (its SetupPages bits).
int32_t ParamsPage(const std::string& Type) {
  // Upper-cased so "jpg" and "JPG" pick the same page; any type not listed falls back to 2.
  const std::string t = UpperCase(Type);
  if (t == "JPG") return 4;
  if (t == "TIF") return 8;
  if (t == "GIF") return 16;
  if (t == "BMP") return 32;
  if (t == "PCX") return 64;
  if (t == "PNG") return 128;
  if (t == "TGA") return 256;
  return 2;
}

}  // namespace

// Each key has the same default as the TAutoSaveSettings member it fills, so a missing key and an
// empty text give the default record.
TAutoSaveSettings ReadAutoSaveSettings(std::string_view Text) {
  TAutoSaveSettings s;
  s.Directory = ReadParamString(Text, "Directory", "");
  s.Startfile = ReadParamString(Text, "Startfile", "unbenannt");
  // The number field's range: counting on from there cannot overflow.
  s.Startnumber = std::clamp(ReadParamInt(Text, "Startnumber", 1), 0, kMaxStartNumber);
  s.Type = ReadParamString(Text, "Type", "JPG");
  const int32_t exists = ReadParamInt(Text, "Exists", 0);
  // Only 1 and 2 become overwrite and skip. A 0, a negative or a stray value such as 7 gives
  // aseNewNumber, so the cast never yields a value outside the enum.
  s.Exists = (exists == 1 || exists == 2) ? TAutoSaveExists(exists) : aseNewNumber;
  s.KeepDirectory = ReadParamBool(Text, "KeepDirectory", false);
  s.KeepStartfile = ReadParamBool(Text, "KeepStartfile", false);
  // Without the key the source's own extension and format are kept.
  s.KeepParams = ReadParamBool(Text, "KeepParams", true);
  return s;
}

namespace {

// The folder results go to. An empty "Directory" means the picture's own
// folder and a relative one lies beneath it (beneath the pictures folder for
// a picture never saved): never the process's working folder. Empty when
// there is no folder at all.
std::string TargetFolder(const TAutoSaveSettings& S, const std::string& SourceName) {
  const std::string sourceFolder = ExtractFilePath(SourceName);
  const std::string directory = Trim(S.Directory);
  std::string folder;
  // Cases in order: keep-folder or an empty Directory takes the source folder when there is one.
  // Otherwise a Directory starting with '/' is used as it stands, and a relative one is appended
  // to the source folder, or to ImagesFolder for a never-saved picture. Keep-folder on an unsaved
  // picture therefore falls through to Directory.
  if ((S.KeepDirectory || directory.empty()) && !sourceFolder.empty())
    folder = sourceFolder;
  else if (!directory.empty() && directory[0] == '/')
    folder = directory;
  else if (!directory.empty())
    folder = IncludeBackslash(sourceFolder.empty() ? ImagesFolder() : sourceFolder) + directory;
  // Only a non-empty folder gets the trailing separator; empty stays empty, the "no folder" signal
  // AutoSaveImage refuses.
  return folder.empty() ? folder : IncludeBackslash(folder);
}

// The name in Folder; Numbered asks for the numbered form of a kept name
// even when no file of the plain one exists.
std::string NameIn(const TAutoSaveSettings& S, const std::string& Folder, const std::string& SourceName,
                   int32_t Number, bool Numbered) {
  // The source's name without folder or extension; empty for a picture never saved.
  const std::string sourceBase = ChangeFileExt(ExtractFileName(SourceName), "");
  // A picture that was never saved has no name to keep: it is numbered like any other.
  const bool keepName = S.KeepStartfile && !sourceBase.empty();
  const std::string number = IntToStr(Number);
  // Example: Startfile "Scan", Number 7, Type "JPG" without KeepParams gives "scan-7.jpg".
  std::string base = keepName ? sourceBase : LowerAscii(S.Startfile) + "-" + number;
  const std::string ext = LowerAscii(S.KeepParams ? ExtractFileExt(SourceName) : "." + S.Type);
  std::string name = Folder + base + ext;
  // Renumbering cuts trailing digits and then one '-': "holiday-3" with Number 12 becomes
  // "holiday-12", "img007" becomes "img-12". With aseNewNumber a kept name that is still free is
  // used unnumbered.
  if (keepName && (Numbered || (S.Exists == aseNewNumber && FileExists(name)))) {
    while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
    if (!base.empty() && base.back() == '-') base.pop_back();
    name = Folder + base + "-" + number + ext;
  }
  return name;
}

}  // namespace

// Only predicts the name: nothing is reserved and the folder check of AutoSaveImage is not made.
std::string AutoSaveFileName(const std::string& SourceName, std::string_view Text, int32_t Number) {
  const TAutoSaveSettings s = ReadAutoSaveSettings(Text);
  return NameIn(s, TargetFolder(s, SourceName), SourceName, Number, false);
}

std::string AutoSaveName(TImager& Image, std::string_view Text, int32_t Number) {
  return AutoSaveFileName(Image.IOParams().FileName, Text, Number);
}

TAutoSaveResult AutoSaveImage(TImager& Image, std::string_view Text, int32_t& Number, std::string* SavedName,
                              TAutoSaveRun* Run) {
  const TAutoSaveSettings s = ReadAutoSaveSettings(Text);
  // A negative Number starts at "Startnumber"; the clamp keeps a caller's count in the range the
  // overflow bound assumes.
  if (Number < 0) Number = s.Startnumber;
  Number = std::min(Number, kMaxStartNumber);
  const std::string source = Image.IOParams().FileName;
  const std::string folder = TargetFolder(s, source);
  // Raised before any name is built or file touched.
  if (folder.empty()) throw EAutoSaveError("Kein Zielordner zum Speichern angegeben");

  // State shared by the lambdas: numbered forces the numbered form of a kept name, reserved marks
  // a placeholder this call created, and advance marks that Number must end one past the written
  // name.
  std::string name;
  bool numbered = false;
  bool reserved = false;
  bool advance = false;
  // Every written name stays in the target folder: a start name such as
  // "../x" is refused, not followed.
  auto nameOf = [&] {
    name = NameIn(s, folder, source, Number, numbered);
    if (!LiesBeneath(folder, name))
      throw EAutoSaveError("Der Dateiname \"" + name + "\" liegt nicht im Zielordner \"" + folder + "\"");
  };
  // The first free name from Number on, created at once so no other saver takes it.
  auto takeFreeName = [&] {
    // Example: from Number 5 with "scan-5.jpg" and "scan-6.jpg" present, "scan-7.jpg" is reserved,
    // and after the save Number is 8.
    for (int32_t tries = 0; tries < kMaxNumberTries; ++tries) {
      nameOf();
      const int err = Reserve(name);
      if (err == 0) {
        reserved = true;
        advance = true;
        return;
      }
      // Errors other than an existing file, such as a missing folder, stop at once instead of
      // counting on.
      if (err != EEXIST) FailReserve(name, err);
      ++Number;
    }
    throw EAutoSaveError("Kein freier Dateiname für " + name);
  };
  // Overwriting and skipping concern files that were there before the run: a
  // name this run has written goes to the next number, so every picture of a
  // run keeps its own file.
  auto passOverOwnNames = [&] {
    // The plain name first; if this run has not written it, overwriting or skipping applies to it
    // as it is.
    nameOf();
    if (!Run || !Run->Written.count(name)) return;
    // Names found here are only checked against the run, not reserved; one that exists on disk is
    // then overwritten or skipped as before.
    numbered = true;
    for (int32_t tries = 0; tries < kMaxNumberTries; ++tries) {
      nameOf();
      if (!Run->Written.count(name)) return;
      ++Number;
    }
    throw EAutoSaveError("Kein freier Dateiname für " + name);
  };

  switch (s.Exists) {
    case aseNewNumber:
      takeFreeName();
      break;
    case aseOverwrite: {
      passOverOwnNames();
      // A free name is reserved so a failed write can drop it. On EEXIST reserved stays false, so
      // a failure leaves the old file in place.
      const int err = Reserve(name);
      if (err == 0) reserved = true;
      else if (err != EEXIST) FailReserve(name, err);
      break;
    }
    case aseSkip: {
      passOverOwnNames();
      const int err = Reserve(name);
      // Returns before writing: Number and the run's names stay unchanged.
      if (err == EEXIST) return asrSkipped;
      if (err != 0) FailReserve(name, err);
      reserved = true;
      break;
    }
  }

  // An empty placeholder of ours must not stay behind as a broken picture.
  auto dropPlaceholder = [&] {
    // Only a file this call created is removed, never one that existed before.
    if (reserved) unlink(name.c_str());
  };
  // ReadFormatParams and the save take the new name, so the old one is kept to restore after a
  // failure.
  const std::string previousName = Image.IOParams().FileName;
  // The save reports to the main window's progress bar, whatever window the picture is in.
  if (form1) Image.SetOnProgress([](TObject* Sender, int32_t Percent) { form1->onprogressany(Sender, Percent); });
  try {
    // The format keys of the text are read for the kind given by the name's extension.
    ReadFormatParams(Text, Image.IOParams(), name);
    Image.SaveToFileByExtension(name);
  } catch (const std::exception& e) {
    Image.IOParams().FileName = previousName;
    dropPlaceholder();
    throw EAutoSaveError("Kann " + name + " nicht speichern: " + ExceptionText(e));
  }
  // An abort does not throw, so it is checked after the save and handled like a failure; the
  // reason is appended only when there is one.
  if (Image.IO()->Aborted()) {
    Image.IOParams().FileName = previousName;
    dropPlaceholder();
    const std::string& reason = Image.IO()->AbortReason();
    throw EAutoSaveError("Kann " + name + " nicht speichern" + (reason.empty() ? "" : ": " + reason));
  }
  // Only aseNewNumber moves on; overwrite and skip leave Number as it is, and a run's own names
  // are passed over anyway.
  if (advance) ++Number;
  // Recorded only after a successful save, so a failed name is not passed over later.
  if (Run) Run->Written.insert(name);
  if (SavedName) *SavedName = name;
  return asrSaved;
}

// ---- the frame ----

Tautosaveframe::Tautosaveframe(TComponent* AOwner) : TFrame(AOwner) {
  // Controls are laid out with fixed bounds. Each "wie vorher" box re-runs UpdateKeepStates on
  // click, so a kept value disables its own control.
  SetName("autosaveframe");
  SetBounds(0, 0, 420, 150);
  auto label = [this](const std::string& Caption, int32_t X, int32_t Y) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetCaption(Caption);
    l->SetBounds(X, Y + 3, 90, 17);
    return l;
  };
  auto check = [this](const char* Name, int32_t Y) {
    auto* c = new TCheckBox(this);
    c->SetName(Name);
    c->SetParent(this);
    c->SetCaption("wie vorher");
    c->SetBounds(320, Y, 95, 21);
    c->OnClick = [this](TObject*) { UpdateKeepStates(); };
    return c;
  };
  Label1 = label("Verzeichnis", 5, 5);
  DirectoryEdit1 = new TDirectoryEdit(this);
  DirectoryEdit1->SetName("DirectoryEdit1");
  DirectoryEdit1->SetParent(this);
  DirectoryEdit1->SetBounds(100, 5, 215, 23);
  DirectoryEdit1->SetText(ImagesFolder());
  CheckBox2 = check("CheckBox2", 5);

  Label2 = label("Startdatei", 5, 35);
  Edit3 = new TEdit(this);
  Edit3->SetName("Edit3");
  Edit3->SetParent(this);
  Edit3->SetBounds(100, 35, 120, 23);
  Edit3->SetText("Unbenannt");
  Label3 = label("-", 225, 35);
  Label3->SetBounds(225, 38, 10, 17);
  KvSpinEdit6 = new TKvSpinEdit(this);
  KvSpinEdit6->SetName("KvSpinEdit6");
  KvSpinEdit6->SetParent(this);
  KvSpinEdit6->SetBounds(240, 35, 75, 23);
  KvSpinEdit6->SetMinValue(0);
  // The same bound as kMaxStartNumber, which ReadAutoSaveSettings clamps to.
  KvSpinEdit6->SetMaxValue(999999999);
  KvSpinEdit6->SetValue(1);
  CheckBox3 = check("CheckBox3", 35);

  Label4 = label("Grafikformat", 5, 65);
  mycombobox2 = new TComboBox(this);
  mycombobox2->SetName("mycombobox2");
  mycombobox2->SetParent(this);
  mycombobox2->SetBounds(100, 65, 130, 23);
  for (const std::string& t : WritableFormatShortNames()) mycombobox2->AddItem(t);
  mycombobox2->SetItemIndex(0);
  ParamsButton = new TButton(this);
  ParamsButton->SetName("ParamsButton");
  ParamsButton->SetParent(this);
  ParamsButton->SetCaption("Parameter...");
  ParamsButton->SetBounds(235, 65, 80, 23);
  ParamsButton->OnClick = [this](TObject* Sender) { ParamsButtonClick(Sender); };
  CheckBox4 = check("CheckBox4", 65);

  Label5 = label("Falls Datei existiert", 5, 95);
  Label5->SetBounds(5, 98, 130, 17);
  mycombobox3 = new TComboBox(this);
  mycombobox3->SetName("mycombobox3");
  mycombobox3->SetParent(this);
  mycombobox3->SetBounds(140, 95, 175, 23);
  // The item order matches TAutoSaveExists 0, 1, 2, since GetParams writes the item index as
  // "Exists".
  mycombobox3->SetItems({"Nummer erhöhen", "Überschreiben", "nicht speichern"});
  mycombobox3->SetItemIndex(0);

  formstorage1 = new tformstorage1(this);
  formstorage1->SetName("formstorage1");
  // Values are registered between BeginLoading and Loaded; each starts from its control, OnSave
  // reads the control and OnRestore writes it.
  formstorage1->BeginLoading();
  struct TSlot {
    const char* Name;
    std::function<std::string()> Get;
    std::function<void(const std::string&)> Set;
  };
  auto boolSlot = [](TCheckBox* C) {
    return std::make_pair([C] { return std::string(C->Checked() ? "1" : "0"); },
                          [C](const std::string& V) { C->SetChecked(StrToIntDef(Trim(V), 0) != 0 || SameText(Trim(V), "True")); });
  };
  auto indexSlot = [](TComboBox* C) {
    return std::make_pair([C] { return IntToStr(C->ItemIndex()); },
                          [C](const std::string& V) {
                            // A non-number keeps the current index and an out-of-range one is
                            // ignored, so a stored index past a shorter format list changes
                            // nothing.
                            const int32_t i = StrToIntDef(Trim(V), C->ItemIndex());
                            if (i >= 0 && i < C->Count()) C->SetItemIndex(i);
                          });
  };
  const auto b2 = boolSlot(CheckBox2), b3 = boolSlot(CheckBox3), b4 = boolSlot(CheckBox4);
  const auto c2 = indexSlot(mycombobox2), c3 = indexSlot(mycombobox3);
  const TSlot slots[] = {
      {"DirectoryEdit1.Text", [this] { return DirectoryEdit1->Text(); },
       [this](const std::string& V) { DirectoryEdit1->SetText(V); }},
      {"CheckBox2.Checked", b2.first, b2.second},
      {"CheckBox3.Checked", b3.first, b3.second},
      {"CheckBox4.Checked", b4.first, b4.second},
      {"Edit3.Text", [this] { return Edit3->Text(); }, [this](const std::string& V) { Edit3->SetText(V); }},
      {"mycombobox2.Itemindex", c2.first, c2.second},
      {"mycombobox3.Itemindex", c3.first, c3.second},
      {"KvSpinEdit6.Value", [this] { return IntToStr(KvSpinEdit6->AsInteger()); },
       [this](const std::string& V) { KvSpinEdit6->SetValue(StrToIntDef(Trim(V), 1)); }},
      {"Params", [this] { return FParams; },
       [this](const std::string& V) {
         // The restored text is normalised at once through ApplyParams.
         FParams = V;
         ApplyParams();
       }},
  };
  for (const TSlot& slot : slots) {
    TStoredValue* v = formstorage1->StoredValues().Add();
    v->SetName(slot.Name);
    v->SetValue(TVariant(slot.Get()));
    v->OnSave = [get = slot.Get](TObject*, TVariant& Value) { Value = TVariant(get()); };
    v->OnRestore = [set = slot.Set](TObject*, TVariant& Value) { set(Value.AsString()); };
  }
  formstorage1->Loaded();
  // Run after Loaded, so the restored boxes decide which controls are enabled.
  UpdateKeepStates();
}

std::string Tautosaveframe::ChosenType() const {
  const int32_t i = mycombobox2->ItemIndex();
  // With no item selected (index -1) the type is "JPG".
  return i >= 0 && i < mycombobox2->Count() ? mycombobox2->Item(i) : std::string("JPG");
}

void Tautosaveframe::GetParams(std::string& Out) const {
  // No selection in the existing-file box writes 0, the aseNewNumber rule.
  Out = WriteParamString("Directory", DirectoryEdit1->Directory()) + WriteParamString("Startfile", Edit3->Text()) +
        WriteParamInt("Startnumber", KvSpinEdit6->AsInteger()) + WriteParamString("Type", ChosenType()) +
        WriteParamInt("Exists", std::max(0, mycombobox3->ItemIndex())) +
        WriteParamBool("KeepDirectory", CheckBox2->Checked()) +
        WriteParamBool("KeepStartfile", CheckBox3->Checked()) + WriteParamBool("KeepParams", CheckBox4->Checked()) +
        FParams;
}

std::string Tautosaveframe::GetParams() const {
  std::string out;
  GetParams(out);
  return out;
}

void Tautosaveframe::SetControlsEnabled(bool On) {
  FEnabled = On;
  // Everything is switched first, then UpdateKeepStates disables what the kept boxes replace.
  for (int32_t i = 0; i < ControlCount(); ++i) Controls(i)->SetEnabled(On);
  UpdateKeepStates();
}

void Tautosaveframe::UpdateKeepStates() {
  // While the frame is disabled every control stays off, whatever the boxes say.
  if (!FEnabled) return;
  DirectoryEdit1->SetEnabled(!CheckBox2->Checked());
  const bool name = !CheckBox3->Checked();
  Edit3->SetEnabled(name);
  Label3->SetEnabled(name);
  KvSpinEdit6->SetEnabled(name);
  const bool format = !CheckBox4->Checked();
  mycombobox2->SetEnabled(format);
  ParamsButton->SetEnabled(format);
}

// The stored text read into a fresh record of the chosen kind and written
// back: keys of another kind, or broken ones, do not travel on.
void Tautosaveframe::ApplyParams() {
  // An empty text stays empty rather than becoming a full set of defaults.
  if (FParams.empty()) return;
  TImagerIO io(nullptr);
  // Only the extension of this name matters: it tells the reader and writer which kind of keys to
  // use.
  const std::string dummy = "dummy." + LowerCase(ChosenType());
  ReadFormatParams(FParams, io.Params(), dummy);
  FParams = WriteFormatParams(io.Params(), dummy);
}

void Tautosaveframe::ParamsButtonClick(TObject*) { EditFormatParams(FParams, ChosenType()); }

bool EditFormatParams(std::string& Params, const std::string& Type) {
  // The previews dialog maker is installed once, on first use.
  if (!IOPreviewsDialogMaker()) InstallIOPreviewsDialog();
  TImagerIO io(nullptr);
  // The dialog works on a picture, so a 1 x 1, 24-bit bitmap stands in.
  TBitmap one(1, 1, pf24bit);
  io.AttachBitmap(&one);
  const std::string dummy = "dummy." + LowerCase(Type);
  ReadFormatParams(Params, io.Params(), dummy);
  io.Params().FileName = dummy;
  // Cancelling leaves Params exactly as passed in.
  if (!io.ShowPreviewsDialog(ParamsPage(Type))) return false;
  Params = WriteFormatParams(io.Params(), dummy);
  return true;
}

}  // namespace kv
