// A line that changes the picture brings the image window up to date at
// once: the status line names the new size, the rulers measure it, and a new
// size is fitted as an opened picture is, with nothing left of the old view.
#include <gtest/gtest.h>

#include <string>

#include "app/child/child_window.h"
#include "app/layer/imager_layer.h"
#include "command_fixture.h"
#include "imaging/views/ruler_box.h"
#include "platform/ui/status_bar.h"

namespace kv {
namespace {

using namespace kv::test;

class PictureChange : public CommandTest {};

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
    const std::string size = std::to_string(c.W) + ".000 x " + std::to_string(c.H) + ".000";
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

}  // namespace
}  // namespace kv
