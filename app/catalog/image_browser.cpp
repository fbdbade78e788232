/*
 * A folder browser of image files. On the left are a folder tree and combo; on the right are view
 * and sort menu buttons, a speed bar of file actions and a catalog frame that lists the chosen
 * folder's images. Changing the folder fills the frame through ListImageSource and resorts it by
 * the stored "BrowserSort". The file actions work on the grid's selection together with its sound
 * and text comment files. They run inside ListAfter, which lists the folder again and resets the
 * progress bar even when the action throws. ShowImageBrowser keeps one Tbrowserform in TheBrowser,
 * and that form's destructor clears it.
 */
#include "app/catalog/image_browser.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "app/actions/input_memo.h"
#include "app/catalog/catalog_frame.h"
#include "app/catalog/catalog_menus.h"
#include "app/catalog/catalog_sort.h"
#include "app/catalog/image_source.h"
#include "app/catalog/thumbnail_cache.h"
#include "app/helpers/folder_helpers.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "app/settings/form_storage1.h"
#include "app/tools/lossless_jpeg.h"
#include "components/controls/file_dir_edit.h"
#include "components/shell/shell_context_menu.h"
#include "components/shell/system_combo_box.h"
#include "components/shell/system_tree_view.h"
#include "components/controls/kv_splitter.h"
#include "components/speedbar/speed_bar.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menus.h"
#include "platform/ui/panel.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/theme_icons.h"
#include "platform/rtl/sys_error.h"
#include "platform/system/file_transfer.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

// The single browser window ShowImageBrowser creates and then reuses.
Tbrowserform* TheBrowser = nullptr;

// An empty folder stays empty; "/a" and "/a/" both become "/a/", so folders compare equal either
// way.
std::string WithSlash(std::string Folder) {
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder;
}

// Parent folder with a trailing slash: "/p/x.jpg" gives "/p/".
std::string FolderOf(const std::string& Path) { return WithSlash(fs::path(Path).parent_path().string()); }

// The files with their sound and text comments, those that exist.
std::vector<std::string> WithComments(const std::vector<std::string>& Files) {
  // Each file is followed directly by its comment files, so the input order is kept.
  std::vector<std::string> out;
  for (const std::string& f : Files) {
    out.push_back(f);
    for (const std::string& c : CommentFilesOf(f)) out.push_back(c);
  }
  return out;
}

// The desktop theme's icon of each action, as the main window's speed bar has them
// (renaming takes the standard name's "insert text": few themes have an icon of its own for it).
const char* const kActionIcons[kBrowserActionCount] = {
    "edit-cut", "edit-copy", "edit-paste", "edit-delete", "insert-text", "object-rotate-right", "accessories-text-editor",
    "media-playback-start", "media-record"};

// Pixel size of the theme icons asked for on the speed bar buttons.
constexpr int32_t kGlyphSize = 16;

}  // namespace

// The captions are in the enum's order, one per action, so Action must be below
// kBrowserActionCount.
const char* BrowserActionCaption(TBrowserAction Action) {
  static const char* const captions[kBrowserActionCount] = {
      "Ausschneiden (zum Verschieben)", "Kopieren", "Einfügen", "Löschen", "Umbenennen",
      "Verlustfreie JPG-Transformation ...", "Textkommentar festlegen", "Tonkommentar abspielen",
      "Tonkommentar aufnehmen"};
  return captions[Action];
}

TBrowserFrame::TBrowserFrame(TComponent* AOwner) : TFrame(AOwner) {
  SetName("BrowserFrame");
  SetBounds(0, 0, 760, 520);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alLeft);
  Panel1->SetWidth(220);
  Panel1->SetBevelOuter(bvNone);
  // Made on the frame, the combo and the tree are linked: each shows the other's folder.
  TdfsSystemComboBox1 = new TdfsSystemComboBox(this);
  TdfsSystemComboBox1->SetName("TdfsSystemComboBox1");
  TdfsSystemComboBox1->SetParent(Panel1);
  TdfsSystemComboBox1->SetAlign(alTop);
  TdfsSystemTreeView1 = new TdfsSystemTreeView(this);
  TdfsSystemTreeView1->SetName("TdfsSystemTreeView1");
  TdfsSystemTreeView1->SetParent(Panel1);
  TdfsSystemTreeView1->SetAlign(alClient);
  TdfsSystemTreeView1->OnChange = [this](TObject*, TTreeNode*) { TreeChange(); };

  KvSplitter1 = new TKvSplitter(this);
  KvSplitter1->SetName("KvSplitter1");
  KvSplitter1->SetParent(this);
  KvSplitter1->SetAlign(alLeft);
  // Both Panel1 and the splitter align left; placing the splitter at the panel's width puts it to
  // the right of the panel.
  KvSplitter1->SetLeft(Panel1->Width());

  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetParent(this);
  Panel2->SetAlign(alTop);
  Panel2->SetHeight(28);
  Panel2->SetBevelOuter(bvNone);
  // Menu buttons are 84 pixels wide and 86 apart, starting at 2: x is 2, 88, then 174.
  int32_t left = 2;
  auto menuButton = [&](const char* Name, const char* Caption) {
    auto* b = new TSpeedButton(this);
    b->SetName(Name);
    b->SetParent(Panel2);
    b->SetCaption(Caption);
    b->SetBounds(left, 2, 84, 24);
    left += 86;
    return b;
  };
  ArrangeButton = menuButton("ArrangeButton", "Ansicht");
  Sort1Button = menuButton("Sort1Button", "1.Sortierung");
  Sort2Button = menuButton("Sort2Button", "2.Sortierung");
  // The file actions: the section "Edit" of the browser's speed bar, and the right-click menu.
  SpeedBar1 = new TSpeedBar(this);
  SpeedBar1->SetName("SpeedBar1");
  SpeedBar1->SetParent(this);
  SpeedBar1->SetAlign(alTop);
  // Room for one button row, a border on each side and 2 pixels more.
  SpeedBar1->SetHeight(SpeedBar1->BtnHeight() + 2 * SpeedBar1->BorderSize() + 2);
  const int32_t section = SpeedBar1->AddSectionNamed("Edit");
  FilePopup = new TPopupMenu(this);
  FilePopup->SetName("FilePopup");
  // Each action gets a speed button and a popup entry, and both call RunAction with the same
  // action.
  for (int32_t i = 0; i < kBrowserActionCount; ++i) {
    const TBrowserAction action = TBrowserAction(i);
    TSpeedItem* b = SpeedBar1->NewItem(this, section, "ActionButton" + IntToStr(i + 1));
    b->SetCaption(BrowserActionCaption(action));
    b->SetHint(BrowserActionCaption(action));
    b->SetShowHint(true);
    TBitmap glyph;
    // With a theme icon the button shows only the glyph; without one it shows its number, 1 to
    // kBrowserActionCount.
    if (ThemeIconGlyph(kActionIcons[i], kGlyphSize, clBtnFace, glyph)) {
      b->SetGlyph(&glyph);
      b->SetBtnCaption("");
    } else {
      b->SetBtnCaption(IntToStr(i + 1));  // no theme at all: at least the buttons differ
    }
    // One button width and one grid step apart, as the main window's bars.
    const int32_t pitch = SpeedBar1->BtnWidth() + SpeedBar1->StepX();
    // Button i starts at BtnOffsetHorz plus i times pitch; with a pitch of 30, for example, the
    // third button sits 60 pixels past the offset.
    b->SetBounds(SpeedBar1->BtnOffsetHorz() + i * pitch, SpeedBar1->BtnOffsetVert(), SpeedBar1->BtnWidth(),
                 SpeedBar1->BtnHeight());
    b->SetVisible(true);
    b->OnClick = [this, action](TObject*) { RunAction(action); };
    ActionButtons[i] = b;
    TPopupItem entry;
    entry.Caption = BrowserActionCaption(action);
    entry.Icon = kActionIcons[i];
    entry.OnClick = [this, action](TObject*) { RunAction(action); };
    FilePopup->Items().push_back(entry);
  }
  // The enabled states are worked out again each time the menu opens, from the selection at that
  // moment.
  FilePopup->OnPopup = [this](TObject*) {
    for (int32_t i = 0; i < kBrowserActionCount; ++i) FilePopup->Items()[size_t(i)].Enabled = ActionEnabled(TBrowserAction(i));
  };

  catalogframe1 = new Tcatalogframe(this);
  catalogframe1->SetName("catalogframe1");
  catalogframe1->SetParent(this);
  catalogframe1->SetAlign(alClient);
  // Mouse, keys or a new listing: the buttons follow the selection however it changes.
  catalogframe1->DrawGrid1().OnSelectionChange = [this](TObject*) { SelectionChanged(); };
  catalogframe1->DrawGrid1().OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
    if (Button != mbRight) return;
    // The menu acts on the picture clicked: outside the selection it becomes the selection.
    int32_t col = 0, row = 0;
    // A click on an empty or fixed cell keeps the selection as it is, and the menu still opens.
    if (catalogframe1->CellAt(X, Y, col, row) && catalogframe1->CellFileIndex(col, row) >= 0) {
      const TGridRect s = catalogframe1->DrawGrid1().Selection();
      if (col < s.Left || col > s.Right || row < s.Top || row > s.Bottom)
        catalogframe1->DrawGrid1().SetSelection(TGridRect{col, row, col, row});
    }
    // The popup opens at the mouse position, turned from grid to screen coordinates.
    const TPoint p = catalogframe1->DrawGrid1().ClientToScreen(Point(X, Y));
    FilePopup->Popup(p.X, p.Y);
  };
  KvSplitter1->SetControlFirst(Panel1);
  KvSplitter1->SetControlSecond(catalogframe1);

  FArrange = new TMenuItem(this);
  FArrange->SetCaption("Ansicht");
  FSort1 = new TMenuItem(this);
  FSort1->SetCaption("1.Sortierung");
  FSort2 = new TMenuItem(this);
  FSort2->SetCaption("2.Sortierung");
  // Both sort menus share one handler; ClickSortMenus gets both menus and the clicked item and
  // returns the combined sort text.
  FillArrangeMenu(*FArrange, this, [this](TObject* S) { ArrangeMenuClick(S); });
  FillSortMenu(*FSort1, this, [this](TObject* S) { SortMenuClick(S); });
  FillSortMenu(*FSort2, this, [this](TObject* S) { SortMenuClick(S); });
  // Without a main form the menus keep the checks that Fill gave them.
  if (form1) {
    CheckSortMenus(*FSort1, *FSort2, form1->StoredString("BrowserSort"));
    CheckArrangeMenu(*FArrange, form1->StoredInt("BrowserArrange"), form1->StoredBool("BrowserArrHor"));
  }
  // Applies the checked arrangement to the frame and stores it back.
  ApplyArrangement();
  ArrangeButton->OnClick = [this](TObject*) { PopupAtButton(*FArrange, *ArrangeButton); };
  Sort1Button->OnClick = [this](TObject*) { PopupAtButton(*FSort1, *Sort1Button); };
  Sort2Button->OnClick = [this](TObject*) { PopupAtButton(*FSort2, *Sort2Button); };

  // The values are added between BeginLoading and Loaded.
  formstorage1 = new tformstorage1(this);
  formstorage1->SetName("formstorage1");
  formstorage1->BeginLoading();
  TStoredValue* dir = formstorage1->StoredValues().Add();
  dir->SetName("TdfsSystemTreeView1.Directory");
  dir->OnSave = [this](TObject*, TVariant& Value) { Value = TVariant(FDirectory); };
  // A stored folder that is empty or no longer exists gives way to the current one.
  dir->OnRestore = [this](TObject*, TVariant& Value) {
    const std::string d = Value.AsString();
    SetDirectory(!d.empty() && DirectoryExists(d) ? d : FDirectory);
  };
  TStoredValue* width = formstorage1->StoredValues().Add();
  width->SetName("Panel1.Width");
  width->SetValue(TVariant(Panel1->Width()));
  width->SetScreenSize();
  width->OnSave = [this](TObject*, TVariant& Value) { Value = TVariant(Panel1->Width()); };
  // A stored width that is not a number keeps the panel's width; only 40 to 2000 pixels is taken.
  width->OnRestore = [this](TObject*, TVariant& Value) {
    const int32_t w = StrToIntDef(Value.AsString(), Panel1->Width());
    if (w >= 40 && w <= 2000) Panel1->SetWidth(w);
  };
  formstorage1->Loaded();

  // The Images folder is created if it is missing, before the first listing.
  ForceDirectories(ImagesFolder());
  SetDirectory(StartImagesFolder());
}

TBrowserFrame::~TBrowserFrame() = default;

// FDirectory is set before the tree moves: if the tree then reports a change, TreeChange finds the
// same folder and does not list it a second time.
void TBrowserFrame::SetDirectory(const std::string& Folder) {
  FDirectory = WithSlash(Folder);
  if (WithSlash(TdfsSystemTreeView1->Directory()) != FDirectory) TdfsSystemTreeView1->SetDirectory(FDirectory);
  ListFolder();
}

void TBrowserFrame::TreeChange() {
  const std::string folder = TdfsSystemTreeView1->Directory();
  // Places without a folder of their own (the desktop's root, "Computer") list nothing new.
  if (folder.empty() || !DirectoryExists(folder) || WithSlash(folder) == FDirectory) return;
  FDirectory = WithSlash(folder);
  ListFolder();
}

// The image source gets a parameter string with SourceMode 1 and the folder. Without a main form,
// the shared current sort is used for resorting.
void TBrowserFrame::ListFolder() {
  TStringList& files = catalogframe1->Files();
  ListImageSource(WriteParamInt("SourceMode", 1) + WriteParamString("Dir", FDirectory), files);
  catalogframe1->Resort(this, form1 ? form1->StoredString("BrowserSort") : CurrentCatalogSort());
  SelectionChanged();
}

// Empty paths from the frame's selection are dropped.
std::vector<std::string> TBrowserFrame::SelectedFiles() const {
  TStringList list;
  catalogframe1->SelectedFiles(list);
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (!list.Get(i).empty()) out.push_back(list.Get(i));
  return out;
}

// Lossless needs a selection in which every file ends in ".JPG", matched without case. Playing
// sound needs a ".wav" beside every selected file. Every other action is always enabled, even with
// nothing selected.
bool TBrowserFrame::ActionEnabled(TBrowserAction Action) const {
  const std::vector<std::string> files = SelectedFiles();
  switch (Action) {
    case baLossless:
      return !files.empty() && std::all_of(files.begin(), files.end(), [](const std::string& f) {
        return SameText(ExtractFileExt(f), ".JPG");
      });
    case baSoundPlay:
      return !files.empty() &&
             std::all_of(files.begin(), files.end(), [](const std::string& f) { return FileExists(f + ".wav"); });
    default: return true;
  }
}

// Only these two buttons depend on the selection.
void TBrowserFrame::SelectionChanged() {
  ActionButtons[baLossless]->SetEnabled(ActionEnabled(baLossless));
  ActionButtons[baSoundPlay]->SetEnabled(ActionEnabled(baSoundPlay));
}

void TBrowserFrame::RunAction(TBrowserAction Action) {
  // Buttons and popup entries both come here; the check runs again at click time, against the
  // current selection.
  if (!ActionEnabled(Action)) return;
  switch (Action) {
    case baCut: CutClick(this); break;
    case baCopy: CopyClick(this); break;
    case baPaste: PasteClick(this); break;
    case baDelete: DeleteClick(this); break;
    case baRename: RenameClick(this); break;
    case baLossless: LosslessClick(this); break;
    case baTextComment: TextCommentClick(this); break;
    case baSoundPlay: SoundPlayClick(this); break;
    case baSoundRecord: SoundRecordClick(this); break;
  }
}

// The popup is built anew from the menu on each call. Separators become "-", checked items get a
// mark, and the others get three spaces so the captions line up. Clicking an entry clicks the menu
// item, which runs that item's own handler.
void TBrowserFrame::PopupAtButton(TMenuItem& Menu, TSpeedButton& Button) {
  // The menu items with their check marks, at the button's right edge.
  TPopupMenu popup(nullptr);
  for (int32_t i = 0; i < Menu.Count(); ++i) {
    TMenuItem* item = Menu.Items(i);
    const std::string caption = item->IsLine() ? "-" : (item->Checked() ? "✓ " : "   ") + item->Caption();
    TPopupItem entry;
    entry.Caption = caption;
    entry.OnClick = [item](TObject*) { item->Click(); };
    popup.Items().push_back(entry);
  }
  // The popup opens at the button's top right corner.
  const TPoint p = Button.ClientToScreen(Point(Button.Width(), 0));
  popup.Popup(p.X, p.Y);
}

void TBrowserFrame::SortMenuClick(TObject* Sender) {
  const std::string sort = ClickSortMenus(*FSort1, *FSort2, dynamic_cast<TMenuItem*>(Sender));
  // The sort is stored before resorting, so later listings of other folders use it too.
  if (form1) form1->SetStoredString("BrowserSort", sort);
  catalogframe1->Resort(this, sort);
}

void TBrowserFrame::ArrangeMenuClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  // The toggle item flips; any other item becomes checked.
  if (item->Tag() == kToggleItemTag)
    item->SetChecked(!item->Checked());
  else
    item->SetChecked(true);
  ApplyArrangement();
}

void TBrowserFrame::ApplyArrangement() {
  int32_t arrange = 0;
  bool horizontal = false;
  ReadArrangeMenu(*FArrange, arrange, horizontal);
  if (form1) {
    form1->SetStoredInt("BrowserArrange", arrange);
    form1->SetStoredBool("BrowserArrHor", horizontal);
  }
  // Arrangement values outside 0 to 2 are clamped: a stored 5 shows as carDetailed.
  catalogframe1->SetArrangement(TCatalogArrangement(std::clamp(arrange, 0, 2)), horizontal);
  catalogframe1->Repaint();
}

// With no selection nothing reaches the clipboard. The pictures go there with their comment files,
// and Cut marks them to be moved.
void TBrowserFrame::CopyOrCut(bool Cut) {
  const std::vector<std::string> files = SelectedFiles();
  if (files.empty()) return;
  ListAfter([&] { ShellSetClipboardFiles(WithComments(files), Cut); });
}

void TBrowserFrame::CutClick(TObject*) { CopyOrCut(true); }
void TBrowserFrame::CopyClick(TObject*) { CopyOrCut(false); }

void TBrowserFrame::PasteClick(TObject*) {
  // The shell's paste never overwrites and never loses a file; cut and
  // pasted into the same folder, nothing moves.
  ListAfter([this] {
    std::string error;
    // A failed paste that gives no error text shows nothing.
    if (!ShellPasteInto(FDirectory, error) && !error.empty()) MessageDlg(error, mtWarning, TMsgDlgButtons{mbOK}, 0);
  });
}

void TBrowserFrame::DeleteClick(TObject*) {
  // The list, comments included, is taken before the work starts and before the folder is listed
  // again.
  const std::vector<std::string> files = WithComments(SelectedFiles());
  // To the trash; a file the trash cannot take goes for good only when the user says so.
  ListAfter([&] {
    if (files.empty()) return;
    ShellTrashFiles(files);
    // A picture gone to the trash keeps no thumbnail behind.
    for (const std::string& f : files)
      if (!FileExists(f)) tcache().Remove(f);
  });
}

// After a throw the folder is still listed again before the exception goes on; after a normal
// finish the same steps run once.
void TBrowserFrame::ListAfter(const std::function<void()>& Body) {
  // The folder is listed again and the progress bar reset in every case,
  // also when a command fails on the way.
  auto finish = [this] {
    if (form1) form1->PercentProc(0);
    ListFolder();
  };
  try {
    Body();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// One dialog per selected file, offering its name without extension. Cancel stops the remaining
// files. Typing "Urlaub.png" for "IMG_1.jpg" gives "Urlaub.jpg" in the same folder. Blank names,
// names with a slash, "." and ".." are refused, and an unchanged name is skipped. On success the
// old path's thumbnail is removed.
void TBrowserFrame::RenameClick(TObject*) {
  ListAfter([this] {
    for (const std::string& file : SelectedFiles()) {
      const std::string ext = ExtractFileExt(file);
      std::string name = fs::path(file).stem().string();
      if (!InputQuery("Neuer Dateiname", "Neuer Dateiname", name)) break;
      // A typed extension goes: the file keeps its own, and so its kind.
      name = fs::path(name).stem().string();
      if (Trim(name).empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        ShowMessage("\"" + name + "\" ist kein gültiger Dateiname.");
        continue;
      }
      const std::string target = FolderOf(file) + name + ext;
      if (target == file) continue;
      // The comments take the new name with the picture, or nothing moves.
      std::string error;
      if (TransferWithComments(file, target, true, error))
        tcache().Remove(file);
      else
        ShowMessage("Kann " + file + " nicht umbenennen: " + error);
    }
  });
}

void TBrowserFrame::LosslessClick(TObject*) {
  const std::vector<std::string> files = SelectedFiles();
  // The dialog exists before ListAfter starts, so a throw inside ListAfter still leaves it to be
  // freed here.
  auto dlg = std::make_unique<Tlosslessjpgform>(nullptr, false);
  ListAfter([&] {
    if (dlg->ShowModal() != mrOk || !form1) return;
    const std::string settings = dlg->SettingsLine();
    const int32_t count = int32_t(files.size());
    for (int32_t i = 0; i < count; ++i) {
      // Progress for 4 files runs 0, 25, 50, 75; ListAfter sets it back to 0. With no files the
      // loop never divides.
      form1->PercentProc(i * 100 / count);
      form1->interpreter(this, settings + WriteParamString("File", files[size_t(i)]));
    }
  });
}

// Each file's ".txt" comment, if one exists, is loaded for editing. Leaving the editor ends that
// file. A text that cannot be turned into a command, or that the interpreter does not accept or
// throws on, is offered again. Without a main form, the first text ends the loop.
void TBrowserFrame::TextCommentClick(TObject*) {
  ListAfter([this] {
    for (const std::string& file : SelectedFiles()) {
      TStringList lines;
      if (FileExists(file + ".txt")) lines.LoadFromFile(file + ".txt");
      // A text that cannot be stored is offered again, so nothing typed is lost.
      while (EditLines("Textkommentar angeben", lines)) {
        std::string line;
        try {
          line = "Textcomment" + WriteParamStrings("text", lines) + WriteParamString("Name", file);
        } catch (const std::exception& E) {
          MessageDlg("Der Textkommentar kann so nicht gespeichert werden: " + ExceptionText(E), mtError,
                     TMsgDlgButtons{mbOK}, 0);
          continue;
        }
        try {
          if (!form1 || form1->interpreter(this, line)) break;
        } catch (const std::exception&) {
          // The interpreter has said why.
        }
      }
    }
  });
}

// Stops at the first selected file without a ".wav", after a message; the files before it have
// already been played.
void TBrowserFrame::SoundPlayClick(TObject*) {
  ListAfter([this] {
    for (const std::string& file : SelectedFiles()) {
      if (!FileExists(file + ".wav")) {
        ShowMessage("Es existiert kein Kommentar zu dieser Datei.");
        break;
      }
      if (form1) form1->interpreter(this, "COMMENTPLAY" + WriteParamString("Name", file));
    }
  });
}

// If the ".wav" already exists and the user declines, only that file is skipped and the others are
// still recorded.
void TBrowserFrame::SoundRecordClick(TObject*) {
  ListAfter([this] {
    for (const std::string& file : SelectedFiles()) {
      const std::string wav = file + ".wav";
      if (FileExists(wav) &&
          MessageDlgSafe(Format("%s existiert bereits. Möchten Sie trotzdem einen neuen Tonkommentar aufnehmen?", wav),
                         mtConfirmation, mbOKCancel, mbCancel) != mrOk)
        continue;
      if (form1) form1->interpreter(this, "CommentRecord" + WriteParamString("Name", file));
    }
  });
}

Tbrowserform::Tbrowserform(TComponent* AOwner) : TForm(AOwner) {
  SetName("browserform");
  SetCaption("Bilder Browser");
  SetBounds(40, 40, 800, 560);
  BrowserFrame1 = new TBrowserFrame(this);
  BrowserFrame1->SetName("BrowserFrame1");
  BrowserFrame1->SetParent(this);
  BrowserFrame1->SetAlign(alClient);
  // Its place and size come back at the next start.
  auto* store = new tformstorage1(this);
  store->SetName("formstorage1");
  store->BeginLoading();
  store->Loaded();
}

// Only the window that TheBrowser points to clears it.
Tbrowserform::~Tbrowserform() {
  if (TheBrowser == this) TheBrowser = nullptr;
}

// The window is created once, owned by the main form; each later call only shows it again and
// brings it to the front.
Tbrowserform& ShowImageBrowser(Tform1& Form) {
  if (!TheBrowser) TheBrowser = new Tbrowserform(&Form);
  TheBrowser->Show();
  TheBrowser->BringToFront();
  return *TheBrowser;
}

}  // namespace kv
