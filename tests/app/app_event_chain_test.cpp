// The application event chain in the program: each event is raised where the
// window system tells of it, and a component on the shown main window hears it.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QApplicationStateChangeEvent>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "components/app_events.h"
#include "components/controls/kv_speed_button.h"
#include "main_window_fixture.h"
#include "platform/ui/actions.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"
#include "platform/ui/input_synth.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_window.h"
#include "platform/ui/panel.h"
#include "platform/ui/std_controls.h"

namespace kv::test {
namespace {

class AppEventChain : public TMainWindowTest {
 protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    ShowMainWindow(600, 400);
    Events = new TAppEvents(Form.get());
  }
  void TearDown() override {
    Application->SetShowHint(true);
    TMainWindowTest::TearDown();
  }
  TAppEvents* Events = nullptr;
  std::vector<std::string> Log;
};

// The window system tells the program when its windows gain or lose the focus.
TEST_F(AppEventChain, ActivationFollowsTheProgramsWindows) {
  Events->OnActivate = [this](TObject*) { Log.push_back("an"); };
  Events->OnDeactivate = [this](TObject*) { Log.push_back("aus"); };
  auto tell = [](Qt::ApplicationState State) {
    QApplicationStateChangeEvent e(State);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &e);
  };
  tell(Qt::ApplicationInactive);
  Log.clear();
  for (Qt::ApplicationState s : {Qt::ApplicationActive, Qt::ApplicationActive, Qt::ApplicationInactive})
    tell(s);
  EXPECT_EQ(Log, (std::vector<std::string>{"an", "aus"}));  // once per change
  // The main window brought to the front makes the program active.
  Form->BringToFront();
  Pump();
  if (Application->Active()) {
    EXPECT_EQ(Log.back(), "an");
  }
}

// A key is offered as a shortcut before the control sees it (Qt does so for
// every key press, typed or sent).
TEST_F(AppEventChain, KeysReachOnShortCutBeforeTheControl) {
  auto* edit = new TEdit(Form.get());
  edit->SetParent(Form.get());
  edit->SetBounds(10, 10, 100, 23);
  edit->HandleNeeded();
  bool take = true;
  std::vector<std::pair<uint32_t, WPARAM>> heard;
  Events->OnShortCut = [&](TMessage& M, bool& Handled) {
    heard.emplace_back(M.Msg, M.WParam);
    Handled = take;
  };
  SynthKey(edit, 'K');
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, uint32_t(WM_KEYDOWN));
  EXPECT_EQ(heard[0].second, WPARAM('K'));
  EXPECT_EQ(edit->Text(), "");  // taken as a shortcut: the edit never typed it
  take = false;
  SynthKey(edit, 'K');
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(edit->Text(), "k");
}

TEST_F(AppEventChain, PostedMessagesPassOnMessage) {
  int32_t delivered = 0;
  const HWND window = AllocateHWnd([&](TMessage& M) {
    if (M.Msg == WM_USER + 7) ++delivered;
  });
  std::vector<WPARAM> seen;
  Events->OnMessage = [&](TMessage& M, bool& Handled) {
    if (M.Msg != WM_USER + 7) return;
    seen.push_back(M.WParam);
    Handled = M.WParam == 1;
  };
  PostMessage(window, WM_USER + 7, 1, 0);
  PostMessage(window, WM_USER + 7, 2, 0);
  Pump();
  DeallocateHWnd(window);
  EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
  EXPECT_EQ(delivered, 1);  // the first was taken
}

// The mouse's messages and the keys let go pass OnMessage too, before the
// control: one a handler takes never reaches it.
TEST_F(AppEventChain, MouseMessagesAndKeysLetGoPassOnMessage) {
  auto* panel = new TPanel(Form.get());
  panel->SetParent(Form.get());
  panel->SetBounds(10, 10, 100, 60);
  panel->HandleNeeded();
  int32_t downs = 0;
  panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++downs; };
  std::vector<UINT> seen;
  bool takePress = false;
  Events->OnMessage = [&](TMessage& M, bool& Handled) {
    if (M.Msg == WM_LBUTTONDOWN || M.Msg == WM_LBUTTONUP || M.Msg == WM_MOUSEMOVE || M.Msg == WM_KEYUP) {
      seen.push_back(M.Msg);
      if (M.Msg == WM_LBUTTONDOWN) {
        EXPECT_EQ(M.LParam, static_cast<LPARAM>(MakeLong(7, 9)));
        Handled = takePress;
      }
    }
  };
  SynthMouse(panel, maMove, 7, 9);
  SynthMouse(panel, maPress, 7, 9);
  SynthMouse(panel, maRelease, 7, 9);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(downs, 1);
  takePress = true;
  SynthMouse(panel, maPress, 7, 9);
  SynthMouse(panel, maRelease, 7, 9);
  EXPECT_EQ(downs, 1);  // taken: the panel never saw it
  seen.clear();
  auto* edit = new TEdit(Form.get());
  edit->SetParent(Form.get());
  edit->SetBounds(10, 80, 100, 23);
  edit->HandleNeeded();
  SynthKey(edit, 'K');
  EXPECT_EQ(seen, (std::vector<UINT>{WM_KEYUP}));
  Events->OnMessage = nullptr;
}

TEST_F(AppEventChain, HintsGoThroughOnHintAndOnShowHint) {
  auto* edit = new TEdit(Form.get());
  edit->SetParent(Form.get());
  edit->SetBounds(10, 10, 100, 23);
  edit->SetHint("Kurz|Lang erklärt");
  edit->SetShowHint(true);
  edit->HandleNeeded();
  std::vector<std::string> shown, hints;
  TColor color = clNone;
  Events->OnShowHint = [&](std::string& Text, bool&, THintInfo& Info) {
    shown.push_back(Text);
    color = Info.HintColor;
  };
  // The long part is the application's hint (for a status line), the short part the tip.
  Events->OnHint = [&](TObject*) { hints.push_back(Application->Hint()); };
  Application->SetHint("");
  Application->SetHintColor(clYellow);
  SynthHintRequest(edit, 5, 5);
  EXPECT_EQ(hints, std::vector<std::string>{"Lang erklärt"});
  ASSERT_EQ(shown, std::vector<std::string>{"Kurz"});
  EXPECT_EQ(color, clYellow);
  // Switched off for the program, no hint is asked for.
  Application->SetShowHint(false);
  SynthHintRequest(edit, 5, 5);
  EXPECT_EQ(shown.size(), 1u);
  Application->SetHintColor(clInfoBk);
}

// A button linked to an action with a key names the key in its hint, while
// HintShortCuts asks for it.
TEST_F(AppEventChain, HintsNameTheKeyOfTheLinkedAction) {
  auto* action = new TAction(Form.get());
  action->SetCaption("Öffnen");
  action->SetHint("Öffnen");
  auto* button = new TKvSpeedButton(Form.get());
  button->SetParent(Form.get());
  button->SetBounds(10, 10, 24, 24);
  button->SetAction(action);
  button->SetShowHint(true);
  action->SetShortCut(ShortCut('O', TShiftState{ssCtrl}));
  std::vector<std::string> shown;
  Events->OnShowHint = [&](std::string& Text, bool&, THintInfo&) { shown.push_back(Text); };
  SynthHintRequest(button, 5, 5);
  Events->SetHintShortCuts(false);
  SynthHintRequest(button, 5, 5);
  Events->SetHintShortCuts(true);
  action->SetShortCut(0);
  SynthHintRequest(button, 5, 5);
  EXPECT_EQ(shown, (std::vector<std::string>{"Öffnen (Strg+O)", "Öffnen", "Öffnen"}));
}

TEST_F(AppEventChain, TheDesktopsSettingsAndIdleActions) {
  int32_t settings = 0;
  Events->OnSettingsChanged = [&](TObject*) { ++settings; };
  {
    TSynthColorScheme dark;
    Pump();
  }
  Pump();
  EXPECT_GE(settings, 1);

  std::vector<std::string> updated;
  Events->OnActionUpdate = [&](TBasicAction* A, bool& Handled) {
    updated.push_back(A->Name());
    Handled = true;
  };
  Application->UpdateActions();
  EXPECT_NE(std::find(updated.begin(), updated.end(), "zeichnenaction"), updated.end());
  Events->OnActionUpdate = nullptr;
}

}  // namespace
}  // namespace kv::test
