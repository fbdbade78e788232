// Hooking the client, the properties and their effects, and the prepared image.
#include "components/wallpaper/mdi_wallpaper.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "components/graphics/gif_image.h"
#include "components/graphics/kv_graph.h"
#include "components/graphics/rr_colors.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/icon.h"
#include "platform/rtl/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"
#include "platform/ui/list_box.h"
#include "platform/ui/scrolling.h"
#include "platform/ui/tree_view.h"

namespace kv {

// When set, every TMDIWallpaper1 copies this picture as it is built.
TPicture* SharedWallpaperPicture = nullptr;

namespace {

// Never destroyed: a wallpaper of a form still alive at exit leaves this list
// after the file's statics may be gone.
std::vector<TMDIWallpaper*>& AllWallpapers() {
  // Holds every live wallpaper: the constructor adds itself and the destructor removes it. The
  // list keeps one wallpaper per client and lets a colour change refresh them all.
  static auto* list = new std::vector<TMDIWallpaper*>;
  return *list;
}

// 256 colours indexed by grey level. GrayRamp builds them on first use, and a system colour change
// rebuilds them.
TColorRef GRamp[256];
bool GRampBuilt = false;

void BuildRamp() {
  const THLS face = RGBToHLS(clBtnFace);
  const THLS hi = RGBToHLS(clBtnHighlight);
  const int32_t lf = face.Luminance, lh = hi.Luminance;
  for (int32_t i = 0; i < 256; ++i) {
    // Levels 0 to 192 rise linearly from luminance 0 to the button face's luminance. Levels 193 to
    // 255 rise from the face's to the highlight's. All use the face's hue and saturation, so level
    // 192 is the face itself and level 255 the highlight.
    const int32_t l = i <= 192 ? lf * i / 192 : lf + (i - 192) * (lh - lf) / 63;
    GRamp[i] = ColorToRGB(HLSToRGB(face.Hue, l, face.Saturation));
  }
  GRampBuilt = true;
}

// Integer halving, e.g. 5 gives 2; it centres the picture inside a larger tile.
int32_t Half(int32_t v) { return v / 2; }  // toward zero

// The picture as a bitmap with its grey levels replaced by the ramp's colours.
std::unique_ptr<TBitmap> GrayMap(const TBitmap& Source) {
  auto b = std::make_unique<TBitmap>();
  const TPixelFormat pf = Source.PixelFormat();
  // Paletted bitmaps are copied as they are; any other format is first converted to an 8-bit
  // grayscale bitmap.
  if (pf == pf1bit || pf == pf4bit || pf == pf8bit) {
    b->Assign(&Source);
  } else {
    auto s = BitmapToDIBStream(Source, pf8bit, crGrayscale);
    b->LoadFromStream(*s);
  }
  const TColorRef* ramp = TMDIWallpaper::GrayRamp();
  std::vector<TPaletteEntry> pal = b->Palette();
  // Only grey palette entries are replaced, each by the ramp colour at its level; coloured entries
  // stay.
  for (TPaletteEntry& e : pal)
    if (e.peRed == e.peGreen && e.peGreen == e.peBlue) {
      const TColorRef c = ramp[e.peRed];
      e = {GetRValue(c), GetGValue(c), GetBValue(c), 0};
    }
  if (!pal.empty()) b->SetPaletteEntries(0, int32_t(pal.size()), pal.data());
  // The result is always 24-bit, so its scan lines hold 3 bytes per pixel.
  b->SetPixelFormat(pf24bit);
  return b;
}

// Any graphic as a 24-bit bitmap, drawn on Background where it is not a bitmap.
std::unique_ptr<TBitmap> AsBitmap(TGraphic& G, TColor Background) {
  auto b = std::make_unique<TBitmap>();
  // A bitmap is copied with transparency turned off.
  if (const auto* bmp = dynamic_cast<const TBitmap*>(&G)) {
    b->Assign(bmp);
    b->SetTransparent(false);
    return b;
  }
  b->SetSize(G.Width(), G.Height());
  b->Canvas().Brush().SetColor(Background);
  b->Canvas().FillRect(Rect(0, 0, b->Width(), b->Height()));
  // Icons and GIF images are drawn over the filled background; any other graphic type yields only
  // the background.
  if (auto* icon = dynamic_cast<TIcon*>(&G)) icon->Draw(b->Canvas(), Rect(0, 0, b->Width(), b->Height()));
  else if (auto* gif = dynamic_cast<TGIFImage*>(&G)) gif->Draw(b->Canvas(), Rect(0, 0, b->Width(), b->Height()));
  return b;
}

}  // namespace

// Bound to the wallpaper it belongs to, so that unhooking can tell whether
// the control's procedure is still this one.
struct TMDIWallpaper::THookProc {
  // The wallpaper whose HookedWndProc this procedure forwards to.
  TMDIWallpaper* Owner;
  void operator()(TMessage& Message) const { Owner->HookedWndProc(Message); }
};

TMDIWallpaper::TMDIWallpaper(TComponent* AOwner) : TComponent(AOwner), FPicture(std::make_unique<TPicture>()) {
  // Every change of the picture is routed to PictureChanged.
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
  AllWallpapers().push_back(this);
  // At design time an owner that is a windowed control is painted, unless another wallpaper does it.
  if (AOwner && AOwner->ComponentState().Contains(csDesigning)) {
    SetDesigning(true);
    if (auto* w = dynamic_cast<TWinControl*>(AOwner)) {
      bool taken = false;
      // The list already holds this wallpaper, so only other wallpapers count as having taken the
      // owner.
      for (TMDIWallpaper* o : AllWallpapers())
        if (o != this && o->FClient == w) taken = true;
      if (!taken) {
        FClient = w;
        w->FreeNotification(this);
        Hook();
      }
    }
  }
}

TMDIWallpaper::~TMDIWallpaper() {
  Unhook();
  if (FClient) FClient->RemoveFreeNotification(this);
  auto& all = AllWallpapers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // The picture member outlives this body, so its change event is cut off before the picture is
  // destroyed.
  FPicture->OnChange = nullptr;
}

TMDIWallpaper1::TMDIWallpaper1(TComponent* AOwner) : TMDIWallpaper(AOwner) {
  if (SharedWallpaperPicture) Picture().Assign(SharedWallpaperPicture);
}

const TColorRef* TMDIWallpaper::GrayRamp() {
  if (!GRampBuilt) BuildRamp();
  return GRamp;
}

// Affects every wallpaper, not only this one. The shared ramp is rebuilt and each gray-mapped
// wallpaper prepares its image again.
void TMDIWallpaper::SystemColorsChanged() {
  BuildRamp();
  for (TMDIWallpaper* w : AllWallpapers())
    if (w->FGrayMapped) w->PrepareImage();
}

// ---- client and hook ----

void TMDIWallpaper::SetClient(TWinControl* Value) {
  if (Value == FClient) return;
  const TComponentState st = ComponentState();
  // The client can change only at design time or while loading; otherwise EMDIWallpaper is thrown.
  if (!st.Contains(csDesigning) && !st.Contains(csLoading)) throw EMDIWallpaper(SWallpaperClientAtRuntime);
  if (Value)
    for (TMDIWallpaper* o : AllWallpapers())
      if (o != this && o->FClient == Value) {
        // One wallpaper per client: the other one lets it go.
        o->Unhook();
        o->FClient->RemoveFreeNotification(o);
        o->FClient = nullptr;
      }
  if (FClient) {
    Unhook();
    FClient->RemoveFreeNotification(this);
  }
  FClient = Value;
  if (FClient) {
    FClient->FreeNotification(this);
    // While loading, hooking waits for Loaded.
    if (!st.Contains(csLoading)) Hook();
  }
}

bool TMDIWallpaper::ClientIsOwnerForm() const {
  // True only when the client is the owner itself and that owner is a form.
  return FClient && FClient == Owner() && dynamic_cast<const TCustomForm*>(FClient);
}

void TMDIWallpaper::SetClientIsOwnerForm(bool Value) {
  // Clearing the property does nothing; only setting it makes the owner form the client.
  if (Value)
    if (auto* f = dynamic_cast<TCustomForm*>(Owner())) SetClient(f);
}

void TMDIWallpaper::Loaded() {
  TComponent::Loaded();
  Hook();
}

void TMDIWallpaper::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The freed client is forgotten. Unhook leaves alone the procedure of a control being destroyed.
  if (Operation == opRemove && AComponent == FClient) {
    Unhook();
    FClient = nullptr;
  }
}

void TMDIWallpaper::Hook() {
  // Skipped without a client, when already hooked, or while the client is loading. A form being
  // designed is never hooked.
  if (!FClient || FHooked || FClient->ComponentState().Contains(csLoading)) return;
  auto* form = dynamic_cast<TCustomForm*>(FClient);
  if (form && form->ComponentState().Contains(csDesigning)) return;
  // Only an MDI parent form turns on scroll tracking and the MDI client area.
  FIsMDIClient = form && form->FormStyle() == fsMDIForm;
  FPrevProc = FClient->WindowProc;
  // The previous procedure is kept so that HookedWndProc can pass messages on and Unhook can put
  // it back.
  FClient->WindowProc = THookProc{this};
  FHooked = true;
  PrepareImage();
}

void TMDIWallpaper::Unhook() {
  if (!FHooked) return;
  // Cleared first, so a second call returns at once.
  FHooked = false;
  // A control being freed has no procedure left to put back.
  if (FClient && !FClient->ComponentState().Contains(csDestroying)) {
    // If the control's current procedure is not this wallpaper's hook, another procedure was
    // installed over it. Putting back FPrevProc removes that one too, so a warning names the
    // owner, the wallpaper and the client.
    const THookProc* mine = FClient->WindowProc.target<THookProc>();
    const bool ours = mine && mine->Owner == this;
    FClient->WindowProc = FPrevProc;
    if (!ours) {
      const std::string owner = Owner() ? Owner()->Name() : std::string();
      Application->MessageBox(Format(SWallpaperChainBroken, owner, Name(), FClient->Name(), std::string()),
                              "Warning", MB_OK | MB_ICONWARNING);
    }
    // Repainted so that the wallpaper disappears from the client.
    FClient->Invalidate();
  }
  FPrevProc = nullptr;
  FIsMDIClient = false;
}

void TMDIWallpaper::HookedWndProc(TMessage& Message) {
  const TWndMethod prev = FPrevProc;  // the handler may unhook
  TWinControl* client = FClient;
  // The erase message carries the canvas pointer in WParam. When the wallpaper is enabled and has
  // a picture, it fills the background and returns 1 to report it erased, and the message is not
  // passed on.
  if (Message.Msg == WM_ERASEBKGND && FEnabled && FHasPicture && Message.WParam) {
    const auto* form = dynamic_cast<const TCustomForm*>(client);
    // A minimized form's erase message goes on to the previous procedure.
    if (!form || form->WindowState() != wsMinimized) {
      PaintWallpaper(*reinterpret_cast<TCanvas*>(Message.WParam), PaintArea());
      Message.Result = 1;
      return;
    }
  }
  if (Message.Msg == WM_HSCROLL || Message.Msg == WM_VSCROLL) {
    // The offsets follow the MDI client's scrolling so that tiles stay put
    // on the scrolled desktop; the delta comes with the message (pixels).
    if (FIsMDIClient) (Message.Msg == WM_HSCROLL ? FScrollX : FScrollY) += int32_t(Message.LParam);
    // Every mode except tiling is repainted after a scroll.
    if (FMode != wpTile) InvalidateClient();
  }
  // Passed on after the scroll handling and before the size and colour handling.
  if (prev) prev(Message);
  // Tiled and top-left pictures are not repainted on a resize; every other mode is.
  if (Message.Msg == WM_SIZE && FMode != wpTile && FMode != wpTopLeft) InvalidateClient();
  // A form turns the desktop's colour change into CM_SYSCOLORCHANGE and hands
  // that to its controls, so a form and an MDI client area both hear it once.
  else if (Message.Msg == CM_SYSCOLORCHANGE) SystemColorsChanged();
}

// Pixel distance for an MDI scroll code, at 8 pixels per scroll unit. Example: line up at Pos 1,
// Min 0 gives min(1, 3) * 8 = 8. Line down at Pos 0, Page 10, Max 20 gives max(0 + 9 - 20, -3) * 8
// = -24. Codes not listed give 0.
int32_t MDIScrollDelta(uint16_t Code, int32_t Pos, int32_t Min, int32_t Max, int32_t Page) {
  const int32_t p = std::max(Page - 1, 0);
  switch (Code) {
    case SB_LINEUP: return std::min(Pos - Min, 3) * 8;
    case SB_LINEDOWN: return std::max(Pos + p - Max, -3) * 8;
    case SB_PAGEUP: return std::min(Pos - Min, p) * 8;
    case SB_PAGEDOWN: return -std::min(Max - p - Pos, p) * 8;
    case SB_THUMBPOSITION: return -Pos * 8;
    default: return 0;
  }
}

void TMDIWallpaper::InvalidateClient() {
  // No repaint while the component is being read or the client is being destroyed.
  if (!FClient || ComponentState().Contains(csReading) || FClient->ComponentState().Contains(csDestroying)) return;
  FClient->Invalidate();
}

// Falls back to the button face colour when there is no client.
TColor TMDIWallpaper::ClientColor() const { return FClient ? FClient->Color() : clBtnFace; }

TRect TMDIWallpaper::PaintArea() const {
  // Returns an empty rectangle when there is no client.
  if (!FClient) return TRect{};
  // The MDI client's whole window, its scroll bars included, so that the
  // picture stays put when they come and go; its scrolling is in the
  // accumulated offsets. The frame's aligned bars are no part of it.
  if (FIsMDIClient) return static_cast<const TCustomForm*>(FClient)->MDIClientRect();
  TRect r = FClient->ClientRect();
  // A scrolled control's picture moves with its contents: the area starts
  // where the contents start. List boxes and tree views scroll by whole rows.
  int32_t row = 1;
  // A row is one pixel unless the client is a list box or tree view. Only the vertical position
  // and range are scaled by it.
  if (const auto* list = dynamic_cast<const TCustomListBox*>(FClient)) row = list->ItemHeight();
  else if (const auto* tree = dynamic_cast<const TCustomTreeView*>(FClient)) row = tree->ItemHeight();
  for (int32_t bar : {SB_HORZ, SB_VERT}) {
    TScrollInfo si;
    si.fMask = SIF_ALL;
    // A bar with no page size is skipped.
    if (!GetScrollInfo(FClient, bar, si) || si.nPage == 0) continue;
    int64_t pos = si.nPos, max = si.nMax;
    if (bar == SB_VERT) {
      pos *= row;
      max *= row;
    }
    // Clamped to half the int32 range so that the subtractions below cannot overflow.
    const int32_t p = static_cast<int32_t>(std::clamp<int64_t>(pos, INT32_MIN / 2, INT32_MAX / 2));
    const int32_t m = static_cast<int32_t>(std::clamp<int64_t>(max, INT32_MIN / 2, INT32_MAX / 2));
    // The area is widened to the scroll range and moved back by the position. Example: client 200
    // wide, range 500, position 100 gives Right 400 and Left -100.
    if (bar == SB_HORZ) {
      r.Right = std::max(r.Right, m) - p;
      r.Left -= p;
    } else {
      r.Bottom = std::max(r.Bottom, m) - p;
      r.Top -= p;
    }
  }
  return r;
}

// ---- properties ----

void TMDIWallpaper::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  InvalidateClient();
}

void TMDIWallpaper::SetFitPictureSize(bool Value) {
  if (Value == FFitPictureSize) return;
  FFitPictureSize = Value;
  // Fitting changes nothing in tiled or stretched modes.
  if (FMode != wpTile && FMode != wpStretch) InvalidateClient();
}

void TMDIWallpaper::SetMode(TWallpaperMode Value) {
  if (Value == FMode) return;
  // Entering or leaving tile mode while the tile size differs from the picture changes the
  // prepared image's padding, so it is rebuilt. Otherwise a repaint is enough.
  const bool tileChange = (Value == wpTile || FMode == wpTile) &&
                          (FTileWidth != FPicture->Width() || FTileHeight != FPicture->Height());
  FMode = Value;
  if (tileChange) PictureChanged();
  else InvalidateClient();
}

void TMDIWallpaper::SetShift(int32_t Value) {
  // Zigzag is cleared on every call, even when the shift stays the same.
  FZigzag = false;
  if (Value == FShift) return;
  FShift = Value;
  if (FMode == wpTile) InvalidateClient();
}

void TMDIWallpaper::SetShiftMode(TShiftMode Value) {
  if (Value == FShiftMode) return;
  FShiftMode = Value;
  if (FMode == wpTile) InvalidateClient();
}

void TMDIWallpaper::SetZigzag(bool Value) {
  if (Value == FZigzag) return;
  FZigzag = Value;
  if (FMode == wpTile) InvalidateClient();
}

void TMDIWallpaper::SetTileWidth(int32_t Value) {
  // Ignored while tiles follow the picture size. A tile is never narrower than the picture.
  if (FAutoSizeTile) return;
  Value = std::max(Value, FPicture->Width());
  if (Value == FTileWidth) return;
  FTileWidth = Value;
  if (FMode == wpTile) PictureChanged();
}

void TMDIWallpaper::SetTileHeight(int32_t Value) {
  if (FAutoSizeTile) return;
  Value = std::max(Value, FPicture->Height());
  if (Value == FTileHeight) return;
  FTileHeight = Value;
  if (FMode == wpTile) PictureChanged();
}

void TMDIWallpaper::SetAutoSizeTile(bool Value) {
  if (Value == FAutoSizeTile) return;
  FAutoSizeTile = Value;
  // Toggling auto size rebuilds the image when in tile mode and the tile differs from the picture.
  if (FMode == wpTile && (FTileWidth != FPicture->Width() || FTileHeight != FPicture->Height())) PictureChanged();
}

void TMDIWallpaper::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  // PictureChanged passes the flag on to the graphic and rebuilds the image.
  PictureChanged();
}

TColor TMDIWallpaper::CurrentTransparentColor() const {
  // In automatic mode a non-empty bitmap gives the key: white when monochrome, otherwise its
  // bottom-left pixel. Every other case uses the fixed colour as RGB, or white when there is none.
  if (FTransparentColor == clDefault) {
    if (const auto* b = dynamic_cast<const TBitmap*>(FPicture->Graphic()); b && !b->Empty()) {
      if (b->Monochrome()) return clWhite;
      return b->GetPixelColor(0, b->Height() - 1);
    }
  }
  return TColor(ColorToRGB(FTransparentColor == clDefault ? clWhite : FTransparentColor));
}

void TMDIWallpaper::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  // clDefault means automatic; any other colour makes the mode fixed.
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  if (FTransparent) PrepareImage();
}

void TMDIWallpaper::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  // Switching to fixed freezes the colour the automatic rule picks now.
  if (Value == tmFixed) SetTransparentColor(CurrentTransparentColor());
  else SetTransparentColor(clDefault);
}

void TMDIWallpaper::SetGrayMapped(bool Value) {
  if (Value == FGrayMapped) return;
  FGrayMapped = Value;
  // Builds the ramp before the image uses it.
  if (Value) GrayRamp();
  PrepareImage();
}

void TMDIWallpaper::PictureChanged() {
  if (FUpdating) return;
  const int32_t pw = FPicture->Width(), ph = FPicture->Height();
  FHasPicture = pw > 0 && ph > 0;
  // The tile grows to fit the picture. When tiles are auto-sized and there is a picture, the tile
  // matches it exactly.
  if (FTileWidth < pw || FTileHeight < ph || (FAutoSizeTile && FHasPicture)) {
    FTileWidth = pw;
    FTileHeight = ph;
  }
  if (TGraphic* g = FPicture->Graphic()) {
    FUpdating = true;  // the graphic's change comes back through the picture
    g->SetTransparent(FTransparent);
    FUpdating = false;
  }
  PrepareImage();
}

void TMDIWallpaper::PrepareImage() {
  // Nothing is prepared while updating or without a client.
  if (FUpdating || !FClient) return;
  TGraphic* g = FPicture->Graphic();
  if (!g || g->Empty()) {
    FCache.reset();
    InvalidateClient();
    return;
  }
  const int32_t pw = g->Width(), ph = g->Height();
  const bool tile = FMode == wpTile;
  // The offsets centre the picture inside the tile; e.g. a 40-pixel tile around a 30-pixel picture
  // gives 5.
  const int32_t dx = tile ? Half(FTileWidth - pw) : 0, dy = tile ? Half(FTileHeight - ph) : 0;
  const bool padding = tile && (FTileWidth != pw || FTileHeight != ph);
  const bool icon = dynamic_cast<TIcon*>(g) != nullptr;
  const bool masking = icon || FTransparent;
  // An image is prepared only for masking, gray mapping or tile padding; otherwise no cache is
  // kept.
  if (!(masking || FGrayMapped || padding)) {
    FCache.reset();
    InvalidateClient();
    return;
  }
  const TColor back = ClientColor();
  // Sized to the tile when tiling, else to the picture. It is filled with the client's colour, so
  // padding and masked pixels show that colour.
  auto cache = std::make_unique<TBitmap>(tile ? FTileWidth : pw, tile ? FTileHeight : ph, pf24bit);
  cache->Canvas().Brush().SetColor(back);
  cache->Canvas().FillRect(Rect(0, 0, cache->Width(), cache->Height()));
  // An icon draws itself with its own mask; neither the transparent colour nor gray mapping is
  // applied to it.
  if (icon) {
    static_cast<TIcon*>(g)->Draw(cache->Canvas(), Bounds(dx, dy, pw, ph));
  } else if (masking) {
    const TColor key = CurrentTransparentColor();
    // A non-bitmap graphic is drawn on the key colour, so its uncovered parts are masked too.
    std::unique_ptr<TBitmap> copy = AsBitmap(*g, key);
    copy->SetPixelFormat(pf24bit);
    // The mask comes from the colours as they are, before any grey mapping.
    std::vector<uint8_t> see(size_t(pw) * size_t(ph));
    for (int32_t y = 0; y < ph; ++y)
      for (int32_t x = 0; x < pw; ++x) see[size_t(y) * size_t(pw) + size_t(x)] = copy->GetPixelColor(x, y) == key;
    if (FGrayMapped) copy = GrayMap(*copy);
    for (int32_t y = 0; y < ph; ++y) {
      const uint8_t* src = static_cast<const uint8_t*>(copy->ScanLine(y));
      // Rows and columns that fall outside the image are skipped; each kept pixel is copied as its
      // 3 bytes.
      if (y + dy < 0 || y + dy >= cache->Height()) continue;
      uint8_t* dst = static_cast<uint8_t*>(cache->ScanLine(y + dy));
      for (int32_t x = 0; x < pw; ++x) {
        if (see[size_t(y) * size_t(pw) + size_t(x)] || x + dx < 0 || x + dx >= cache->Width()) continue;
        std::copy_n(src + 3 * x, 3, dst + 3 * (x + dx));
      }
    }
  } else if (FGrayMapped) {
    // Gray mapping without masking draws the whole mapped picture at the centring offset.
    std::unique_ptr<TBitmap> grey = GrayMap(*AsBitmap(*g, back));
    cache->Canvas().Draw(dx, dy, *grey);
  } else {
    std::unique_ptr<TBitmap> copy = AsBitmap(*g, back);
    cache->Canvas().Draw(dx, dy, *copy);
  }
  FCache = std::move(cache);
  InvalidateClient();
}

const TPropertyTable& TMDIWallpaper::PropertyTable() const {
  // Built once on first call and layered over TComponent's properties. Picture is read through a
  // lambda because it is held in a unique_ptr.
  static const auto& table = TPropertyTable::Make<TMDIWallpaper>(TComponent::PropertyTable(), [](auto& p) {
    p.Object("Client", &TMDIWallpaper::Client, &TMDIWallpaper::SetClient);
    p.Object("Picture", [](const TMDIWallpaper& w) { return w.FPicture.get(); }, &TMDIWallpaper::SetPicture);
    p.Enum("Mode", &TMDIWallpaper::Mode, &TMDIWallpaper::SetMode,
           {"wpTile", "wpCenter", "wpTopLeft", "wpStretch", "wpTopRight", "wpBottomLeft", "wpBottomRight", "wpTop",
            "wpLeft", "wpBottom", "wpRight"});
    p.Bool("Enabled", &TMDIWallpaper::Enabled, &TMDIWallpaper::SetEnabled);
    p.Bool("Transparent", &TMDIWallpaper::Transparent, &TMDIWallpaper::SetTransparent);
    p.Integer("TransparentColor", &TMDIWallpaper::TransparentColor, &TMDIWallpaper::SetTransparentColor);
    p.Enum("TransparentMode", &TMDIWallpaper::TransparentMode, &TMDIWallpaper::SetTransparentMode, {"tmAuto", "tmFixed"});
    p.Integer("TileWidth", &TMDIWallpaper::TileWidth, &TMDIWallpaper::SetTileWidth);
    p.Integer("TileHeight", &TMDIWallpaper::TileHeight, &TMDIWallpaper::SetTileHeight);
    p.Bool("AutoSizeTile", &TMDIWallpaper::AutoSizeTile, &TMDIWallpaper::SetAutoSizeTile);
    p.Integer("Shift", &TMDIWallpaper::Shift, &TMDIWallpaper::SetShift);
    p.Enum("ShiftMode", &TMDIWallpaper::ShiftMode, &TMDIWallpaper::SetShiftMode, {"smRows", "smColumns"});
    p.Bool("Zigzag", &TMDIWallpaper::Zigzag, &TMDIWallpaper::SetZigzag);
    p.Bool("FitPictureSize", &TMDIWallpaper::FitPictureSize, &TMDIWallpaper::SetFitPictureSize);
    p.Bool("GrayMapped", &TMDIWallpaper::GrayMapped, &TMDIWallpaper::SetGrayMapped);
    p.Bool("ClientIsOwnerForm", &TMDIWallpaper::ClientIsOwnerForm, &TMDIWallpaper::SetClientIsOwnerForm);
  });
  return table;
}

}  // namespace kv
