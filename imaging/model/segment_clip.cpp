/*
 * Clips a segment to a rectangle by shrinking its parameter range t0..t1 edge by edge, then moving
 * both ends into that range.
 */
#include "imaging/model/segment_clip.h"

#include <algorithm>

namespace kv {

bool ClipSegment(double& X0, double& Y0, double& X1, double& Y1, const TRect& R) {
  double t0 = 0, t1 = 1;
  const double dx = X1 - X0, dy = Y1 - Y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {X0 - R.Left, R.Right - 1 - X0, Y0 - R.Top, R.Bottom - 1 - Y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // The start is kept because X0 and Y0 are overwritten before the far end is computed from it.
  const double x0 = X0, y0 = Y0;
  X0 = x0 + t0 * dx;
  Y0 = y0 + t0 * dy;
  X1 = x0 + t1 * dx;
  Y1 = y0 + t1 * dy;
  return true;
}

}  // namespace kv
