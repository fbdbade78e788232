// Linked into every test program: the tests run on the offscreen platform to
// test windows as a user meets them, and a dialog no test scripted must fail
// the test at once rather than take its safe answer unseen.
#include "platform/ui/qt_app.h"

namespace {

[[maybe_unused]] const bool GOffscreenForTests = (kv::SetOffscreenForTests(true), true);

}  // namespace
