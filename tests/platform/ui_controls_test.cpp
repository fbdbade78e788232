/*
 * Tests how the control layer turns Qt widget events into handler calls and messages, and how it
 * handles windows, layout, painting and errors. The fixture shows a form holding one TRecorder at
 * 10,10 sized 100x80, pumps pending events and clears its Log, so each test starts from an empty
 * record. Input is injected with the uitest helpers SendMouse, SendKey and SendWheel, then checked
 * against Log strings or handler side effects. TearDown deletes the form and clears
 * Application->OnException, since several tests install exception hooks that capture their locals.
 */
#include <QtWidgets/QApplication>

#include "platform/ui/qt_app.h"
#include "ui_test_support.h"

namespace kv {
namespace {

using uitest::TRecorder;

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    Rec = new TRecorder(Form);
    Rec->SetParent(Form);
    Rec->SetBounds(10, 10, 100, 80);
    Form->Show();
    // Pumping before the clear drops whatever showing the form logged, so tests compare only their
    // own events.
    uitest::Pump();
    Rec->Log.clear();
  }
  void TearDown() override {
    delete Form;
    // The exception hooks capture test locals by reference; clearing the hook keeps later tests
    // from calling into a finished test's frame.
    Application->OnException = nullptr;
  }
  TForm* Form = nullptr;
  TRecorder* Rec = nullptr;
};

TEST_F(ControlTest, MouseMessagesBecomeHandlerCalls) {
  using uitest::SendMouse;
  // The press records Shift with the button, as "Shift+Left", and captures the mouse until the
  // release.
  SendMouse(Rec, QEvent::MouseButtonPress, 5, 6, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_TRUE(Rec->MouseCapture());
  SendMouse(Rec, QEvent::MouseMove, 7, 8, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  SendMouse(Rec, QEvent::MouseButtonRelease, 7, 8, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_FALSE(Rec->MouseCapture());
  // Windows order for a double click: down, up, double-click (as a down with ssDouble), up.
  SendMouse(Rec, QEvent::MouseButtonPress, 5, 6, Qt::LeftButton, Qt::LeftButton);
  SendMouse(Rec, QEvent::MouseButtonRelease, 5, 6, Qt::LeftButton, Qt::NoButton);
  SendMouse(Rec, QEvent::MouseButtonDblClick, 5, 6, Qt::LeftButton, Qt::LeftButton);
  SendMouse(Rec, QEvent::MouseButtonRelease, 5, 6, Qt::LeftButton, Qt::NoButton);
  // A right click is no Click; a release outside the client area neither.
  SendMouse(Rec, QEvent::MouseButtonPress, 3, 4, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
  SendMouse(Rec, QEvent::MouseButtonRelease, 3, 4, Qt::RightButton, Qt::NoButton);
  SendMouse(Rec, QEvent::MouseButtonPress, 1, 1, Qt::LeftButton, Qt::LeftButton);
  SendMouse(Rec, QEvent::MouseButtonRelease, 150, 1, Qt::LeftButton, Qt::NoButton);
  // On the first release, click is logged before up. In the double-click run, the second press
  // becomes a dblclick entry followed by a down with Double, and it yields no second click. The
  // right button logs as button 1 with no click, and the release at x=150, past the 100-wide
  // client, logs up without a click.
  const std::vector<std::string> want = {
      "down 0 Shift+Left 5,6", "move Shift+Left 7,8", "click",         "up 0 Shift 7,8",
      "down 0 Left 5,6",       "click",               "up 0 - 5,6",    "dblclick",
      "down 0 Left+Double 5,6", "up 0 - 5,6",         "down 1 Ctrl+Right 3,4", "up 1 - 3,4",
      "down 0 Left 1,1",       "up 0 - 150,1"};
  EXPECT_EQ(Rec->Log, want);
}

TEST_F(ControlTest, WithoutDoubleClickStyleASecondClickIsAPress) {
  // Without csDoubleClicks the double-click event arrives as an ordinary press, so it logs a plain
  // down, and its release yields a click.
  TControlStyle s = Rec->ControlStyle();
  s.Exclude(csDoubleClicks);
  Rec->SetControlStyle(s);
  uitest::SendMouse(Rec, QEvent::MouseButtonDblClick, 2, 2, Qt::LeftButton, Qt::LeftButton);
  uitest::SendMouse(Rec, QEvent::MouseButtonRelease, 2, 2, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Rec->Log, (std::vector<std::string>{"down 0 Left 2,2", "click", "up 0 - 2,2"}));
}

TEST_F(ControlTest, CaptureSendsMouseToTheCapturingControlInItsCoordinates) {
  auto* other = new TRecorder(Form);
  other->SetParent(Form);
  other->SetBounds(150, 20, 50, 50);
  uitest::Pump();
  other->Log.clear();
  // Once capture is set, moves sent at Rec are redirected away from the control under the pointer.
  SetCaptureControl(other);
  uitest::SendMouse(Rec, QEvent::MouseMove, 5, 5, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(Rec->Log.empty());
  // (5,5) in Rec is (15,15) in the form, (-135,-5) in the other control.
  EXPECT_EQ(other->Log, (std::vector<std::string>{"move - -135,-5"}));
  ReleaseCapture();
  EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST_F(ControlTest, KeysArriveAsVirtualKeysWithShiftState) {
  struct TCase {
    int Key;
    Qt::KeyboardModifiers Mods;
    QString Text;
    std::vector<std::string> Want;
  };
  // Qt keys become virtual-key codes, and the event text becomes a char entry. F5, Home and
  // PageDown have empty text, so they log no char. Keypad 7 logs the numpad code 103 while its
  // char stays 55. Ä logs only a char and no keydown.
  const TCase cases[] = {
      {Qt::Key_A, Qt::ShiftModifier, "A", {"keydown 65 Shift", "char 65"}},
      {Qt::Key_F, Qt::AltModifier, "f", {"keydown 70 Alt", "char 102"}},
      {Qt::Key_F5, Qt::NoModifier, "", {"keydown 116 -"}},
      {Qt::Key_7, Qt::KeypadModifier, "7", {"keydown 103 -", "char 55"}},
      {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, "", {"keydown 36 Shift+Ctrl"}},
      {Qt::Key_PageDown, Qt::NoModifier, "", {"keydown 34 -"}},
      {Qt::Key_Plus, Qt::ShiftModifier, "+", {"keydown 187 Shift", "char 43"}},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", {"keydown 27 -", "char 27"}},
      {Qt::Key_Adiaeresis, Qt::NoModifier, QString::fromUtf8("\xc3\xa4"), {"char 228"}},
  };
  for (const TCase& c : cases) {
    Rec->Log.clear();
    uitest::SendKey(Rec, QEvent::KeyPress, c.Key, c.Mods, c.Text);
    EXPECT_EQ(Rec->Log, c.Want) << c.Key;
  }
  Rec->Log.clear();
  uitest::SendKey(Rec, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true);  // auto-repeat: no release yet
  uitest::SendKey(Rec, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  // Only the release that is not an auto-repeat produces a keyup.
  EXPECT_EQ(Rec->Log, (std::vector<std::string>{"keyup 65 -"}));
}

TEST_F(ControlTest, ArrowsAndTabGoToTheFormUnlessTheControlClaimsThem) {
  auto* next = new TRecorder(Form);
  next->SetParent(Form);
  next->SetBounds(150, 10, 50, 50);
  next->SetTabStop(true);
  Rec->SetTabStop(true);
  Rec->SetFocus();
  uitest::Pump();
  // After the pump the form tracks Rec as its active control, which the arrow-key handling starts
  // from.
  EXPECT_EQ(Form->ActiveControl(), Rec);
  uitest::SendKey(Rec, QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  EXPECT_TRUE(Rec->Log.empty());  // the form moved the focus instead
  EXPECT_EQ(Form->ActiveControl(), next);

  // A hook through WindowProc claims the special keys for the control.
  TWndMethod old = Rec->WindowProc;
  // The hook answers CM_WANTSPECIALKEY with 1 and hands every other message to the saved previous
  // WindowProc; without that chaining the control would lose all its other message handling.
  Rec->WindowProc = [old](TMessage& M) {
    if (M.Msg == CM_WANTSPECIALKEY) M.Result = 1;
    else old(M);
  };
  uitest::SendKey(Rec, QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  EXPECT_EQ(Rec->Log, (std::vector<std::string>{"keydown 39 -"}));
}

TEST_F(ControlTest, AKeyHandlerThatClearsTheKeyStopsIt) {
  std::vector<std::string> seen;
  Form->SetKeyPreview(true);
  // With KeyPreview on, the form's OnKeyDown runs first. Zeroing Delete (46) keeps it from the
  // control, while Insert (45) passes on, which gives the expected order form 46, form 45, control
  // 45.
  Form->OnKeyDown = [&](TObject*, uint16_t& Key, TShiftState) {
    seen.push_back("form " + std::to_string(Key));
    if (Key == VK_DELETE) Key = 0;
  };
  Rec->OnKeyDown = [&](TObject*, uint16_t& Key, TShiftState) { seen.push_back("control " + std::to_string(Key)); };
  uitest::SendKey(Rec, QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  uitest::SendKey(Rec, QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  EXPECT_EQ(seen, (std::vector<std::string>{"form 46", "form 45", "control 45"}));
}

// Partial wheel deltas add up in the control until they make whole notches of 120, and the handler
// gets only those whole amounts while the remainder carries over.
TEST_F(ControlTest, WheelDeltasAreSummedToWholeNotches) {
  std::vector<int32_t> deltas;
  Rec->OnMouseWheel = [&](TObject*, TShiftState, int32_t Delta, TPoint, bool& Handled) {
    deltas.push_back(Delta);
    Handled = true;
  };
  for (int d : {40, 40, 40, 240, -60, -60, -30, 90, 120}) uitest::SendWheel(Rec, d);
  // 40+40+40 = one notch; 240 two at once; -60-60 one back; -30+90 = 60 stays below a notch; +60+120 = 180 -> one, 60 left.
  EXPECT_EQ(deltas, (std::vector<int32_t>{120, 240, -120, 120}));
}

TEST_F(ControlTest, AWheelNobodyTakesGoesToTheParent) {
  int32_t formDelta = 0;
  Form->OnMouseWheel = [&](TObject*, TShiftState, int32_t Delta, TPoint, bool& Handled) {
    formDelta = Delta;
    Handled = true;
  };
  // Rec has no wheel handler here, so SendWheel reports the event as not taken.
  EXPECT_FALSE(uitest::SendWheel(Rec, -120));
  // Qt hands an ignored wheel to the parent widget only when it dispatches it itself; do that step here.
  QWheelEvent e(QPointF(20, 20), ClientWidget(Form)->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // The event goes to the form's client widget at 20,20 with an angle delta of -120 and no pixel
  // delta, and the form's handler sees -120.
  QCoreApplication::sendEvent(ClientWidget(Form), &e);
  EXPECT_EQ(formDelta, -120);
}

// A control with a frame: the client area is what the frame leaves.
class TFramed : public TRecorder {
 public:
  // CreateParams ORs the extra style bits in after the base class has filled P, so the base styles
  // are kept.
  TFramed(TComponent* AOwner, uint32_t Style, uint32_t ExStyle) : TRecorder(AOwner), FStyle(Style), FExStyle(ExStyle) {}

 protected:
  void CreateParams(TCreateParams& P) override {
    TRecorder::CreateParams(P);
    P.Style |= FStyle;
    P.ExStyle |= FExStyle;
  }
  uint32_t FStyle, FExStyle;
};

TEST_F(ControlTest, ClientAreaFollowsFrameAndSizeChanges) {
  struct TCase {
    uint32_t Style, ExStyle;
    int32_t Frame;
  } cases[] = {{0, 0, 0}, {WS_BORDER, 0, 1}, {0, WS_EX_CLIENTEDGE, 2}};
  for (const TCase& c : cases) {
    auto* f = new TFramed(Form, c.Style, c.ExStyle);
    f->SetParent(Form);
    f->SetBounds(0, 100, 60, 40);
    uitest::Pump();
    EXPECT_EQ(f->ClientWidth(), 60 - 2 * c.Frame);
    EXPECT_EQ(f->ClientHeight(), 40 - 2 * c.Frame);
    // Qt lays the client widget out where the control says it is.
    EXPECT_EQ(ClientWidget(f)->geometry(), QRect(c.Frame, c.Frame, 60 - 2 * c.Frame, 40 - 2 * c.Frame));
    EXPECT_EQ(f->ClientOrigin().X - Form->ClientOrigin().X, c.Frame);
    f->Log.clear();
    // The resize to 70x45 must log exactly one resize with the new client size, for example 66x41
    // with the client edge.
    f->SetBounds(0, 100, 70, 45);
    EXPECT_EQ(f->Log, (std::vector<std::string>{"resize " + std::to_string(70 - 2 * c.Frame) + "x" +
                                                std::to_string(45 - 2 * c.Frame)}));
    // Each case frees its control, so the next case starts with a single framed control at 0,100.
    delete f;
  }
}

TEST_F(ControlTest, PaintGoesThroughTheBackBufferToTheScreen) {
  // Paint fills the whole client blue, then the top-left 50x40 red. So 10,10 reads red, 60,50
  // reads blue, and the back buffer's last pixel at 99,79 is blue.
  Rec->OnPaintCall = [](TRecorder& R) {
    R.Canvas().Brush().SetColor(clBlue);
    R.Canvas().FillRect(R.ClientRect());
    R.Canvas().Brush().SetColor(clRed);
    R.Canvas().FillRect(Rect(0, 0, 50, 40));
  };
  Rec->Invalidate();
  QImage shown = uitest::Grab(Rec);
  EXPECT_EQ(uitest::PixelAt(shown, 10, 10), clRed);
  EXPECT_EQ(uitest::PixelAt(shown, 60, 50), clBlue);
  EXPECT_EQ(Rec->BackBuffer().GetPixelColor(99, 79), clBlue);

  // Drawing outside Paint shows at the next paint event without another Paint.
  const int32_t paints = Rec->Paints;
  Rec->Canvas().Brush().SetColor(clLime);
  Rec->Canvas().FillRect(Rect(90, 70, 100, 80));
  shown = uitest::Grab(Rec);
  EXPECT_EQ(uitest::PixelAt(shown, 95, 75), clLime);
  EXPECT_EQ(Rec->Paints, paints);

  // Invalidate asks for Paint again, limited to what is invalid.
  Rec->InvalidateRect(Rect(80, 60, 100, 80));
  shown = uitest::Grab(Rec);
  EXPECT_EQ(Rec->Paints, paints + 1);
  // The invalid rect 80,60..100,80 covers the lime square at 90,70..100,80, so the repaint fills
  // it blue again.
  EXPECT_EQ(uitest::PixelAt(shown, 95, 75), clBlue);
}

// Takes CM_MOUSEENTER / CM_MOUSELEAVE as a view does.
class TEnterLeave : public TRecorder {
 public:
  using TRecorder::TRecorder;
  // Base handling runs first, then the entry is logged and Result is set to 7, so a Perform return
  // of 7 shows that this override saw the message.
  void Dispatch(TMessage& M) override {
    if (M.Msg == CM_MOUSEENTER || M.Msg == CM_MOUSELEAVE) {
      TRecorder::Dispatch(M);
      Log.push_back(M.Msg == CM_MOUSEENTER ? "enter" : "leave");
      M.Result = 7;
      return;
    }
    TRecorder::Dispatch(M);
  }
};

TEST_F(ControlTest, PerformDispatchesControlMessagesToHandlers) {
  auto* v = new TEnterLeave(Form);
  v->SetParent(Form);
  v->SetBounds(150, 10, 50, 50);
  v->Log.clear();
  EXPECT_EQ(v->Perform(CM_MOUSEENTER), 7);
  EXPECT_EQ(v->Perform(CM_MOUSELEAVE), 7);
  // A control message no class handles falls to default handling and returns 0.
  EXPECT_EQ(v->Perform(CM_BASE + 999), 0);  // nobody's message: default handling
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  // Qt Enter and Leave events on the peer become the same enter and leave messages, so the log
  // repeats the pair.
  QCoreApplication::sendEvent(PeerWidget(v), &enter);
  QCoreApplication::sendEvent(PeerWidget(v), &leave);
  EXPECT_EQ(v->Log, (std::vector<std::string>{"enter", "leave", "enter", "leave"}));
}

TEST_F(ControlTest, ExceptionsInHandlersEndInHandleException) {
  std::vector<std::string> caught;
  // Each report records the message and whether Rec was the sender.
  Application->OnException = [&](TObject* Sender, const Exception& E) {
    caught.push_back(E.Message() + (Sender == Rec ? " from control" : ""));
  };
  Rec->OnPaintCall = [](TRecorder&) { throw EInvalidGraphic("paint failed"); };
  Rec->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { throw std::runtime_error("mouse failed"); };
  // Abort raises an exception that produces no report, so the key press adds nothing to caught.
  Rec->OnKeyDown = [](TObject*, uint16_t&, TShiftState) { Abort(); };
  Rec->Invalidate();
  uitest::Grab(Rec);
  uitest::Pump();  // a paint's failure is reported once the paint is over
  uitest::SendMouse(Rec, QEvent::MouseButtonPress, 1, 1, Qt::LeftButton, Qt::LeftButton);
  uitest::SendMouse(Rec, QEvent::MouseButtonRelease, 1, 1, Qt::LeftButton, Qt::NoButton);
  uitest::SendKey(Rec, QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
  // The std::runtime_error comes out wrapped with a prefixed message, while the EInvalidGraphic
  // message arrives unchanged; both name Rec as the sender.
  EXPECT_EQ(caught, (std::vector<std::string>{"paint failed from control", "Interner Fehler: mouse failed from control"}));
}

// A message box has a loop of its own that paints the window again: shown
// while the failed paint's painter is active, it brought the program down.
TEST_F(ControlTest, AFailingPaintIsReportedAfterThePaintOnce) {
  std::vector<std::string> caught;
  Application->OnException = [&](TObject* Sender, const Exception& E) {
    caught.push_back(E.Message() + (Sender == Rec ? " from control" : ""));
  };
  bool fail = true;
  Rec->OnPaintCall = [&](TRecorder& R) {
    if (fail) throw EOutOfMemory();
    R.Canvas().Brush().SetColor(clLime);
    R.Canvas().FillRect(R.ClientRect());
  };
  // Three failing repaints in a row; none may report while it is still painting.
  for (int i = 0; i < 3; ++i) {
    Rec->Invalidate();
    uitest::Grab(Rec);
    EXPECT_TRUE(caught.empty()) << "reported during the paint";
  }
  // The pump lets the postponed report run now that painting is over.
  uitest::Pump();
  // Every repaint failed the same way: one report.
  EXPECT_EQ(caught, (std::vector<std::string>{"Nicht genügend Arbeitsspeicher from control"}));

  // Once it paints again, a new failure is news.
  fail = false;
  Rec->Invalidate();
  // A paint that succeeds in between resets the check, so the next failure makes a second report.
  EXPECT_EQ(uitest::PixelAt(uitest::Grab(Rec), 50, 40), clLime);
  fail = true;
  Rec->Invalidate();
  uitest::Grab(Rec);
  uitest::Pump();
  EXPECT_EQ(caught.size(), 2u);
}

TEST_F(ControlTest, AlignLaysOutChildrenInOrderAndFollowsResizes) {
  Form->SetClientSize(200, 100);
  auto make = [&](TAlign A, int32_t W, int32_t H) {
    auto* c = new TWinControl(Form);
    c->SetBounds(0, 0, W, H);
    c->SetAlign(A);
    c->SetParent(Form);
    return c;
  };
  TWinControl* client = make(alClient, 5, 5);
  TWinControl* top = make(alTop, 5, 20);
  TWinControl* bottom = make(alBottom, 5, 10);
  TWinControl* left = make(alLeft, 30, 5);
  TWinControl* right = make(alRight, 40, 5);
  Rec->SetAnchors(TAnchors{akRight, akBottom});  // 10,10,100,80 in a 200 x 100 client
  // Top and bottom take the full width first. Left and right then share the rows left over,
  // 20..90, and alClient gets the rest, 30..160 by 20..90, even though it was created first.
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 200, 20));
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 90, 200, 100));
  EXPECT_EQ(left->BoundsRect(), Rect(0, 20, 30, 90));
  EXPECT_EQ(right->BoundsRect(), Rect(160, 20, 200, 90));
  EXPECT_EQ(client->BoundsRect(), Rect(30, 20, 160, 90));
  // After the resize the aligned controls stretch. Rec, anchored right and bottom, keeps its
  // 100x80 size and moves by the growth of 100,50, from 10,10 to 110,60.
  Form->SetClientSize(300, 150);
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 140, 300, 150));
  EXPECT_EQ(right->BoundsRect(), Rect(260, 20, 300, 140));
  EXPECT_EQ(client->BoundsRect(), Rect(30, 20, 260, 140));
  EXPECT_EQ(Rec->BoundsRect(), Rect(110, 60, 210, 140));
  // Hiding top hands its 20 rows to client, which now starts at 0.
  top->Hide();
  EXPECT_EQ(client->BoundsRect(), Rect(30, 0, 260, 140));
}

TEST_F(ControlTest, ParentsFreeChildrenAndFreedChildrenLeaveTheirParent) {
  // The three children differ: panel has no owner, inner is owned by Form but parented to panel,
  // and graphic has neither owner nor a parent other than panel.
  auto* panel = new TWinControl(nullptr);  // owned by nobody: its parent frees it
  panel->SetParent(Form);
  panel->SetBounds(0, 0, 100, 100);
  auto* inner = new TRecorder(Form);
  inner->SetParent(panel);
  auto* graphic = new TGraphicControl(nullptr);
  graphic->SetParent(panel);
  EXPECT_NE(PeerWidget(inner), nullptr);
  EXPECT_NE(PeerWidget(graphic), nullptr);
  // FindControl maps a window handle back to its control.
  const HWND before = inner->Handle();
  EXPECT_EQ(FindControl(before), inner);
  // Recreating the panel also gives its windowed children new windows, and the old handle no
  // longer resolves.
  panel->RecreateWnd();
  EXPECT_NE(inner->Handle(), before);  // a new window for the children too
  EXPECT_EQ(FindControl(before), nullptr);
  // Deleting inner takes it out of panel's controls, leaving only graphic.
  delete inner;
  EXPECT_EQ(panel->ControlCount(), 1);
  // Neither panel nor graphic is owned by Form, so freeing them leaves Form's component count
  // unchanged and Rec as its only control.
  const int32_t owned = Form->ComponentCount();
  delete panel;  // frees the graphic control with it
  EXPECT_EQ(Form->ComponentCount(), owned);
  EXPECT_EQ(Form->ControlCount(), 1);
}

// A hidden control has no widget until it is first shown; its widget then
// stacks where the control stands among its siblings, not on top of them.
TEST_F(ControlTest, AHiddenControlGetsItsWidgetWhenShownInItsPlace) {
  // Only the middle control is hidden before it gets its parent; the other two are visible from
  // the start.
  TGraphicControl* made[3] = {};
  for (TGraphicControl*& g : made) {
    g = new TGraphicControl(nullptr);
    if (&g == &made[1]) g->SetVisible(false);
    g->SetParent(Form);
    g->SetBounds(0, 0, 20, 20);
  }
  EXPECT_NE(PeerWidget(made[0]), nullptr);
  EXPECT_EQ(PeerWidget(made[1]), nullptr);
  made[1]->SetVisible(true);
  QWidget* w = PeerWidget(made[1]);
  ASSERT_NE(w, nullptr);
  const QObjectList& order = w->parentWidget()->children();  // bottom first
  // The widget made late for made[1] must stack between its siblings' widgets rather than above
  // made[2].
  EXPECT_LT(order.indexOf(PeerWidget(made[0])), order.indexOf(w));
  EXPECT_LT(order.indexOf(w), order.indexOf(PeerWidget(made[2])));
  made[1]->SetVisible(false);
  EXPECT_EQ(PeerWidget(made[1]), w);  // kept once made
}

TEST_F(ControlTest, AControlMayFreeItsOwnWindowInItsHandler) {
  // A click that recreates the window deletes the peer whose event is running.
  Rec->OnClick = [this](TObject*) { Rec->RecreateWnd(); };
  const HWND before = Rec->Handle();
  uitest::SendMouse(Rec, QEvent::MouseButtonPress, 1, 1, Qt::LeftButton, Qt::LeftButton);
  uitest::SendMouse(Rec, QEvent::MouseButtonRelease, 1, 1, Qt::LeftButton, Qt::NoButton);
  // The pump runs the events left after the handler, so the test covers what follows recreating
  // the window while its own event is running.
  uitest::Pump();
  EXPECT_NE(Rec->Handle(), before);
}

}  // namespace
}  // namespace kv
