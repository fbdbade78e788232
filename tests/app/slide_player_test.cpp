// The slide-show player on folders of generated pictures, with a clock the
// test steps: order, intervals, keys and buttons, information text, broken
// pictures and the end of a show; the placement rules and the row effects.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "app/startup/run_mode.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/font_families.h"
#include "app/tools/tool_files.h"
#include "app/workflows/slide_frames.h"
#include "app/workflows/slide_player.h"
#include "command_fixture.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/random.h"
#include "platform/rtl/ticks.h"
#include "platform/ui/button.h"
#include "platform/ui/message_window.h"
#include "platform/system/sound.h"
#include "support/alsa_test_env.h"
#include "support/bitmap_patterns.h"
#include "support/midi_file.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

// Every reading of the clock moves it on by 50 ms; a test may look at the
// screen at each reading (the transitions read it once a frame).
uint32_t GNow = 0;
std::function<void()> GAtTick;
uint32_t SteppedClock() {
  if (GAtTick) GAtTick();
  return GNow += 50;
}

class SlidePlayer : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    GNow = 0;
    SetTickSource(&SteppedClock);
  }
  void TearDown() override {
    GAtTick = nullptr;
    SetTickSource(nullptr);
    CommandTest::TearDown();
  }
  void Picture(const std::string& Name, int32_t W, int32_t H, TBGRPixel P) {
    TBitmap b(W, H, pf24bit);
    FillFlat24(b, P);
    SaveToolPicture(Dir + "pics/" + Name, b);
  }
  std::string Show(const std::string& Options) {
    return "SlideShow Effects=0 Canvasmode=2 Canvasmode2width=64 Canvasmode2height=48 " + Options +
           " SourceMode=1 Dir=\"" + Dir + "pics\" Subdirs=0";
  }
  // Plays the show; Step runs in the wait loop with the number of waits so far.
  struct TPlayed {
    std::vector<std::string> Names;
    std::vector<uint32_t> Times;
  };
  TPlayed Play(const std::string& Line, std::function<void(Tdoslide&, int32_t Wait)> Step = {},
               const std::string& ShowFolder = "") {
    TPlayed played;
    Tdoslide slide(nullptr);
    slide.ParamText = Line;
    slide.ShowFolder = ShowFolder;
    slide.OnShown = [&](int32_t I) {
      played.Names.push_back(ExtractFileName(slide.FileList()[size_t(I)]));
      played.Times.push_back(GNow);
    };
    int32_t waits = 0;
    slide.OnWait = [&] {
      ++waits;
      if (Step) Step(slide, waits);
      // A show that nobody ends would run on: the test fails instead of hanging.
      if (waits > 2000) {
        ADD_FAILURE() << "the show did not end";
        uint16_t esc = VK_ESCAPE;
        slide.FormKeyDown(esc, {});
      }
    };
    slide.Show();
    slide.FormActivate();
    EXPECT_TRUE(slide.Finished());
    EXPECT_FALSE(slide.Inhibiting());  // released when the show ends
    return played;
  }

  void SetUpPictures() {
    std::filesystem::create_directories(Dir + "pics");
    Picture("a.png", 32, 24, TBGRPixel{0, 0, 255});
    WriteText(Dir + "pics/b.png", "this is no picture");
    Picture("c.bmp", 20, 40, TBGRPixel{0, 255, 0});
    Picture("d.png", 64, 16, TBGRPixel{255, 0, 0});
  }
};

TEST_F(SlidePlayer, PlaysInOrderAtItsIntervalSkippingBrokenPictures) {
  SetUpPictures();
  int32_t shown = 0;
  const TPlayed p = Play(Show("Interval=1 forever=0"), [&](Tdoslide& S, int32_t) {
    // Without "forever" the last picture stays; the test ends the show there.
    if (shown != int32_t(S.FileList().size()) && S.CurrentIndex() == int32_t(S.FileList().size()) - 1) {
      shown = int32_t(S.FileList().size());
      uint16_t esc = VK_ESCAPE;
      S.FormKeyDown(esc, {});
    }
  });
  EXPECT_EQ(p.Names, (std::vector<std::string>{"a.png", "c.bmp", "d.png"}));
  ASSERT_EQ(p.Times.size(), 3u);
  for (size_t i = 1; i < p.Times.size(); ++i) {
    EXPECT_GE(p.Times[i] - p.Times[i - 1], 1000u);
    EXPECT_LT(p.Times[i] - p.Times[i - 1], 2000u);
  }
}

TEST_F(SlidePlayer, KeysAndButtons) {
  SetUpPictures();
  // Without an interval pictures change only on request, and Play and Pause are off.
  const std::vector<uint16_t> keys = {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_DOWN, VK_UP, VK_ESCAPE};
  size_t next = 0;
  bool checked = false;
  const TPlayed p = Play(Show("forever=0"), [&](Tdoslide& S, int32_t Wait) {
    if (!checked) {
      EXPECT_FALSE(S.MediaPlayer2[mbtPlay]->Enabled());
      EXPECT_FALSE(S.MediaPlayer2[mbtPause]->Enabled());
      checked = true;
    }
    if (Wait % 3 == 0 && next < keys.size()) {
      uint16_t k = keys[next++];
      S.FormKeyDown(k, {});
    }
  });
  // Step on the last picture stays there; Back, first, last.
  EXPECT_EQ(p.Names, (std::vector<std::string>{"a.png", "c.bmp", "d.png", "d.png", "c.bmp", "a.png", "d.png"}));

  // With "forever" Step on the last goes to the first; Pause holds a timed show until Play.
  const TPlayed q = Play(Show("Interval=1 forever=1"), [&](Tdoslide& S, int32_t Wait) {
    if (Wait == 2) S.MediaPlayer2Click(mbtPause);
    if (Wait == 3) {
      EXPECT_TRUE(S.MediaPlayer2[mbtPlay]->Enabled());
      EXPECT_FALSE(S.MediaPlayer2[mbtPause]->Enabled());
    }
    if (Wait == 200) S.MediaPlayer2Click(mbtNext);  // to the last
    if (Wait == 203) S.MediaPlayer2Click(mbtStep);  // round to the first
    if (Wait == 206) S.MediaPlayer2Click(mbtStop);
  });
  EXPECT_EQ(q.Names, (std::vector<std::string>{"a.png", "d.png", "a.png"}));
}

// A key acts once however long it is held: its repeats step no further, and
// the show moves on only after the key is released. The key messages arrive
// from the message loop while the player waits, as the window's would.
TEST_F(SlidePlayer, AHeldKeyActsOnceAndThePlayerWaitsForItsRelease) {
  SetUpPictures();
  Tdoslide* slide = nullptr;
  bool released = false;
  HWND keyboard = 0;
  keyboard = AllocateHWnd([&](TMessage& M) {
    if (M.Msg == WM_USER) {
      NoteKeyState(VK_RIGHT, true);
      slide->Perform(WM_KEYDOWN, VK_RIGHT, 1);
      for (int i = 0; i < 3; ++i) slide->Perform(WM_KEYDOWN, VK_RIGHT, 0x40000001);  // repeats
      SetTimer(keyboard, 1, 300);
    } else if (M.Msg == WM_TIMER) {
      KillTimer(keyboard, 1);
      NoteKeyState(VK_RIGHT, false);
      slide->Perform(WM_KEYUP, VK_RIGHT, LPARAM(0xC0000001u));
      released = true;
    }
  });
  std::vector<bool> releasedWhenShown;
  const TPlayed p = Play(Show("forever=0"), [&](Tdoslide& S, int32_t Wait) {
    if (!slide) {
      slide = &S;
      // Play's observer stays; this one notes whether the key was up by then.
      S.OnShown = [&, shown = S.OnShown](int32_t I) {
        shown(I);
        releasedWhenShown.push_back(released);
      };
    }
    if (Wait == 3) PostMessage(keyboard, WM_USER);
    if (!releasedWhenShown.empty()) {
      uint16_t esc = VK_ESCAPE;
      S.FormKeyDown(esc, {});
    }
  });
  DeallocateHWnd(keyboard);
  NoteKeyState(VK_RIGHT, false);
  EXPECT_EQ(p.Names, (std::vector<std::string>{"a.png", "c.bmp"}));
  EXPECT_EQ(releasedWhenShown, (std::vector<bool>{true}));
}

TEST_F(SlidePlayer, InformationTextIsDrawnAtTheBottom) {
  std::filesystem::create_directories(Dir + "pics");
  Picture("a.png", 64, 10, TBGRPixel{0, 0, 0});
  auto bottomLit = [&](const std::string& Info) {
    int32_t lit = 0;
    Tdoslide slide(nullptr);
    slide.ParamText = Show("Anchor=2 Info=" + Info + " FontColor=16777215 FontHeight=-12 FontName=\"DejaVu Sans\"");
    slide.OnShown = [&](int32_t) {
      const TBitmap& b = slide.imager1->Bitmap();
      for (int32_t y = b.Height() - 16; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) lit += static_cast<const uint8_t*>(b.ScanLine(y))[x * 3] > 128;
      slide.MediaPlayer2Click(mbtStop);
    };
    slide.Show();
    slide.FormActivate();
    return lit;
  };
  EXPECT_EQ(bottomLit("0"), 0);
  EXPECT_GT(bottomLit("1"), 10);  // the file name
}

// Pixels of the green information text on pictures without green (text
// drawn over blue keeps more green than red; the pictures' blends never do).
int32_t TextPixels(const TBitmap& B) {
  int32_t n = 0;
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) {
      const auto* p = static_cast<const uint8_t*>(B.ScanLine(y)) + x * 3;
      n += p[1] > p[2] + 40;
    }
  return n;
}

// A transition goes from picture to picture without their information texts,
// so never two show at once, by the row effects and by the view's; each
// picture shows its own text once it is in.
TEST_F(SlidePlayer, TransitionsShowNoTwoInformationTexts) {
  std::filesystem::create_directories(Dir + "pics");
  Picture("a.png", 64, 48, TBGRPixel{200, 0, 0});
  Picture("c.png", 64, 48, TBGRPixel{90, 0, 0});
  const std::string line = "SlideShow Effects=1 EffectsTime=1 Canvasmode=2 Canvasmode2width=64 Canvasmode2height=48 "
                           "Info=1 FontColor=65280 FontHeight=-12 FontName=\"DejaVu Sans\" forever=0 SourceMode=1 "
                           "Dir=\"" + Dir + "pics\" Subdirs=0";
  bool engine = false, rows = false;
  for (int32_t seed = 0; seed < 40 && !(engine && rows); ++seed) {
    SCOPED_TRACE(seed);
    RandSeed = seed;
    Tdoslide slide(nullptr);
    slide.ParamText = line;
    int32_t shown = 0, ticks = 0, frames = 0;
    bool usedEngine = false;
    slide.OnShown = [&](int32_t) {
      ++shown;
      EXPECT_GT(TextPixels(slide.imager1->Bitmap()), 10) << "picture " << shown;
    };
    slide.OnWait = [&] {
      if (shown == 1 && ticks == 0) {
        ticks = 1;  // the transition to the second picture starts
        slide.MediaPlayer2Click(mbtStep);
      } else if (shown == 2) {
        slide.MediaPlayer2Click(mbtStop);
      }
    };
    GAtTick = [&] {
      // The first reading starts the transition, before its first frame.
      if (shown != 1 || ticks == 0 || ticks++ == 1) return;
      const TBitmap* frame = slide.imager1->TransitionFrame();
      usedEngine = usedEngine || frame;
      ++frames;
      EXPECT_EQ(TextPixels(frame ? *frame : slide.imager1->Bitmap()), 0) << "frame " << frames;
    };
    slide.Show();
    slide.FormActivate();
    GAtTick = nullptr;
    EXPECT_EQ(shown, 2);
    EXPECT_GE(frames, 5);
    (usedEngine ? engine : rows) = true;
    if (HasFailure()) break;
  }
  EXPECT_TRUE(engine);
  EXPECT_TRUE(rows);
}

// The information text of a show that names no face, or one of another
// system that is not installed, is drawn in the desktop's sans-serif face;
// a face that is installed is kept.
TEST_F(SlidePlayer, InformationTextFaceFallsBackToTheDesktopSans) {
  std::filesystem::create_directories(Dir + "pics");
  Picture("a.png", 64, 48, TBGRPixel{0, 0, 0});
  const auto drawn = [&](const std::string& Face) {
    auto shot = std::make_unique<TBitmap>();
    Tdoslide slide(nullptr);
    slide.ParamText = Show("Info=1 FontColor=16777215 FontHeight=-14" + Face);
    slide.OnShown = [&](int32_t) {
      shot->Assign(&slide.imager1->Bitmap());
      slide.MediaPlayer2Click(mbtStop);
    };
    slide.Show();
    slide.FormActivate();
    return shot;
  };
  const std::unique_ptr<TBitmap> sansShot = drawn(WriteParamString("FontName", DesktopSansFamily()));
  const TBitmap& sans = *sansShot;
  int32_t lit = 0;
  for (int32_t y = 0; y < sans.Height(); ++y)
    for (int32_t x = 0; x < sans.Width(); ++x) lit += static_cast<const uint8_t*>(sans.ScanLine(y))[x * 3] > 128;
  ASSERT_GT(lit, 10);  // the file name is there
  const auto same = [](const std::unique_ptr<TBitmap>& AShot, const TBitmap& B) {
    const TBitmap& A = *AShot;
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int32_t y = 0; y < A.Height(); ++y)
      if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 3) != 0) return false;
    return true;
  };
  EXPECT_TRUE(same(drawn(""), sans));
  EXPECT_TRUE(same(drawn(" FontName=\"Times New Roman\""), sans));
  if (FontFamilyInstalled("DejaVu Serif") && DesktopSansFamily() != "DejaVu Serif") {
    EXPECT_FALSE(same(drawn(" FontName=\"DejaVu Serif\""), sans));
  }
}

TEST_F(SlidePlayer, ShowsWithoutReadablePicturesEndWithAMessage) {
  std::filesystem::create_directories(Dir + "pics");
  Play(Show("Interval=1 forever=1"));
  EXPECT_TRUE(ShownText(kSlideNoFiles));
  WriteText(Dir + "pics/x.png", "broken");
  WriteText(Dir + "pics/y.jpg", "broken too");
  Play(Show("Interval=1 forever=1"));
  EXPECT_TRUE(ShownText(kNoReadablePicture));
}

// Spoken comments go to the sound device as each picture shows; music that
// cannot be read, or no device at all, leaves the show silent but running.
TEST_F(SlidePlayer, SoundModesOnTheFedDevice) {
  SetUpPictures();
  const auto samples = TAlsaTestEnv::Pattern(800);
  ASSERT_TRUE(WriteWaveFile(Dir + "pics/c.bmp.wav", samples, {8000, 1}).Ok());
  {
    TAlsaTestEnv env({});
    int32_t mode = -1;
    Play(Show("Soundmode=2 forever=0"), [&](Tdoslide& S, int32_t Wait) {
      mode = S.SoundMode();
      if (Wait == 1) S.MediaPlayer2Click(mbtStep);  // to c.bmp and its comment
      if (Wait > 1 && env.Caught().size() >= samples.size()) S.MediaPlayer2Click(mbtStop);
    });
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(env.Caught(), samples);
  }
  {
    TAlsaTestEnv env({});
    WriteText(Dir + "music.mid", "MThd but no sound the device layer reads");
    int32_t mode = -1;
    Play(Show("Soundmode=1 Soundmode1Filename=\"" + Dir + "music.mid\" forever=0"), [&](Tdoslide& S, int32_t) {
      mode = S.SoundMode();
      S.MediaPlayer2Click(mbtStop);
    });
    EXPECT_EQ(mode, 0);
  }
  // MIDI music plays through the sound font; without one the show is silent.
  WriteBytes(Dir + "tune.mid", MidiNotes({60, 64, 67}));
  const std::string tune = Show("Soundmode=1 Soundmode1Filename=\"" + Dir + "tune.mid\" forever=0");
  if (!GeneralMidiSoundFont().empty()) {
    TAlsaTestEnv env({});
    int32_t mode = -1;
    Play(tune, [&](Tdoslide& S, int32_t) {
      mode = S.SoundMode();
      if (env.Caught().size() >= 44100) S.MediaPlayer2Click(mbtStop);
    });
    EXPECT_EQ(mode, 1);
    EXPECT_GE(env.Caught().size(), size_t(44100));
  }
  {
    TAlsaTestEnv env({});
    TFontPlaces noFont({Dir + "none.sf2"});
    int32_t mode = -1;
    const TPlayed played = Play(tune, [&](Tdoslide& S, int32_t) {
      mode = S.SoundMode();
      S.MediaPlayer2Click(mbtStop);
    });
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE(played.Names.empty());
    EXPECT_TRUE(env.Caught().empty());
  }
  // Without a sound output both modes are off from the start.
  for (const std::string& sound : {"Soundmode=1 Soundmode1Filename=\"" + Dir + "pics/c.bmp.wav\"", std::string("Soundmode=2")}) {
    TAlsaTestEnv none({}, false);
    int32_t mode = -1;
    Play(Show(sound + " forever=0"), [&](Tdoslide& S, int32_t) {
      mode = S.SoundMode();
      S.MediaPlayer2Click(mbtStop);
    });
    EXPECT_EQ(mode, 0) << sound;
  }
}

TEST_F(SlidePlayer, SlideShowLineOpensThePlayer) {
  SetUpPictures();
  bool played = false;
  (*Dialogs)->AnswerModal([&](TCustomForm& F) {
    auto& slide = dynamic_cast<Tdoslide&>(F);
    slide.OnShown = [&](int32_t) {
      played = true;
      slide.MediaPlayer2Click(mbtStop);
    };
    slide.FormActivate();
    return mrCancel;
  });
  EXPECT_TRUE(RunLine(Show("Interval=1")));
  EXPECT_TRUE(played);
}

TEST(SlideFrames, ShownSizeAndPlace) {
  struct TCase {
    int32_t Mode, VW, VH, PW, PH, W, H;
  };
  const TCase cases[] = {
      {0, 100, 100, 30, 20, 30, 20}, {1, 100, 100, 200, 100, 100, 50}, {1, 100, 100, 100, 200, 50, 100},
      {2, 100, 100, 200, 100, 200, 100},  // wider than the view: fills the height, sides cut
      {1, 100, 100, 0, 0, 100, 100},     // no divisor: the view's size
  };
  for (const TCase& c : cases) {
    int32_t w = 0, h = 0;
    FitShownSize(c.Mode, c.VW, c.VH, c.PW, c.PH, w, h);
    EXPECT_EQ(w, c.W) << c.Mode << ' ' << c.PW << 'x' << c.PH;
    EXPECT_EQ(h, c.H) << c.Mode << ' ' << c.PW << 'x' << c.PH;
  }
  const TShownRect centred = PlaceShown(0, 100, 100, 200, 100);
  EXPECT_EQ(centred.X, -50);  // centred, sides cut
  const TShownRect bl = PlaceShown(9, 100, 80, 40, 20);
  EXPECT_EQ(bl.X, 0);
  EXPECT_EQ(bl.Y, 60);
  const TShownRect tl = PlaceShown(-1, 100, 80, 40, 20);
  EXPECT_EQ(tl.X, 0);
  EXPECT_EQ(tl.Y, 0);
  EXPECT_EQ(NextSlideIndex(2, 3, false), 2);
  EXPECT_EQ(NextSlideIndex(2, 3, true), 0);
  EXPECT_EQ(PrevSlideIndex(0, 3, false), 0);
  EXPECT_EQ(PrevSlideIndex(0, 3, true), 2);
}

// The first frame of every row effect shows the old canvas, the last one (almost all) the new.
TEST(SlideFrames, RowEffectsGoFromOldToNew) {
  TBitmap oldB(64, 48, pf24bit), newB(64, 48, pf24bit), shown(64, 48, pf24bit);
  FillFlat24(oldB, TBGRPixel{0, 0, 200});
  FillFlat24(newB, TBGRPixel{200, 0, 0});
  auto newShare = [&]() {
    int32_t n = 0;
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(shown.ScanLine(y)) + x * 3;
        n += p[0] > p[2];
      }
    return double(n) / (64 * 48);
  };
  for (int32_t e = 0; e < kRowEffectCount; ++e) {
    ComposeRowEffect(e, 0, newB, oldB, shown);
    // Rolling down starts from the new picture's first row stretched over the canvas.
    if (e != 7) {
      EXPECT_LE(newShare(), 0.02) << "effect " << e;
    }
    ComposeRowEffect(e, 255, newB, oldB, shown);
    EXPECT_GE(newShare(), 0.85) << "effect " << e;
  }
}

// Numbers from a settings file that no window wrote are held to their
// ranges before anything is computed from them.
TEST(SlideFrames, HostileNumbersAreHeldToTheirRanges) {
  struct TCase {
    const char* Line;
    int32_t TSlideNumbers::*Field;
    int32_t Value;
  };
  const TCase cases[] = {
      {"S EffectsTime=2147483647", &TSlideNumbers::EffectsMs, 1000000000},
      {"S EffectsTime=-2147483648", &TSlideNumbers::EffectsMs, 0},
      {"S EffectsTime=0", &TSlideNumbers::EffectsMs, 0},
      {"S", &TSlideNumbers::EffectsMs, 2000},
      {"S Canvasmode2width=2147483647", &TSlideNumbers::CanvasWidth, kMaxSlideCanvas},
      {"S Canvasmode2height=-7", &TSlideNumbers::CanvasHeight, 1},
      {"S Anchor=99", &TSlideNumbers::Anchor, 15},
      {"S Filter=-3", &TSlideNumbers::Filter, 0},
      {"S Canvasmode=9", &TSlideNumbers::Canvasmode, 2},
  };
  for (const TCase& c : cases) EXPECT_EQ(ReadSlideNumbers(c.Line).*c.Field, c.Value) << c.Line;
  EXPECT_EQ(ReadSlideNumbers("S Interval=1e300").Interval, kMaxSlideSeconds);
  EXPECT_EQ(ReadSlideNumbers("S Interval=-1e300").Interval, -1);
  EXPECT_EQ(ReadSlideNumbers("S", 10).Interval, 10);
  EXPECT_EQ(ReadSlideNumbers("S Interval=2.5").Interval, 2.5);
  EXPECT_EQ(SlideMilliseconds(1e300), int64_t(kMaxSlideSeconds) * 1000);
  TFont font;
  for (const char* height : {"2147483647", "-2147483648"}) {
    ReadParamFont(std::string("S fontHeight=") + height, font);
    EXPECT_LE(std::abs(font.Height()), kMaxParamFontHeight) << height;
  }
}

// A show of such numbers plays: the picture waits for its (held) interval
// and the information text is drawn with the held font; the sanitizer run
// shows that nothing overflows.
TEST_F(SlidePlayer, HostileSettingsStillPlay) {
  SetUpPictures();
  int32_t shown = 0;
  Play(Show("Interval=1e300 Info=261 fontHeight=-2147483648 FontName=\"DejaVu Sans\""), [&](Tdoslide& S, int32_t Wait) {
    shown = int32_t(S.FileList().size());
    if (Wait == 50) {
      EXPECT_EQ(S.CurrentIndex(), 0);  // a million seconds are not over yet
      uint16_t esc = VK_ESCAPE;
      S.FormKeyDown(esc, {});
    }
  });
  EXPECT_EQ(shown, 4);
}

// A canvas larger than the screen, from a show file or a stored setting, is
// held to the screen: every canvas the show keeps has its size, and one of
// 16384 x 16384 took gigabytes and seconds for every picture and key. Where
// no screen is known a bound of memory holds it. Canvas mode 1 takes each
// picture's size and is held alike.
TEST(SlideFrames, CanvasIsHeldToTheScreenAndToMemory) {
  struct TCase {
    int32_t ScreenW, ScreenH, W, H, HeldW, HeldH;
  };
  const TCase cases[] = {
      {1280, 1024, 16384, 16384, 1280, 1024}, {1280, 1024, 400, 300, 400, 300}, {1280, 1024, 2000, 300, 1280, 300},
      {0, 0, 16384, 16384, kMaxSlideCanvas, kMaxSlideCanvas},                  // no screen known
      {20000, 20000, 20000, 20000, kMaxSlideCanvas, kMaxSlideCanvas},          // a wall of screens
      {1280, 1024, 0, -5, 1, 1},
  };
  for (const TCase& c : cases) {
    int32_t w = c.W, h = c.H;
    HoldSlideCanvas(c.ScreenW, c.ScreenH, w, h);
    EXPECT_EQ(w, c.HeldW) << c.ScreenW << ' ' << c.W;
    EXPECT_EQ(h, c.HeldH) << c.ScreenH << ' ' << c.H;
  }
  EXPECT_LE(int64_t(kMaxSlideCanvas) * kMaxSlideCanvas * 3, int64_t(256) << 20);  // one canvas of 24 bits
}

TEST_F(SlidePlayer, CanvasLargerThanTheScreenIsHeldToIt) {
  SetUpPictures();
  Picture("e.png", 3000, 20, TBGRPixel{9, 9, 9});  // wider than the screen, for canvas mode 1
  const int32_t sw = Screen->Width(), sh = Screen->Height();
  ASSERT_GT(sw, 0);
  for (const char* mode : {"Canvasmode=2 Canvasmode2width=16384 Canvasmode2height=16384", "Canvasmode=1"}) {
    int32_t widest = 0, highest = 0;
    Play("SlideShow Effects=0 " + std::string(mode) + " Interval=-1 forever=0 SourceMode=1 Dir=\"" + Dir +
             "pics\" Subdirs=0",
         [&](Tdoslide& S, int32_t) {
           for (const TBitmap* b : {&S.imager1->Bitmap(), &S.tempie}) {
             widest = std::max(widest, b->Width());
             highest = std::max(highest, b->Height());
           }
           if (S.CurrentIndex() + 1 < int32_t(S.FileList().size())) {
             uint16_t right = VK_RIGHT;
             S.FormKeyDown(right, {});
           } else {
             uint16_t esc = VK_ESCAPE;
             S.FormKeyDown(esc, {});
           }
         });
    EXPECT_GT(widest, 0) << mode;
    EXPECT_LE(widest, sw) << mode;
    EXPECT_LE(highest, sh) << mode;
  }
}

// No time for the effect is no effect: the next picture follows after the
// interval alone, as without effects.
TEST_F(SlidePlayer, EffectsTimeZeroShowsWithoutAnimation) {
  SetUpPictures();
  const TPlayed p = Play("SlideShow Effects=1 EffectsTime=0 Canvasmode=2 Canvasmode2width=64 Canvasmode2height=48 "
                         "Interval=1 forever=0 SourceMode=1 Dir=\"" + Dir + "pics\" Subdirs=0",
                         [&](Tdoslide& S, int32_t) {
                           if (S.CurrentIndex() == 1) {
                             uint16_t esc = VK_ESCAPE;
                             S.FormKeyDown(esc, {});
                           }
                         });
  ASSERT_GE(p.Times.size(), 2u);
  EXPECT_LT(p.Times[1] - p.Times[0], 2000u);
}

// Background music named without a folder lies beside the show's file; it
// starts again each time it ends while one picture stays, and music that can
// no longer be read silences the show, which goes on.
TEST_F(SlidePlayer, MusicBesideTheShowRepeatsWhenItEnds) {
  SetUpPictures();
  const auto samples = TAlsaTestEnv::Pattern(400);
  ASSERT_TRUE(WriteWaveFile(Dir + "loop.wav", samples, {8000, 1}).Ok());
  const std::string show = Show("Soundmode=1 Soundmode1Filename=\"loop.wav\" forever=0");
  {
    TAlsaTestEnv env({}, true, true);
    int32_t mode = -1;
    const TPlayed p = Play(show, [&](Tdoslide& S, int32_t Wait) {
      mode = S.SoundMode();
      if (env.Playings().size() >= 3 || Wait > 1500) S.MediaPlayer2Click(mbtStop);
    }, Dir);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(p.Names.size(), 1u);  // no change of picture started it again
    const auto playings = env.Playings();
    ASSERT_GE(playings.size(), 3u);
    for (size_t i = 0; i + 1 < playings.size(); ++i) EXPECT_EQ(playings[i], samples) << i;  // each time whole
  }
  {
    TAlsaTestEnv env({}, true, true);
    int32_t mode = -1;
    bool removed = false;
    const TPlayed p = Play(show, [&](Tdoslide& S, int32_t Wait) {
      mode = S.SoundMode();
      if (!removed && !env.Playings().empty()) removed = std::filesystem::remove(Dir + "loop.wav");
      if (mode == 0 || Wait > 1500) S.MediaPlayer2Click(mbtStop);
    }, Dir);
    EXPECT_TRUE(removed);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(p.Names.size(), 1u);
  }
  {
    // Music without a sample is not started again and again.
    ASSERT_TRUE(WriteWaveFile(Dir + "loop.wav", {}, {8000, 1}).Ok());
    TAlsaTestEnv env({}, true, true);
    int32_t mode = -1;
    Play(show, [&](Tdoslide& S, int32_t Wait) {
      mode = S.SoundMode();
      if (mode == 0 || Wait > 1500) S.MediaPlayer2Click(mbtStop);
    }, Dir);
    EXPECT_EQ(mode, 0);
    EXPECT_LE(env.Playings().size(), 1u);
  }
}

// In the screen-saver mode the first input ends the show, a mouse move
// included; an event that leaves the pointer where it was is none. The input
// arrives from the message loop while the player waits, as the window's would.
TEST_F(SlidePlayer, ScreenSaverEndsOnTheFirstInput) {
  SetUpPictures();
  const uint8_t oldMode = RunMode;
  RunMode = rmScreenSaver;
  Tdoslide* slide = nullptr;
  // WParam 0: a click; 1: a move by three pixels; 2: a move to where the pointer is.
  const HWND input = AllocateHWnd([&](TMessage& M) {
    if (M.Msg != WM_USER || !slide) return;
    const TPoint at = slide->imager1->ScreenToClient(GetCursorPos());
    if (M.WParam == 0)
      slide->imager1MouseDown(mbLeft, {}, at.X, at.Y);
    else
      slide->imager1MouseMove({}, at.X + (M.WParam == 1 ? 3 : 0), at.Y);
  });
  for (const bool moved : {false, true}) {
    int32_t waits = 0;
    Play(Show("Interval=1e6 forever=1"), [&](Tdoslide& S, int32_t Wait) {
      slide = &S;
      waits = Wait;
      if (Wait == 3) PostMessage(input, WM_USER, moved ? 1 : 2);
      if (Wait == 20) PostMessage(input, WM_USER, 0);
    });
    slide = nullptr;
    if (moved)
      EXPECT_LE(waits, 6);
    else
      EXPECT_GE(waits, 20);
    EXPECT_LE(waits, 24) << moved;
  }
  DeallocateHWnd(input);
  RunMode = oldMode;
}

}  // namespace
}  // namespace kv

#ifdef KV_PROGRAM_DIR
namespace kv {
namespace {

// A batch holding a slide show, run by the program as users run it: without a
// display the show still plays, and its messages go to standard error. A show
// that found no picture it could read showed nothing: its line failed.
TEST(SlideProgram, BatchPlaysTheShowOfItsLine) {
  test::TScratchFolder scratch;
  const std::string dir = scratch.Path() + "/";
  std::filesystem::create_directories(dir + "pics");
  test::WriteText(dir + "pics/a.png", "not a picture");
  test::WriteText(dir + "job.atp", "SLIDESHOW Interval=1.00000000 forever=1 Effects=0 SourceMode=1 Dir=\"" + dir +
                                       "pics\" Subdirs=0\n");
  const test::TToolRun r = test::RunTool("cd " + dir + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" +
                                         dir + " XDG_RUNTIME_DIR=" + dir + " XDG_CONFIG_HOME=" + dir +
                                         "config timeout 60 " + KV_PROGRAM_DIR + "kavrelin job.atp 2>&1");
  EXPECT_TRUE(WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 2) << r.Output;
  EXPECT_NE(r.Output.find(kNoReadablePicture), std::string::npos) << r.Output;
}

// The show's pictures come from its image source, a folder or a catalog: only
// the chosen file kinds, in the order of the sort keys. Every file is
// unreadable, so the program tries each once and ends by itself (its line
// failed: it showed nothing); the order it opens them in is the order it
// plays them in.
TEST(SlideProgram, ShowPlaysTheChosenKindsInSortOrder) {
  if (!test::HaveTool("strace")) GTEST_SKIP() << "strace missing";
  test::TScratchFolder scratch;
  const std::string dir = scratch.Path() + "/";
  std::filesystem::create_directories(dir + "pics");
  const std::vector<std::string> names = {"m.jpg", "z.png", "k.bmp", "a.png", "q.gif", "x.txt", "c.jpeg"};
  std::string catalog;
  for (const std::string& name : names) {
    test::WriteText(dir + "pics/" + name, "not a picture");
    catalog += dir + "pics/" + name + "\n";
  }
  test::WriteText(dir + "show.pcf", catalog);
  // Filetypes 3: JPG and PNG only; Sort1 3: by file name, descending.
  const std::string keys = " seperate=0 Sort1=3 Sort1descanding=1 Filetypes=3";
  const struct {
    const char* Name;
    std::string Source;
  } cases[] = {
      {"folder", "SourceMode=1 Dir=\"" + dir + "pics\" Subdirs=0" + keys},
      {"catalog", "SourceMode=0 catalog=\"" + dir + "show.pcf\"" + keys},
  };
  for (const auto& c : cases) {
    test::WriteText(dir + "job.atp", "SLIDESHOW Interval=1.00000000 forever=0 Effects=0 " + c.Source + "\n");
    std::filesystem::remove(dir + "trace");
    // The leak checker cannot run under a tracer.
    const test::TToolRun r = test::RunTool(
        "cd " + dir + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + dir + " XDG_RUNTIME_DIR=" +
        dir + " XDG_CONFIG_HOME=" + dir + "config ASAN_OPTIONS=detect_leaks=0 timeout 60 strace -f -qq -e trace=openat -o " +
        dir + "trace " + KV_PROGRAM_DIR + "kavrelin job.atp 2>&1");
    const std::string trace = std::filesystem::exists(dir + "trace") ? test::ReadText(dir + "trace") : "";
    if (trace.find("openat") == std::string::npos) GTEST_SKIP() << "strace cannot trace here: " << r.Output;
    EXPECT_TRUE(WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 2) << c.Name << ": " << r.Output;
    EXPECT_NE(r.Output.find(kNoReadablePicture), std::string::npos) << c.Name << ": " << r.Output;
    std::vector<std::string> opened;
    const std::string prefix = "\"" + dir + "pics/";
    for (size_t at = trace.find(prefix); at != std::string::npos; at = trace.find(prefix, at + 1)) {
      const size_t from = at + prefix.size();
      const std::string name = trace.substr(from, trace.find('"', from) - from);
      if (!name.empty() && (opened.empty() || opened.back() != name)) opened.push_back(name);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"z.png", "m.jpg", "c.jpeg", "a.png"})) << c.Name << ":\n" << trace;
  }
}

}  // namespace
}  // namespace kv
#endif
