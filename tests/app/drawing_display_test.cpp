// The text tool of the built program on a real X display (KV_TEST_DISPLAY,
// Xvfb in CI), used as a user uses it: the tool chosen from the menu, a text
// typed on the drawing window's "Text" page, a click on the picture, and the
// saved picture read back. Skipped without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app/batch/batch_escapes.h"
#include "app/tools/tool_files.h"
#include "imaging/model/pixel.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/types.h"
#include "support/bitmap_patterns.h"
#include "support/display_session.h"
#include "support/temp_files.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

class DrawingDisplay : public test::TDisplaySessionTest {
 protected:
  // The first visible window of the program whose title matches Pattern.
  std::string ProgramWindow(const std::string& Pattern, pid_t Pid, uint64_t TimeoutMs) {
    std::string id;
    WaitFor(
        [&] {
          id = Xdo("search --all --onlyvisible --pid " + std::to_string(Pid) + " --name '" + Pattern + "'");
          if (const size_t nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
          return !id.empty() || !Running(Pid);
        },
        TimeoutMs);
    return id;
  }
  // The program started on a white 400 x 300 picture: its process, main
  // window, log, and the picture's corner in the main window once it shows.
  void StartOnAWhitePicture(pid_t& Pid, std::string& Main, std::string& Log, TPoint& Corner) {
    TBitmap white(400, 300, pf24bit);
    test::FillFlat24(white, TBGRPixel{255, 255, 255});
    SaveToolPicture(Dir + "weiss.png", white);
    Log = Dir + "kavrelin.log";
    Pid = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin weiss.png", Log);
    ASSERT_GT(Pid, 0);
    Main = ProgramWindow("^Kavrelin$", Pid, 60000);
    ASSERT_FALSE(Main.empty()) << test::ReadText(Log);
    ASSERT_TRUE(WaitFor([&] { return (Corner = PictureCorner(Main, 300)).X >= 0; }, 30000)) << test::ReadText(Log);
  }
  // Whether W x H pixels from (X, Y) on are white: the picture, not a window
  // still unpainted.
  static bool WhiteBox(const TBitmap& B, int32_t X, int32_t Y, int32_t W, int32_t H) {
    if (Y + H > B.Height() || X + W > B.Width()) return false;
    for (int32_t y = Y; y < Y + H; ++y) {
      const auto* row = static_cast<const TBGRPixel*>(B.ScanLine(y));
      for (int32_t x = X; x < X + W; ++x)
        if (row[x].r != 255 || row[x].g != 255 || row[x].b != 255) return false;
    }
    return true;
  }
  // The top-left corner of the white picture in the main window's grab (its
  // first row of at least MinWidth white pixels); (-1, -1) when none shows.
  TPoint PictureCorner(const std::string& Main, int32_t MinWidth) {
    const std::string shot = Dir + "main.png";
    if (test::Run("DISPLAY=" + Display + " import -window " + Main + " " + shot + " 2>/dev/null") != 0) return {-1, -1};
    TBitmap b;
    LoadToolPicture(shot, b);
    for (int32_t y = 0; y < b.Height(); ++y) {
      const auto* row = static_cast<const TBGRPixel*>(b.ScanLine(y));
      int32_t run = 0;
      for (int32_t x = 0; x < b.Width(); ++x) {
        const TBGRPixel p = row[x];
        run = p.r == 255 && p.g == 255 && p.b == 255 ? run + 1 : 0;
        if (run >= MinWidth && WhiteBox(b, x - run + 1, y, MinWidth, MinWidth / 2)) return {x - run + 1, y};
      }
    }
    return {-1, -1};
  }
};

// The typed text lands on the picture in the font's colour (black on the
// white picture with the default colours), with no bar in the background
// colour behind it.
TEST_F(DrawingDisplay, TypedTextGoesOntoThePictureWithoutABar) {
  if (!test::HaveTool("import")) GTEST_SKIP() << "ImageMagick missing";
  pid_t pid = -1;
  std::string main, log;
  TPoint corner{-1, -1};
  ASSERT_NO_FATAL_FAILURE(StartOnAWhitePicture(pid, main, log, corner));

  // "Bearbeiten" › "Mauszeiger" › "Text" (the twelfth tool), by the keys a
  // user presses; the welcome window may take the first ones.
  std::string drawing;
  for (int attempt = 0; attempt < 5 && drawing.empty(); ++attempt) {
    Xdo("windowactivate --sync " + main);
    Xdo("key --clearmodifiers alt+b");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("key --clearmodifiers m");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("key --clearmodifiers Down Down Down Down Down Down Down Down Down Down Down Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // "Ansicht" › "Zeichnen Fenster"
    Xdo("windowactivate --sync " + main);
    Xdo("key --clearmodifiers alt+a");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("key --clearmodifiers Down Down Down Down Down Return");
    drawing = ProgramWindow("^Zeichnen$", pid, 5000);
  }
  ASSERT_FALSE(drawing.empty()) << "no drawing window; " << test::ReadText(log);

  // The text tool shows its page first: the memo fills most of the window.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Xdo("mousemove --sync --window " + drawing + " 150 150 click 1");
  Xdo("key --clearmodifiers ctrl+a");
  Xdo("type --delay 40 'HHHH'");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Xdo("mousemove --sync --window " + main + " " + std::to_string(corner.X + 40) + " " + std::to_string(corner.Y + 60) +
      " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // A second start hands its batch over: the picture is saved and the program ends.
  const std::string out = Dir + "text.png";
  test::WriteText(Dir + "save.atp", EscapeBatchLine("SAVEAS FileName=\"" + out + "\"") + "\r\nQUIT\r\n");
  const pid_t second = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin save.atp", Dir + "second.log");
  ASSERT_EQ(WaitExit(second, 60000), std::optional<int>(0)) << test::ReadText(Dir + "second.log");
  ASSERT_TRUE(WaitExit(pid, 60000).has_value()) << test::ReadText(log);
  ASSERT_TRUE(FileExists(out)) << test::ReadText(log);
  TBitmap saved;
  LoadToolPicture(out, saved);
  ASSERT_EQ(saved.Width(), 400);
  // The ink lies right of and below the click (the view may show the picture
  // a little zoomed), and is the glyphs' only: a bar would fill its box.
  int32_t inked = 0;
  TRect ink{saved.Width(), saved.Height(), -1, -1};
  for (int32_t y = 0; y < saved.Height(); ++y) {
    const auto* row = static_cast<const TBGRPixel*>(saved.ScanLine(y));
    for (int32_t x = 0; x < saved.Width(); ++x)
      if (row[x].g < 128) {
        ++inked;
        ink = TRect{std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1), std::max(ink.Bottom, y + 1)};
      }
  }
  ASSERT_GT(inked, 20) << "no text on the picture; " << test::ReadText(log);
  EXPECT_GE(ink.Left, 30);
  EXPECT_LE(ink.Left, 45);
  EXPECT_GE(ink.Top, 50);
  EXPECT_LE(ink.Top, 65);
  EXPECT_LT(ink.Bottom, 100);
  // The typed four letters, not the window's first text "Test Text" (about
  // half as wide again).
  EXPECT_LT(ink.Width(), 45);
  EXPECT_LT(inked, ink.Width() * ink.Height() * 2 / 3) << "a bar behind the text";
}

// "Bearbeiten" › "Mauszeiger" › "Polygon": four clicks on the picture and a
// double click on the first corner make a closed four-cornered selection;
// each press runs the menu state again, which must not close the polygon
// after its first corner. Cropping to the selection reads its box back.
TEST_F(DrawingDisplay, PolygonDrawnWithFourClicksBecomesTheSelection) {
  if (!test::HaveTool("import")) GTEST_SKIP() << "ImageMagick missing";
  pid_t pid = -1;
  std::string main, log;
  TPoint corner{-1, -1};
  ASSERT_NO_FATAL_FAILURE(StartOnAWhitePicture(pid, main, log, corner));
  // The welcome window may take the first keys: choose the tool until the
  // cursor over the picture is no longer busy and a click paints an outline.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Xdo("windowactivate --sync " + main);
    Xdo("key --clearmodifiers alt+b");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("key --clearmodifiers m");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("key --clearmodifiers Down Down Down Down Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  auto at = [&](int32_t X, int32_t Y) {
    return "mousemove --sync --window " + main + " " + std::to_string(corner.X + X) + " " + std::to_string(corner.Y + Y);
  };
  for (const TPoint p : {TPoint{50, 40}, TPoint{250, 40}, TPoint{250, 200}, TPoint{50, 200}}) {
    Xdo(at(p.X, p.Y) + " click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  Xdo(at(50, 40) + " click --repeat 2 --delay 80 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Xdo("mousemove --sync --window " + main + " 5 5");
  if (const std::string shot = test::OutputPath("drawing_polygon.png"); !shot.empty())
    [[maybe_unused]] const int rc = test::Run("DISPLAY=" + Display + " import -window root '" + shot + "' 2>/dev/null");

  const std::string out = Dir + "crop.png";
  test::WriteText(Dir + "crop.atp", "CROP\r\n" + EscapeBatchLine("SAVEAS FileName=\"" + out + "\"") + "\r\nQUIT\r\n");
  const pid_t second = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin crop.atp", Dir + "second.log");
  ASSERT_EQ(WaitExit(second, 60000), std::optional<int>(0)) << test::ReadText(Dir + "second.log");
  ASSERT_TRUE(WaitExit(pid, 60000).has_value()) << test::ReadText(log);
  ASSERT_TRUE(FileExists(out)) << test::ReadText(log);
  TBitmap saved;
  LoadToolPicture(out, saved);
  // The four corners' box (the view may show the picture a little zoomed),
  // not the whole picture and not a single point.
  EXPECT_NEAR(saved.Width(), 200, 12) << "the selection's box is " << saved.Width() << " x " << saved.Height();
  EXPECT_NEAR(saved.Height(), 160, 12);
}

}  // namespace
}  // namespace kv

#endif  // KV_PROGRAM_DIR
