// What the window manager of the test display says of the windows, read with
// xprop as an outside judge, and the requests a window manager's title-bar
// buttons stand for, sent as the desktop's protocol has them (a client
// message to the root window).
#pragma once
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/outside_tools.h"

namespace kv::test {

// The _NET_WM_STATE atoms of a window (an xdotool id), as xprop prints them.
inline std::string NetWmState(const std::string& Display, const std::string& Window) {
  return RunCapture("DISPLAY=" + Display + " xprop -id " + Window + " _NET_WM_STATE 2>/dev/null");
}

inline bool NetWmMaximized(const std::string& Display, const std::string& Window) {
  const std::string s = NetWmState(Display, Window);
  return s.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         s.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

// The managed windows bottom to top (_NET_CLIENT_LIST_STACKING of the root).
inline std::vector<unsigned long> StackingOrder(const std::string& Display) {
  const std::string s = RunCapture("DISPLAY=" + Display + " xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null");
  std::vector<unsigned long> ids;
  for (size_t at = s.find("0x"); at != std::string::npos; at = s.find("0x", at + 2))
    ids.push_back(std::strtoul(s.c_str() + at, nullptr, 16));
  return ids;
}

// The place of a window (an xdotool id) in the stacking order, -1 when it is not there.
inline int StackingPlace(const std::string& Display, const std::string& Window) {
  const std::vector<unsigned long> ids = StackingOrder(Display);
  const unsigned long id = std::strtoul(Window.c_str(), nullptr, 10);
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return int(i);
  return -1;
}

// Where a window's frame lies on the screen: its client area (xwininfo) grown
// by the frame's extents (_NET_FRAME_EXTENTS, set by the window manager once
// it framed the window). Width 0 while the window is not framed yet.
struct TFrameRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
};
inline TFrameRect FrameRect(const std::string& Display, const std::string& Window) {
  TFrameRect r;
  const std::string info = RunCapture("DISPLAY=" + Display + " xwininfo -id " + Window + " 2>/dev/null");
  const std::string extents =
      RunCapture("DISPLAY=" + Display + " xprop -id " + Window + " _NET_FRAME_EXTENTS 2>/dev/null");
  auto value = [&info](const std::string& Name) {
    const size_t at = info.find(Name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + Name.size());
  };
  const size_t eq = extents.find(" = ");
  if (eq == std::string::npos || info.find("IsViewable") == std::string::npos) return r;
  int left = 0, right = 0, top = 0, bottom = 0;
  if (std::sscanf(extents.c_str() + eq + 3, "%d, %d, %d, %d", &left, &right, &top, &bottom) != 4) return r;
  r.X = value("Absolute upper-left X:") - left;
  r.Y = value("Absolute upper-left Y:") - top;
  r.Width = value("Width:") + left + right;
  r.Height = value("Height:") + top + bottom;
  return r;
}

// Asks the window manager to add (or remove) two states of a window, as its
// buttons do: "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ".
inline bool RequestNetWmState(const std::string& Display, const std::string& Window, bool Add, const char* First,
                              const char* Second) {
  xcb_connection_t* c = xcb_connect(Display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  auto atom = [c](const char* Name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::string(Name).size()), Name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  };
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = xcb_window_t(std::strtoul(Window.c_str(), nullptr, 10));
  e.type = atom("_NET_WM_STATE");
  e.data.data32[0] = Add ? 1 : 0;
  e.data.data32[1] = atom(First);
  e.data.data32[2] = atom(Second);
  e.data.data32[3] = 1;  // a normal application asks
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return true;
}

}  // namespace kv::test
