#include "app/tools/mosaic_tool.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/child/child_window.h"
#include "app/interpreter/interpreter.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "app/helpers/folder_helpers.h"
#include "app/tools/sample_pictures.h"
#include "app/settings/form_storage1.h"
#include "app/tools/tool_files.h"
#include "app/catalog/image_source.h"
#include "app/catalog/image_source_frame.h"
#include "imaging/processing/mosaic.h"
#include "imaging/processing/resample.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/atomic_file_stream.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/file_lock.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/radio_button.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

const char kNoFiles[] = "Keine Dateien ausgewählt";

// A tile of CellWidth x CellHeight: the picture fitted in with its proportions,
// the rest black.
void MakeTile(const TBitmap& Picture, int32_t CellW, int32_t CellH, int32_t Filter, TBitmap& Tile) {
  int32_t w = 0, h = 0;
  FitIntoCell(Picture.Width(), Picture.Height(), CellW, CellH, w, h);
  TBitmap sized(w, h, pf24bit);
  if (Filter >= 1 && Filter <= 6 && Picture.Width() >= 2 && Picture.Height() >= 2)
    ResampleBitmapProgress(Picture, sized, TResampleFilter(Filter), nullptr, nullptr);
  else
    StretchNearest(Picture, sized);
  Tile.SetPixelFormat(pf24bit);
  Tile.SetSize(CellW, CellH);
  for (int32_t y = 0; y < CellH; ++y) std::memset(Tile.ScanLine(y), 0, size_t(CellW) * 3);
  for (int32_t y = 0; y < std::min(h, CellH); ++y)
    std::memcpy(Tile.ScanLine(y), sized.ScanLine(y), size_t(std::min(w, CellW)) * 3);
}

std::string TilePath(const std::string& Folder, size_t I) { return Folder + std::to_string(I) + ".bmp"; }

// The list of tiles this program wrote into a tile folder. Only those may be
// replaced or removed by a later run: anything else in the folder is the user's.
const char kTileRecord[] = ".kavrelin-tiles";
// Held by the run that makes tiles in the folder until its mosaic is drawn:
// runs at once would otherwise replace and remove each other's tiles.
const char kTileLock[] = ".kavrelin-tiles.lock";

// The record and the tiles are plain files: a link in their place could send
// a write to any file of the user's.
void RefuseLink(const std::string& FileName) {
  if (IsSymbolicLink(FileName))
    throw ECommandError("\"" + FileName + "\" ist ein symbolischer Link: Kacheln werden nicht über Links geschrieben");
}

// Only tile names count: the record can name nothing else of the folder's.
bool TileName(const std::string& Name) {
  const size_t dot = Name.find('.');
  return dot > 0 && dot != std::string::npos && Name.compare(dot, std::string::npos, ".bmp") == 0 &&
         Name.find_first_not_of("0123456789") == dot;
}

std::set<std::string> RecordedTiles(const std::string& Folder) {
  RefuseLink(Folder + kTileRecord);
  std::set<std::string> names;
  // Read as a regular file only: a pipe named like the record never holds the run.
  std::string text;
  if (!ReadFileToString(Folder + kTileRecord, text, int64_t(64) << 20)) return names;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (const std::string line = text.substr(at, end - at); TileName(line)) names.insert(line);
    at = end + 1;
  }
  return names;
}

void RecordTiles(const std::string& Folder, size_t Count, const std::set<std::string>& Also = {}) {
  std::set<std::string> names = Also;
  for (size_t i = 0; i < Count; ++i) names.insert(std::to_string(i) + ".bmp");
  std::string text;
  for (const std::string& n : names) text += n + "\n";
  RefuseLink(Folder + kTileRecord);
  SaveFileAtomically(Folder + kTileRecord, text, 0644);
}

void SaveTile(const std::string& Folder, size_t I, const TBitmap& Tile) {
  RefuseLink(TilePath(Folder, I));
  SaveToolPicture(TilePath(Folder, I), Tile);
}

// Raises when Folder holds anything but our record, our lock, the tiles the
// record names and the writes of those under way (another run's, or one cut
// short, which the next save there clears away).
void RefuseOtherFiles(const std::string& Folder) {
  const std::set<std::string> ours = RecordedTiles(Folder);
  const auto ourFile = [&ours](const std::string& Name) {
    return Name == kTileRecord || Name == kTileLock || ours.count(Name) > 0;
  };
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(Folder, error)) {
    const std::string name = entry.path().filename().string();
    if (ourFile(name)) continue;
    if (const std::string written = AtomicWriteTarget(name); !written.empty() && ourFile(written)) continue;
    throw ECommandError("Der Thumbnailordner \"" + Folder +
                        "\" enthält schon andere Dateien. Neue Kacheln werden nur in einen leeren oder neuen "
                        "Ordner geschrieben.");
  }
  if (error) throw ECommandError("Der Thumbnailordner \"" + Folder + "\" kann nicht gelesen werden");
}

// New tiles go only into a new folder, an empty one, or one that holds
// nothing but tiles of an earlier run: the user's files are never replaced.
// The folder is made here, and must be the user's own: in a folder that
// another user made or may write into, that user would choose where the
// tiles and their record end up. Held takes the folder's lock: another run
// making tiles there finishes its mosaic first.
void PrepareTileFolder(const std::string& Folder, std::optional<TFileLock>& Held) {
  std::error_code error;
  if (std::filesystem::exists(Folder, error) && !std::filesystem::is_directory(Folder, error))
    throw ECommandError("\"" + Folder + "\" ist kein Ordner: die Kacheln können dort nicht angelegt werden");
  if (!ForceDirectories(Folder))
    throw ECommandError("Der Thumbnailordner \"" + Folder + "\" kann nicht angelegt werden");
  if (!OwnFolder(Folder))
    throw ECommandError("Der Thumbnailordner \"" + Folder +
                        "\" gehört nicht diesem Benutzer oder ist für alle beschreibbar: dort werden keine Kacheln "
                        "geschrieben.");
  RefuseLink(Folder + kTileLock);
  // Looked at before the lock file is made, so that a refused run leaves the
  // user's folder as it was; and again once the lock is held, since the
  // folder may have changed while this run waited for another.
  RefuseOtherFiles(Folder);
  if (Held) return;
  Held.emplace(Folder + kTileLock);
  RefuseOtherFiles(Folder);
}

// A run that only reads the tiles shares the folder's lock with other readers
// until its mosaic is drawn: a run making tiles there would replace and remove
// them under it. Only a folder of the user's own can have such a run; one
// that holds no tiles of ours (no record, no lock) gets no file of ours.
void ShareTileFolder(const std::string& Folder, bool Standard, std::optional<TFileLock>& Held) {
  if (!OwnFolder(Folder)) return;
  if (!Standard && !FileExists(Folder + kTileRecord) && !FileExists(Folder + kTileLock)) return;
  RefuseLink(Folder + kTileLock);
  Held.emplace(Folder + kTileLock, false, true);
}

}  // namespace

std::string DefaultMosaicTileFolder() { return CacheFolder() + "Mosaic/"; }

void BuildMosaic(Tform1& Form, const std::string& Line) {
  TMosaicLayout layout;
  layout.Rows = ReadParamInt(Line, "Rows", 50);
  layout.Columns = ReadParamInt(Line, "Columns", 50);
  layout.CellWidth = ReadParamInt(Line, "CellWidth", 64);
  layout.CellHeight = ReadParamInt(Line, "CellHeight", 48);
  layout.ScoreSize = std::max(ReadParamInt(Line, "Scoresize", 3), 1);
  const int32_t adjust = std::clamp(ReadParamInt(Line, "Adjust", 0), 0, 100);
  std::string folder = ReadParamString(Line, "thumbdir", "");
  if (folder.empty()) folder = DefaultMosaicTileFolder();
  if (folder.back() != '/') folder += '/';
  const bool generate = ReadParamBool(Line, "Generate", false);
  const int32_t filter = ReadParamInt(Line, "Filter", 0);
  const bool border = ReadParamBool(Line, "border", false);
  if (layout.Rows < 1 || layout.Columns < 1 || layout.CellWidth < 1 || layout.CellHeight < 1)
    throw ECommandError("Reihen, Spalten, Zellbreite und Zellhöhe des Mosaiks müssen mindestens 1 sein");
  if (int64_t(layout.Rows) * layout.CellHeight * layout.Columns * layout.CellWidth > (int64_t(1) << 28))
    throw ECommandError("Das Mosaik aus " + IntToStr(layout.Columns) + " x " + IntToStr(layout.Rows) + " Kacheln zu " +
                        IntToStr(layout.CellWidth) + " x " + IntToStr(layout.CellHeight) + " Pixeln ist zu groß");
  timagerlayer* current = Form.getimager();
  if (!current) throw ECommandError("Es ist kein Bildfenster aktiv");

  std::vector<std::string> files;
  std::optional<TFileLock> held;
  if (generate) {
    files = ListImageSource(Line);
  } else {
    // The default tile folder starts with the demo tiles, so that a mosaic can
    // be made before any tiles have been generated.
    // A folder that holds files of the user's own gets none.
    const bool standard = folder == DefaultMosaicTileFolder();
    const bool tiled = FileExists(TilePath(folder, 0));
    if (standard && !tiled) {
      PrepareTileFolder(folder, held);
    } else if (tiled) {
      ShareTileFolder(folder, standard, held);
    }
    // Another run may have made the tiles while this one waited for the lock.
    if (standard && !tiled && !FileExists(TilePath(folder, 0))) {
      try {
        RecordTiles(folder, size_t(kDemoTileCount));
        TBitmap tile;
        for (int32_t i = 0; i < kDemoTileCount; ++i) {
          DrawDemoTile(i, tile);
          SaveTile(folder, size_t(i), tile);
        }
      } catch (const Exception& e) {
        throw ECommandError("Die Beispielkacheln können nicht in \"" + folder + "\" geschrieben werden: " +
                            e.Message());
      }
    }
    // A folder without tiles unlocked is left unread: a run making its first
    // tiles there may have begun since.
    if (held || tiled)
      for (size_t i = 0; FileExists(TilePath(folder, i)); ++i) files.push_back(TilePath(folder, i));
  }

  // Only the tiles' score grids stay in memory: a folder of thousands of
  // pictures holds one picture at a time, here and while drawing below.
  std::vector<TScoreGrid> grids(files.size());
  std::set<std::string> earlier;  // tiles of an earlier run in the folder
  if (generate && !files.empty()) {
    PrepareTileFolder(folder, held);
    earlier = RecordedTiles(folder);
    // Recorded before the first tile is written, so that a run broken off
    // still leaves its tiles known as ours.
    RecordTiles(folder, files.size(), earlier);
  }
  Form.AbortRequested = false;
  // A tile file of another size is fitted into the cell as a generated tile is.
  const auto cellTile = [&](TBitmap& Picture, TBitmap& Tile) {
    if (Picture.Width() == layout.CellWidth && Picture.Height() == layout.CellHeight)
      Tile.TakeOver(Picture);
    else
      MakeTile(Picture, layout.CellWidth, layout.CellHeight, filter, Tile);
  };
  for (size_t e = 0; e < files.size(); ++e) {
    if (Form.onprogressany(&Form, StepPercent(int64_t(e), int64_t(files.size()) - 1))) return;
    TBitmap picture, tile;
    LoadToolPicture(files[e], picture);
    if (generate) {
      MakeTile(picture, layout.CellWidth, layout.CellHeight, filter, tile);
      SaveTile(folder, e, tile);
    } else {
      cellTile(picture, tile);
    }
    grids[e] = ScoreGrid(tile, layout.ScoreSize, 0, 0, layout.CellWidth, layout.CellHeight);
  }
  // Tiles of an earlier, larger run would join the next run from the folder:
  // they go, and only they, since this program made them.
  if (generate && !files.empty()) {
    for (size_t i = files.size(); earlier.count(std::to_string(i) + ".bmp"); ++i) DeleteFile(TilePath(folder, i));
    RecordTiles(folder, files.size());
  }
  if (files.empty()) {
    ShowErrorBox(kNoFiles);
    Form.AbortRequested = true;
    return;
  }

  TBitmap source;
  source.Assign(&current->Bitmap());
  Form.interpreter(&Form, "HIDDEN NEWIMAGE" + WriteParamInt("Width", layout.CellWidth * layout.Columns) +
                              WriteParamInt("Height", layout.CellHeight * layout.Rows) + WriteParamInt("FillColor", 0));
  timagerlayer* target = &NewestImage(Form);
  if (target == current) throw ECommandError("Das Bildfenster konnte nicht angelegt werden");
  TBitmap& out = target->Bitmap();
  TRect drawn{};  // the cells drawn and not yet shown, in the picture's pixels
  // Each cell is drawn as soon as its tile is chosen, from the tile's file.
  const auto draw = [&](int32_t c, int32_t r, int32_t index) {
    TBitmap picture, tile;
    LoadToolPicture(TilePath(folder, size_t(index)), picture);
    cellTile(picture, tile);
    if (adjust > 0) {
      int32_t l, t, rr, b;
      MosaicCellRect(layout, source.Width(), source.Height(), c, r, l, t, rr, b);
      AdjustTileColour(tile, AverageColor(source, l, t, rr, b), adjust);
    }
    if (border) DrawTileFrame(tile);
    for (int32_t y = 0; y < layout.CellHeight; ++y)
      std::memcpy(static_cast<uint8_t*>(out.ScanLine(r * layout.CellHeight + y)) + size_t(c) * layout.CellWidth * 3,
                  tile.ScanLine(y), size_t(layout.CellWidth) * 3);
    const TRect cell = Bounds(c * layout.CellWidth, r * layout.CellHeight, layout.CellWidth, layout.CellHeight);
    drawn = drawn.Width() <= 0 ? cell
                               : Rect(std::min(drawn.Left, cell.Left), std::min(drawn.Top, cell.Top),
                                      std::max(drawn.Right, cell.Right), std::max(drawn.Bottom, cell.Bottom));
  };
  // The window shows the tiles as they are drawn: the cells drawn since the
  // last frame are repainted at most once a frame, and the progress report
  // that follows lets the paint happen.
  constexpr auto kFrame = std::chrono::milliseconds(16);
  auto shown = std::chrono::steady_clock::now();
  const auto progress = [&](int32_t Percent) {
    if (drawn.Width() > 0 && std::chrono::steady_clock::now() - shown >= kFrame) {
      target->UpdateRect(Rect(target->XBmp2Scr(drawn.Left), target->YBmp2Scr(drawn.Top),
                              target->XBmp2Scr(drawn.Right) + 1, target->YBmp2Scr(drawn.Bottom) + 1));
      drawn = TRect{};
      shown = std::chrono::steady_clock::now();
    }
    Form.onprogressany(&Form, Percent);
  };
  PlaceMosaicTiles(source, layout, grids, progress, [&Form] { return Form.AbortRequested; }, draw);
  Form.PercentProc(0);
  target->Update();
}

Tmosaicform::Tmosaicform(TComponent* AOwner, int32_t ImageWidth, int32_t ImageHeight)
    : TToolDialog(AOwner, "mosaicform", "Mosaik"), FW(ImageWidth), FH(ImageHeight) {
  ColumnsEdit = AddEdit("Spalten", "Columns", "50");
  RowsEdit = AddEdit("Reihen", "Rows", "50");
  CellWidthEdit = AddEdit("Zellbreite (Pixel)", "CellWidth", "64");
  CellHeightEdit = AddEdit("Zellhöhe (Pixel)", "CellHeight", "48");
  AdjustEdit = AddEdit("Farbanpassung (%)", "Adjust", "0");
  FilterBox = AddCombo("Filter", "Filter", {"Keinen", "Triangle", "Hermite", "Bell", "BSpline", "Lanczos3", "Mitchell"}, 0);
  FilterBox->SetHint(
      "Hier können Sie einen Filter auswählen, der auf das Bild angewendet wird.\r\nDadurch sehen die Pixel bei kleinen "
      "Bildern nicht so rechteckig aus.");
  ProportionalBox = AddCheck("Proportional", "Proportional", true);
  BorderBox = AddCheck("Rahmen", "Border", false);
  AddNote("Thumbnails (je mehr Bilder desto besser)");
  GenerateRadio = new TRadioButton(this);
  GenerateRadio->SetName("Generate");
  GenerateRadio->SetCaption("Neu generieren von");
  AddSized("", GenerateRadio, 150, 21);
  FolderRadio = new TRadioButton(this);
  FolderRadio->SetName("FromFolder");
  FolderRadio->SetCaption("aus Verzeichnis");
  FolderRadio->SetParent(this);
  FolderRadio->SetBounds(GenerateRadio->Left() + GenerateRadio->Width() + 10, GenerateRadio->Top(), 140, 21);
  GenerateRadio->SetChecked(true);
  AddStored("Generate", GenerateRadio);
  imageSourceframe1 = new TimageSourceframe(this);
  imageSourceframe1->SetName("imageSourceframe1");
  imageSourceframe1->SetKindCount(2);  // tiles are made from files
  AddFrame(imageSourceframe1, 100);
  for (TRadioButton* r : {GenerateRadio, FolderRadio}) r->OnClick = [this](TObject*) { ShowSource(); };
  // The stored choice comes back as the generate button alone: its partner follows.
  Store()->OnRestorePlacement = [this, load = Store()->OnRestorePlacement](TObject* S) {
    if (load) load(S);
    if (!GenerateRadio->Checked()) FolderRadio->SetChecked(true);
    ShowSource();
  };
  // "Farbanpassung (%)" is a percentage: 0 to 100.
  AdjustEdit->OnExit = [this](TObject*) {
    const int32_t v = std::clamp(EditInt(AdjustEdit), 0, 100);
    if (AdjustEdit->Text() != IntToStr(v)) AdjustEdit->SetText(IntToStr(v));
  };
  ThumbDirEdit = AddEdit("Thumbnailverzeichnis", "thumbdir", DefaultMosaicTileFolder());
  SizeLabel = AddNote("");
  PiecesLabel = AddNote("");
  AddButtons("Erstellen", 0);
  OnRun = [this](TObject*) { ResultLine = BuildLine(); };
  for (TEdit* e : {ColumnsEdit, RowsEdit, CellWidthEdit, CellHeightEdit})
    e->OnChange = [this, e](TObject*) { Proportion(e); };
  UpdateLabels();
}

void Tmosaicform::ShowSource() { imageSourceframe1->SetVisible(GenerateRadio->Checked()); }

void Tmosaicform::Proportion(TEdit* From) {
  if (FBusy) return;
  FBusy = true;
  if (ProportionalBox->Checked()) {
    const int64_t cw = EditInt(CellWidthEdit), ch = EditInt(CellHeightEdit);
    if (From == RowsEdit || From == CellWidthEdit) {
      const int64_t d = int64_t(FH) * cw;
      if (d != 0) ColumnsEdit->SetText(IntToStr(int64_t(FW) * ch * EditInt(RowsEdit) / d));
    } else {
      const int64_t d = int64_t(FW) * ch;
      if (d != 0) RowsEdit->SetText(IntToStr(cw * EditInt(ColumnsEdit) * FH / d));
    }
  }
  FBusy = false;
  UpdateLabels();
}

void Tmosaicform::UpdateLabels() {
  if (!SizeLabel || !PiecesLabel) return;
  SizeLabel->SetCaption("Resultierende Größe: " + IntToStr(EditInt(CellWidthEdit) * EditInt(ColumnsEdit)) + " x " +
                        IntToStr(EditInt(CellHeightEdit) * EditInt(RowsEdit)));
  PiecesLabel->SetCaption("Mosaik Stücke: " + IntToStr(EditInt(ColumnsEdit) * EditInt(RowsEdit)));
}

std::string Tmosaicform::BuildLine() const {
  std::string line = "MOSAIC" + WriteParamInt("Columns", EditInt(ColumnsEdit)) +
                     WriteParamInt("CellWidth", EditInt(CellWidthEdit)) +
                     WriteParamInt("CellHeight", EditInt(CellHeightEdit)) + WriteParamInt("Rows", EditInt(RowsEdit)) +
                     WriteParamInt("Filter", std::max(FilterBox->ItemIndex(), 0)) +
                     WriteParamInt("Adjust", std::clamp(EditInt(AdjustEdit), 0, 100)) +
                     WriteParamBool("Border", BorderBox->Checked()) + WriteParamString("thumbdir", ThumbDirEdit->Text()) +
                     WriteParamInt("Generate", GenerateRadio->Checked() ? 1 : 0);
  if (GenerateRadio->Checked()) line += imageSourceframe1->GetParams();
  return line;
}

void ShowMosaicDialog(Tform1& Form) {
  timagerlayer* imager = Form.getimager();
  if (!imager) return;
  auto dlg = std::make_unique<Tmosaicform>(nullptr, imager->Bitmap().Width(), imager->Bitmap().Height());
  if (dlg->ShowModal() != mrOk || dlg->ResultLine.empty()) return;
  Form.interpreter(&Form, dlg->ResultLine);
}

}  // namespace kv
