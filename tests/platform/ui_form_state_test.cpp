// A top-level form shown for the first time in the state it was given: it is
// mapped in that state, and a later change of state still reaches the window.
// Maximised by the window manager, it keeps the bounds it had shown normal,
// in whatever order the window system reports the state and the sizes.
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/forms.h"
#include "platform/ui/peer.h"
#include "platform/ui/qt_app.h"

namespace kv {
namespace {

TEST(FormFirstShowState, MappedInTheStateItWasGiven) {
  EnsureQtApplication();
  struct TCase {
    TWindowState State;
    Qt::WindowState Expected;
  };
  for (const TCase& c : {TCase{wsMaximized, Qt::WindowMaximized}, TCase{wsMinimized, Qt::WindowMinimized},
                         TCase{wsNormal, Qt::WindowNoState}}) {
    SCOPED_TRACE(int(c.State));
    TForm f(nullptr);
    f.SetBounds(10, 10, 300, 200);
    f.SetWindowState(c.State);
    f.Show();
    Application->ProcessMessages();
    QWidget* w = PeerWidget(&f);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), c.Expected);
    EXPECT_EQ(f.WindowState(), c.State);
    // Back to normal once shown: the window follows.
    f.SetWindowState(wsNormal);
    Application->ProcessMessages();
    EXPECT_EQ(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowNoState);
  }
}

// What the window system reports, in the order it does: new bounds, or a new state.
using TReport = std::variant<TRect, TWindowState>;

std::string Text(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width()) + "x" +
         std::to_string(R.Height());
}

void Deliver(TForm& Form, const std::vector<TReport>& Reports) {
  for (const TReport& r : Reports) {
    if (const TRect* b = std::get_if<TRect>(&r)) Form.WindowBoundsChanged(*b);
    else Form.WindowStateChanged(std::get<TWindowState>(r));
  }
}

TEST(FormNormalBounds, MaximisedByTheWindowManagerInAnyOrder) {
  EnsureQtApplication();
  // Shown normal; maximised, the window manager sizes the window to the
  // screen (at its client's place in the frame, 0,0 while the frame is still
  // being moved) and says "maximised", in either order.
  const TRect normal = Bounds(100, 80, 300, 200), resized = Bounds(100, 80, 350, 250),
              unframed = Bounds(0, 0, 1280, 1005), whole = Bounds(0, 19, 1280, 1005);
  struct TCase {
    std::string Name;
    std::vector<TReport> Reports;
    TRect Normal;
  };
  const std::vector<TCase> cases = {
      {"sized, then the state", {whole, wsMaximized}, normal},
      {"the state, then sized", {wsMaximized, whole}, normal},
      {"sized, moved into its frame, then the state", {unframed, whole, wsMaximized}, normal},
      {"the state, sized, then moved into its frame", {wsMaximized, unframed, whole}, normal},
      {"resized by the user, then maximised (the state first)", {resized, wsMaximized, whole}, resized},
      {"resized by the user, then maximised (sized and moved first)",
       {resized, unframed, whole, wsMaximized},
       resized},
      // Restored with the state told first (the bounds still the screen's),
      // then the normal size; maximised again.
      {"restored, then maximised (the state first)",
       {wsMaximized, whole, wsNormal, normal, wsMaximized, whole},
       normal},
      {"restored, then maximised (sized and moved first)",
       {wsMaximized, whole, wsNormal, normal, unframed, whole, wsMaximized},
       normal},
      // Restored while the size it had maximised was still on its way (as
      // met under a busy window manager), then maximised, the state first.
      {"restored before its maximised size came, then maximised",
       {wsMaximized, wsNormal, unframed, normal, wsMaximized, unframed, whole},
       normal},
      {"restored (sized first), then maximised (sized and moved first)",
       {whole, wsMaximized, normal, wsNormal, unframed, whole, wsMaximized},
       normal},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm f(nullptr);
    f.SetBounds(normal.Left, normal.Top, normal.Width(), normal.Height());
    f.Show();
    Application->ProcessMessages();
    Deliver(f, c.Reports);
    EXPECT_EQ(f.WindowState(), wsMaximized);
    EXPECT_EQ(Text(f.BoundsRect()), Text(whole));
    EXPECT_EQ(Text(f.NormalBoundsRect()), Text(c.Normal));
  }
  // Placed by the program (designed, then stored bounds) and maximised, never
  // sized by the window system (not shown): the placed bounds are the normal ones.
  TForm f(nullptr);
  f.SetBounds(0, 0, 640, 480);
  f.SetBounds(normal.Left, normal.Top, normal.Width(), normal.Height());
  f.SetWindowState(wsMaximized);
  EXPECT_EQ(Text(f.NormalBoundsRect()), Text(normal));
}

}  // namespace
}  // namespace kv
