// The editor started again and again in one home changes nothing by itself:
// the real program on the test display (KV_TEST_DISPLAY, Xvfb in CI) in a
// new home, quit by a second start with a quit batch, and started again. After
// every start each stored setting, the place and size of every window and the
// look of the tool bars are as after the start before. Once, every settings
// dialog is opened and OKed unchanged: that stores nothing new but itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/display_session.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

using test::NowMs;

// Every stored setting of the home: "file [section] name" and its value.
using TStored = std::map<std::string, std::string>;

// A dialog that keeps its settings from start to start, as a user opens it
// and presses its OK with nothing changed: the title it shows, a batch line
// that opens it or else the keys typed into the main window's menu bar, and
// the key that presses OK.
struct TSettingsDialog {
  const char* Title;
  const char* Batch;
  const char* Open;
  const char* Walk;
  const char* Ok;
};

// "Bild" is reached from "Filter" to its right: "Bearbeiten" has the same letter.
const TSettingsDialog kSettingsDialogs[] = {
    {"^Optionen$", "OPTIONS", "", "", "Return"},
    // "Datei > Neu > Grafik ...": a second picture, for the join dialog below.
    {"^Grafik \\.\\.\\.$", nullptr, "alt+d", "Right Return", "Return"},
    {"^Größe ändern\\.\\.\\.$", nullptr, "alt+i", "Left Left Return", "Return"},
    {"^Heften$", nullptr, "alt+i", "Left Left Down Return", "Return"},
    {"^Stuck Pixel \\(Defekte Pixel\\)$", nullptr, "alt+i", "Left Left Up Up Up Up Return", "Return"},
    // "Extras > Diashow ...": its default button starts a show; "Beenden" closes it, storing what it shows.
    {"^Optionen für Diashow$", nullptr, "alt+x", "Down Return", "Escape"},
    // "Ansicht > Haupt-Statusleiste..." and "Objekt-Leiste...": the bar editor's "OK" is its cancel button.
    {"^Symbolleisteneditor$", nullptr, "alt+a", "Up Up Up Return", "Escape"},
    {"^Symbolleisteneditor$", nullptr, "alt+a", "Up Up Return", "Escape"},
};

// The sections the dialogs above write when they are first OKed, which a new
// home lacks. They hold what the dialogs showed: their controls' defaults and,
// in the size panel, the size of the picture "Grafik ..." made from its own.
const char* const kDialogSections[] = {"TNeuGrafik", "Theftenform", "Tdefpixform", "Tslideform"};

bool InDialogSection(const std::string& Key) {
  return std::any_of(std::begin(kDialogSections), std::end(kDialogSections), [&Key](const char* Section) {
    return Key.find("\\storage\\" + std::string(Section)) != std::string::npos;
  });
}

class RestartTest : public test::TDisplaySessionTest {
 protected:
  // The editor with the picture, as a user starts it again and again.
  pid_t StartEditor(std::string& Main) {
    const pid_t editor = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin pic.png", Dir + "editor.log");
    Main = editor > 0 ? WaitWindow("^Kavrelin$", editor, 60000) : std::string();
    // The pointer on the title bar, off every control: no hint window comes and goes.
    Xdo("mousemove 640 2");
    return editor;
  }
  // Unsaved pictures are let go when Discard is set: each question whether to
  // save is answered "Nein". Otherwise a question would keep the editor open.
  void QuitEditor(pid_t Editor, bool Discard = false) {
    test::WriteText(Dir + "quit.atp", "QUIT\r\n");
    const pid_t second = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin quit.atp", Dir + "second.log");
    ASSERT_EQ(WaitExit(second, 60000), std::optional<int>(0)) << test::ReadText(Dir + "second.log");
    if (Discard)
      WaitFor(
          [&] {
            const std::string question = Xdo("search --onlyvisible --name '^Bestätigen$'");
            if (!question.empty()) PressUntilGone(question.substr(0, question.find('\n')), "alt+n");
            return !Running(Editor);
          },
          60000);
    ASSERT_EQ(WaitExit(Editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
  }
  // A batch handed to the running editor by a second start.
  void RunBatch(const std::string& Lines) {
    test::WriteText(Dir + "job.atp", Lines);
    const pid_t second = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin job.atp", Dir + "job.log");
    ASSERT_EQ(WaitExit(second, 60000), std::optional<int>(0)) << test::ReadText(Dir + "job.log");
  }

  bool Visible(const std::string& Window) {
    return ("\n" + Xdo("search --onlyvisible --name '.'")).find("\n" + Window + "\n") != std::string::npos;
  }
  // Presses Key in Window, as the user does after clicking into it, until the window is gone.
  bool PressUntilGone(const std::string& Window, const std::string& Key) {
    const uint64_t end = NowMs() + 30000;
    while (NowMs() < end) {
      Xdo("windowfocus --sync " + Window);
      Xdo("key --clearmodifiers " + Key);
      if (WaitFor([&] { return !Visible(Window); }, 1000)) return true;
    }
    return false;
  }
  // Whether the picture's window shows in the main window: its colour is there.
  bool PictureShown(const std::string& Main) {
    return test::Run("import -display " + Display + " -window " + Main +
                     " png:- 2>/dev/null | convert - -format %c histogram:info:- | grep -qi '#12AB34'") == 0;
  }
  // Keys typed into the main window's menu bar: Open, then Walk once it is open.
  void Menu(const std::string& Main, const std::string& Open, const std::string& Walk) {
    Xdo("windowfocus --sync " + Main);
    Xdo("key --clearmodifiers " + Open);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("key --clearmodifiers " + Walk);
  }

  // Opens the dialog as the user does and presses its OK; false when it did not show or stayed.
  bool OkUnchanged(const std::string& Main, pid_t Editor, const TSettingsDialog& Dialog) {
    std::string window;
    if (Dialog.Batch) {
      RunBatch(std::string(Dialog.Batch) + "\r\n");
      window = WaitWindow(Dialog.Title, Editor, 30000);
    }
    for (int attempt = 0; attempt < 3 && window.empty() && !Dialog.Batch; ++attempt) {
      Menu(Main, Dialog.Open, Dialog.Walk);
      window = WaitWindow(Dialog.Title, Editor, 10000);
    }
    return !window.empty() && PressUntilGone(window, Dialog.Ok);
  }

  // "Ansicht > Zeichnen Fenster", then the magic wand ("Bearbeiten >
  // Mauszeiger > Zauberstab"): the drawing window shows "Füllart" with its
  // tool bar of eight buttons. Shown denotes how the window looked with it
  // at the start before (nothing at the first start).
  std::string OpenDrawingWindow(const std::string& Main, pid_t Editor, const std::string& Shown) {
    std::string drawing;
    for (int attempt = 0; attempt < 5 && drawing.empty(); ++attempt) {
      Menu(Main, "alt+a", "Down Down Down Down Down Return");
      drawing = WaitWindow("^Zeichnen$", Editor, 5000);
    }
    if (drawing.empty()) return drawing;
    // The tool is kept from start to start: the page may show already.
    const std::string before = Shot(drawing, "without-tool.png");
    if (!Shown.empty() && DifferentPixels(before, Shown) == 0) return drawing;
    // Chosen again until the window has changed; whether it shows as before is the test's to judge.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Menu(Main, "alt+b", "m Down Down Down Down Down Return");
      if (WaitFor([&] { return DifferentPixels(before, Shot(drawing, "with-tool.png")) != 0; }, 3000)) break;
    }
    return drawing;
  }

  // Name, place and size of every window the editor shows.
  std::map<std::string, std::string> Windows(pid_t Editor) {
    std::map<std::string, std::string> out;
    std::istringstream ids(Xdo("search --all --onlyvisible --pid " + std::to_string(Editor) + " --name '.'"));
    for (std::string id; std::getline(ids, id);) {
      if (id.empty()) continue;
      std::string name = Xdo("getwindowname " + id);
      while (!name.empty() && name.back() == '\n') name.pop_back();
      std::string geometry = Xdo("getwindowgeometry --shell " + id);
      // The window id is no property of the window's place.
      geometry.erase(0, geometry.find('\n') + 1);
      out[name] += geometry;
    }
    return out;
  }

  // Every value of every settings file in the home, line by line.
  TStored Stored() {
    TStored out;
    for (const char* folder : {"config", "data"}) {
      std::error_code ec;
      for (const auto& e : std::filesystem::recursive_directory_iterator(Dir + folder, ec)) {
        if (!e.is_regular_file()) continue;
        const std::string file = e.path().string().substr(Dir.size());
        if (file.ends_with(".lock")) continue;
        std::istringstream lines(test::ReadText(e.path().string()));
        std::string section;
        int32_t n = 0;
        for (std::string line; std::getline(lines, line);) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          if (line.empty()) continue;
          if (line.front() == '[') {
            section = line;
            continue;
          }
          const size_t eq = line.find('=');
          if (eq == std::string::npos) out[file + " " + section + " #" + std::to_string(++n)] = line;
          else out[file + " " + section + " " + line.substr(0, eq)] = line.substr(eq + 1);
        }
      }
    }
    return out;
  }

  // What differs between two states, one line each.
  static std::string Differences(const std::map<std::string, std::string>& A,
                                 const std::map<std::string, std::string>& B) {
    std::string d;
    for (const auto& [k, v] : A)
      if (auto it = B.find(k); it == B.end()) d += "gone: " + k + "=" + v + "\n";
      else if (it->second != v) d += "changed: " + k + ": " + v + " -> " + it->second + "\n";
    for (const auto& [k, v] : B)
      if (!A.contains(k)) d += "new: " + k + "=" + v + "\n";
    return d;
  }

  // The window's picture once it has settled, for comparing the look of its tool bars.
  std::string Shot(const std::string& Window, const std::string& Name) {
    const std::string file = Dir + Name, before = Dir + "before-" + Name;
    const auto take = [&](const std::string& To) {
      test::Run("import -display " + Display + " -window " + Window + " " + To + " 2>/dev/null");
    };
    take(file);
    WaitFor(
        [&] {
          std::filesystem::rename(file, before);
          take(file);
          return DifferentPixels(before, file) == 0;
        },
        5000);
    return file;
  }
  // Pixels that differ between two pictures of the same size; -1 when the sizes differ.
  static long DifferentPixels(const std::string& A, const std::string& B) {
    const std::string out = test::RunCapture("compare -metric AE " + A + " " + B + " null: 2>&1");
    try {
      return std::stol(out);
    } catch (...) {
      return -1;
    }
  }
};

// A new home with a picture, then: a start that changes nothing, a start
// that OKs every settings dialog unchanged, and three starts more. Every
// start opens the drawing window with its tool bar. Each quit stores what the
// start found; nothing may move, grow or change.
TEST_F(RestartTest, StartsAgainAsItEnded) {
  if (!test::HaveTool("convert") || !test::HaveTool("import") || !test::HaveTool("compare"))
    GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_EQ(test::Run("convert -size 64x48 xc:'#12AB34' " + Dir + "pic.png"), 0);
  TStored stored;
  std::map<std::string, std::string> windows;
  std::string drawingShot;
  for (int start = 1; start <= 5; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    std::string main;
    const pid_t editor = StartEditor(main);
    ASSERT_GT(editor, 0);
    ASSERT_FALSE(main.empty()) << test::ReadText(Dir + "editor.log");
    ASSERT_TRUE(WaitFor([&] { return PictureShown(main); }, 30000)) << test::ReadText(Dir + "editor.log");
    const std::string drawing = OpenDrawingWindow(main, editor, drawingShot);
    ASSERT_FALSE(drawing.empty()) << test::ReadText(Dir + "editor.log");
    // Taken before the dialogs' round: the pictures it makes are no windows of the next start.
    const std::map<std::string, std::string> now = Windows(editor);
    const std::string shot = Shot(drawing, "drawing" + std::to_string(start) + ".png");
    if (start > 1) {
      EXPECT_EQ(Differences(windows, now), "");
      EXPECT_EQ(DifferentPixels(drawingShot, shot), 0) << "the drawing window's look changed";
    }
    windows = now;
    drawingShot = shot;
    if (start == 2) {
      for (const TSettingsDialog& dialog : kSettingsDialogs) {
        ASSERT_TRUE(OkUnchanged(main, editor, dialog)) << dialog.Title << "\n" << test::ReadText(Dir + "editor.log");
      }
    }
    if (const std::string out = test::OutputPath("restart_test.png"); start == 5 && !out.empty())
      std::filesystem::copy_file(Shot("root", "screen.png"), out, std::filesystem::copy_options::overwrite_existing);
    // The round's new and resized pictures go unsaved.
    QuitEditor(editor, start == 2);
    const TStored values = Stored();
    if (start == 2) {
      // "Optionen" writes three lists whole, as they are now: the shortcut of
      // every menu line, the plug-in folders and the language choice. Their
      // meaning is unchanged. The other dialogs add their own sections; every
      // other value must be as it was.
      const auto written = [&stored](const TStored& All) {
        TStored rest;
        for (const auto& [k, v] : All) {
          if (k.find("\\3.6\\Shortcuts]") != std::string::npos || k.find("\\3.6\\AddPlug]") != std::string::npos ||
              k.find("\\Locales]") != std::string::npos)
            continue;
          // New in a dialog's section: written by its first OK.
          if (InDialogSection(k) && !stored.contains(k)) continue;
          rest[k] = v;
        }
        return rest;
      };
      EXPECT_EQ(Differences(written(stored), written(values)), "");
      for (const char* section : kDialogSections)
        EXPECT_TRUE(std::any_of(values.begin(), values.end(),
                                [section](const auto& V) {
                                  return V.first.find("\\storage\\" + std::string(section) + "]") != std::string::npos;
                                }))
            << section << " was not stored";
      // Among them the catalog's font, which "Optionen" never touched: still none.
      const auto font = values.find(
          "config/kavrelin/HKEY_CURRENT_USER.reg [HKEY_CURRENT_USER\\Software\\Kavrelin\\storage\\Tform1] "
          "\"Catalogfontoptions\"");
      ASSERT_NE(font, values.end());
      EXPECT_EQ(font->second, "\"\"");
    } else if (start > 2) {
      EXPECT_EQ(Differences(stored, values), "");
    }
    stored = values;
  }
}

}  // namespace
}  // namespace kv

#endif  // KV_PROGRAM_DIR
