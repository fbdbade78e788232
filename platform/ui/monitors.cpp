// Screens through Qt.
#include "platform/ui/monitors.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <algorithm>
#include <climits>

#include "platform/ui/qt_app.h"

namespace kv {

namespace {

// Screens set by SetMonitorRectsForTesting; while this list is non-empty, MonitorRects returns it
// and does not ask Qt. It is a function-local static, so it is built on first use.
std::vector<TRect>& Fixed() {
  static std::vector<TRect> rects;
  return rects;
}

// Area two rectangles share, with right and bottom edges exclusive; 0 when they only touch or lie
// apart. Uses 64 bits so width times height cannot overflow; e.g. (0,0,10,10) and (5,5,20,20) give
// 5*5 = 25.
int64_t Overlap(const TRect& A, const TRect& B) {
  const int64_t w = int64_t(std::min(A.Right, B.Right)) - std::max(A.Left, B.Left);
  const int64_t h = int64_t(std::min(A.Bottom, B.Bottom)) - std::max(A.Top, B.Top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared gap between the edges, 0 when the rectangles overlap or touch; squared so no root is
// needed to compare. E.g. A=(0,0,10,10), B=(13,14,20,20): dx=3, dy=4, result 25.
int64_t Distance(const TRect& A, const TRect& B) {
  const int64_t dx = std::max<int64_t>({0, int64_t(B.Left) - A.Right, int64_t(A.Left) - B.Right});
  const int64_t dy = std::max<int64_t>({0, int64_t(B.Top) - A.Bottom, int64_t(A.Top) - B.Bottom});
  return dx * dx + dy * dy;
}

}  // namespace

std::vector<TRect> MonitorRects() {
  if (!Fixed().empty()) return Fixed();
  EnsureQtApplication();
  std::vector<TRect> r;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    r.push_back(Rect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height()));
  }
  // Keeps the list non-empty, so callers such as BringOntoMonitor may take front().
  if (r.empty()) r.push_back(Rect(0, 0, 1024, 768));
  return r;
}

void SetMonitorRectsForTesting(const std::vector<TRect>& Rects) { Fixed() = Rects; }

TRect BringOntoMonitor(const TRect& Stored) {
  const std::vector<TRect> screens = MonitorRects();
  // Larger than the whole desktop is cut to its size: no screen could show
  // more, and a window that size would only cost its memory.
  TRect desk = screens.front();
  // The desktop is the bounding box of every screen, gaps between screens included.
  for (const TRect& s : screens)
    desk = Rect(std::min(desk.Left, s.Left), std::min(desk.Top, s.Top), std::max(desk.Right, s.Right),
                std::max(desk.Bottom, s.Bottom));
  TRect R = Stored;
  // A negative width becomes 0 and an oversize one is cut to the desktop's; 64-bit arithmetic
  // keeps Left plus width from overflowing int32.
  R.Right = int32_t(std::clamp<int64_t>(R.Right, R.Left, int64_t(R.Left) + desk.Width()));
  R.Bottom = int32_t(std::clamp<int64_t>(R.Bottom, R.Top, int64_t(R.Top) + desk.Height()));
  const TRect* best = nullptr;
  int64_t bestOverlap = 0;
  for (const TRect& s : screens)
    if (int64_t o = Overlap(R, s); o > bestOverlap) bestOverlap = o, best = &s;
  // Overlap equal to R's own area means R lies inside that one screen.
  if (best && bestOverlap == (int64_t(R.Right) - R.Left) * (int64_t(R.Bottom) - R.Top)) return R;  // wholly on one screen
  // With no overlap the nearest screen is chosen by squared gap; on a tie the first listed wins.
  if (!best) {
    int64_t d = INT64_MAX;
    for (const TRect& s : screens)
      if (int64_t x = Distance(R, s); x < d) d = x, best = &s;
  }
  if (bestOverlap > 0) return R;  // partly on a screen: the user can reach it
  // Shrunk to fit the chosen screen, then pushed inside it: for a screen (0,0,1920,1080) and R 800
  // wide at Left 3000, l = clamp(3000, 0, 1120) = 1120.
  const int32_t w = std::min(R.Width(), best->Width()), h = std::min(R.Height(), best->Height());
  const int32_t l = std::clamp(R.Left, best->Left, best->Right - w);
  const int32_t t = std::clamp(R.Top, best->Top, best->Bottom - h);
  return Bounds(l, t, w, h);
}

}  // namespace kv
