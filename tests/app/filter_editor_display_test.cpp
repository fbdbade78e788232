// The formula editor of the filter dialog in the built program on the test
// display, worked as a new user works it: through the menu, a click into the
// red formula and a formula typed at normal speed while each key's preview
// runs. The program must live through it and apply what was typed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/file_utils.h"
#include "platform/ui/form_scaling.h"
#include "support/bitmap_patterns.h"
#include "support/display_session.h"
#include "support/temp_files.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

using test::NowMs;

class FilterEditorProgram : public test::TDisplaySessionTest {
 protected:
  // A click at (X, Y) of the window's own area, at the scale its layout was
  // made for (dialogs grow with the desktop font; under a window manager the
  // frame moves the window, so the point is given relative to it).
  void ClickAt(const std::string& Window, int X, int Y, double Scale = 1) {
    Xdo("mousemove --sync --window " + Window + " " + std::to_string(int(X * Scale)) + " " +
        std::to_string(int(Y * Scale)) + " click 1");
  }
};

TEST_F(FilterEditorProgram, TypingAFormulaWhileItsPreviewRuns) {
  // Large enough that each preview reports progress while keys arrive.
  const auto picture = test::Make24(1600, 1200, [](int32_t X, int32_t Y) {
    return TBGRPixel{uint8_t(X * 3), uint8_t(Y * 5), uint8_t((X + Y) & 0xFF)};
  });
  SaveToolPicture(Dir + "in.bmp", *picture);
  const std::string log = Dir + "editor.log";
  const pid_t editor = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin in.bmp", log);
  ASSERT_GT(editor, 0);
  const std::string main = WaitWindow("^Kavrelin", editor);
  ASSERT_FALSE(main.empty()) << test::ReadText(log);

  // Bild › Filter (its last entry) › Filter erstellen …; the picture may
  // still be loading at the first try.
  std::string dialog;
  for (int attempt = 0; attempt < 5 && dialog.empty(); ++attempt) {
    ClickAt(main, 146, 8);  // "Bild" in the menu bar
    Xdo("key --clearmodifiers --delay 200 Up Right Return");
    dialog = WaitWindow("^Filter erstellen$", editor, 5000);
    if (dialog.empty()) Xdo("key --clearmodifiers Escape Escape");
  }
  ASSERT_FALSE(dialog.empty()) << "the dialog did not open; " << test::ReadText(log);

  // Into the red formula (the memo of the editor on the parameter page), all
  // of it selected, the new formula typed at a user's pace.
  const double scale = DesktopFontScale();
  ClickAt(dialog, 8 + 2 + 4 + 4 + 150, 322 + 2 + 10 + 54 + 40, scale);
  Xdo("key --clearmodifiers ctrl+a");
  Xdo("type --delay 80 '255-r'");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(Running(editor)) << "the program died: " << test::ReadText(log);

  ClickAt(dialog, 8 + 40, 652 + 12, scale);  // "Ok"
  ASSERT_TRUE(WaitFor([&] { return ("\n" + Xdo("search --onlyvisible --name '.'")).find("\n" + dialog + "\n") == std::string::npos; },
                      30000))
      << "the dialog did not close";

  // A second start hands its batch over: the picture as it is now, then the end.
  test::WriteText(Dir + "save.atp", "SAVEAS FileName=\"" + Dir + "out.bmp\"\r\nQUIT\r\n");
  const pid_t second = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin save.atp", Dir + "second.log");
  EXPECT_EQ(WaitExit(second, 60000), std::optional<int>(0)) << test::ReadText(Dir + "second.log");
  // The close question of the changed picture may come; the answer is "Nein".
  const uint64_t end = NowMs() + 60000;
  while (Running(editor) && NowMs() < end) {
    const std::string box = WaitWindow("^Confirm$|^Bestätigen$|Frage", editor, 500);
    if (!box.empty()) {
      Xdo("windowfocus --sync " + box);
      Xdo("key --clearmodifiers n");
    }
  }
  const std::optional<int> exit = WaitExit(editor, 1000);
  ASSERT_TRUE(exit.has_value()) << "the editor did not end: " << test::ReadText(log);
  EXPECT_EQ(*exit, 0) << test::ReadText(log);

  TBitmap out;
  ASSERT_TRUE(FileExists(Dir + "out.bmp")) << test::ReadText(log);
  LoadToolPicture(Dir + "out.bmp", out);
  ASSERT_EQ(out.Width(), 1600);
  for (const auto& [x, y] : {std::pair{3, 4}, std::pair{700, 900}}) {
    const TBGRPixel was = static_cast<const TBGRPixel*>(picture->ScanLine(y))[x];
    const TBGRPixel now = static_cast<const TBGRPixel*>(out.ScanLine(y))[x];
    EXPECT_EQ(now.r, 255 - was.r) << x << "," << y;
    EXPECT_EQ(now.g, was.g) << x << "," << y;
  }
}

}  // namespace
}  // namespace kv

#endif  // KV_PROGRAM_DIR
