// Mouse and key messages sent straight to a control, as the window system
// would deliver them, for the tests of controls.
#pragma once
#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/messages.h"

namespace kv::test {

inline void Mouse(TControl& C, UINT Msg, int32_t X, int32_t Y, uint32_t Keys = 0) {
  C.Perform(Msg, Keys, static_cast<LPARAM>(MakeLong(X, Y)));
}
inline void Click(TControl& C, int32_t X, int32_t Y, uint32_t Keys = 0) {
  Mouse(C, WM_LBUTTONDOWN, X, Y, MK_LBUTTON | Keys);
  Mouse(C, WM_LBUTTONUP, X, Y, Keys);
}
inline void Key(TControl& C, uint16_t Vk) { C.Perform(WM_KEYDOWN, Vk, 1); }

}  // namespace kv::test
