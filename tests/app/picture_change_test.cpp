// A change of the picture brings the image window up to date at once, by a
// line or by undo and redo: the status line names the new size, the rulers
// measure it, and a new size is fitted as an opened picture is, with nothing
// left of the old view.
#include <gtest/gtest.h>

#include <string>

#include "app/actions/main_actions.h"
#include "app/child/child_window.h"
#include "app/layer/imager_layer.h"
#include "command_fixture.h"
#include "imaging/views/ruler_box.h"
#include "platform/ui/actions.h"
#include "platform/ui/status_bar.h"

namespace kv {
namespace {

using namespace kv::test;

class PictureChange : public CommandTest {
 protected:
  // The window shows a W x H picture in full, as opening fits it: the status
  // line names the size, the rulers measure the zoom, the view's client holds
  // the zoomed picture with no background beside it.
  void ExpectShown(Tchild& Child, int32_t W, int32_t H) {
    timagerlayer& view = *Child.imager1;
    ASSERT_EQ(view.Bitmap().Width(), W);
    ASSERT_EQ(view.Bitmap().Height(), H);
    const std::string size = std::to_string(W) + " x " + std::to_string(H) + "    X:";
    EXPECT_EQ(Child.StatusBar1->SimpleText().substr(0, size.size()), size) << Child.StatusBar1->SimpleText();
    EXPECT_NEAR(Child.RulerBox1->DotPerUnit(), view.Zoom() / 100, 1e-9);
    EXPECT_NEAR(Child.RulerBox2->DotPerUnit(), view.Zoom() / 100, 1e-9);
    EXPECT_NEAR(view.ClientWidth(), view.ZoomedWidth(), 2) << "zoom " << view.Zoom();
    EXPECT_NEAR(view.ClientHeight(), view.ZoomedHeight(), 2) << "zoom " << view.Zoom();
  }
  void Act(const char* Name) {
    TAction* a = MainAction(*Form, Name);
    ASSERT_NE(a, nullptr) << Name;
    a->Execute();
  }
};

TEST_F(PictureChange, CropAndResizeRefitTheViewAndUpdateRulersAndStatusAtOnce) {
  Form->SetStoredBool("AutoZoomFenster", true);
  Form->SetStoredInt("Rulertyp", 0);  // pixels
  Tchild& child = MakeChild(400, 300, Pattern);
  timagerlayer& view = *child.imager1;
  view.SetZoom(400);
  const struct {
    const char* Line;
    int32_t W, H;
  } cases[] = {
      {"CROP", 61, 31},  // the selection holds both corners
      {"RESIZE Width=500 vwidth=0 Height=20 vheight=0 Resample=1 ResampleFilter=0", 500, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    view.Select(10, 10, 70, 40);
    ASSERT_TRUE(Line(c.Line));
    ASSERT_EQ(Bmp().Width(), c.W);
    ASSERT_EQ(Bmp().Height(), c.H);
    // The status line names the new size without waiting for the mouse.
    const std::string size = std::to_string(c.W) + " x " + std::to_string(c.H) + "    X:";
    EXPECT_EQ(child.StatusBar1->SimpleText().substr(0, size.size()), size) << child.StatusBar1->SimpleText();
    // Zoomed to fit, as opening does: the old 400 % is gone and the picture
    // is in view (give or take a scroll bar's room).
    const double zoom = view.Zoom();
    EXPECT_NE(zoom, 400);
    constexpr int32_t kScrollBarRoom = 20;
    EXPECT_LE(view.ZoomedWidth(), view.ClientWidth() + kScrollBarRoom);
    EXPECT_LE(view.ZoomedHeight(), view.ClientHeight() + kScrollBarRoom);
    // The rulers measure the new view: one pixel of the picture is zoom / 100 on screen.
    EXPECT_NEAR(child.RulerBox1->DotPerUnit(), zoom / 100, 1e-9);
    EXPECT_NEAR(child.RulerBox2->DotPerUnit(), zoom / 100, 1e-9);
  }
}

// An edit that keeps the size leaves the user's zoom alone.
TEST_F(PictureChange, AnEditOfTheSameSizeKeepsTheZoom) {
  Tchild& child = MakeChild(200, 100, Pattern);
  child.imager1->SetZoom(250);
  child.imager1->Select(0, 0, 50, 50);
  ASSERT_TRUE(Line("CUT"));
  EXPECT_DOUBLE_EQ(child.imager1->Zoom(), 250);
}

// Undo and redo run no line: the window follows them all the same, with no
// mouse move.
TEST_F(PictureChange, UndoAndRedoOfATurnRefitTheWindowAndUpdateRulersAndStatus) {
  Form->SetStoredBool("AutoFensterAnpassen", true);
  Form->SetStoredBool("AutoZoomFenster", true);
  Form->SetStoredInt("Rulertyp", 0);
  Tchild& child = MakeChild(300, 150, Pattern);
  Form->fensteranpassen(Form.get(), &child);
  child.FitToPicture();
  ExpectShown(child, 300, 150);

  ASSERT_TRUE(Line("EFFECT Name=RotateS90"));
  {
    SCOPED_TRACE("turned");
    ExpectShown(child, 150, 300);
  }
  Act("Undocmd");
  {
    SCOPED_TRACE("undone");
    ExpectShown(child, 300, 150);
  }
  Act("RedoCmd");
  {
    SCOPED_TRACE("redone");
    ExpectShown(child, 150, 300);
  }
}

}  // namespace
}  // namespace kv
