// TCustomForm: a top-level window with show, hide, close and modal runs.
#include "platform/ui/forms.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/system/display_env.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form_scaling.h"
#include "platform/ui/mdi_client.h"
#include "platform/ui/message_window.h"
#include "platform/ui/peer.h"
#include "platform/ui/qt_app.h"

namespace kv {

namespace {

// Posted to a scaled form that got new controls (see FitTextsSoon).
constexpr UINT CM_FITTEXTS = CM_BASE + 90;

// Forms waiting for Release to free them; a form freed before that leaves the set.
std::set<TCustomForm*>& PendingRelease() {
  static std::set<TCustomForm*> set;
  return set;
}

// The frame the window manager puts around a framed window (left, title
// bar, right, bottom), learnt from the first window it framed; until then a
// generous guess, so that a first window is rather too small than off the screen.
TRect GFrameMargins{4, 30, 4, 4};
bool GFrameMarginsLearnt = false;

// Set while a form takes the bounds the window manager gave its window.
bool GBoundsFromWindowSystem = false;

// The frame around a framed window as it is; empty while it has none yet.
TRect FrameOf(QWidget* W) {
  const QRect frame = W->frameGeometry(), client = W->geometry();
  if (!W->isVisible() || frame == client) return TRect{};
  return Rect(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
              frame.bottom() - client.bottom());
}

// The room a framed window's client area has on the screen's available
// area, with its own frame once it has one; empty where windows go to no
// screen (offscreen, as the tests that lay out forms in memory run).
TRect ClientRoom(QWidget* Window = nullptr) {
  const TRect area = Screen->WorkAreaRect();
  if (UnseenWindowPlatform(QGuiApplication::platformName().toStdString())) return TRect{};
  TRect m = Window ? FrameOf(Window) : TRect{};
  if (m.Left == 0 && m.Top == 0 && m.Right == 0 && m.Bottom == 0) m = GFrameMargins;
  // A pixel to spare at the far edges: a window manager may round its frame up.
  return Rect(area.Left + m.Left, area.Top + m.Top, area.Right - m.Right - 1, area.Bottom - m.Bottom - 1);
}

}  // namespace

TCustomForm* GetParentForm(const TControl* Control) {
  if (!Control) return nullptr;
  const TControl* c = Control;
  while (c->Parent()) c = c->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

TCustomForm* ValidParentForm(const TControl* Control) {
  TCustomForm* f = GetParentForm(Control);
  if (!f) throw EInvalidOperation("Control '" + (Control ? Control->Name() : std::string()) + "' has no parent window");
  return f;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TCustomControl(AOwner) {
  FVisible = false;
  FColor = clBtnFace;
  FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FWidth = 320;
  FHeight = 240;
  Screen->AddForm(this);
}

void* TCustomForm::operator new(std::size_t Size) { return ::operator new(Size); }

void TCustomForm::operator delete(void* Memory) { ::operator delete(Memory); }

void TCustomForm::operator delete(TCustomForm* Form, std::destroying_delete_t) {
  Form->BeforeDestruction();
  void* whole = dynamic_cast<void*>(Form);  // the allocation, whatever the form's place in it
  Form->~TCustomForm();                      // virtual: the most derived destructor runs
  ::operator delete(whole);
}

void TCustomForm::BeforeDestruction() {
  if (FDestroyed) return;
  FDestroyed = true;
  try {
    if (OnDestroy) OnDestroy(this);
  } catch (...) {
    HandleGuardedException(this);
  }
}

TCustomForm::~TCustomForm() {
  // By now only the base parts are left: a form not made with new gets its
  // OnDestroy late rather than never.
  BeforeDestruction();
  Destroying();
  PendingRelease().erase(this);
  Screen->RemoveForm(this);
  DestroyHandle();  // while this is still a form to its peer's events
  // A child leaves its frame; a frame's children outlive it as plain forms.
  if (FMDIFrame) FMDIFrame->DetachMDIChild(this);
  FMDIFrame = nullptr;
  for (int32_t i = 0; i < Screen->FormCount(); ++i)
    if (TCustomForm* f = Screen->Forms(i); f->FMDIFrame == this) f->FMDIFrame = nullptr;
  FMDIChildren.clear();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (Value == FBorderIcons) return;
  FBorderIcons = Value;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (Value == FFormStyle) return;
  FFormStyle = Value;
  RecreateWnd();
}

void TCustomForm::SetWindowState(TWindowState Value) {
  if (Value == FWindowState) return;
  if (FWindowState == wsNormal) NoteNormalBounds(BoundsRect());
  FWindowState = Value;
  if (Peer() && FVisible) UpdatePeer();
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style &= ~(WS_CHILD | WS_CLIPSIBLINGS);
  Params.WndParent = 0;
  switch (FBorderStyle) {
    case bsNone: Params.Style |= WS_POPUP; break;
    case bsSingle:
    case bsToolWindow: Params.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: Params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      Params.Style |= WS_POPUP | WS_CAPTION;
      Params.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
  }
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) Params.ExStyle |= WS_EX_TOOLWINDOW;
  if (FBorderStyle != bsNone && FBorderIcons.Contains(biSystemMenu)) {
    Params.Style |= WS_SYSMENU;
    if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
      if (FBorderIcons.Contains(biMinimize)) Params.Style |= WS_MINIMIZEBOX;
      if (FBorderIcons.Contains(biMaximize)) Params.Style |= WS_MAXIMIZEBOX;
    }
  }
  if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
}

void TCustomForm::ScaleToDesktopFont() {
  // A child sized by what it shows (a picture at its pixels) stays as it is;
  // other children (the welcome window) grow as any dialog does.
  if (FScaled || FFormStyle == fsMDIForm || (FFormStyle == fsMDIChild && !FScaleToFont) || !FormScaling()) return;
  FScaled = true;
  FFitPending = false;
  FAppliedScale = FScaleToFont ? FormScale() : 1;
  FShownFontFactor = 1;
  // A framed form that would be larger than the screen's available area at
  // the desktop font is made smaller, its font with its layout, so that all
  // of it shows with every text whole.
  if (FScaleToFont && FBorderStyle != bsNone && FFormStyle != fsMDIChild && Width() > 0 && Height() > 0) {
    const TRect room = ClientRoom();
    const double fit = std::min(double(room.Width()) / Width(), double(room.Height()) / Height());
    if (room.Width() > 0 && room.Height() > 0 && fit < FAppliedScale) {
      // Below two thirds of the design font texts are too small to read: the
      // window is then cut to the screen when shown.
      constexpr double kSmallestFont = 2.0 / 3;
      const double scale = std::max(std::floor(fit * 100) / 100, kSmallestFont);
      if (scale < FAppliedScale) {
        // The font a little smaller than the layout: a font's sizes come in
        // whole pixels, and a text must not lose its last letter to rounding.
        constexpr double kFontRoom = 0.85;
        FShownFontFactor = scale / FAppliedScale * kFontRoom;
        FAppliedScale = scale;
      }
    }
  }
  ScaleForm(*this, FAppliedScale);
}

void TCustomForm::KeepFrameOnScreen() {
  if (FPlacingOnScreen || FBorderStyle == bsNone || FFormStyle == fsMDIChild || FMDIFrame) return;
  const TRect room = ClientRoom(Peer() ? Peer()->Widget() : nullptr);
  if (room.Width() <= 0 || room.Height() <= 0) return;
  const int32_t w = std::min(FWidth, room.Width()), h = std::min(FHeight, room.Height());
  const int32_t left = std::clamp(FLeft, room.Left, room.Right - w);
  const int32_t top = std::clamp(FTop, room.Top, room.Bottom - h);
  if (left == FLeft && top == FTop && w == FWidth && h == FHeight) return;
  FPlacingOnScreen = true;
  SetBounds(left, top, w, h);
  FPlacingOnScreen = false;
  if (Peer() && Peer()->Widget()->isVisible()) UpdatePeer();  // shown: moved at once
}

void TCustomForm::FitTextsSoon() {
  if (!FScaled || FFitPending || ComponentState().Contains(csDestroying)) return;
  FFitPending = true;
  // Without a window yet, the window's making fits them.
  if (HandleAllocated()) PostMessageInTurn(Handle(), CM_FITTEXTS);
}

void TCustomForm::CreateWnd() {
  if (FFormStyle == fsMDIChild) {
    TCustomForm* frame = FMDIFrame ? FMDIFrame : FindMDIFrame();
    if (!frame || frame == this) throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    frame->HandleNeeded();
    ScaleToDesktopFont();
    if (FFitPending) {
      FFitPending = false;
      FitTexts(*this);
    }
    TCustomControl::CreateWnd();
    // Into its sub-window before it is placed: placed first, the window
    // would be shown as a window of its own for a moment (a window the
    // window system makes, maps and unmaps again).
    FMDIFrame = frame;
    if (frame->FMDIClient) frame->FMDIClient->Add(this, Peer()->Widget());
    frame->AttachMDIChild(this);
    return;
  }
  // Scaled before the first window is made, so it shows at its final size.
  ScaleToDesktopFont();
  if (FFitPending) {
    FFitPending = false;
    FitTexts(*this);
  }
  TCustomControl::CreateWnd();
  QWidget* w = Peer()->Widget();
  Qt::WindowFlags f;
  switch (FBorderStyle) {
    case bsNone:
      // A pop-up tool window (a drop-down) stays off the task bar.
      f = (CurrentParams().ExStyle & WS_EX_TOOLWINDOW ? Qt::Tool : Qt::Window) | Qt::FramelessWindowHint;
      break;
    case bsDialog: f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    case bsToolWindow:
    case bsSizeToolWin: f = Qt::Tool; break;
    default:
      f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      if (FBorderIcons.Contains(biSystemMenu)) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (FBorderIcons.Contains(biMinimize)) f |= Qt::WindowMinimizeButtonHint;
      if (FBorderIcons.Contains(biMaximize) && FBorderStyle == bsSizeable) f |= Qt::WindowMaximizeButtonHint;
      break;
  }
  // A framed window that stays on top of a shown main window is its tool
  // window: above the main window only, so that the program's other windows
  // (opened later, or brought to the front) are not covered by it.
  TCustomForm* owner = ToolWindowOwner();
  if (owner) {
    if (FBorderStyle != bsDialog) f = (f & ~Qt::WindowType_Mask) | Qt::Tool;
  } else if (FFormStyle == fsStayOnTop) {
    f |= Qt::WindowStaysOnTopHint;
  }
  if (FNoActivate) {
    f |= Qt::WindowDoesNotAcceptFocus;
    w->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  if (FTransparentForInput) f |= Qt::WindowTransparentForInput;
  w->setWindowFlags(f);
  ApplyShownFont(*this);
  // Nobody sees it: the window system's requests to paint it are not served
  // (its pixels are made when something reads them).
  if (!PaintsWindows()) w->setUpdatesEnabled(false);
  // A window made anew in its modal run (a new border, full screen) stays
  // modal: otherwise the windows beneath, still blocked, would take all input.
  if (FFormState.Contains(fsModal) && FPeerModality != Qt::NonModal)
    w->setWindowModality(Qt::WindowModality(FPeerModality));
  w->setWindowTitle(QString::fromStdString(FText));
  if (owner) {
    QWidget* ow = owner->Peer()->Widget();
    ow->winId();  // both native windows made: the window system learns whose tool this is
    w->winId();
    w->windowHandle()->setTransientParent(ow->windowHandle());
  }
  if (FFormStyle == fsMDIForm) {
    FMDIClient = std::make_unique<TMDIClient>(this, Peer()->Client());
    const TRect r = MDIClientRect();
    FMDIClient->Area()->setGeometry(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0));
  }
}

TCustomForm* TCustomForm::ToolWindowOwner() const {
  if (FFormStyle != fsStayOnTop || FBorderStyle == bsNone || !Application) return nullptr;
  TCustomForm* main = Application->MainForm();
  if (!main || main == this || !main->Visible() || !main->HandleAllocated() || !main->Peer()) return nullptr;
  return main;
}

void TCustomForm::DestroyWnd() {
  if (Peer()) FPeerModality = int(Peer()->Widget()->windowModality());
  if (FMDIClient) {
    // The children's sub-windows live in the client area that goes with this window.
    for (int32_t i = 0; i < Screen->FormCount(); ++i)
      if (TCustomForm* f = Screen->Forms(i); f->FMDIFrame == this) f->DestroyHandle();
  }
  TCustomControl::DestroyWnd();
  if (FMDIFrame && FMDIFrame->FMDIClient) FMDIFrame->FMDIClient->Remove(this);
  FMDIClient.reset();
}

void TCustomForm::UpdatePeer() {
  if (!Peer()) return;
  QWidget* w = Peer()->Widget();
  if (FMDIFrame && FMDIFrame->FMDIClient && FMDIFrame->FMDIClient->SubWindowOf(this)) {
    // A child's bounds and state belong to its sub-window.
    w->setEnabled(FEnabled);
    // A released child stays hidden until it is freed.
    const auto& listed = FMDIFrame->FMDIChildren;
    const bool shown = FVisible && std::find(listed.begin(), listed.end(), this) != listed.end();
    FMDIFrame->FMDIClient->PlaceChild(this, FLeft, FTop, FWidth, FHeight, shown);
    return;
  }
  // Placed on the screen below: its window is set up once, after that.
  if (FPlacingOnScreen) return;
  w->setWindowTitle(QString::fromStdString(FText));
  if (FVisible && !w->isVisible()) {
    // Placed where it was designed or stored, but with its frame on the
    // screen: a stored place of another screen or font is taken in.
    KeepFrameOnScreen();
    FFrameChecked = false;
  } else if (FVisible && FWindowState == wsNormal && !GBoundsFromWindowSystem && !FAwaitingMaximise) {
    // Shown, and placed or sized by the program (a dialog that fits itself
    // to what it shows): still on the screen. Where the user drags it is
    // the user's.
    KeepFrameOnScreen();
  }
  if (FVisible && !w->isVisible() && FWindowState != wsNormal) {
    // Mapped in its final state at once: showing it normal and then changing
    // the state costs the window system a second configure and a round trip.
    w->setWindowState(FWindowState == wsMaximized ? Qt::WindowMaximized : Qt::WindowMinimized);
  }
  const bool mapping = FVisible && !w->isVisible();
  if (!mapping && FWindowState == wsMaximized && FPeerState == wsMaximized && w->isMaximized()) {
    // A maximised window's place and size are the window manager's: the
    // form's may run ahead of its answer, and asking for them would undo it.
    w->setEnabled(FEnabled);
    w->setVisible(FVisible);
    return;
  }
  TCustomControl::UpdatePeer();
  // The state goes to the window when it is mapped or when the program set
  // another, never at a mere move or resize: the window manager's own
  // un-maximise arrives as a resize first and must not be undone.
  if (FVisible && (mapping || FWindowState != FPeerState)) {
    FPeerState = FWindowState;
    switch (FWindowState) {
      case wsMinimized:
        FAwaitingMaximise = false;
        w->showMinimized();
        break;
      case wsMaximized:
        w->showMaximized();
        FAwaitingMaximise = FBorderStyle != bsNone && !FMDIFrame;
        break;
      default:
        FAwaitingMaximise = false;
        if (w->isMinimized() || w->isMaximized()) w->showNormal();
        break;
    }
    // Mapped maximised, or maximised by the program once shown (the main
    // window at a start, shown before its stored state is read), it lays out
    // at once at the size the window manager will give it, not at its normal
    // size until the window manager's answer comes: what is sized to it
    // meanwhile (the first image window of a start) comes out the same
    // whichever comes first.
    if (FWindowState == wsMaximized && FBorderStyle != bsNone && !FMDIFrame) {
      const TRect room = ClientRoom();
      if (room.Width() > 0 && room.Height() > 0 && (FWidth != room.Width() || FHeight != room.Height())) {
        FPlacingOnScreen = true;  // the window itself is the window manager's to size
        SetBounds(room.Left, room.Top, room.Width(), room.Height());
        FPlacingOnScreen = false;
      }
    }
  }
}

void TCustomForm::WindowStateChanged(TWindowState Value) {
  const bool unmaximised = FWindowState == wsMaximized && Value == wsNormal && !FAwaitingMaximise;
  if (Value == wsMaximized) FAwaitingMaximise = false;
  const TRect restore = unmaximised ? NormalBoundsRect() : BoundsRect();
  const TRect maximised = BoundsRect();
  FPeerState = Value;
  FWindowState = Value;
  if (Value == wsNormal) NoteNormalBounds(BoundsRect());
  // A window mapped maximised may be un-maximised by a window manager that
  // never saw its normal size, or took the maximised one for it: the form
  // knows the size it comes back to.
  FRestorePending = unmaximised && restore.Width() > 0 && restore.Height() > 0 && !SameSize(restore, maximised) &&
                    FBorderStyle != bsNone && !FMDIFrame;
  FRestoreBounds = restore;
  FMaximisedBounds = maximised;
  if (Application && Application->MainForm() == this) Application->MainFormMinimizedChanged(Value == wsMinimized);
}

void TCustomForm::WindowBoundsChanged(const TRect& Bounds) {
  const TRect before = FNormalBounds;
  FInPeerBounds = true;
  GBoundsFromWindowSystem = true;
  SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
  GBoundsFromWindowSystem = false;
  FInPeerBounds = false;
  if (FWindowState == wsNormal && !SameSize(FNormalBounds, before)) FNormalSizedBySystem = true;
  if (FRestorePending && FWindowState == wsNormal) {
    FRestorePending = false;
    if (SameSize(Bounds, FMaximisedBounds)) {
      SetBounds(FRestoreBounds.Left, FRestoreBounds.Top, FRestoreBounds.Width(), FRestoreBounds.Height());
      return;
    }
  }
  // (A maximised window's frame is a window manager's other one.)
  if (FBorderStyle == bsNone || !Peer() || FMDIFrame || FWindowState != wsNormal) return;
  const TRect m = FrameOf(Peer()->Widget());
  if (m.Left == 0 && m.Top == 0 && m.Right == 0 && m.Bottom == 0) return;  // not framed yet
  // The window manager's frame as it is: later windows are placed by the
  // largest seen (frames differ by kind of window), and this one once more
  // if the guess put its frame off the screen.
  GFrameMargins = GFrameMarginsLearnt ? Rect(std::max(GFrameMargins.Left, m.Left), std::max(GFrameMargins.Top, m.Top),
                                             std::max(GFrameMargins.Right, m.Right),
                                             std::max(GFrameMargins.Bottom, m.Bottom))
                                      : m;
  GFrameMarginsLearnt = true;
  if (!FFrameChecked && !FAwaitingMaximise) {
    FFrameChecked = true;
    KeepFrameOnScreen();
  }
}

void TCustomForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // The program sizes a form whose window has limits: the window is let go
  // for it and asked for its limits at the new size.
  const bool relimit = FSizeLimited && !FInPeerBounds && Peer() && (AWidth != Width() || AHeight != Height());
  if (relimit) {
    Peer()->Widget()->setMinimumSize(0, 0);
    Peer()->Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FWindowState == wsNormal) NoteNormalBounds(BoundsRect());
  if (relimit) UpdateSizeLimits();
}

void TCustomForm::UpdateSizeLimits() {
  if (!Peer() || FFormStyle == fsMDIChild) return;
  TMinMaxInfoRecord mm{};
  mm.MaxTrackSize = TPoint{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  const QSize lo(std::clamp(mm.MinTrackSize.X, 0, QWIDGETSIZE_MAX), std::clamp(mm.MinTrackSize.Y, 0, QWIDGETSIZE_MAX));
  const QSize hi(std::clamp(mm.MaxTrackSize.X, lo.width(), QWIDGETSIZE_MAX),
                 std::clamp(mm.MaxTrackSize.Y, lo.height(), QWIDGETSIZE_MAX));
  const bool limited = !lo.isNull() || hi != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (!limited && !FSizeLimited) return;  // nothing to give, nothing to take back
  FSizeLimited = limited;
  QWidget* w = Peer()->Widget();
  w->setMinimumSize(lo);
  w->setMaximumSize(hi);
}

void TCustomForm::NoteNormalBounds(const TRect& Bounds) {
  // Until the window manager has said "maximised" to a maximise of the
  // program's, what it reads as normal (a normal state reported late, a size
  // given for the coming maximise, or that size fitted to the screen) is no
  // size to come back to.
  if (FAwaitingMaximise) return;
  if (!SameSize(Bounds, FNormalBounds)) {
    FNormalBoundsBefore = FNormalBounds;
    FNormalSizedBySystem = false;
  }
  FNormalBounds = Bounds;
}

TRect TCustomForm::NormalBoundsRect() const {
  if (FWindowState == wsNormal || FNormalBounds.Width() <= 0 || FNormalBounds.Height() <= 0) return BoundsRect();
  // Sized by the window system to its maximised size while the state still
  // read normal (the window manager sized it first and said "maximised"
  // after, its frame perhaps moved between): that size came with the new
  // state, the normal one is the size before it.
  if (FWindowState == wsMaximized && FNormalSizedBySystem && SameSize(FNormalBounds, BoundsRect()) &&
      FNormalBoundsBefore.Width() > 0 && FNormalBoundsBefore.Height() > 0 &&
      !SameSize(FNormalBoundsBefore, BoundsRect()))
    return FNormalBoundsBefore;
  return FNormalBounds;
}

bool TCustomForm::Showing() const { return FVisible && Peer() != nullptr; }

TPoint TCustomForm::ClientOrigin() const {
  if (Peer()) return TWinControl::ClientOrigin();
  return TPoint{FLeft, FTop};
}

bool TCustomForm::Active() const { return FActive; }

void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (FActiveControl == Control) return;
  if (Control && (Control == this || GetParentForm(Control) != this ||
                  (!ComponentState().Contains(csLoading) && FVisible && !Control->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FActiveControl = Control;
  if (Control && FActive) {
    Control->HandleNeeded();
    Control->Peer()->Widget()->setFocus(Qt::OtherFocusReason);
  }
}

void TCustomForm::SetFocusedControl(TWinControl* Control) {
  if (Control == this) return;
  const bool changed = FActiveControl != Control;
  FActiveControl = Control;
  // Every control of the form hears that the focus moved (a label that shows its control's focus).
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
  if (changed && Screen && Screen->ActiveForm() == this && Screen->OnActiveControlChange)
    Screen->OnActiveControlChange(Screen);
}

void TCustomForm::SetFocus() {
  if (!FVisible || !FEnabled) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  BringToFront();
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::BringToFront() {
  if (!FVisible || !Peer()) return;
  if (FMDIFrame) {
    FMDIFrame->MDIActivate(this);
    return;
  }
  if (FNoActivate) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) Peer()->Widget()->raise();
    return;
  }
  // Activating a minimised window would make the window manager restore it
  // (a form minimised while it is shown, by its stored state, stays so).
  if (FWindowState == wsMinimized) return;
  QWidget* w = Peer()->Widget();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();  // it cannot stack windows
  w->activateWindow();
  Activate();
}

void TCustomForm::Activate() {
  if (FActive) return;
  FActive = true;
  if (!FMDIFrame) Screen->SetActiveForm(this);  // a child is active inside its frame only
  if (FActiveControl && FActiveControl->Peer()) FActiveControl->Peer()->Widget()->setFocus(Qt::ActiveWindowFocusReason);
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (!FActive) return;
  FActive = false;
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::ApplyPosition() {
  TRect area = Screen->WorkAreaRect();
  switch (FPosition) {
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* host = FPosition == poMainFormCenter ? (Application ? Application->MainForm() : nullptr)
                                                        : dynamic_cast<TCustomForm*>(Owner());
      if (host && host != this) area = host->BoundsRect();
      [[fallthrough]];
    }
    case poScreenCenter:
    case poDesktopCenter:
      SetBounds(area.Left + (area.Width() - FWidth) / 2, area.Top + (area.Height() - FHeight) / 2, FWidth, FHeight);
      break;
    default:
      break;
  }
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Close() {
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (FFormStyle == fsMDIChild) action = FBorderIcons.Contains(biMinimize) ? caMinimize : caNone;
  DoClose(action);
  if (action == caNone) return;
  if (Application && Application->MainForm() == this) Application->Terminate();
  else if (action == caHide) Hide();
  else if (action == caMinimize) SetWindowState(wsMinimized);
  else Release();
}

void TCustomForm::CloseModal() {
  try {
    TCloseAction action = caNone;
    if (CloseQuery()) {
      action = caHide;
      DoClose(action);
    }
    if (action == caNone) FModalResult = mrNone;
    else if (action == caFree) Release();
  } catch (...) {
    FModalResult = mrNone;
    HandleGuardedException(this);
  }
}

void TCustomForm::Release() {
  EnsureQtApplication();
  // A child on its way out no longer counts among its frame's children.
  if (FMDIFrame) {
    if (FMDIFrame->FMDIClient) FMDIFrame->FMDIClient->HideChild(this);
    Deactivate();
    FMDIFrame->DetachMDIChild(this);
  }
  PendingRelease().insert(this);
  TCustomForm* self = this;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self] {
        if (PendingRelease().erase(self)) delete self;
      },
      Qt::QueuedConnection);
}

TModalResult TCustomForm::ShowModal() {
  if (FVisible || !FEnabled || FFormState.Contains(fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  ReleaseCapture();
  FFormState.Include(fsModal);
  FModalResult = mrNone;
  const TCursor savedCursor = Screen->Cursor();
  Screen->SetCursor(crDefault);
  TFormFreeWatch watch(*this);
  auto end = [&] {
    Screen->SetCursor(savedCursor);
    if (!watch.Freed()) FFormState.Exclude(fsModal);
  };
  TModalResult result = mrNone;
  try {
    result = DialogService().RunModal(*this);
  } catch (...) {
    end();
    throw;
  }
  end();
  return result;
}

TFormFreeWatch::TFormFreeWatch(TCustomForm& Form) : TComponent(nullptr), FForm(&Form) { Form.FreeNotification(this); }

TFormFreeWatch::~TFormFreeWatch() {
  if (FForm) FForm->RemoveFreeNotification(this);
}

void TFormFreeWatch::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FForm) FForm = nullptr;
}

void TCustomForm::Paint() {
  TCanvas& c = Canvas();
  c.Brush().SetColor(FColor);
  c.Brush().SetStyle(bsSolid);
  if (!FPaintBuffer || !FPaintBuffer->BackgroundErased) c.FillRect(ClientRect());
  if (OnPaint) OnPaint(this);
}

void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_FITTEXTS:
      if (FFitPending) {
        FFitPending = false;
        FitTexts(*this);
      }
      return;
    case WM_CLOSE:
      Close();
      return;
    case WM_ACTIVATE:
      if (LoWord(Message.WParam) == WA_INACTIVE) Deactivate();
      else Activate();
      return;
    case CM_VISIBLECHANGED:
      if (Message.WParam) {
        HandleNeeded();
        ApplyPosition();
        DoShow();
        UpdateSizeLimits();
      } else {
        DoHide();
        Deactivate();
        if (Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
        // A hidden child hands the activation to the next shown one.
        if (FMDIFrame)
          if (TCustomForm* next = FMDIFrame->ActiveMDIChild(); next && !next->Active()) FMDIFrame->MDIActivate(next);
      }
      return;
    case CM_TEXTCHANGED:
      if (Peer()) Peer()->Widget()->setWindowTitle(QString::fromStdString(FText));
      if (FMDIFrame) UpdatePeer();  // the sub-window carries the title
      return;
    case CM_DIALOGKEY: {
      const uint16_t key = static_cast<uint16_t>(Message.WParam);
      if (key == VK_TAB) {
        SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
        Message.Result = 1;
        return;
      }
      if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
        if (FActiveControl && FActiveControl->Parent()) {
          FActiveControl->Parent()->SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
          Message.Result = 1;
        }
        return;
      }
      TCustomControl::Dispatch(Message);
      return;
    }
    default:
      TCustomControl::Dispatch(Message);
  }
}

const TPropertyTable& TCustomForm::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TCustomForm>(TWinControl::PropertyTable(), [](auto& p) {
    p.Enum("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle,
           {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
    p.Set("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons,
          {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"});
    p.Enum("Position", &TCustomForm::Position, &TCustomForm::SetPosition,
           {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter",
            "poMainFormCenter", "poOwnerFormCenter"});
    p.Enum("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle,
           {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"});
    p.Enum("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState,
           {"wsNormal", "wsMinimized", "wsMaximized"});
    p.Bool("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
    p.Object("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
    p.Method("OnCreate").Method("OnShow").Method("OnHide").Method("OnDestroy").Method("OnActivate");
    p.Method("OnDeactivate").Method("OnPaint").Method("OnClose").Method("OnCloseQuery");
  });
  return table;
}

}  // namespace kv
