// Cutting a line segment to a rectangle before it is walked pixel by pixel.
#pragma once
#include "platform/rtl/types.h"

namespace kv {

// Clips the segment to R (right and bottom exclusive), in doubles: the ends
// of a deep zoom or of a far projection lie far outside the 32-bit range of a
// line walk. False when nothing of it is inside.
bool ClipSegment(double& X0, double& Y0, double& X1, double& Y1, const TRect& R);

}  // namespace kv
