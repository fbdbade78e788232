// TControl: geometry, visibility, colours, fonts, texts, mouse messages and capture.
#include "platform/ui/controls.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>
#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/forms.h"
#include "platform/ui/peer.h"
#include "platform/ui/qt_app.h"

namespace kv {

namespace {

// The one control that holds the capture; it is cleared without a message when that control is
// destroyed.
TControl* GCaptureControl = nullptr;
// The window that holds the pointer for a capture control gone hidden.
QPointer<QWidget> GCaptureKeeper;

// The pointer's position as the display gave it in this turn of the message
// loop: a burst of hover checks (every speed button that an action shows or
// enables) costs one round trip to the display, not one each. Any turn of
// the loop forgets it.
struct TCursorThisTurn {
  // The dispatcher whose turns are watched; being a QPointer, it reads null once that dispatcher
  // is gone, and the next call then connects to the new one.
  QPointer<QAbstractEventDispatcher> Watched;
  bool Known = false;
  TPoint At{};
};

TCursorThisTurn& CursorThisTurn() {
  static TCursorThisTurn c;
  return c;
}

void ForgetCursorPos() { CursorThisTurn().Known = false; }

}  // namespace

// ---- capture and cursor position ----

TControl* GetCaptureControl() { return GCaptureControl; }

// The new control is recorded before the old one hears WM_CAPTURECHANGED, so the old one sees the
// capture already moved. Setting the same control again sends nothing. Any window holding the
// pointer for a hidden control lets it go at each change.
void SetCaptureControl(TControl* Control) {
  if (Control == GCaptureControl) return;
  TControl* old = GCaptureControl;
  GCaptureControl = Control;
  if (GCaptureKeeper) {
    GCaptureKeeper->releaseMouse();
    GCaptureKeeper = nullptr;
  }
  if (old) old->Perform(WM_CAPTURECHANGED, 0, 0);
}

void ReleaseCapture() { SetCaptureControl(nullptr); }

// Without a Qt application the position is 0,0. The signals are connected once for each
// dispatcher, so the cache is dropped at the loop's waking and before it blocks.
TPoint GetCursorPos() {
  if (!QtApplicationExists()) return TPoint{};
  TCursorThisTurn& c = CursorThisTurn();
  QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
  if (loop != c.Watched) {
    c.Known = false;
    c.Watched = loop;
    if (loop) {
      QObject::connect(loop, &QAbstractEventDispatcher::awake, loop, ForgetCursorPos);
      QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, loop, ForgetCursorPos);
    }
  }
  if (c.Known) return c.At;
  const QPoint p = QCursor::pos();
  c.At = TPoint{p.x(), p.y()};
  // With no dispatcher, nothing would ever forget the value, so every call asks the display.
  c.Known = loop != nullptr;  // only a loop that tells its turns may keep it
  return c.At;
}

// The answer is false only when Qt reports that the control's top window is not under the pointer;
// in every other case it may be.
bool CursorMayBeOver(const TControl* Control) {
  if (!Control || !Control->Peer()) return true;  // nothing known: ask the display
  const QWidget* top = Control->Peer()->Widget()->window();
  // Without a display of its own nothing tracks enter and leave.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return true;
  return top->underMouse();
}

// Forgetting first makes the next GetCursorPos read the new position and not the cached one.
void SetCursorPos(int32_t X, int32_t Y) {
  EnsureQtApplication();
  ForgetCursorPos();
  QCursor::setPos(X, Y);
}

// ---- TPaintBuffer ----

TPaintBuffer::TPaintBuffer() : Canvas(std::make_unique<TCanvas>(Bitmap)) {}
TPaintBuffer::~TPaintBuffer() = default;

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // Perform goes through WindowProc, which may be replaced to hook messages; by default it leads
  // to WndProc.
  WindowProc = [this](TMessage& Message) { WndProc(Message); };
  // A font changed on the control itself stops following the parent; ParentFontChanged sets the
  // flag back after its own Assign.
  FFont.OnChange = [this](TObject*) {
    FParentFont = false;
    Perform(CM_FONTCHANGED);
  };
}

// Destroying comes first, then the capture pointer is dropped, the control leaves its parent, and
// the peer is disposed; the qualified call runs TControl's own DestroyPeer.
TControl::~TControl() {
  Destroying();
  if (GCaptureControl == this) GCaptureControl = nullptr;
  if (FParent) FParent->RemoveControl(this);
  TControl::DestroyPeer();
  FFont.OnChange = nullptr;
}

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

// Negative sizes become 0. CanResize may veto a change of size, but not a move. While the parent
// aligns its children the anchor distances are not taken again, since that layout itself sets the
// bounds.
void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  const bool sizeChanged = AWidth != FWidth || AHeight != FHeight;
  if (!sizeChanged && ALeft == FLeft && ATop == FTop) return;
  if (sizeChanged && !CanResize(AWidth, AHeight)) return;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
  UpdatePeer();
  if (FParent && !FParent->FAligning) {
    RememberAnchorDistances();
    if (FAlign != alNone) FParent->Realign();
  }
  // A windowed control learns its new client size through WM_SIZE; any other control redraws its
  // back buffer, if it has one, and then gets Resize.
  if (sizeChanged) {
    if (TWinControl* w = dynamic_cast<TWinControl*>(this))
      w->Perform(WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(MakeLong(ClientWidth(), ClientHeight())));
    else {
      if (FPaintBuffer) Invalidate();
      Resize();
    }
  }
}

// The product is taken in 64 bits and truncated: with M 3 and D 2, a width of 75 becomes 112. A D
// of 0 leaves the bounds as they are.
void TControl::ChangeScale(int32_t M, int32_t D) {
  if (M == D || D == 0) return;
  auto scale = [M, D](int32_t V) { return static_cast<int32_t>(int64_t(V) * M / D); };
  SetBounds(scale(FLeft), scale(FTop), scale(FWidth), scale(FHeight));
}

// These are the gaps to the parent's right and bottom client edges: in a parent 400 wide, a
// control at 300 that is 75 wide keeps 25.
void TControl::RememberAnchorDistances() {
  if (!FParent) return;
  const TRect pr = FParent->ClientRect();
  FAnchorRight = pr.Width() - (FLeft + FWidth);
  FAnchorBottom = pr.Height() - (FTop + FHeight);
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  if (FParent) FParent->Realign();
}

void TControl::SetAnchors(TAnchors Value) {
  FAnchors = Value;
  RememberAnchorDistances();
}

// Showing a control for the first time makes its widget, and an aligned control makes its parent
// lay out again.
void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  VisibleChanging();
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0, 0);
  if (Value) PeerNeeded();
  UpdatePeer();
  if (FParent && FAlign != alNone) FParent->Realign();
  // A control that hides while it holds the capture (a button dragged away
  // from its place) still gets the pointer until it lets go: its hidden
  // window gets nothing, so its form's window takes the pointer for it.
  if (!Value && GCaptureControl == this && !GCaptureKeeper &&
      QGuiApplication::platformName() != QLatin1String("offscreen"))
    if (TCustomForm* f = GetParentForm(this); f && f != this && f->Peer() && f->Peer()->Client()->isVisible()) {
      // The grab ends when SetCaptureControl moves or clears the capture.
      GCaptureKeeper = f->Peer()->Client();
      GCaptureKeeper->grabMouse();
    }
}

void TControl::Show() { SetVisible(true); }

void TControl::Hide() { SetVisible(false); }

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED);
  UpdatePeer();
  Invalidate();
}

// ParentColor is cleared even when the colour does not change; ParentColorChanged restores it
// after its own SetColor.
void TControl::SetColor(TColor Value) {
  FParentColor = false;
  if (Value == FColor) return;
  FColor = Value;
  Perform(CM_COLORCHANGED);
  Invalidate();
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  FParentColor = Value;
  if (Value) ParentColorChanged();
}

// The parent's colour is taken through SetColor, which clears the flag; setting it back keeps the
// control following the parent.
void TControl::ParentColorChanged() {
  if (!FParentColor || !FParent) return;
  SetColor(FParent->Color());
  FParentColor = true;
}

void TControl::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  if (Value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent) return;
  FFont.Assign(FParent->Font());  // raises CM_FONTCHANGED and clears ParentFont
  FParentFont = true;
}

void TControl::SetText(const std::string& Value) {
  if (Value == FText) return;
  FText = Value;
  Perform(CM_TEXTCHANGED);
}

// An explicit ShowHint stops following the parent; CM_PARENTSHOWHINTCHANGED then leaves it alone.
void TControl::SetShowHint(bool Value) {
  FParentShowHint = false;
  FShowHint = Value;
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  if (Value && FParent) FShowHint = FParent->ShowHint();
}

void TControl::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  if (FPeer) ApplyCursor(FPeer->Client(), Value);
  Perform(CM_CURSORCHANGED);
}

TRect TControl::ClientRect() const { return Rect(0, 0, FWidth, FHeight); }

// The frame, the whole width less the client width, is kept: a control 100 wide with a client 96
// wide, asked for 200, becomes 204.
void TControl::SetClientSize(int32_t AWidth, int32_t AHeight) {
  const TRect cr = ClientRect();
  SetBounds(FLeft, FTop, FWidth - cr.Width() + AWidth, FHeight - cr.Height() + AHeight);
}

// The lefts and tops are summed up the chain of parents; a control without a parent uses its own
// position as its origin.
TPoint TControl::ClientOrigin() const {
  if (!FParent) return TPoint{FLeft, FTop};
  const TPoint p = FParent->ClientOrigin();
  return TPoint{p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint P) const {
  const TPoint o = ClientOrigin();
  return TPoint{P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint P) const {
  const TPoint o = ClientOrigin();
  return TPoint{P.X - o.X, P.Y - o.Y};
}

void TControl::Invalidate() { InvalidateRect(ClientRect()); }

// The pending region is kept as one bounding rectangle: {0,0,10,10} and then {20,5,30,15} give
// {0,0,30,15}. An empty pending rectangle takes R as it is.
void TControl::InvalidateRect(const TRect& R) {
  if (FPaintBuffer) {
    TRect& inv = FPaintBuffer->Invalid;
    if (inv.Width() <= 0 || inv.Height() <= 0) inv = R;
    else inv = Rect(std::min(inv.Left, R.Left), std::min(inv.Top, R.Top), std::max(inv.Right, R.Right),
                    std::max(inv.Bottom, R.Bottom));
  }
  if (FPeer) FPeer->Client()->update(QRect(R.Left, R.Top, R.Width(), R.Height()));
}

// A visible widget repaints at once, before this returns.
void TControl::Update() {
  if (FPeer && FPeer->Client()->isVisible()) FPeer->Client()->repaint(FPeer->Client()->rect());
  else PreparePaint();  // hidden: keep the back buffer current all the same
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// The order of FParent's FControls is the stacking order, kept in step with the widgets; the
// control must be in that list.
void TControl::BringToFront() {
  if (FParent) {
    auto& v = FParent->FControls;
    v.erase(std::find(v.begin(), v.end(), this));
    v.push_back(this);
  }
  if (FPeer) FPeer->Widget()->raise();
}

void TControl::SendToBack() {
  if (FParent) {
    auto& v = FParent->FControls;
    v.erase(std::find(v.begin(), v.end(), this));
    v.insert(v.begin(), this);
  }
  if (FPeer) FPeer->Widget()->lower();
}

// Result starts at 0, so a message that nobody answers returns 0.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  if (WindowProc) WindowProc(m);
  else WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) {
  // Only the button and move messages pass here; the wheel goes on to Dispatch unchanged.
  if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST && Message.Msg != WM_MOUSEWHEEL &&
      Message.Msg != WM_MOUSEHWHEEL) {
    // Without double-click support a second click is a plain button press.
    if (!FControlStyle.Contains(csDoubleClicks)) {
      if (Message.Msg == WM_LBUTTONDBLCLK) Message.Msg = WM_LBUTTONDOWN;
      else if (Message.Msg == WM_RBUTTONDBLCLK) Message.Msg = WM_RBUTTONDOWN;
      else if (Message.Msg == WM_MBUTTONDBLCLK) Message.Msg = WM_MBUTTONDOWN;
    }
    // csLButtonDown follows the left button from a press, single or double, to its release.
    if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) FControlState.Include(csLButtonDown);
    else if (Message.Msg == WM_LBUTTONUP) FControlState.Exclude(csLButtonDown);
  }
  Dispatch(Message);
}

void TControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      HandleMouseMessage(Message);
      return;
    case WM_MOUSEWHEEL: {
      TWMMouseWheel w(Message);
      TShiftState shift = KeysToShiftState(w.Keys());
      if (DoMouseWheel(shift, w.WheelDelta(), TPoint{w.XPos(), w.YPos()})) Message.Result = 1;
      else DefaultHandler(Message);
      return;
    }
    // WM_SETREDRAW with a wParam of 0 turns painting off; any other value turns it on again.
    case WM_SETREDRAW:
      // Off, the control and its children paint nothing, not even through
      // Update, so that a layout of several steps shows only its end; on
      // again, they are marked for painting.
      if (FPeer) FPeer->Widget()->setUpdatesEnabled(Message.WParam != 0);
      return;
    case CM_PARENTFONTCHANGED:
      ParentFontChanged();
      return;
    case CM_PARENTCOLORCHANGED:
      ParentColorChanged();
      return;
    case CM_PARENTSHOWHINTCHANGED:
      if (FParentShowHint && FParent) FShowHint = FParent->ShowHint();
      return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      Invalidate();
      return;
    default:
      DefaultHandler(Message);
  }
}

namespace {
// The address of the last message that reached DefaultHandler; ReachedDefault clears it, so each
// answer is given once.
const TMessage* GReachedDefault = nullptr;
}

// The peer asks whether this very message went unhandled (to pass the wheel to the parent).
bool ReachedDefault(const TMessage& Message) {
  const bool r = GReachedDefault == &Message;
  GReachedDefault = nullptr;
  return r;
}

void TControl::DefaultHandler(TMessage& Message) { GReachedDefault = &Message; }

// The button comes from the message first, then the kind of action: move, press, double click or
// release.
void TControl::HandleMouseMessage(TMessage& Message) {
  TWMMouse m(Message);
  const TShiftState keys = KeysToShiftState(m.Keys());
  const int32_t x = m.XPos();
  const int32_t y = m.YPos();
  TMouseButton button = mbLeft;
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
      MouseMove(keys, x, y);
      return;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      button = mbRight;
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      button = mbMiddle;
      break;
    default:
      break;
  }
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      // csClicked marks a left press made on this control; only a release after it may click.
      if (button == mbLeft && FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
      MouseDown(button, keys, x, y);
      return;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      // The double click is still reported as a press, with ssDouble in the shift state.
      if (button == mbLeft && FControlStyle.Contains(csClickEvents)) DblClick();
      TShiftState s = keys;
      s.Include(ssDouble);
      MouseDown(button, s, x, y);
      return;
    }
    default: {  // button up
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
      if (button == mbLeft && FControlState.Contains(csClicked)) {
        FControlState.Exclude(csClicked);
        const TRect cr = ClientRect();
        // The release must fall inside the client rect: with a width of 75, x 74 clicks and x 75
        // does not.
        if (x >= cr.Left && x < cr.Right && y >= cr.Top && y < cr.Bottom) Click();
      }
      MouseUp(button, keys, x, y);
      return;
    }
  }
}

void TControl::SetMouseCapture(bool Value) {
  if (Value) SetCaptureControl(this);
  else if (GCaptureControl == this) SetCaptureControl(nullptr);
}

// The chain of parents must end at a control that reports itself showing; TControl alone, with no
// parent, never does.
bool TControl::Showing() const { return FVisible && FParent && FParent->Showing(); }

bool TControl::IsEnabledOnScreen() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FEnabled) return false;
  return Showing();
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

// handled starts false, so without a handler, or one that leaves it false, the wheel goes to
// DefaultHandler.
bool TControl::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::Changed() { Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this)); }

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
}

// No widget is made during destruction, before the parent's handle exists, or while the control is
// hidden.
void TControl::PeerNeeded() {
  if (FPeer || !FParent || ComponentState().Contains(csDestroying)) return;
  if (!FParent->HandleAllocated()) return;
  // A hidden control gets its widget when it is first shown: a bar holds a
  // button for every command, most of them never shown.
  if (!FVisible) return;
  CreatePeer();
  if (!FPeer) return;
  // Made later than its siblings, the widget still stacks where the control
  // stands among them: under the first later sibling that has one.
  const auto& siblings = FParent->FControls;
  // Only siblings after this one in FControls are looked at, and only those whose widgets share
  // its parent widget.
  for (auto it = std::find(siblings.begin(), siblings.end(), this); it != siblings.end(); ++it)
    if (*it != this && (*it)->FPeer && (*it)->FPeer->Widget()->parentWidget() == FPeer->Widget()->parentWidget()) {
      FPeer->Widget()->stackUnder((*it)->FPeer->Widget());
      break;
    }
  UpdatePeer();
}

void TControl::DestroyPeer() {
  if (!FPeer) return;
  TPeer* p = FPeer;
  FPeer = nullptr;
  TPeer::Dispose(p);
}

void TControl::UpdatePeer() {
  if (!FPeer) return;
  QWidget* w = FPeer->Widget();
  w->setGeometry(FLeft, FTop, FWidth, FHeight);
  w->setEnabled(FEnabled);
  w->setVisible(FVisible);
}

// Without a back buffer nothing is painted. A call made during a paint returns the buffer as it
// stands. Otherwise the buffer follows the client size, and only the pending region within it is
// painted.
TPaintBuffer* TControl::PreparePaint() {
  if (!FPaintBuffer) return nullptr;
  TPaintBuffer& b = *FPaintBuffer;
  if (b.InPaint) return &b;
  const TRect cr = ClientRect();
  const int32_t oldW = b.Bitmap.Width(), oldH = b.Bitmap.Height();
  if (oldW != cr.Width() || oldH != cr.Height()) {
    // InPaint makes any PreparePaint that the resize itself brings about return without painting.
    b.InPaint = true;  // resizing is no drawing to show
    b.Bitmap.SetSize(cr.Width(), cr.Height());
    b.InPaint = false;
    // The window class asks for a full repaint on resizing; otherwise only
    // the uncovered strips are painted and the rest of the picture stays.
    const auto* w = dynamic_cast<const TWinControl*>(this);
    // Any redraw style bit, a control without a handle, or an empty old size repaints everything.
    const bool full = !w || !w->HandleAllocated() ||
                      (w->CurrentParams().WindowClass.style & (CS_HREDRAW | CS_VREDRAW)) || oldW == 0 || oldH == 0;
    // (The paint event in progress covers these; no new one is asked for.)
    auto add = [&b](const TRect& R) {
      TRect& inv = b.Invalid;
      if (inv.Width() <= 0 || inv.Height() <= 0) inv = R;
      else inv = Rect(std::min(inv.Left, R.Left), std::min(inv.Top, R.Top), std::max(inv.Right, R.Right),
                      std::max(inv.Bottom, R.Bottom));
    };
    if (full) add(cr);
    else {
      // Growing only in width from 100 x 50 to 120 x 50 adds just {100,0,120,50}; when both grow,
      // the bounding rectangle of the two strips becomes the whole client rect.
      if (cr.Width() > oldW) add(Rect(oldW, 0, cr.Width(), cr.Height()));
      if (cr.Height() > oldH) add(Rect(0, oldH, cr.Width(), cr.Height()));
    }
  }
  const TRect clip = Rect(std::max(b.Invalid.Left, 0), std::max(b.Invalid.Top, 0),
                          std::min(b.Invalid.Right, cr.Width()), std::min(b.Invalid.Bottom, cr.Height()));
  // The pending region is emptied before drawing, so any invalidation made during DoPaint waits
  // for the next paint.
  b.Invalid = TRect{};
  if (clip.Width() <= 0 || clip.Height() <= 0) return &b;
  b.InPaint = true;
  b.Canvas->SetClipRect(clip);
  try {
    // A hook on the control may paint the background (a wallpaper); the
    // control's own painting then leaves the background alone. Both message
    // parameters carry the canvas, as a device context would be passed.
    const auto dc = reinterpret_cast<uintptr_t>(b.Canvas.get());
    // A nonzero answer to WM_ERASEBKGND means the hook painted the background.
    b.BackgroundErased = Perform(WM_ERASEBKGND, dc, static_cast<LPARAM>(dc)) != 0;
    DoPaint();
  } catch (...) {
    b.Canvas->ResetClipRect();
    b.InPaint = false;
    throw;
  }
  b.Canvas->ResetClipRect();
  b.InPaint = false;
  return &b;
}

// Built once, on top of TComponent's table; the Method entries carry names only, with no getter or
// setter.
const TPropertyTable& TControl::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TControl>(TComponent::PropertyTable(), [](auto& p) {
    p.Integer("Left", &TControl::Left, &TControl::SetLeft);
    p.Integer("Top", &TControl::Top, &TControl::SetTop);
    p.Integer("Width", &TControl::Width, &TControl::SetWidth);
    p.Integer("Height", &TControl::Height, &TControl::SetHeight);
    p.Enum("Align", &TControl::Align, &TControl::SetAlign,
           {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"});
    p.Set("Anchors", &TControl::Anchors, &TControl::SetAnchors, {"akLeft", "akTop", "akRight", "akBottom"});
    p.Bool("Visible", &TControl::Visible, &TControl::SetVisible);
    p.Bool("Enabled", &TControl::Enabled, &TControl::SetEnabled);
    p.Integer("Color", &TControl::Color, &TControl::SetColor);
    p.Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
    p.Bool("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
    p.String("Caption", &TControl::Caption, &TControl::SetCaption);
    p.String("Hint", &TControl::Hint, &TControl::SetHint);
    p.Bool("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    p.Bool("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
    p.Integer("Cursor", &TControl::Cursor, &TControl::SetCursor);
    p.Method("OnClick").Method("OnDblClick").Method("OnMouseDown").Method("OnMouseMove").Method("OnMouseUp");
    p.Method("OnResize");
  });
  return table;
}

}  // namespace kv
