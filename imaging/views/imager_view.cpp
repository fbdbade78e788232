// TImagerView: construction, properties, layout, zoom and scrolling.
#include "imaging/views/imager_view.h"

#include <algorithm>
#include <cmath>

#include "imaging/formats/imager_io.h"
#include "imaging/processing/imager_proc.h"
#include "imaging/views/transition_effects.h"
#include "platform/rtl/pascal_math.h"
#include "platform/ui/forms.h"
#include "platform/ui/scrolling.h"
#include "platform/ui/timer.h"

namespace kv {

namespace {
// Interval in milliseconds of the selection timer, whose tick runs SelectionTimerStep(true);
// AddOutline turns it on once the first outline exists.
constexpr int32_t kSelectionInterval = 210;
// Interval in milliseconds of the auto-scroll timer, whose tick runs AutoScrollStep; it is created
// disabled.
constexpr int32_t kAutoScrollInterval = 30;
// Showing or hiding a scroll bar changes the client area, which may change
// the need for the other bar: a few passes settle it; more would be a loop.
constexpr int32_t kMaxLayoutPasses = 4;
}  // namespace

// The bitmap starts as an empty 24-bit picture; after the default bounds are set it takes the
// control's 105 by 105 size, and the selection mask is allocated at that size.
TImagerView::TImagerView(TComponent* AOwner)
    : TIMView(AOwner), FBitmap(std::make_unique<TBitmap>(0, 0, pf24bit)) {
  FTransitions = std::make_unique<TIMTransitionEffects>(this);
  LoadViewCursors();
  SetCursor(crIMCross3);
  SetTabStop(false);
  // The position is kept and only the size is set. At run time this SetBounds override leaves the
  // bitmap alone, so the next line sizes it explicitly.
  SetBounds(Left(), Top(), 105, 105);
  FBitmap->SetSize(Width(), Height());  // a new view shows a picture of its own size
  // Both DPI axes take the screen's pixels per inch, or 96 when there is no screen object.
  SetDpi(Screen ? Screen->PixelsPerInch() : 96, Screen ? Screen->PixelsPerInch() : 96);
  // Both timers are owned by the view and created disabled. They must exist before AddOutline,
  // which enables the selection timer.
  FSelTimer = new TTimer(this);
  FSelTimer->SetEnabled(false);
  FSelTimer->SetInterval(kSelectionInterval);
  FSelTimer->SetOnTimer([this](TObject*) { SelectionTimerStep(true); });
  FScrollTimer = new TTimer(this);
  FScrollTimer->SetEnabled(false);
  FScrollTimer->SetInterval(kAutoScrollInterval);
  FScrollTimer->SetOnTimer([this](TObject*) { AutoScrollStep(); });
  // This is the first outline, so AddOutline enables the selection timer here unless the view is
  // being designed.
  FOutline = AddOutline();
  // One bit per bitmap pixel. LayoutOnce reallocates the mask whenever the bitmap's size changes.
  FSelMask.AllocateBits(FBitmap->Width(), FBitmap->Height(), 1);
}

// IO and Proc are created lazily with no owner component, so the view deletes them itself. The
// timers belong to the view as components, and they are only stopped here.
TImagerView::~TImagerView() {
  FTransitions.reset();
  delete FIO;
  FIO = nullptr;
  delete FProc;
  FProc = nullptr;
  FSelTimer->SetEnabled(false);
  FScrollTimer->SetEnabled(false);
}

// The new outline takes the current dash colours and the animated and sizeable options. FOutlines
// keeps ownership, so the returned pointer stays valid while the vector holds it.
TIMSelectionOutline* TImagerView::AddOutline() {
  FOutlines.push_back(std::make_unique<TIMSelectionOutline>());
  TIMSelectionOutline* o = FOutlines.back().get();
  o->DashColor1 = SelColor1;
  o->DashColor2 = SelColor2;
  o->Animated = FSelectionOptions.Contains(imsoAnimated);
  o->Sizeable = FSelectionOptions.Contains(imsoSizeable);
  // Only the first outline starts the timer; later outlines share the same tick.
  if (FOutlines.size() == 1 && !ComponentState().Contains(csDesigning)) FSelTimer->SetEnabled(true);
  return o;
}

// ---- companions ----

TImagerIO* TImagerView::IO() {
  // Created on first use and attached to this view. It receives the current progress handler, and
  // SetOnProgress keeps it up to date afterwards.
  if (!FIO) {
    FIO = new TImagerIO(nullptr);
    FIO->SetAttachedImager(this);
    FIO->OnProgress = FOnProgress;
  }
  return FIO;
}

TImagerProc* TImagerView::Proc() {
  if (!FProc) {
    FProc = new TImagerProc(nullptr);
    FProc->SetAttachedImager(this);
    FProc->OnProgress = FOnProgress;
  }
  return FProc;
}

// Handlers go only to companions that already exist; a companion created later copies FOnProgress
// when it is created.
void TImagerView::SetOnProgress(TIMProgressEvent Value) {
  FOnProgress = std::move(Value);
  if (FProc) FProc->OnProgress = FOnProgress;
  if (FIO) FIO->OnProgress = FOnProgress;
}

// ---- TIMView overrides ----

void TImagerView::SetBackground(TColor Value) {
  TIMView::SetBackground(Value);
  // At design time the bitmap is repainted in the new colour so the designer shows it. At run time
  // the picture's pixels are kept and only the surroundings change.
  if (ComponentState().Contains(csDesigning)) {
    FBitmap->Canvas().Brush().SetColor(Value);
    FBitmap->Canvas().FillRect(Rect(0, 0, FBitmap->Width(), FBitmap->Height()));
  }
  Update();
  ImageChange();
}

// Calling this creates the channel: fully opaque (255) and 8 bits per pixel at the bitmap's size.
// Code that only needs to know whether a channel exists tests FAlpha instead, as Assign does.
TIMMask* TImagerView::GetAlphaChannel() {
  if (!FAlpha) {
    FAlpha = std::make_unique<TIMMask>();
    FAlpha->AllocateBits(FBitmap->Width(), FBitmap->Height(), 8);
    FAlpha->Fill(255);
    FAlpha->Full = true;
  }
  return FAlpha.get();
}

// Takes ownership of the mask; a null mask removes the channel.
void TImagerView::SetAlphaChannel(std::unique_ptr<TIMMask> Mask) {
  FAlpha = std::move(Mask);
  MarkDirty();
}

void TImagerView::RemoveAlphaChannel() {
  // Nothing to remove means no dirty mark and no repaint.
  if (!FAlpha) return;
  FAlpha.reset();
  MarkDirty();
}

// The counter never drops below zero. When it reaches zero, or already was zero, a full Update
// runs. For example, locking twice and then unlocking once returns 1 with no layout.
int32_t TImagerView::UnlockPaint() {
  if (FPaintLock > 0) --FPaintLock;
  if (FPaintLock == 0) Update();
  return FPaintLock;
}

// Used where the caller runs Update itself, as SetZoom does, so no extra layout pass happens.
int32_t TImagerView::UnlockPaintNoUpdate() {
  if (FPaintLock > 0) --FPaintLock;
  return FPaintLock;
}

void TImagerView::ImageChange() {
  // The pixels changed in place: the cached rendering is stale.
  MarkDirty();
  if (OnImageChange) OnImageChange(this);
}

void TImagerView::SetStandIn(std::unique_ptr<TBitmap> Picture) {
  if (Picture && (Picture->PixelFormat() != pf24bit || Picture->Empty())) Picture.reset();
  // There is nothing to set and nothing to remove, so no repaint is needed.
  if (!Picture && !FStandIn) return;
  FStandIn = std::move(Picture);
  MarkDirty();
  Invalidate();
}

void TImagerView::ShowTransitionFrame(const TBitmap* Frame) {
  TIMView::ShowTransitionFrame(Frame);
  // A null frame ends the transition, so the normal view is repainted.
  if (!Frame) Invalidate();
}

void TImagerView::ViewChange(int32_t Change) {
  if (OnViewChange) OnViewChange(this, Change);
}

// Forces a full re-render and clears the scroll-only shortcut that Scrolled may have set.
void TImagerView::MarkDirty() {
  FDirty = true;
  FScrollOnly = false;
  FFullRepaint = true;
}

// ---- simple properties ----

void TImagerView::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  if (HandleAllocated()) {
    // Bars the new style no longer allows are hidden on the window. Their in-use flags are cleared
    // so Scrolled stops setting their positions. Update may then show the allowed bars.
    if (Value != ssVertical && Value != ssBoth) ShowScrollBar(this, SB_VERT, false);
    if (Value != ssHorizontal && Value != ssBoth) ShowScrollBar(this, SB_HORZ, false);
  }
  if (Value != ssVertical && Value != ssBoth) FVertBarInUse = false;
  if (Value != ssHorizontal && Value != ssBoth) FHorzBarInUse = false;
  Update();
}

void TImagerView::SetScrollBarsAlwaysVisible(bool Value) {
  if (Value == FScrollBarsAlwaysVisible) return;
  FScrollBarsAlwaysVisible = Value;
  Update();
}

void TImagerView::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  Update();
}

void TImagerView::SetZoomFilter(TResampleFilter Value) {
  // The requested filter is remembered even when it equals the current one.
  FRememberedFilter = Value;
  if (Value == FZoomFilter) return;
  FZoomFilter = Value;
  Update();
}

void TImagerView::SetBackgroundStyle(TIMBackgroundStyle Value) {
  FBackgroundStyle = Value;
  // Invalidate runs as well as Update because Update returns early while loading or streaming, and
  // the new background still has to be drawn.
  Invalidate();
  Update();
}

void TImagerView::SetEnableAlphaChannel(bool Value) {
  FEnableAlphaChannel = Value;
  Update();
}

void TImagerView::SetDisplayGrid(bool Value) {
  if (Value == FDisplayGrid) return;
  FDisplayGrid = Value;
  Update();
}

void TImagerView::SetAutoFit(bool Value) {
  if (Value == FAutoFit) return;
  FAutoFit = Value;
  Update();
}

void TImagerView::SetCursor(TCursor Value) {
  FDefaultCursor = Value;
  TIMView::SetCursor(Value);
}

// Overwrites the whole picture with the background colour and keeps its size.
void TImagerView::FillBackground() {
  TCanvas& c = FBitmap->Canvas();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(Background());
  c.FillRect(Rect(0, 0, FBitmap->Width(), FBitmap->Height()));
  MarkDirty();
  Update();
}

void TImagerView::Blank() {
  // Shrinking to 1 by 1 makes the next layout see a size change, so it drops the selection and
  // reallocates the mask.
  FBitmap->SetSize(1, 1);
  FillBackground();
}

// A null source clears the picture. Another imager contributes its bitmap, alpha, background and
// DPI. A bitmap in 24-bit or 1-bit format is copied as is, and any other format is drawn onto a
// 24-bit bitmap of the same size. Other source types are ignored without a repaint.
void TImagerView::Assign(const TPersistent* Source) {
  if (!Source) {
    FillBackground();
    return;
  }
  if (auto* v = dynamic_cast<const TImagerView*>(Source)) {
    FBitmap->Assign(v->FBitmap.get());
    // The target's channel is dropped first, so it ends up with one only if the source had one.
    FAlpha.reset();
    if (v->FAlpha) {
      GetAlphaChannel()->Assign(v->FAlpha.get());
    }
    // The base setter is called to skip this class's override, which would fill the bitmap at
    // design time and run Update and ImageChange itself; the tail does those once.
    TIMView::SetBackground(v->Background());
    SetDpi(v->DpiX(), v->DpiY());
  } else if (auto* b = dynamic_cast<const TBitmap*>(Source)) {
    if (b->PixelFormat() == pf24bit || b->PixelFormat() == pf1bit) {
      FBitmap->Assign(b);
    } else {
      FBitmap->SetSize(1, 1);
      FBitmap->SetPixelFormat(pf24bit);
      FBitmap->SetSize(b->Width(), b->Height());
      FBitmap->Canvas().Draw(0, 0, *b);
    }
  } else {
    return;
  }
  MarkDirty();
  Update();
  ImageChange();
}

void TImagerView::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  TIMView::SetBounds(ALeft, ATop, AWidth, AHeight);
  const TComponentState s = ComponentState();
  // While loading, reading or designing, the bitmap follows the control's size and is filled with
  // the background. A negative size is treated as 0.
  if (s.Contains(csLoading) || s.Contains(csReading) || s.Contains(csDesigning)) {
    FBitmap->SetSize(std::max(Width(), 0), std::max(Height(), 0));
    TCanvas& c = FBitmap->Canvas();
    c.Brush().SetColor(Background());
    c.FillRect(Rect(0, 0, FBitmap->Width(), FBitmap->Height()));
  }
}

// Only the given rectangle is invalidated, and the full-repaint flag is left as it was.
void TImagerView::UpdateRect(const TRect& R) {
  FDirty = true;
  FScrollOnly = false;
  InvalidateRect(R);
}

// ---- geometry ----

bool TImagerView::HasParentWindow() const {
  return GetParentForm(this) != nullptr || (Parent() && Parent()->HandleAllocated());
}

// Without a window parent the extent is a fixed 50 pixels.
int32_t TImagerView::GetExtentWidth() const { return HasParentWindow() ? ClientWidth() : 50; }
int32_t TImagerView::GetExtentHeight() const { return HasParentWindow() ? ClientHeight() : 50; }

int32_t TImagerView::GetIdealWidth() const {
  // Example: a 200-pixel-wide bitmap at zoom 150 gives Trunc(300) + 1 = 301, plus the non-client
  // width when the style includes a horizontal bar.
  int32_t w = Trunc32(FBitmap->Width() / 100.0 * FZoom) + 1;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) w += Width() - ClientWidth();
  return w;
}

int32_t TImagerView::GetIdealHeight() const {
  int32_t h = Trunc32(FBitmap->Height() / 100.0 * FZoom) + 1;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) h += Height() - ClientHeight();
  return h;
}

namespace {
// Scroll limits for a zoom factor: the zoomed size (with half a pixel of
// margin) less the client extent, none when the control holds the picture.
void MaxViewFor(const TBitmap& B, double Factor, int32_t ClientW, int32_t ClientH, int32_t OuterW, int32_t OuterH,
                double Margin, int32_t& MaxX, int32_t& MaxY) {
  // Example: a 400 by 300 bitmap at factor 2 with no margin is 800 by 600. In a 504 by 404 control
  // with a 500 by 400 client this gives MaxX 300 and MaxY 200; in an 800 by 600 control both
  // limits are 0.
  const int64_t w = Trunc((B.Width() + Margin) * Factor);
  const int64_t h = Trunc((B.Height() + Margin) * Factor);
  MaxX = MaxY = 0;
  // An empty picture, or a zoom that truncates it below one pixel, cannot scroll.
  if (w < 1 || h < 1) return;
  if (OuterW >= w && OuterH >= h) return;
  // The clamp in 64 bits keeps huge zoomed sizes from overflowing the 32-bit result.
  MaxX = static_cast<int32_t>(std::clamp<int64_t>(w - ClientW, 0, MaxInt));
  MaxY = static_cast<int32_t>(std::clamp<int64_t>(h - ClientH, 0, MaxInt));
}
}  // namespace

void TImagerView::GetMaxViewXY(int32_t& MaxX, int32_t& MaxY) const {
  MaxViewFor(*FBitmap, FZoomFactor, ClientWidth(), ClientHeight(), Width(), Height(), FSizeMargin, MaxX, MaxY);
}

// Removes the centring offset, undoes the zoom and adds the first visible source column. Example:
// zoom 200 (inverse 0.5), offset 0, SrcLeft 10: screen X 30 maps to 15 + 10 = 25.
int32_t TImagerView::XScr2Bmp(int32_t X) const {
  return Trunc32((X - FOffsetX) * FInvZoomFactor + VisiblePart().SrcLeft);
}
int32_t TImagerView::YScr2Bmp(int32_t Y) const {
  return Trunc32((Y - FOffsetY) * FInvZoomFactor + VisiblePart().SrcTop);
}
int32_t TImagerView::XBmp2Scr(int32_t X) const {
  // The rounded -FViewX / zoom is the negated bitmap column at the left edge. Example: FViewX 20
  // at zoom 200 gives -10, so bitmap X 25 maps to 15 * 2 = 30 plus the offset.
  return Round32((double(Round(-FViewX * FInvZoomFactor)) + X) * FZoomFactor + FOffsetX);
}
int32_t TImagerView::YBmp2Scr(int32_t Y) const {
  return Round32((double(Round(-FViewY * FInvZoomFactor)) + Y) * FZoomFactor + FOffsetY);
}

// Converts the scroll position and visible extent into a source rectangle using the ratio of
// bitmap width to zoomed width. SrcLeft is kept inside the bitmap, and the width loses one column
// if rounding runs past the edge.
TViewPart TImagerView::VisiblePart() const {
  TViewPart p;
  const int32_t bw = FBitmap->Width(), bh = FBitmap->Height();
  if (FZoomedWidth > 0 && bw > 0) {
    // Example: a 100-pixel bitmap zoomed to 250 with FViewX 50 gives k = 0.4 and SrcLeft 20. A
    // visible width of 101 gives SrcWidth 40, which grows to 41 with DestWidth 102 below.
    const double k = double(bw) / FZoomedWidth;
    p.SrcLeft = std::clamp(Round32(FViewX * k), 0, bw - 1);
    p.SrcWidth = Round32(FVisibleWidth * k);
    if (int64_t(p.SrcLeft) + p.SrcWidth > bw) --p.SrcWidth;
    p.SrcWidth = std::clamp(p.SrcWidth, 0, bw - p.SrcLeft);
  }
  if (FZoomedHeight > 0 && bh > 0) {
    const double k = double(bh) / FZoomedHeight;
    p.SrcTop = std::clamp(Round32(FViewY * k), 0, bh - 1);
    p.SrcHeight = Round32(FVisibleHeight * k);
    if (int64_t(p.SrcTop) + p.SrcHeight > bh) --p.SrcHeight;
    p.SrcHeight = std::clamp(p.SrcHeight, 0, bh - p.SrcTop);
  }
  // At 100% or less, the source is drawn exactly into the visible extent.
  if (FZoom <= 100) {
    p.DestWidth = FVisibleWidth;
    p.DestHeight = FVisibleHeight;
  } else {
    // The partly visible last pixel is drawn too.
    p.DestWidth = Trunc32(p.SrcWidth * FZoomFactor);
    if (p.DestWidth < FVisibleWidth && p.SrcLeft + p.SrcWidth < bw) {
      ++p.SrcWidth;
      p.DestWidth = Trunc32(p.SrcWidth * FZoomFactor);
    }
    p.DestHeight = Trunc32(p.SrcHeight * FZoomFactor);
    if (p.DestHeight < FVisibleHeight && p.SrcTop + p.SrcHeight < bh) {
      ++p.SrcHeight;
      p.DestHeight = Trunc32(p.SrcHeight * FZoomFactor);
    }
  }
  return p;
}

// ---- layout ----

void TImagerView::Update() {
  const TComponentState s = ComponentState();
  // Layout is skipped at design time without a window parent, and also while streaming, destroying
  // or in the other listed states.
  if (s.Contains(csDesigning) && !HasParentWindow()) return;
  for (auto item : {csLoading, csReading, csWriting, csDestroying, csAncestor, csUpdating, csFixups, csInline,
                    csDesignInstance})
    if (s.Contains(item)) return;
  // WM_SIZE from a scroll bar shown or hidden inside the layout comes back
  // here: the pass loop below takes care of it.
  if (FUpdateDepth > 0) return;
  // The depth is restored before the exception is rethrown; otherwise every later Update would
  // return early.
  ++FUpdateDepth;
  try {
    // Each pass stops once the client area stays the same. At most kMaxLayoutPasses passes run.
    for (int32_t pass = 0; pass < kMaxLayoutPasses; ++pass) {
      bool changed = false;
      LayoutOnce(changed);
      if (!changed) break;
    }
  } catch (...) {
    --FUpdateDepth;
    throw;
  }
  --FUpdateDepth;
  MarkDirty();
  // The view is repainted only when it has a window and FPaintOnUpdate is set.
  if (HasParentWindow() && FPaintOnUpdate) Invalidate();
}

void TImagerView::ApplyZoomFactors() {
  // FZoom is a percentage. SetZoom rejects zero and negative values, and AutoFit never goes below
  // 1, so the division stays defined.
  FZoomFactor = FZoom / 100.0;
  FInvZoomFactor = 100.0 / FZoom;
}

// The steps run in this order: AutoFit zoom, handling of a bitmap size change, clamping the scroll
// position, the scroll bars, then the visible geometry. ClientChanged asks Update for another
// pass.
void TImagerView::LayoutOnce(bool& ClientChanged) {
  ClientChanged = false;
  const bool designing = ComponentState().Contains(csDesigning);
  const int32_t bw = FBitmap->Width(), bh = FBitmap->Height();
  if (FAutoFit && bw > 0 && bh > 0) {
    const int32_t mx = FBackgroundStyle == imbsCropped ? kEdgeX : FBackgroundStyle == imbsCropShadow ? 5 : 0;
    const int32_t my = FBackgroundStyle == imbsCropped ? kEdgeY : FBackgroundStyle == imbsCropShadow ? 5 : 0;
    // Margins leave room for the cropped frame or the 5-pixel shadow. Example: a 400 by 300 client
    // with an 800 by 400 solid picture gives min(300 / 4, 400 / 8) = 50.
    double z = std::min((ClientHeight() - 2.0 * my) / (bh / 100.0), (ClientWidth() - 2.0 * mx) / (bw / 100.0));
    if (z < 1) z = 1;
    FZoom = z;
    ApplyZoomFactors();
    ViewChange(1);
  }
  // A change in bitmap size drops the selection and reallocates the mask. An alpha channel of a
  // different size is reset to fully opaque, which loses its content.
  if (bw != FLastBmpW || bh != FLastBmpH) {
    FLastBmpW = bw;
    FLastBmpH = bh;
    if (FSelectionExists) DeSelect();
    FSelMask.AllocateBits(bw, bh, 1);
    if (FAlpha && (FAlpha->Width != bw || FAlpha->Height != bh)) {
      FAlpha->AllocateBits(bw, bh, 8);
      FAlpha->Fill(255);
      FAlpha->Full = true;
    }
  }
  if (!designing) {
    int32_t maxX, maxY;
    GetMaxViewXY(maxX, maxY);
    // The position is clamped only at the upper end, for a picture that shrank or a lower zoom,
    // and listeners hear of it through ViewChange(0).
    if (FViewX > maxX || FViewY > maxY) {
      FViewX = std::min(FViewX, maxX);
      FViewY = std::min(FViewY, maxY);
      ViewChange(0);
    }
    if (HasParentWindow() && HandleAllocated()) {
      const int32_t cw = ClientWidth(), ch = ClientHeight();
      // Showing or hiding either bar can resize the client area; the comparison below reports this
      // to Update.
      UpdateBar(SB_VERT, maxY, ch, FViewY, FVertRatio, FVertBarInUse,
                FScrollBars == ssVertical || FScrollBars == ssBoth);
      UpdateBar(SB_HORZ, maxX, cw, FViewX, FHorzRatio, FHorzBarInUse,
                FScrollBars == ssHorizontal || FScrollBars == ssBoth);
      ClientChanged = ClientWidth() != cw || ClientHeight() != ch;
    }
  }
  // Example: a 300-pixel-wide bitmap at 150% is 450 zoomed pixels.
  FZoomedWidth = Round32(bw * FZoomFactor);
  FZoomedHeight = Round32(bh * FZoomFactor);
  FOffsetX = FOffsetY = 0;
  // At design time the whole control counts as the view; at run time only the client area does.
  FVisibleWidth = std::min(FZoomedWidth, designing ? Width() : ClientWidth());
  FVisibleHeight = std::min(FZoomedHeight, designing ? Height() : ClientHeight());
  if (FCenter) {
    // Half the spare space goes on each side. Example: a 500-pixel client showing 450 pixels gives
    // an offset of 25.
    if (FVisibleWidth < ClientWidth()) FOffsetX = int32_t(uint32_t(ClientWidth() - FVisibleWidth) >> 1);
    if (FVisibleHeight < ClientHeight()) FOffsetY = int32_t(uint32_t(ClientHeight() - FVisibleHeight) >> 1);
  }
}

void TImagerView::UpdateBar(int32_t Bar, int32_t Limit, int32_t Extent, int32_t Pos, double& Ratio, bool& InUse,
                            bool Allowed) {
  // A bar the style excludes is left untouched; SetScrollBars has already hidden it.
  if (!Allowed) return;
  // When there is nothing to scroll, the bar stays visible but disabled in always-visible mode,
  // and is hidden otherwise.
  if (Limit < 1) {
    if (FScrollBarsAlwaysVisible) {
      TScrollInfo si;
      si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
      si.nMin = 0;
      si.nMax = 0;
      SetScrollInfo(this, Bar, si, true);
      ShowScrollBar(this, Bar, true);
      EnableScrollBar(this, Bar, ESB_DISABLE_BOTH);
      InUse = true;
    } else {
      if (ScrollBarVisible(this, Bar)) ShowScrollBar(this, Bar, false);
      InUse = false;
    }
    return;
  }
  InUse = true;
  // Ratio scales pixels so that extent plus limit spans 65536 bar units. Example: extent 400 and
  // limit 200 give about 0.00916, and Scrolled divides the position by it.
  Ratio = (double(Extent) + Limit) / 65536.0;
  ShowScaledScrollBar(Bar, Extent, Pos, Ratio);
}

// ---- scrolling ----

void TImagerView::StartFilterDelay() {
  // The first counter is set only when delaying is on, a filter is chosen and the zoom is not 100;
  // the second is always set.
  if (FDelayZoomFilter && FZoomFilter != rfNone && FZoom != 100) FFilterDelay1 = 2;
  FFilterDelay2 = 2;
}

void TImagerView::Scrolled() {
  // Only the offset changed: the rendering may be shifted and its strip re-rendered.
  const bool wasClean = !FDirty || FScrollOnly;
  FDirty = true;
  FScrollOnly = wasClean;
  FFullRepaint = true;
  Invalidate();
  ViewChange(0);
  if (FSelectionExists) RedrawOutline();
  // Bar positions are in scaled units, so they are the pixel position divided by the ratio that
  // UpdateBar computed.
  if (FHorzBarInUse && HandleAllocated()) SetScrollPos(this, SB_HORZ, Trunc32(FViewX / FHorzRatio), true);
  if (FVertBarInUse && HandleAllocated()) SetScrollPos(this, SB_VERT, Trunc32(FViewY / FVertRatio), true);
}

void TImagerView::SetViewX(int32_t Value) {
  if (Value == FViewX) return;
  StartFilterDelay();
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  // The result always lies in [0, maxX]; negative requests land at 0.
  FViewX = std::clamp(Value, 0, maxX);
  // A value clamped back to the present one still repaints and tells the
  // listeners: they asked for a place the view could not go.
  Scrolled();
}

void TImagerView::SetViewY(int32_t Value) {
  if (Value == FViewY) return;
  StartFilterDelay();
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  FViewY = std::clamp(Value, 0, maxY);
  // A value clamped back to the present one still repaints and tells the
  // listeners: they asked for a place the view could not go.
  Scrolled();
}

void TImagerView::SetViewXY(int32_t X, int32_t Y) {
  if (X == FViewX && Y == FViewY) return;
  StartFilterDelay();
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  // Both axes are clamped to the current zoom's limits before a single Scrolled call.
  FViewX = std::clamp(X, 0, maxX);
  FViewY = std::clamp(Y, 0, maxY);
  Scrolled();
}

// ---- zoom ----

void TImagerView::SetZoom(double Value) {
  // NaN fails the Value > 0 test. Infinite and unchanged values are ignored too.
  if (!(Value > 0) || Value == FZoom || !std::isfinite(Value)) return;
  if (FDelayZoomFilter && FZoomFilter != rfNone && FZoom != 100) FFilterDelay1 = 2;
  FFilterDelay2 = 2;
  LockPaint();
  const double newFactor = Value / 100.0;
  // The bitmap point at the client centre stays fixed. Example: a 400-pixel client gives hx 200;
  // with FViewX 100 at zoom 100, bx is 300, and at zoom 200 the new view X is 600 - 200 = 400.
  const int32_t hx = int32_t(uint32_t(ClientWidth()) >> 1), hy = int32_t(uint32_t(ClientHeight()) >> 1);
  const int64_t bx = Round((double(FViewX) + hx - FOffsetX) * FInvZoomFactor);
  const int64_t by = Round((double(FViewY) + hy - FOffsetY) * FInvZoomFactor);
  const double nx = Trunc(bx * newFactor - hx), ny = Trunc(by * newFactor - hy);
  // The limits of the new zoom: those of the old one would pin a zoom-in to
  // the old, smaller picture's far edge.
  int32_t maxX, maxY;
  MaxViewFor(*FBitmap, newFactor, ClientWidth(), ClientHeight(), Width(), Height(), FSizeMargin, maxX, maxY);
  FViewX = static_cast<int32_t>(std::clamp<double>(nx, 0, maxX));
  FViewY = static_cast<int32_t>(std::clamp<double>(ny, 0, maxY));
  FZoom = Value;
  ApplyZoomFactors();
  MarkDirty();
  Update();
  // The no-update unlocks keep the lock counter from triggering another layout, since Update was
  // just called explicitly.
  UnlockPaintNoUpdate();
  LockPaint();
  Update();
  UnlockPaintNoUpdate();
  if (FSelectionExists) RedrawOutline();
  ViewChange(1);
}

// The bitmap point under (X, Y) is taken at the old zoom, and after zooming the view is centred on
// it. The outer lock covers both steps, and UnlockPaint runs the final layout.
void TImagerView::ZoomAt(int32_t X, int32_t Y, double NewZoom) {
  LockPaint();
  const int32_t bx = XScr2Bmp(X), by = YScr2Bmp(Y);
  SetZoom(NewZoom);
  const double f = FZoom / 100.0;
  SetViewXY(Trunc32(f * bx - ClientWidth() / 2), Trunc32(f * by - ClientHeight() / 2));
  UnlockPaint();
}

void TImagerView::Fit() {
  const int32_t bw = FBitmap->Width(), bh = FBitmap->Height();
  if (bw <= 0 || bh <= 0) return;
  const int32_t mx = FBackgroundStyle == imbsCropped ? kEdgeX : FBackgroundStyle == imbsCropShadow ? 5 : 0;
  const int32_t my = FBackgroundStyle == imbsCropped ? kEdgeY : FBackgroundStyle == imbsCropShadow ? 5 : 0;
  // The whole control size is used, not the client area. Example: an 800 by 400 solid picture in a
  // 410 by 310 control gives min(77.5, 51.25) = 51.25.
  SetZoom(std::min((Height() - 2.0 * my) / (bh / 100.0), (Width() - 2.0 * mx) / (bw / 100.0)));
}

void TImagerView::ZoomSelection() {
  if (!FSelectionExists) return;
  int32_t l, t, r, b;
  // While a gesture or grip drag runs, the outline's exclusive right and bottom edges are used;
  // otherwise the mask's inclusive bounds are used.
  if (GestureInProgress() || FGrip >= 0) {
    l = FOutline->Left;
    t = FOutline->Top;
    r = FOutline->Right - 1;
    b = FOutline->Bottom - 1;
  } else {
    l = FSelMask.X1;
    t = FSelMask.Y1;
    r = FSelMask.X2;
    b = FSelMask.Y2;
  }
  const int32_t a = r - l + 1, c = b - t + 1;
  // Selections narrower or lower than 2 pixels are ignored.
  if (a < 2 || c < 2) return;
  LockPaint();
  DeSelect();
  // Example: a 100 by 50 selection at (200, 100) in a 400 by 300 control gives zoom min(600, 400)
  // = 400. The next call then centres it, with the view X at 800 minus half of the client width
  // less 400.
  SetZoom(std::min(Height() / (c / 100.0), Width() / (a / 100.0)));
  const double f = FZoom / 100.0;
  SetViewXY(Trunc32(l * f) - (ClientWidth() - Trunc32(a * f)) / 2,
            Trunc32(t * f) - (ClientHeight() - Trunc32(c * f)) / 2);
  UnlockPaint();
}

// ---- messages ----

void TImagerView::HandleScroll(TMessage& Message, bool Vertical) {
  // Steps are whole zoomed pixels of the image.
  const int32_t step = std::max(Trunc32(FZoomFactor), 1);
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  const std::optional<int32_t> v =
      Vertical ? ScrollTarget(Message, FVertParams, FViewY, ClientHeight(), step, step, maxY, FVertRatio)
               : ScrollTarget(Message, FHorzParams, FViewX, ClientWidth(), step, step, maxX, FHorzRatio);
  // ScrollTarget returns no value when the message calls for no move.
  if (!v) return;
  if (Vertical) SetViewY(*v);
  else SetViewX(*v);
}

void TImagerView::HandleWheel(TMessage& Message) {
  // Action 0 leaves the wheel to the inherited handling.
  if (FWheelParams.Action == 0) {
    TIMView::Dispatch(Message);
    return;
  }
  TWMMouseWheel w(Message);
  // Turning the wheel forward (positive delta) scrolls up or zooms out, unless the direction is
  // inverted.
  int32_t dir = w.WheelDelta() > 0 ? -1 : 1;
  if (FWheelParams.InvertDirection) dir = -dir;
  if (FWheelParams.Action == 1) {
    int64_t change = 0;
    // Variation 0 moves by Value zoomed-pixel steps. Variation 1 moves by Value percent of the
    // client height, at least 1 pixel. Any other variation returns without marking the message
    // handled.
    if (FWheelParams.Variation == 0) change = int64_t(dir) * FWheelParams.Value * std::max(Trunc32(FZoomFactor), 1);
    else if (FWheelParams.Variation == 1)
      change = int64_t(dir) * std::max<int64_t>(Round(ClientHeight() * FWheelParams.Value / 100.0), 1);
    else return;
    // The sum is computed in 64 bits and clamped to the int32 range; SetViewY then clamps it to
    // the scroll range.
    SetViewY(static_cast<int32_t>(std::clamp<int64_t>(FViewY + change, -MaxInt, MaxInt)));
  } else if (FWheelParams.Action == 2) {
    // Zoom changes by Value points, or by Value percent of the current zoom with at least 1.
    // Example: 10% at zoom 200 adds or removes 20.
    if (FWheelParams.Variation == 0) SetZoom(FZoom + double(dir) * FWheelParams.Value);
    else if (FWheelParams.Variation == 1)
      SetZoom(FZoom + double(dir) * std::max<int64_t>(Round(FZoom * FWheelParams.Value / 100.0), 1));
  }
  Message.Result = 1;
}

void TImagerView::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // The base handler runs first so the client size is current before the layout.
    case WM_SIZE:
      TIMView::Dispatch(Message);
      Update();
      return;
    case WM_ERASEBKGND:
      // Returns 0 without passing the message on, so the default erase does not run.
      Message.Result = 0;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TIMView::Dispatch(Message);
      Invalidate();
      return;
    case CM_WANTSPECIALKEY: {
      uint16_t key = static_cast<uint16_t>(Message.WParam);
      // Virtual keys 33 to 40 are Page Up, Page Down, End, Home and the four arrows. They are
      // claimed here, and KeyUp is called with the shift state taken from the key data.
      if (key >= 33 && key <= 40) {
        Message.Result = 1;
        KeyUp(key, KeyDataToShiftState(static_cast<int32_t>(Message.LParam)));
        return;
      }
      TIMView::Dispatch(Message);
      return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      TIMView::Dispatch(Message);
      HandleScroll(Message, Message.Msg == WM_VSCROLL);
      return;
    case WM_MOUSEWHEEL:
      HandleWheel(Message);
      return;
    case WM_LBUTTONDBLCLK:
      TIMView::Dispatch(Message);
      // A double click closes a polygon selection in progress, keeping Shift's meaning, and
      // reports the change. A lasso selection is not closed here.
      if (FPolygonInProgress && !FLasso) {
        ClosePolygon((TWMMouse(Message).Keys() & MK_SHIFT) != 0);
        if (OnSelectionChange) OnSelectionChange(this);
      }
      return;
    default:
      TIMView::Dispatch(Message);
  }
}

// ---- transitions ----

void TImagerView::PrepareTransition() {
  // Draws the current look into the transition's first bitmap at client size. It must run before
  // the picture changes, and RunTransition afterwards.
  if (ClientWidth() <= 0 || ClientHeight() <= 0) return;
  FTransitions->SetSizes(ClientWidth(), ClientHeight());
  DrawTo(FTransitions->FromBitmap());
}

void TImagerView::RunTransition(int32_t Effect, int32_t Duration) {
  if (ClientWidth() <= 0 || ClientHeight() <= 0) return;
  FTransitionEffect = Effect;
  FTransitionDuration = Duration;
  // The new state is laid out and drawn into the second bitmap before the effect plays.
  // FTransitionEffect is non-zero only while the transition runs.
  Update();
  DrawTo(FTransitions->ToBitmap());
  FTransitions->Transition = static_cast<TIMTransitionType>(Effect);
  FTransitions->Duration = Duration;
  FTransitions->Run(true);
  FTransitionEffect = 0;
}

// ---- published properties ----

const TPropertyTable& TImagerView::PropertyTable() const {
  // The table is built once, on the first call. It extends TIMView's table with this view's
  // properties, sets and events; Method entries name events only.
  static const auto& table = TPropertyTable::Make<TImagerView>(TIMView::PropertyTable(), [](auto& p) {
    p.Bool("DoubleBuffer", &TImagerView::DoubleBuffer, &TImagerView::SetDoubleBuffer);
    p.Enum("ZoomFilter", &TImagerView::ZoomFilter, &TImagerView::SetZoomFilter,
           {"rfNone", "rfTriangle", "rfHermite", "rfBell", "rfBSpline", "rfLanczos3", "rfMitchell", "rfNearest",
            "rfLinear", "rfFastLinear"});
    p.Enum("ScrollBars", &TImagerView::ScrollBars, &TImagerView::SetScrollBars,
           {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"});
    p.Method("OnViewChange").Method("OnImageChange");
    p.Set("SelectionOptions", &TImagerView::SelectionOptions, &TImagerView::SetSelectionOptions,
          {"imsoAnimated", "imsoSizeable", "imsoMoveable", "imsoFilled", "imsoCutBorders"});
    p.Bool("Center", &TImagerView::Center, &TImagerView::SetCenter);
    p.Set("MouseInteract", &TImagerView::MouseInteract, &TImagerView::SetMouseInteract,
          {"miZoom", "miScroll", "miSelect", "miSelectPolygon", "miSelectCircle", "miSelectZoom",
           "miSelectMagicWand", "miSelectLasso"});
    p.Bool("AutoFit", &TImagerView::AutoFit, &TImagerView::SetAutoFit);
    p.Enum("SelectionBase", &TImagerView::SelectionBase, &TImagerView::SetSelectionBase,
           {"imsbClientArea", "imsbBitmap"});
    p.Enum("BackgroundStyle", &TImagerView::BackgroundStyle, &TImagerView::SetBackgroundStyle,
           {"imbsSolid", "imbsHorizontal", "imbsVertical", "imbsFDiagonal", "imbsBDiagonal", "imbsCross",
            "imbsDiagCross", "imbsChessboard", "imbsDiagonals", "imbsCropped", "imbsCropShadow"});
    p.Method("OnSelectionChange").Method("OnSelectionChanging").Method("OnMouseInSel");
    p.Bool("DelayZoomFilter", &TImagerView::DelayZoomFilter, &TImagerView::SetDelayZoomFilter);
    p.Method("OnPaint");
    p.Bool("EnableAlphaChannel", &TImagerView::EnableAlphaChannel, &TImagerView::SetEnableAlphaChannel);
    p.Method("OnMouseInResizingGrip").Method("OnZoomIn").Method("OnZoomOut").Method("OnProgress");
    p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
    p.Method("OnDragDrop").Method("OnDragOver").Method("OnEndDrag").Method("OnStartDrag");
    p.Method("OnKeyDown").Method("OnKeyPress").Method("OnKeyUp");
  });
  return table;
}

}  // namespace kv
