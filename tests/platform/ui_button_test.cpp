/*
 * Exercises the push button wrapper against its Qt peer. The fixture builds a form, and AddButton
 * places buttons whose OnClick handlers count into Clicks by index. Tests set properties both
 * directly and through the string-based SetPropValue/GetPropValue path. They then show the form so
 * the QPushButton peer can be inspected or driven with synthetic mouse and key events. Modal tests
 * install a scripted dialogs scope whose callback runs inside ShowModal and clicks or presses keys
 * before the run ends.
 */
#include "platform/ui/button.h"

#include <QtGui/QKeySequence>
#include <QtWidgets/QPushButton>

#include "platform/ui/dialogs.h"
#include "platform/ui/qt_app.h"
#include "ui_test_support.h"

namespace kv {
namespace {

using uitest::SendKey;
using uitest::SendMouse;

class ButtonTest : public ::testing::Test {
 protected:
  // The form has no owner, so the delete in TearDown is what frees it.
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 300, 200);
  }
  void TearDown() override { delete Form; }

  // A button on the form that counts its OnClick calls in Clicks[Index].
  TButton* AddButton(int Index, const std::string& Caption, int32_t Left) {
    auto* b = new TButton(Form);
    b->SetParent(Form);
    b->SetCaption(Caption);
    b->SetLeft(Left);
    // Index is captured by value and must stay within 0..2; the lambda also captures this, so it
    // relies on the fixture outliving the form, which TearDown deletes.
    b->OnClick = [this, Index](TObject*) { ++Clicks[Index]; };
    return b;
  }

  TForm* Form = nullptr;
  // One counter per button index; no test adds more than three buttons.
  int Clicks[3] = {0, 0, 0};
};

TEST_F(ButtonTest, DefaultsPropertiesAndMnemonic) {
  TButton* b = AddButton(0, "&Cancel", 8);
  EXPECT_EQ(b->Width(), 75);
  EXPECT_EQ(b->Height(), 25);
  EXPECT_TRUE(b->TabStop());
  // Going through the string property path checks the published names and their conversions: the
  // text "2" must come back as mrCancel, and "True" as set flags.
  SetPropValue(b, "ModalResult", "2");
  SetPropValue(b, "Cancel", "True");
  SetPropValue(b, "Default", "True");
  EXPECT_EQ(b->ModalResult(), mrCancel);
  EXPECT_TRUE(b->Cancel());
  EXPECT_TRUE(b->Default());
  EXPECT_EQ(GetPropValue(b, "Caption"), "&Cancel");
  EXPECT_EQ(GetPropValue(b, "Enabled"), "True");

  // The Qt checks come after Show, so the peer widget exists when PeerWidget is asked for it.
  Form->Show();
  auto* q = qobject_cast<QPushButton*>(PeerWidget(b));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->text(), QStringLiteral("&Cancel"));
  // The '&' before C in the caption turns into an Alt+C shortcut on the peer.
  EXPECT_EQ(q->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
  // Default was set before the form was shown and still arrives as the peer's default flag.
  EXPECT_TRUE(q->isDefault());
  b->SetCaption("&Close");  // a caption changed later reaches the Qt button
  EXPECT_EQ(q->text(), QStringLiteral("&Close"));
}

TEST_F(ButtonTest, MouseClickAndClickRaiseOnClick) {
  TButton* b = AddButton(0, "Go", 10);
  int downs = 0;
  b->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++downs; };
  Form->Show();
  // A press and a release at the same point inside the button make one click, and the press also
  // runs OnMouseDown.
  SendMouse(b, QEvent::MouseButtonPress, 5, 5, Qt::LeftButton, Qt::LeftButton);
  SendMouse(b, QEvent::MouseButtonRelease, 5, 5, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Clicks[0], 1);
  EXPECT_EQ(downs, 1);
  // Released off the button: no click, as with any push button.
  SendMouse(b, QEvent::MouseButtonPress, 5, 5, Qt::LeftButton, Qt::LeftButton);
  // x=200 lies past the button's 75-pixel width, so this release falls outside it.
  SendMouse(b, QEvent::MouseButtonRelease, 200, 5, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Clicks[0], 1);
  // Click raises OnClick directly, with no mouse events involved.
  b->Click();
  EXPECT_EQ(Clicks[0], 2);
}

TEST_F(ButtonTest, ModalResultEndsAModalRun) {
  TButton* plain = AddButton(0, "Apply", 10);
  TButton* ok = AddButton(1, "OK", 100);
  ok->SetModalResult(mrOk);
  // While the scope lives, ShowModal calls the AnswerModal callback with the form instead of
  // waiting for input; the result still comes from the buttons, since the callback returns mrNone
  // and ShowModal yields mrOk.
  TScriptedDialogsScope dialogs;
  dialogs->AnswerModal([&](TCustomForm& F) {
    plain->Click();
    EXPECT_EQ(F.ModalResult(), mrNone);  // mrNone leaves the form's result alone
    SendMouse(ok, QEvent::MouseButtonPress, 5, 5, Qt::LeftButton, Qt::LeftButton);
    SendMouse(ok, QEvent::MouseButtonRelease, 5, 5, Qt::LeftButton, Qt::NoButton);
    return mrNone;
  });
  // The OK button's mrOk, written into the form, ends the run, and the form is hidden afterwards.
  EXPECT_EQ(Form->ShowModal(), mrOk);
  EXPECT_EQ(Clicks[0], 1);
  EXPECT_EQ(Clicks[1], 1);
  EXPECT_FALSE(Form->Visible());

  // OnClick runs after the result is set and may take it back.
  ok->OnClick = [](TObject* Sender) { GetParentForm(static_cast<TControl*>(Sender))->SetModalResult(mrNone); };
  Form->Show();
  ok->Click();
  EXPECT_EQ(Form->ModalResult(), mrNone);
}

TEST_F(ButtonTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
  auto* other = new uitest::TRecorder(Form);
  other->SetParent(Form);
  other->SetBounds(10, 100, 50, 50);
  TButton* def = AddButton(0, "OK", 10);
  TButton* cancel = AddButton(1, "Cancel", 100);
  TButton* plain = AddButton(2, "Apply", 190);
  // A button on a panel hears dialog keys too: each control offers them to its children.
  auto* panel = new uitest::TRecorder(Form);
  panel->SetParent(Form);
  panel->SetBounds(90, 40, 100, 50);
  // Cancel now sits one level down inside the panel, at 5 in panel coordinates, so Escape reaching
  // it shows the key walking through the panel's children.
  cancel->SetParent(panel);
  cancel->SetLeft(5);
  def->SetDefault(true);
  cancel->SetCancel(true);
  Form->Show();

  struct TCase {
    TWinControl* Focus;
    int Key;
    Qt::KeyboardModifiers Mods;
    bool CancelEnabled;
    int Pressed;  // index of the button clicked, -1 none
  };
  // Escape while the default button has focus still goes to cancel. Shift+Escape presses nothing,
  // and neither does Escape with cancel disabled. Keypad Enter acts like Return.
  const TCase cases[] = {
      {other, Qt::Key_Escape, Qt::NoModifier, true, 1},
      {other, Qt::Key_Return, Qt::NoModifier, true, 0},
      {other, Qt::Key_Enter, Qt::KeypadModifier, true, 0},
      {plain, Qt::Key_Return, Qt::NoModifier, true, 2},  // the focused button takes Enter
      {def, Qt::Key_Escape, Qt::NoModifier, true, 1},
      {other, Qt::Key_Escape, Qt::ShiftModifier, true, -1},
      {other, Qt::Key_Escape, Qt::NoModifier, false, -1},
      {other, Qt::Key_A, Qt::NoModifier, true, -1},
  };
  for (const TCase& c : cases) {
    // Enabled state, focus and counters are set again for each case so one case's effect cannot
    // leak into the next.
    cancel->SetEnabled(c.CancelEnabled);
    c.Focus->SetFocus();
    Clicks[0] = Clicks[1] = Clicks[2] = 0;
    SendKey(c.Focus, QEvent::KeyPress, c.Key, c.Mods);
    SendKey(c.Focus, QEvent::KeyRelease, c.Key, c.Mods);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Clicks[i], i == c.Pressed ? 1 : 0) << "key " << c.Key << " focus " << c.Focus->ClassName() << " button " << i;
  }
}

TEST_F(ButtonTest, EscapeEndsAModalRunThroughTheCancelButton) {
  TButton* cancel = AddButton(0, "Cancel", 10);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  TScriptedDialogsScope dialogs;
  dialogs->AnswerModal([&](TCustomForm& F) {
    // Escape goes to the form itself rather than to a focused control and still reaches the Cancel
    // button, whose mrCancel ends the run.
    SendKey(&F, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    return mrNone;
  });
  EXPECT_EQ(Form->ShowModal(), mrCancel);
  EXPECT_EQ(Clicks[0], 1);
}

}  // namespace
}  // namespace kv
