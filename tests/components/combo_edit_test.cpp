// Edits with a button: where the button sits for each border kind (headless and
// on the real display), the pop-up's thin border, and which published values
// form data carries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "components/controls/calc_edit.h"
#include "components/controls/file_dir_edit.h"
#include "components/controls/kv_slider.h"
#include "components/controls/kv_spin.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"
#include "platform/ui/input_synth.h"
#include "platform/ui/qt_app.h"
#include "support/shot_file.h"
#include "support/test_display.h"

namespace kv {
namespace {

struct TBorderCase {
  const char* Name;
  TBorderStyle Border;
  bool Ctl3D;
  TRect Expected;  // the button's window in the edit's window, for a 200 x 25 edit with a 21 wide button
};

// Client coordinates as the layout gives them, shifted by the frame (2, 1, 0) into the window.
const TBorderCase kBorderCases[] = {
    {"sunken", bsSingle, true, Bounds(200 - 21 - 4 + 2, 0 + 2, 21, 25 - 4)},
    {"flat", bsSingle, false, Bounds(200 - 21 - 2 + 1, 2 + 1, 21, 25 - 4)},
    {"none", bsNone, true, Bounds(200 - 21, 0, 21, 25)},
};

// The three edits on one form, at (10, 10 + 40 i).
TForm* MakeBorderForm() {
  auto* form = new TForm(nullptr);
  form->SetBounds(40, 40, 260, 160);
  form->SetCaption("Randarten");
  for (int32_t i = 0; i < 3; ++i) {
    auto* e = new TFilenameEdit(form);
    e->SetParent(form);
    e->SetBorderStyle(kBorderCases[i].Border);
    e->SetCtl3D(kBorderCases[i].Ctl3D);
    e->SetBounds(10, 10 + 40 * i, 200, 25);
    e->SetText(kBorderCases[i].Name);
  }
  return form;
}

TFilenameEdit* EditOf(TForm* Form, int32_t I) { return static_cast<TFilenameEdit*>(Form->Controls(I)); }

TEST(ComboEdit, TheButtonSitsByTheBorderKind) {
  EnsureQtApplication();
  TForm* form = MakeBorderForm();
  form->Show();
  for (int32_t i = 0; i < 3; ++i) {
    TFilenameEdit* e = EditOf(form, i);
    TControl* w = e->Button()->Parent();
    EXPECT_EQ(w->BoundsRect(), kBorderCases[i].Expected) << kBorderCases[i].Name;
    // The text stops 2 pixels before the button; the frame is outside the client area.
    EXPECT_EQ(e->EditRect().Right, e->ClientWidth() - 21 - 2) << kBorderCases[i].Name;
  }
  EXPECT_EQ(EditOf(form, 0)->ClientWidth(), 196);
  EXPECT_EQ(EditOf(form, 1)->ClientWidth(), 198);
  EXPECT_EQ(EditOf(form, 2)->ClientWidth(), 200);
  // A change of border kind moves the button at once.
  EditOf(form, 2)->SetBorderStyle(bsSingle);
  EXPECT_EQ(EditOf(form, 2)->Button()->Parent()->BoundsRect(), kBorderCases[0].Expected);
  delete form;
}

// On the display: the child process shows the form under X and prints each
// button's place in its edit's window as the server has it.
TEST(ComboEdit, TheButtonSitsByTheBorderKindOnScreen) {
  if (const char* child = std::getenv("KV_COMBO_EDIT_CHILD"); child && *child) {
    EnsureQtApplication();
    TForm* form = MakeBorderForm();
    form->Show();
    auto* calc = new TKvCalcEdit(form);
    calc->SetParent(form);
    calc->SetBounds(10, 130, 200, 25);
    for (int32_t i = 0; i < 20; ++i) Application->ProcessMessages(), ::usleep(25000);
    for (int32_t i = 0; i < 3; ++i) {
      TFilenameEdit* e = EditOf(form, i);
      const TPoint b = e->Button()->ClientToScreen(TPoint{0, 0});
      const TPoint o = e->ClientOrigin();
      std::printf("@%d %d %d %d %d\n", i, b.X - o.X, b.Y - o.Y, e->Button()->Width(), e->Button()->Height());
    }
    calc->DoClick();  // the calculator drops down with its thin border
    for (int32_t i = 0; i < 20; ++i) Application->ProcessMessages(), ::usleep(25000);
    std::printf("@popup %d %d\n", calc->Popup()->Width() - calc->Popup()->ClientWidth(),
                calc->Popup()->Showing() ? 1 : 0);
    std::fflush(stdout);
    [[maybe_unused]] int rc = std::system(("import -window root '" + std::string(child) + "'").c_str());
    delete form;
    return;
  }
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  test::TTestDisplayLock lock(display);
  display = lock.Name();
  const std::string shot = test::OutputPath("combo_edit_borders.png");
  const std::string out = test::RunThisTestOnDisplay(
      display, "ComboEdit.TheButtonSitsByTheBorderKindOnScreen",
      "KV_COMBO_EDIT_CHILD='" + (shot.empty() ? std::string("/dev/null") : shot) + "'");
  for (int32_t i = 0; i < 3; ++i) {
    const TRect& r = kBorderCases[i].Expected;
    // The button fills its window, so its place is the window's.
    const std::string line = "@" + std::to_string(i) + " " + std::to_string(r.Left) + " " + std::to_string(r.Top) +
                             " " + std::to_string(r.Width()) + " " + std::to_string(r.Height()) + "\n";
    EXPECT_NE(out.find(line), std::string::npos) << kBorderCases[i].Name << "\n" << out;
  }
  EXPECT_NE(out.find("@popup 2 1\n"), std::string::npos) << out;
}

TEST(ComboEdit, FormDataLeavesOutWhatIsAtItsDefault) {
  EnsureQtApplication();
  TForm form(nullptr);
  auto* f = new TFilenameEdit(&form);
  // At their defaults nothing of these is stored.
  for (const char* name : {"ReadOnly", "AutoSelect", "EditMask", "Glyph", "ButtonWidth", "Filter", "DialogTitle",
                           "DialogOptions", "BorderStyle"})
    EXPECT_FALSE(IsStoredProp(f, name)) << name;
  f->SetReadOnly(true);
  f->SetAutoSelect(false);
  f->SetEditMask("000;1;_");
  f->SetButtonWidth(30);
  f->SetFilter("Bilder|*.png");
  f->SetDialogTitle("Bild");
  for (const char* name : {"ReadOnly", "AutoSelect", "EditMask", "ButtonWidth", "Filter", "DialogTitle"})
    EXPECT_TRUE(IsStoredProp(f, name)) << name;
  // The glyph is stored only when it is the user's own.
  EXPECT_FALSE(IsStoredProp(f, "Glyph"));
  TBitmap g(8, 8, pf24bit);
  f->SetGlyph(&g);
  EXPECT_EQ(f->GlyphKind(), gkCustom);
  EXPECT_TRUE(IsStoredProp(f, "Glyph"));
  EXPECT_TRUE(IsStoredProp(f, "ButtonWidth"));  // 30 is not the custom kind's 21
  f->SetButtonWidth(21);
  EXPECT_FALSE(IsStoredProp(f, "ButtonWidth"));
  f->SetGlyphKind(gkDropDown);
  EXPECT_FALSE(IsStoredProp(f, "ButtonWidth"));  // the scroll bar's width is this kind's own

  auto* n = new TKvCalcEdit(&form);
  EXPECT_FALSE(IsStoredProp(n, "DisplayFormat"));
  n->SetDisplayFormat("0.00");
  EXPECT_TRUE(IsStoredProp(n, "DisplayFormat"));

  auto* s = new TKvSpinEdit(&form);
  for (const char* name : {"Increment", "MinValue", "MaxValue", "Value"}) EXPECT_FALSE(IsStoredProp(s, name)) << name;
  s->SetIncrement(2);
  s->SetMaxValue(9);
  s->SetValue(3);
  for (const char* name : {"Increment", "MaxValue", "Value"}) EXPECT_TRUE(IsStoredProp(s, name)) << name;
  EXPECT_FALSE(IsStoredProp(s, "MinValue"));

  auto* slider = new TKvSlider(&form);
  EXPECT_FALSE(IsStoredProp(slider, "ImageHThumb"));
  TBitmap thumb(10, 20, pf24bit);
  slider->SetImageHThumb(&thumb);
  EXPECT_TRUE(IsStoredProp(slider, "ImageHThumb"));
  EXPECT_FALSE(IsStoredProp(slider, "ImageVRuler"));
}

}  // namespace
}  // namespace kv
