// TImagerMView: construction, properties, entries, the store and selection.
#include "imaging/views/imager_mview.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/imager_io.h"
#include "imaging/processing/resample.h"
#include "imaging/views/transition_effects.h"
#include "platform/rtl/pascal_math.h"
#include "platform/ui/timer.h"

namespace kv {

namespace {

// Reduces or enlarges Src into a new pf24bit Dst of W x H, as thumbnails are made.
void MakeThumbnail(const TBitmap& Src, int32_t W, int32_t H, TBitmap& Dst) {
  // Dst is emptied before its format and size are set, so nothing it held before carries into the
  // new W x H pf24bit bitmap.
  Dst.SetSize(0, 0);
  Dst.SetPixelFormat(pf24bit);
  Dst.SetSize(W, H);
  const int32_t sw = Src.Width(), sh = Src.Height();
  const bool tiny = sw < 2 && sh < 2;  // the resamplers leave such a source alone
  // One-bit sources go straight through ReduceRect24 over the whole source rectangle, (0,0) to
  // (sw-1,sh-1), which writes Dst itself. No 24-bit copy is made for them.
  if (Src.PixelFormat() == pf1bit && !tiny) {
    ReduceRect24(Src, 0, 0, sw - 1, sh - 1, Dst);
    return;
  }
  const TBitmap* src24 = &Src;
  TBitmap converted;
  // Any other format is first drawn onto a pf24bit copy of the same size. Both the single-pixel
  // fill below and the resampler then read three bytes per pixel.
  if (Src.PixelFormat() != pf24bit) {
    converted.SetPixelFormat(pf24bit);
    converted.SetSize(sw, sh);
    converted.Canvas().Draw(0, 0, Src);
    src24 = &converted;
  }
  // A source caught by tiny (for example 1x1) cannot be resampled, so its first pixel's three
  // bytes are copied into every pixel of Dst. The result is a solid W x H thumbnail of that
  // colour.
  if (tiny) {
    const uint8_t* p = static_cast<const uint8_t*>(src24->ScanLine(0));
    for (int32_t y = 0; y < H; ++y) {
      uint8_t* d = static_cast<uint8_t*>(Dst.ScanLine(y));
      for (int32_t x = 0; x < W; ++x) std::memcpy(d + size_t(x) * 3, p, 3);
    }
    return;
  }
  // The usual case: a fast linear resample of the 24-bit source to W x H, with no progress
  // callback.
  ResampleBitmapProgress(*src24, Dst, rfFastLinear, nullptr, TIMProgressEvent());
}

}  // namespace

// The factor is the smaller of the two ratios, so both sides fit and the aspect is kept. 400x200
// into 100x100 gives min(0.5, 0.25) = 0.25, so 100x50. 50x20 gives min(5, 2) = 2, so 100x40, which
// enlarges it. Each side is at least 1, and a zero side leaves OutW and OutH untouched.
void FitThumbSize(int32_t w, int32_t h, int32_t maxW, int32_t maxH, int32_t& OutW, int32_t& OutH) {
  if (w == 0 || h == 0) return;
  const double factor = std::min(double(maxH) / h, double(maxW) / w);
  OutW = std::max(Trunc32(w * factor), 1);
  OutH = std::max(Trunc32(h * factor), 1);
}

// Takes the owner's font and background. Without an owner the font keeps its default and the
// background is clBtnFace.
TIMMText::TIMMText(TImagerMView* AOwner, int32_t APosition) : Owner(AOwner), Position(APosition) {
  if (AOwner) Font.Assign(AOwner->Font());
  Background = AOwner ? AOwner->Background() : clBtnFace;
}

// The three texts get positions 0, 1 and 2, top, info and bottom, and all start from the owner's
// font and background.
TIMMImageEntry::TIMMImageEntry(TImagerMView* Owner, TColor ABackground)
    : Background(ABackground), TopText(Owner, 0), InfoText(Owner, 1), BottomText(Owner, 2) {}

// ---- construction ----

TImagerMView::TImagerMView(TComponent* AOwner) : TIMView(AOwner) {
  // FIO is owned by this component and is the reader LoadEntryImage uses for entries that name a
  // file. The store starts with the current cache size as its mapping limit.
  FIO = new TImagerIO(this);
  FStore = std::make_unique<TIMVirtualDIBList>();
  FStore->SetMaxMapped(FImageCacheSize);
  FTransitions = std::make_unique<TIMTransitionEffects>(this);
  FWallPaper = std::make_unique<TPicture>();
  // The play timer starts disabled. Each tick advances one frame through PlayFrame.
  FPlayTimer = new TTimer(this);
  FPlayTimer->SetEnabled(false);
  FPlayTimer->SetOnTimer([this](TObject*) { PlayFrame(); });
  SetBounds(Left(), Top(), 180, 90);
  SetTabStop(true);
}

// The timer is stopped first so that no PlayFrame runs during teardown. The current bitmap goes
// back to the store before entries are freed. Each entry's stored image is deleted from the store
// while the store still exists, and the store is reset last.
TImagerMView::~TImagerMView() {
  FPlayTimer->SetEnabled(false);
  FPlaying = false;
  FDestroying = true;
  DeselectNoUpdate();
  while (!FEntries.empty()) {
    if (FEntries.back()->Image) FStore->Delete(FEntries.back()->Image);
    FEntries.pop_back();
  }
  FTransitions.reset();
  FWallPaper.reset();
  FStore.reset();
}

// ---- TIMView ----

void TImagerMView::SetBackground(TColor Value) {
  TIMView::SetBackground(Value);
  Update();
}

// The count never drops below zero, and Update runs whenever it is zero after the call, even if it
// already was. Returns the locks that remain.
int32_t TImagerMView::UnlockPaint() {
  if (FPaintLock > 0) --FPaintLock;
  if (FPaintLock == 0) Update();
  return FPaintLock;
}

// Like UnlockPaint but never repaints, so the caller must call Update once it is done.
int32_t TImagerMView::UnlockPaintNoUpdate() {
  if (FPaintLock > 0) --FPaintLock;
  return FPaintLock;
}

// ---- properties ----

// These setters store and lay out again, even for an unchanged value.
void TImagerMView::SetThumbWidth(int32_t Value) {
  FThumbWidth = Value;
  Update();
}

void TImagerMView::SetThumbHeight(int32_t Value) {
  FThumbHeight = Value;
  Update();
}

void TImagerMView::SetHorizBorder(int32_t Value) {
  FHorizBorder = Value;
  Update();
}

void TImagerMView::SetVertBorder(int32_t Value) {
  FVertBorder = Value;
  Update();
}

void TImagerMView::SetBottomGap(int32_t Value) {
  FBottomGap = Value;
  Update();
}

void TImagerMView::SetUpperGap(int32_t Value) {
  FUpperGap = Value;
  Update();
}

void TImagerMView::SetVisibleSelection(bool Value) {
  FVisibleSelection = Value;
  Update();
}

void TImagerMView::SetSelectionWidth(int32_t Value) {
  FSelectionWidth = Value;
  Update();
}

void TImagerMView::SetSelectionColor(TColor Value) {
  FSelectionColor = Value;
  Update();
}

void TImagerMView::SetGridWidth(int32_t Value) {
  FGridWidth = Value;
  Update();
}

void TImagerMView::SetDrawImageBackground(bool Value) {
  FDrawImageBackground = Value;
  Update();
}

void TImagerMView::SetThumbnailsBackground(TColor Value) {
  FThumbnailsBackground = Value;
  Update();
}

void TImagerMView::SetEnableMultiSelect(bool Value) {
  FEnableMultiSelect = Value;
  Update();
}

void TImagerMView::SetThumbnailsBorderColor(TColor Value) {
  FThumbnailsBorderColor = Value;
  Update();
}

// Unlike the setters above, these return early on an unchanged value and skip the relayout.
void TImagerMView::SetStyle(TIMMStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Update();
}

void TImagerMView::SetSelectionStyle(TIMSStyle Value) {
  if (Value == FSelectionStyle) return;
  FSelectionStyle = Value;
  Update();
}

void TImagerMView::SetThumbnailsBorderWidth(int32_t Value) {
  if (Value == FThumbnailsBorderWidth) return;
  FThumbnailsBorderWidth = Value;
  Update();
}

void TImagerMView::SetWallPaperStyle(TIMWallPaperStyle Value) {
  if (Value == FWallPaperStyle) return;
  FWallPaperStyle = Value;
  Update();
}

void TImagerMView::SetWallPaper(TPicture* Value) {
  FWallPaper->Assign(Value);
  Update();
}

// The new limit goes to the store at once as well as being kept for a store made later by Clear.
void TImagerMView::SetImageCacheSize(int32_t Value) {
  FImageCacheSize = Value;
  FStore->SetMaxMapped(Value);
  Update();
}

// While playing, the new mode is only kept in FSavedDisplayMode; the displayed mode and layout
// stay as they are.
void TImagerMView::SetDisplayMode(TIMMDisplayMode Value) {
  if (FPlaying) {
    FSavedDisplayMode = Value;
    return;
  }
  FDisplayMode = Value;
  Update();
}

// ---- entries ----

void TImagerMView::InsertEntry(int32_t idx) {
  // A new entry takes the view's background. A negative idx inserts at 0, and an idx at or past
  // the count appends. With 3 entries, idx 7 lands at 3.
  auto e = std::make_unique<TIMMImageEntry>(this, Background());
  if (idx < 0) idx = 0;
  if (idx >= GetImageCount()) FEntries.push_back(std::move(e));
  else FEntries.insert(FEntries.begin() + idx, std::move(e));
  // The selection restored when playing stops keeps its image.
  if (FPlaying && FSavedSelection >= idx) ++FSavedSelection;
}

void TImagerMView::InsertImage(int32_t idx) {
  // The current image's index moves with the insert: give it back first.
  DeselectNoUpdate();
  InsertEntry(idx);
  // Matches where InsertEntry put the entry. With 3 entries and idx 7, the entry is appended at 3
  // and clamp(7, 0, 3) = 3.
  const int32_t at = std::clamp(idx, 0, GetImageCount() - 1);
  SelectNoUpdate(at);
  FLastChangeKind = 1;
  // The inserted index even while playing, when the selection is refused:
  // attached components insert their record there.
  FLastChangeIndex = at;
  // Attached components such as the multi-frame loader read the kind and index through
  // TakeLastChange from this callback. Kind 1 makes them insert a parameter record there.
  NotifyBitmapChange();
  Update();
}

// Unlike InsertImage, it neither deselects nor repaints, and the current bitmap stays checked out.
// The caller must call Update.
void TImagerMView::InsertImageNoSelect(int32_t idx) {
  const int32_t sel = FSelectedImage;
  InsertEntry(idx);
  // The selected image keeps its identity: its index moves with the insert.
  if (sel >= 0 && idx <= sel) ++FSelectedImage;
  for (int32_t& m : FMultiSelectedImages)
    if (idx <= m) ++m;
  FLastChangeKind = 1;
  FLastChangeIndex = idx;
  NotifyBitmapChange();
}

// Playing stops and the current bitmap goes back to the store before the entry's image is deleted
// from it. Multi-selected indices above idx shift down by one.
bool TImagerMView::DeleteImageNoUpdate(int32_t idx) {
  if (idx < 0 || idx >= GetImageCount()) return false;
  SetPlaying(false);
  const int32_t sel = FSelectedImage;
  DeselectNoUpdate();
  std::unique_ptr<TIMMImageEntry>& e = FEntries[size_t(idx)];
  if (e->Image) FStore->Delete(e->Image);
  FEntries.erase(FEntries.begin() + idx);
  std::erase(FMultiSelectedImages, idx);
  for (int32_t& m : FMultiSelectedImages)
    if (m > idx) --m;
  // Which image is selected afterwards. If sel was the last entry and is deleted, the previous one
  // is selected. If sel was above idx, it moves down with its image. If sel was deleted but was
  // not last, the same index now holds the following image. With 5 entries, sel 4 and idx 4, next
  // is 3. With sel 2 and idx 2, next is 2.
  int32_t next = sel;
  if (sel == idx && idx >= GetImageCount()) next = GetImageCount() - 1;
  else if (sel > idx) next = sel - 1;
  if (next >= 0) {
    // Back as it was: no toggling of a multi-selection.
    const bool ms = FMultiSelecting, ks = FKeepSelected;
    FMultiSelecting = false;
    FKeepSelected = true;
    // SelectNoUpdate clears the list when not multi-selecting, so the list is copied beforehand
    // and put back afterwards, with next added if it was missing.
    const std::vector<int32_t> keep = FMultiSelectedImages;
    SelectNoUpdate(next);
    if (FEnableMultiSelect) {
      FMultiSelectedImages = keep;
      if (std::find(keep.begin(), keep.end(), next) == keep.end()) FMultiSelectedImages.push_back(next);
    }
    FMultiSelecting = ms;
    FKeepSelected = ks;
  }
  // Kind 2 makes an attached loader delete the parameter record at idx.
  FLastChangeKind = 2;
  FLastChangeIndex = idx;
  NotifyBitmapChange();
  return true;
}

bool TImagerMView::DeleteImage(int32_t idx) {
  const bool r = DeleteImageNoUpdate(idx);
  if (r) Update();
  return r;
}

// Every entry goes through DeleteImageNoUpdate, so attached components drop their records one by
// one. The store is then replaced by a fresh one with the same cache limit, and the scroll
// position returns to 0,0.
void TImagerMView::Clear() {
  SetPlaying(false);
  Deselect();
  while (!FEntries.empty()) DeleteImageNoUpdate(0);
  FStore = std::make_unique<TIMVirtualDIBList>();
  FStore->SetMaxMapped(FImageCacheSize);
  FViewX = FViewY = 0;
  Update();
}

void TImagerMView::StoreImage(TIMMImageEntry& E, const TBitmap& Bitmap) {
  // In a thumbnail store a non-empty bitmap is reduced or enlarged to fit the cell first. 640x480
  // with 100x100 thumbs is stored as 100x75. Otherwise, or for an empty bitmap, the bitmap is
  // stored at its own size.
  if (FStoreType == imtThumb && Bitmap.Width() > 0 && Bitmap.Height() > 0) {
    int32_t w = 0, h = 0;
    FitThumbSize(Bitmap.Width(), Bitmap.Height(), FThumbWidth, FThumbHeight, w, h);
    TBitmap thumb;
    MakeThumbnail(Bitmap, w, h, thumb);
    E.Image = FStore->AddBitmap(thumb);
  } else {
    E.Image = FStore->AddBitmap(Bitmap);
  }
}

// Besides the stored image, the entry's Prepared copy is freed and PreparedArea set to -1, so
// nothing made from the old image stays.
void TImagerMView::DropEntryImage(TIMMImageEntry& E) {
  if (E.Image) {
    FStore->Delete(E.Image);
    E.Image = nullptr;
  }
  E.Prepared.reset();
  E.PreparedArea = -1;
}

// Refused for thumbnail stores, since rows added through Add are not reduced the way StoreImage
// reduces bitmaps. The selected image is released before its store image is dropped and checked
// out again after, so FCurrentBitmap never refers to a deleted image.
bool TImagerMView::SetStoredImage(int32_t idx, const std::function<TIMVirtualImageHandle()>& Add) {
  if (!ValidIndex(idx) || FStoreType == imtThumb) return false;
  TIMMImageEntry& e = *FEntries[size_t(idx)];
  const bool current = idx == FSelectedImage;
  if (current) ReleaseCurrent();
  DropEntryImage(e);
  e.Image = Add();
  if (current) CheckOutCurrent();
  return true;
}

bool TImagerMView::SetImageRowsNoUpdate(int32_t idx, int32_t Width, int32_t Height, int32_t Bits,
                                        const uint8_t* Rows) {
  return SetStoredImage(idx, [&] { return FStore->AddRows(Width, Height, Bits, Rows); });
}

bool TImagerMView::SetImageRowsNoUpdate(int32_t idx, int32_t Width, int32_t Height, int32_t Bits,
                                        const TFileRange& Rows) {
  // Add may leave the entry without an image. Then the call returns false, and the AVI loader
  // deletes the entry and decodes the frame instead.
  return SetStoredImage(idx, [&] { return FStore->AddRows(Width, Height, Bits, Rows); }) && HasImage(idx);
}

void TImagerMView::SetImageNoUpdate(int32_t idx, const TBitmap* Bitmap) {
  if (!ValidIndex(idx)) return;
  TIMMImageEntry& e = *FEntries[size_t(idx)];
  const bool current = idx == FSelectedImage;
  if (current) ReleaseCurrent();
  DropEntryImage(e);
  // A null Bitmap leaves the entry without an image. GetImageBitmap will then try LoadEntryImage
  // for it.
  if (Bitmap) StoreImage(e, *Bitmap);
  if (current) CheckOutCurrent();
}

void TImagerMView::SetImage(int32_t idx, const TBitmap* Bitmap) {
  SetImageNoUpdate(idx, Bitmap);
  Update();
}

void TImagerMView::SetImageBackground(int32_t idx, TColor Color) {
  if (!ValidIndex(idx)) return;
  FEntries[size_t(idx)]->Background = Color;
  Update();
}

void TImagerMView::SetImageDelay(int32_t idx, int32_t ms) {
  // Unlike SetImageBackground, this does not repaint, as the delay only matters when playing.
  if (ValidIndex(idx)) FEntries[size_t(idx)]->DelayTime = ms;
}

void TImagerMView::SetImageFileName(int32_t idx, const std::string& FileName) {
  if (!ValidIndex(idx)) return;
  FEntries[size_t(idx)]->FileName = FileName;
  // LoadState goes back to 0, clearing a failure mark (1 or 2) set by LoadEntryImage, so the new
  // source gets tried.
  FEntries[size_t(idx)]->LoadState = 0;
}

void TImagerMView::SetImageID(int32_t idx, int32_t ID) {
  if (!ValidIndex(idx)) return;
  FEntries[size_t(idx)]->ImageID = ID;
  FEntries[size_t(idx)]->LoadState = 0;
}

// These getters give 0 or null for an index out of range.
int32_t TImagerMView::ImageRow(int32_t idx) const { return ValidIndex(idx) ? FEntries[size_t(idx)]->Row : 0; }
int32_t TImagerMView::ImageCol(int32_t idx) const { return ValidIndex(idx) ? FEntries[size_t(idx)]->Col : 0; }
TColor TImagerMView::ImageBackground(int32_t idx) const {
  return ValidIndex(idx) ? FEntries[size_t(idx)]->Background : 0;
}
int32_t TImagerMView::ImageDelay(int32_t idx) const {
  return ValidIndex(idx) ? FEntries[size_t(idx)]->DelayTime : 0;
}
TIMMText* TImagerMView::ImageTopText(int32_t idx) {
  return ValidIndex(idx) ? &FEntries[size_t(idx)]->TopText : nullptr;
}
TIMMText* TImagerMView::ImageInfoText(int32_t idx) {
  return ValidIndex(idx) ? &FEntries[size_t(idx)]->InfoText : nullptr;
}
TIMMText* TImagerMView::ImageBottomText(int32_t idx) {
  return ValidIndex(idx) ? &FEntries[size_t(idx)]->BottomText : nullptr;
}
const TIMMImageEntry* TImagerMView::Entry(int32_t idx) const {
  return ValidIndex(idx) ? FEntries[size_t(idx)].get() : nullptr;
}
bool TImagerMView::HasImage(int32_t idx) const { return ValidIndex(idx) && FEntries[size_t(idx)]->Image; }

void TImagerMView::PrepareImageSpace(int32_t count, int32_t width, int32_t height, int32_t bitcount) {
  // The store takes its arguments in a different order: width, height, count, bit count. The AVI
  // loader calls this once after the first frame, with the number of frames still to come.
  FStore->PrepareSpace(width, height, count, bitcount);
}

TBitmap* TImagerMView::GetImageBitmap(int32_t idx) {
  if (!ValidIndex(idx)) return nullptr;
  // A missing image is loaded on demand. The index is checked again because the loading handlers
  // can change the entries.
  if (!FEntries[size_t(idx)]->Image) LoadEntryImage(idx);
  if (!ValidIndex(idx) || !FEntries[size_t(idx)]->Image) return nullptr;
  return FStore->GetBitmap(FEntries[size_t(idx)]->Image);
}

int32_t TImagerMView::TakeLastChange() {
  // Read-once: the kind is cleared, so a second call, or a notification not caused by an insert or
  // delete, gives 0 and an attached loader does nothing.
  const int32_t k = FLastChangeKind;
  FLastChangeKind = 0;
  return k;
}

bool TImagerMView::LoadEntryImage(int32_t idx) {
  // Returns false only when a named file failed to load. An invalid index, an ID request (even one
  // that gave no bitmap) and an entry with no file name all count as done.
  if (!ValidIndex(idx)) return true;
  TIMMImageEntry& e = *FEntries[size_t(idx)];
  // An ID with a handler takes precedence over a file name.
  if (e.ImageID >= 0 && OnImageIDRequest) {
    TBitmap* bmp = nullptr;
    OnImageIDRequest(this, e.ImageID, bmp);
    // The handler may have changed the entries.
    if (!ValidIndex(idx)) return true;
    if (bmp) SetImageNoUpdate(idx, bmp);
    else FEntries[size_t(idx)]->LoadState = 2;  // not asked again at every scroll
    return true;
  }
  if (e.FileName.empty()) return true;
  // The file is read into a 1x1 temporary bitmap attached to the shared reader, with the entry's
  // background set going in and read back coming out.
  TBitmap tmp(1, 1, pf24bit);
  FIO->AttachBitmap(&tmp);
  FIO->SetBackground(e.Background);
  FIO->OnProgress = OnIOProgress;
  bool ok = true;
  if (FStoreType == imtThumb) {
    // At most the cell's size: JPEG then decodes at 1/2, 1/4 or 1/8 when that still covers it.
    FIO->Params().JpegScale = 0;
    FIO->Params().Width = FThumbWidth;
    FIO->Params().Height = FThumbHeight;
  } else {
    FIO->Params().JpegScale = 1;
  }
  try {
    FIO->LoadFromFileByExtension(e.FileName);
    ok = !FIO->Aborted();
  } catch (...) {
    ok = false;  // a file that cannot be opened counts as a failed load
  }
  // The reader is put back as it was, with full-size JPEG, no progress handler and no bitmap,
  // whether the load worked or threw.
  FIO->Params().JpegScale = 1;
  FIO->OnProgress = nullptr;
  FIO->AttachBitmap(nullptr);
  // The progress handler may have changed the entries, so the index is checked again before the
  // result is stored.
  if (ValidIndex(idx)) {
    TIMMImageEntry& loaded = *FEntries[size_t(idx)];
    loaded.LoadState = ok ? 0 : 1;  // a failed file is not read again at every scroll
    if (ok) {
      loaded.Background = FIO->Background();
      SetImageNoUpdate(idx, &tmp);
    }
  }
  return ok;
}

// ---- selection ----

void TImagerMView::ReleaseCurrent() {
  if (!FCurrentBitmap) return;
  // The bitmap goes back to the store. The changes made by attached components are kept, per the
  // comment.
  FStore->ReleaseBitmap(FCurrentBitmap, true);  // changes made by attached components are kept
  FCurrentBitmap = nullptr;
}

void TImagerMView::CheckOutCurrent() {
  FCurrentBitmap = nullptr;
  if (!ValidIndex(FSelectedImage)) return;
  // This can load the selected entry's file or ask for its ID through GetImageBitmap.
  FCurrentBitmap = GetImageBitmap(FSelectedImage);
}

void TImagerMView::SelectNoUpdate(int32_t idx) {
  // Ignored while playing or for an invalid index. The old bitmap is released before any change to
  // the selection.
  if (FPlaying || !ValidIndex(idx)) return;
  ReleaseCurrent();
  if (FEnableMultiSelect) {
    auto it = std::find(FMultiSelectedImages.begin(), FMultiSelectedImages.end(), idx);
    // When multi-selecting, picking an index already in the list removes it. Without FKeepSelected
    // the selection ends at -1 with no bitmap checked out. With it, the index is appended again at
    // the list's end.
    if (FMultiSelecting && it != FMultiSelectedImages.end()) {
      FMultiSelectedImages.erase(it);
      if (!FKeepSelected) {
        FSelectedImage = -1;  // the click toggled it off
        return;
      }
    } else if (!FMultiSelecting) {
      // A plain pick starts the list over with just idx. A multi-selecting pick of a new index
      // adds it to the list.
      FMultiSelectedImages.clear();
    }
    FMultiSelectedImages.push_back(idx);
  }
  FSelectedImage = idx;
  CheckOutCurrent();
}

void TImagerMView::SetSelectedImage(int32_t idx) {
  if (FPlaying || !ValidIndex(idx)) return;
  SelectNoUpdate(idx);
  Update();
  // The handler gets FSelectedImage, which is -1 when the pick toggled an image off.
  if (OnImageSelect) OnImageSelect(this, FSelectedImage);
}

void TImagerMView::DeselectNoUpdate() {
  ReleaseCurrent();
  FSelectedImage = -1;
  // The multi-selection list is only cleared when multi-select is enabled.
  if (FEnableMultiSelect) FMultiSelectedImages.clear();
}

void TImagerMView::Deselect() {
  DeselectNoUpdate();
  Update();
}

// ---- published properties ----

const TPropertyTable& TImagerMView::PropertyTable() const {
  // The table is built once, on the first call, on top of TIMView's table, and the same reference
  // is returned after that. Each entry ties a published name to this class's getter and setter.
  // The Method entries only name the events.
  static const auto& table = TPropertyTable::Make<TImagerMView>(TIMView::PropertyTable(), [](auto& p) {
    p.Enum("ScrollBars", &TImagerMView::ScrollBars, &TImagerMView::SetScrollBars,
           {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"});
    p.Enum("StoreType", &TImagerMView::StoreType, &TImagerMView::SetStoreType, {"imtNormal", "imtThumb"});
    p.Integer("ThumbWidth", &TImagerMView::ThumbWidth, &TImagerMView::SetThumbWidth);
    p.Integer("ThumbHeight", &TImagerMView::ThumbHeight, &TImagerMView::SetThumbHeight);
    p.Integer("HorizBorder", &TImagerMView::HorizBorder, &TImagerMView::SetHorizBorder);
    p.Integer("VertBorder", &TImagerMView::VertBorder, &TImagerMView::SetVertBorder);
    p.Integer("BottomGap", &TImagerMView::BottomGap, &TImagerMView::SetBottomGap);
    p.Integer("UpperGap", &TImagerMView::UpperGap, &TImagerMView::SetUpperGap);
    p.Bool("VisibleSelection", &TImagerMView::VisibleSelection, &TImagerMView::SetVisibleSelection);
    p.Integer("SelectionWidth", &TImagerMView::SelectionWidth, &TImagerMView::SetSelectionWidth);
    p.Integer("SelectionColor", &TImagerMView::SelectionColor, &TImagerMView::SetSelectionColor);
    p.Set("MouseInteract", &TImagerMView::MouseInteract, &TImagerMView::SetMouseInteract,
          {"mmiScroll", "mmiSelect"});
    p.Set("KeyInteract", &TImagerMView::KeyInteract, &TImagerMView::SetKeyInteract, {"mkiMoveSelected"});
    p.Enum("DisplayMode", &TImagerMView::DisplayMode, &TImagerMView::SetDisplayMode, {"mdGrid", "mdSingle"});
    p.Integer("GridWidth", &TImagerMView::GridWidth, &TImagerMView::SetGridWidth);
    p.Bool("RemoveCorrupted", &TImagerMView::RemoveCorrupted, &TImagerMView::SetRemoveCorrupted);
    p.Bool("DrawImageBackground", &TImagerMView::DrawImageBackground, &TImagerMView::SetDrawImageBackground);
    p.Integer("ImageCacheSize", &TImagerMView::ImageCacheSize, &TImagerMView::SetImageCacheSize);
    p.Enum("TransitionEffect", &TImagerMView::TransitionEffect, &TImagerMView::SetTransitionEffect,
           {"imttNone", "imttCrossDissolve", "imttFadeOut", "imttFadeIn", "imttFadeOutIn", "imttLeftRight1",
            "imttLeftRight2", "imttRightLeft1", "imttRightLeft2", "imttUpDown1", "imttUpDown2", "imttDownUp1",
            "imttDownUp2", "imttFromUpLeft", "imttFromUpRight", "imttFromBottomLeft", "imttFromBottomRight",
            "imttMoveLeftRight1", "imttMoveLeftRight2", "imttMoveRightLeft1", "imttMoveRightLeft2",
            "imttMoveUpDown1", "imttMoveUpDown2", "imttMoveDownUp1", "imttMoveDownUp2", "imttRandomPoints",
            "imttRandomBoxes", "imttCenter1", "imttCenter2", "imttCenterZoom1", "imttCenterZoom2"});
    p.Integer("TransitionDuration", &TImagerMView::TransitionDuration, &TImagerMView::SetTransitionDuration);
    p.Enum("Style", &TImagerMView::Style, &TImagerMView::SetStyle, {"immsFlat", "immsACD"});
    p.Enum("SelectionStyle", &TImagerMView::SelectionStyle, &TImagerMView::SetSelectionStyle,
           {"imssAround", "imssACD"});
    p.Integer("ThumbnailsBackground", &TImagerMView::ThumbnailsBackground, &TImagerMView::SetThumbnailsBackground);
    p.Bool("EnableMultiSelect", &TImagerMView::EnableMultiSelect, &TImagerMView::SetEnableMultiSelect);
    p.Set("MultiSelectionOptions", &TImagerMView::MultiSelectionOptions, &TImagerMView::SetMultiSelectionOptions,
          {"immoRegion"});
    p.Integer("ThumbnailsBorderWidth", &TImagerMView::ThumbnailsBorderWidth,
              &TImagerMView::SetThumbnailsBorderWidth);
    p.Integer("ThumbnailsBorderColor", &TImagerMView::ThumbnailsBorderColor,
              &TImagerMView::SetThumbnailsBorderColor);
    p.Object("WallPaper", &TImagerMView::WallPaper, &TImagerMView::SetWallPaper);
    p.Enum("WallPaperStyle", &TImagerMView::WallPaperStyle, &TImagerMView::SetWallPaperStyle,
           {"imwoNormal", "imwoStretch", "imwoTile"});
    p.Method("OnViewChange").Method("OnImageSelect").Method("OnImageDraw").Method("OnDrawProgress");
    p.Method("OnImageIDRequest").Method("OnIOProgress");
    p.Method("OnClick").Method("OnDblClick").Method("OnMouseDown").Method("OnMouseMove").Method("OnMouseUp");
    p.Method("OnKeyDown").Method("OnKeyPress").Method("OnKeyUp");
    p.Method("OnDragDrop").Method("OnDragOver").Method("OnEndDrag").Method("OnStartDrag");
  });
  return table;
}

}  // namespace kv
