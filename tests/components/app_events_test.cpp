// The application event chain: newest first, Chained and handled flags
// stopping the walk, and the application's own handlers kept and put back
// whatever the order components come and go in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "components/app_events.h"
#include "platform/rtl/strings.h"
#include "platform/ui/actions.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "platform/ui/qt_app.h"
#include "support/outside_tools.h"
#include "support/shot_file.h"
#include "support/test_display.h"

namespace kv {
namespace {

// Saves the application's and screen's event slots in SetUp and writes them back in TearDown, so
// each test starts from, and leaves, the shared Application and Screen as found. Meanwhile the
// program's handlers log "old", which shows whether a walk reached them.
class AppEvents : public ::testing::Test {
 protected:
  // The saved slots must be read before the "old" lambdas go in. Otherwise TearDown would put back
  // lambdas that capture this after the fixture is gone.
  void SetUp() override {
    EnsureQtApplication();
    SavedIdle = Application->OnIdle;
    SavedMessage = Application->OnMessage;
    SavedHelp = Application->OnHelp;
    SavedException = Application->OnException;
    SavedFormChange = Screen->OnActiveFormChange;
    // The program's own handlers, there before any component.
    Application->OnIdle = [this](TObject*, bool&) { Log.push_back("old"); };
    Application->OnMessage = [this](TMessage&, bool&) { Log.push_back("old"); };
    Application->OnHelp = [this](uint16_t, intptr_t, bool&) {
      Log.push_back("old");
      return true;
    };
    // Cleared so that an exception no component hears of goes to the application's own display,
    // which the exception test counts.
    Application->OnException = nullptr;
  }
  void TearDown() override {
    Application->OnIdle = SavedIdle;
    Application->OnMessage = SavedMessage;
    Application->OnHelp = SavedHelp;
    Application->OnException = SavedException;
    Screen->OnActiveFormChange = SavedFormChange;
  }
  // Builds a component whose handlers log Name. Only "b" marks a message handled, and only when
  // WParam is 1. Only "a" answers true for help. This lets a test tell from the log and the result
  // which handler ended a walk.
  std::unique_ptr<TAppEvents> Make(const std::string& Name) {
    auto e = std::make_unique<TAppEvents>(nullptr);
    e->OnIdle = [this, Name](TObject*, bool&) { Log.push_back(Name); };
    e->OnMessage = [this, Name](TMessage& M, bool& Handled) {
      Log.push_back(Name);
      Handled = M.WParam == 1 && Name == "b";
    };
    e->OnHelp = [this, Name](uint16_t, intptr_t, bool&) {
      Log.push_back(Name);
      return Name == "a";
    };
    return e;
  }
  // Calls the chain head as the application would and returns the log in call order. An empty slot
  // gives an empty log.
  std::vector<std::string> Idle() {
    Log.clear();
    bool done = true;
    if (Application->OnIdle) Application->OnIdle(Application, done);
    return Log;
  }
  // Shared by every handler lambda through this, so its order is the order of the calls.
  std::vector<std::string> Log;
  TIdleEvent SavedIdle;
  TMessageEvent SavedMessage;
  THelpEvent SavedHelp;
  TExceptionEvent SavedException;
  TNotifyEvent SavedFormChange;
};

using V = std::vector<std::string>;

// std::next_permutation starting from the sorted {0,1,2} yields all six destruction orders. Each
// round builds fresh components.
TEST_F(AppEvents, ThreeComponentsInEveryOrderOfDestructionAndTheOldHandlerComesBack) {
  std::array<int, 3> order{0, 1, 2};
  do {
    // Created a, b, c, so c is the newest and is walked first.
    std::array<std::unique_ptr<TAppEvents>, 3> e{Make("a"), Make("b"), Make("c")};
    const char* names[] = {"a", "b", "c"};
    ASSERT_EQ(Idle(), (V{"c", "b", "a", "old"}));
    for (int gone : order) {
      e[size_t(gone)].reset();
      V expected;
      // The expectation lists the survivors from newest to oldest. For order 1,0,2 it gives
      // c,a,old, then c,old, then old.
      for (int i = 2; i >= 0; --i)
        if (e[size_t(i)]) expected.push_back(names[i]);
      expected.push_back("old");
      // The permutation is streamed so a failure names the order that broke.
      EXPECT_EQ(Idle(), expected) << order[0] << order[1] << order[2];
    }
    // The program's idle handler is there again, not an empty slot.
    EXPECT_EQ(Idle(), V{"old"});
    // With every component gone, the list no longer holds the application's slots.
    EXPECT_FALSE(AppEventList()->Hooked());
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(AppEvents, ChainedFalseAndHandledStopTheWalk) {
  auto a = Make("a"), b = Make("b"), c = Make("c");
  // With Chained false, the walk ends after b's own handler.
  b->SetChained(false);
  EXPECT_EQ(Idle(), (V{"c", "b"}));  // neither the older one nor the old handler
  b->SetChained(true);

  // WParam 1 makes b set Handled, so a and the old handler are never called.
  TMessage m{WM_USER, 1, 0, 0};
  bool handled = false;
  Log.clear();
  Application->OnMessage(m, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(Log, (V{"c", "b"}));
  // With WParam 0 nobody handles it, and the walk runs to the old handler.
  m.WParam = 0;
  handled = false;
  Log.clear();
  Application->OnMessage(m, handled);
  EXPECT_EQ(Log, (V{"c", "b", "a", "old"}));

  // OnHelp answers with the last handler called.
  bool call = true;
  Log.clear();
  // The result is that of the last handler called, here the old one, which returns true.
  EXPECT_TRUE(Application->OnHelp(HELP_CONTEXT, 5, call));
  EXPECT_EQ(Log, (V{"c", "b", "a", "old"}));
  // The walk now ends at a, and a answers true.
  a->SetChained(false);
  EXPECT_TRUE(Application->OnHelp(HELP_CONTEXT, 5, call));
  // Only c runs now, and it answers false, so HelpContext reports false.
  c->SetChained(false);
  EXPECT_FALSE(Application->HelpContext(5));

  // A component freed by its own handler leaves the walk cleanly.
  a->SetChained(true);
  c->SetChained(true);
  // c frees b during the walk. The walk must go on to a without calling the freed b.
  c->OnIdle = [&](TObject*, bool&) {
    Log.push_back("c");
    b.reset();
  };
  EXPECT_EQ(Idle(), (V{"c", "a", "old"}));
}

// newer runs first. older sets Handled, so the action's own OnExecute is skipped, while Execute
// still returns true.
TEST_F(AppEvents, ActionsShortcutsFormsAndMinimizingGoThroughTheChain) {
  auto older = std::make_unique<TAppEvents>(nullptr);
  auto newer = std::make_unique<TAppEvents>(nullptr);
  older->OnActionExecute = [this](TBasicAction* A, bool& H) {
    Log.push_back("older " + A->Name());
    H = true;
  };
  newer->OnActionExecute = [this](TBasicAction* A, bool&) { Log.push_back("newer " + A->Name()); };
  TAction action(nullptr);
  action.SetName("Speichern");
  action.OnExecute = [this](TObject*) { Log.push_back("own"); };
  EXPECT_TRUE(action.Execute());
  EXPECT_EQ(Log, (V{"newer Speichern", "older Speichern"}));  // handled: the action's own handler is not run

  Log.clear();
  // newer handles the shortcut, so older's handler is never reached.
  newer->OnShortCut = [this](TMessage&, bool& H) {
    Log.push_back("shortcut");
    H = true;
  };
  older->OnShortCut = [this](TMessage&, bool&) { Log.push_back("older shortcut"); };
  TMessage key{WM_KEYDOWN, 'S', 0, 0};
  bool handled = false;
  Application->OnShortCut(key, handled);
  EXPECT_EQ(Log, V{"shortcut"});

  Log.clear();
  older->OnActiveFormChange = [this](TObject*) { Log.push_back("form"); };
  older->OnMinimize = [this](TObject*) { Log.push_back("minimize"); };
  older->OnRestore = [this](TObject*) { Log.push_back("restore"); };
  TForm form(nullptr);
  // Each change of active form, to the form and back to none, fires OnActiveFormChange once.
  Screen->SetActiveForm(&form);
  Screen->SetActiveForm(nullptr);
  Application->Minimize();
  Application->Restore();
  EXPECT_EQ(Log, (V{"form", "form", "minimize", "restore"}));
}

// A component without OnException still lets the application show its dialog. Once it has a
// handler, the handler takes the exception and no second dialog appears.
TEST_F(AppEvents, ExceptionsNobodyHearsOfAreShownAsAlways) {
  TScriptedDialogsScope dialogs;
  auto e = std::make_unique<TAppEvents>(nullptr);
  try {
    throw Exception("Kaputt");
  } catch (...) {
    // The answer is queued before HandleException so the scripted dialog closes with IDOK.
    dialogs->Answer(IDOK);
    Application->HandleException(nullptr);
  }
  ASSERT_EQ(dialogs->Shown.size(), 1u);
  EXPECT_EQ(dialogs->Shown[0].Text, "Kaputt.");
  std::string heard;
  e->OnException = [&](TObject*, const Exception& E) { heard = E.Message(); };
  try {
    throw Exception("Wieder");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(heard, "Wieder");
  EXPECT_EQ(dialogs->Shown.size(), 1u);
}

TEST_F(AppEvents, SettingsGoToTheApplicationAndTheMainWindowHook) {
  // The hint pause is global and is written back at the end.
  const int32_t pause = Application->HintPause();
  {
    auto e = std::make_unique<TAppEvents>(nullptr);
    EXPECT_TRUE(e->Chained());
    EXPECT_EQ(e->HintPause(), 500);
    EXPECT_EQ(e->HintHidePause(), 2500);
    EXPECT_EQ(e->MouseDragThreshold(), 5);
    e->SetHintPause(750);
    EXPECT_EQ(Application->HintPause(), 750);
    // Set through the property system, the value reaches the global mouse drag threshold.
    SetPropValue(e.get(), "MouseDragThreshold", "9");
    EXPECT_EQ(Mouse().DragThreshold, 9);
    Application->SetHintPause(100);
    // Loaded writes the component's 750 over the 100 set directly on the application.
    e->Loaded();  // the component's own values are written again
    EXPECT_EQ(Application->HintPause(), 750);

    int32_t settings = 0;
    e->OnSettingsChanged = [&](TObject*) { ++settings; };
    TMessage m{WM_SETTINGCHANGE, 0, 0, 0};
    // The settings message is reported to the component but not consumed, so the call returns
    // false.
    EXPECT_FALSE(Application->MainWindowMessage(m));
    EXPECT_EQ(settings, 1);
    // Minimised, the application's icon is painted by the component.
    e->OnPaintIcon = [](TObject*, TCanvas& C) {
      C.Brush().SetColor(clRed);
      C.FillRect(TRect{8, 8, 24, 24});
    };
    TMessage paint{WM_PAINT, 1, 0, 0};
    // The paint message is consumed only while minimised, when the component paints the icon.
    EXPECT_FALSE(Application->MainWindowMessage(paint));  // not minimised
    Application->Minimize();
    EXPECT_TRUE(Application->MainWindowMessage(paint));
    Application->Restore();
    // The icon bitmap keeps what OnPaintIcon drew: red at the centre and background at the corner,
    // outside the 8..24 square.
    EXPECT_EQ(e->Canvas().Bitmap().GetPixelColor(16, 16), clRed);
    EXPECT_EQ(e->Canvas().Bitmap().GetPixelColor(2, 2), TColor(ColorToRGB(clBackground)));
    test::SaveShot(e->Canvas().Bitmap(), "app_events_icon.png");
  }
  TMessage m{WM_SETTINGCHANGE, 0, 0, 0};
  // Once the component is destroyed, the main window hook no longer sees the message, and the
  // freed settings counter is never touched.
  EXPECT_FALSE(Application->MainWindowMessage(m));  // unhooked with the component
  Application->SetHintPause(pause);
  Mouse().DragThreshold = 5;
}

// The window manager minimises the main form and maps it again (xdotool on
// the test display, openbox in CI): the application follows the form, and the
// chain hears OnMinimize and OnRestore once each. Run as a child on the
// display, whose main form is its own.
TEST(AppEventsDisplay, TheWindowManagersMinimiseAndRestoreReachTheChain) {
  // With the variable set, this process is the child on the display. Otherwise it is the parent
  // that starts the child.
  if (const char* child = std::getenv("KV_APP_EVENTS_CHILD"); child && *child) {
    EnsureQtApplication();
    TForm* main = nullptr;
    // CreateForm makes this the main form, so the window manager's minimise reaches the
    // Application.
    Application->CreateForm(main);
    main->SetCaption("Kette-Minimieren");
    main->SetBounds(40, 40, 300, 200);
    main->Show();
    std::vector<std::string> log;
    TAppEvents events(nullptr);
    events.OnMinimize = [&](TObject*) { log.push_back("minimize"); };
    events.OnRestore = [&](TObject*) { log.push_back("restore"); };
    // At most 200 rounds of 25 ms, about 5 seconds. It returns Done once more so the caller learns
    // whether the state came in time.
    auto pumpUntil = [](const std::function<bool()>& Done) {
      for (int i = 0; i < 200 && !Done(); ++i) {
        Application->ProcessMessages();
        ::usleep(25000);
      }
      return Done();
    };
    std::string id;
    // Finds the window by its exact caption and repeats until xdotool prints an id.
    pumpUntil([&] {
      id = test::RunCapture("xdotool search --onlyvisible --name '^Kette-Minimieren$' 2>/dev/null");
      return !id.empty();
    });
    // Only the first id is kept if several windows match.
    id = id.substr(0, id.find('\n'));
    // A condition that is never true pumps for the full 5 seconds, so the window manager has
    // framed the window before it is minimised.
    pumpUntil([] { return false; });  // framed and settled
    [[maybe_unused]] int rc = test::Run("xdotool windowminimize " + id);
    const bool minimized = pumpUntil([] { return Application->Minimized(); });
    // The flags are 1 1 only when both the application and the form report the state.
    std::printf("@minimized %d %d\n", int(minimized), int(main->WindowState() == wsMinimized));
    rc = test::Run("xdotool windowmap " + id);
    const bool restored = pumpUntil([] { return !Application->Minimized(); });
    std::printf("@restored %d %d\n", int(restored), int(main->WindowState() == wsNormal));
    std::string line = "@events";
    for (const std::string& e : log) line += " " + e;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    delete main;
    return;
  }
  // The parent skips without a display or xdotool. The lock keeps other runs off the same display.
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  if (!test::HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  test::TTestDisplayLock lock(display);
  const std::string out = test::RunThisTestOnDisplay(
      lock.Name(), "AppEventsDisplay.TheWindowManagersMinimiseAndRestoreReachTheChain", "KV_APP_EVENTS_CHILD=1");
  EXPECT_NE(out.find("@minimized 1 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@restored 1 1\n"), std::string::npos) << out;
  // The trailing newline means exactly one minimise and one restore, in that order.
  EXPECT_NE(out.find("@events minimize restore\n"), std::string::npos) << out;
}

// The program replaced OnIdle after the component hooked in. Freeing the component must leave the
// "new" handler in place rather than restore "old".
TEST_F(AppEvents, ASlotTheProgramTookMeanwhileIsLeftToIt) {
  auto e = Make("a");
  Application->OnIdle = [this](TObject*, bool&) { Log.push_back("new"); };
  e.reset();
  EXPECT_EQ(Idle(), V{"new"});
}

}  // namespace
}  // namespace kv
