// The image dialog as the main window's actions open it: values set through
// its controls, the line "&Ok" builds, and what the interpreter makes of it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/actions/main_actions.h"
#include "app/child/drawing_options.h"
#include "app/batch/batch_escapes.h"
#include "app/dialogs/new_image_dialog.h"
#include "app/dialogs/size_frames.h"
#include "app/filters/colour_pick.h"
#include "app/settings/form_storage1.h"
#include "components/controls/kv_label.h"
#include "interpreter_fixture.h"
#include "platform/ui/actions.h"
#include "platform/system/registry.h"
#include "platform/ui/button.h"
#include "platform/ui/messages.h"
#include "platform/ui/page_control.h"
#include "platform/ui/peer.h"
#include "platform/ui/std_controls.h"
#include "support/netpbm_io.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"
#include "support/test_display.h"

// Qt last: its "forever" keyword would clash with a settings field of that name.
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

namespace kv::test {
namespace {

class NewImageDialog : public InterpreterTest {
 protected:
  // Runs the action; the script sets the dialog's controls and ends it.
  void RunAction(const char* Name, std::function<void(TNeuGrafik&)> Script) {
    (*Dialogs)->AnswerModal([Script](TCustomForm& F) {
      auto* d = dynamic_cast<TNeuGrafik*>(&F);
      EXPECT_NE(d, nullptr);
      if (d) Script(*d);
      return mrNone;
    });
    TAction* a = MainAction(*Form, Name);
    ASSERT_NE(a, nullptr);
    a->Execute();
    Pump();
  }
  static void Ok(TNeuGrafik& D) { D.Button1->Click(); }
  std::string LastLine() { return Logged().Count() ? Logged().Strings(Logged().Count() - 1) : ""; }
};

TEST_F(NewImageDialog, NewImageLinesMakeTheImagesChosen) {
  struct TCase {
    int32_t Unit;
    double W, H;
    double Dpi;
    uint32_t Color;  // colour box: red in the low byte
    const char* Line;
    int32_t PixelsW, PixelsH;
    TBGRPixel Fill;
  } cases[] = {
      {2, 10, 15, 300, 0x000000,
       "NewImage width=10.00000000 vwidth=2 height=15.00000000 vheight=2 Resolution=300 FillColor=0", 1181, 1772,
       TBGRPixel{0, 0, 0}},
      {0, 64, 48, 72, 0x0000FF,
       "NewImage width=64.00000000 vwidth=0 height=48.00000000 vheight=0 Resolution=72 FillColor=255", 64, 48,
       TBGRPixel{0, 0, 255}},
      {1, 2, 0.5, 150, 0x604020,
       "NewImage width=2.00000000 vwidth=1 height=0.50000000 vheight=1 Resolution=150 FillColor=6307872", 300, 75,
       TBGRPixel{0x60, 0x40, 0x20}},
      {3, 25.4, 12.7, 96, 0xFF0000,
       "NewImage width=25.40000000 vwidth=3 height=12.70000000 vheight=3 Resolution=96 FillColor=16711680", 96, 48,
       TBGRPixel{255, 0, 0}},
  };
  for (const TCase& c : cases) {
    RunAction("NewGrafik", [&](TNeuGrafik& d) {
      EXPECT_EQ(d.Caption(), "Grafik ...");
      EXPECT_FALSE(d.ResizeFace());
      d.sizeframe1->dpiframeform1->SetShown(c.Dpi);
      d.sizeframe1->converterframe1->SetUnitIndex(c.Unit);
      d.sizeframe1->converterframe2->SetUnitIndex(c.Unit);
      d.sizeframe1->converterframe1->SetShown(c.W);
      d.sizeframe1->converterframe2->SetShown(c.H);
      d.Framehsvform1->SetColor(TColor(c.Color));
      Ok(d);
    });
    EXPECT_EQ(LastLine(), c.Line);
    Tchild* child = Active();
    ASSERT_NE(child, nullptr) << c.Line;
    timagerlayer& im = *child->imager1;
    EXPECT_EQ(im.Bitmap().Width(), c.PixelsW) << c.Line;
    EXPECT_EQ(im.Bitmap().Height(), c.PixelsH) << c.Line;
    EXPECT_EQ(im.IOParams().DpiX, int32_t(c.Dpi)) << c.Line;
    EXPECT_EQ(PixelAt(im, c.PixelsW - 1, c.PixelsH - 1), c.Fill) << c.Line;
  }
}

// The default drawing colour is white: on a new light picture it turns
// black so the first line shows; a colour that shows already stays.
TEST_F(NewImageDialog, DrawingColourShowsOnTheNewPicture) {
  struct TCase {
    TColor Fill, Pen, Want;
  } cases[] = {
      {clWhite, clWhite, clBlack},
      {TColor(0xE0F0FF), clWhite, clBlack},
      {clBlack, clBlack, clWhite},
      {clBlack, clWhite, clWhite},
      {clWhite, TColor(0x0000FF), TColor(0x0000FF)},  // red on white
  };
  TDrawingOptions& options = CurrentDrawingOptions();
  const TColor before = options.Foreground;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fill);
    options.Foreground = c.Pen;
    RunAction("NewGrafik", [&](TNeuGrafik& d) {
      d.Framehsvform1->SetColor(c.Fill);
      Ok(d);
    });
    EXPECT_EQ(options.Foreground, c.Want);
  }
  options.Foreground = clWhite;
  RunAction("NewGrafik", [](TNeuGrafik& d) { d.Button2->Click(); });  // cancelled: nothing changes
  EXPECT_EQ(options.Foreground, clWhite);
  options.Foreground = before;
}

// A new image has no picture a percentage is of: the line carries the pixels
// the dialog showed, and the dialog reopens at that size, not at 0 %.
TEST_F(NewImageDialog, PercentOfTheStartingSizeMakesThatSize) {
  RunAction("NewGrafik", [](TNeuGrafik& d) {
    for (Tconverterframe* f : {d.sizeframe1->converterframe1, d.sizeframe1->converterframe2}) f->SetUnitIndex(0);
    d.sizeframe1->converterframe1->SetShown(300);
    d.sizeframe1->converterframe2->SetShown(200);
    Ok(d);
  });
  RunAction("NewGrafik", [](TNeuGrafik& d) {
    EXPECT_EQ(d.sizeframe1->origlabel->Caption(), "300 x 200 Pixel");
    for (Tconverterframe* f : {d.sizeframe1->converterframe1, d.sizeframe1->converterframe2}) {
      f->SetUnitIndex(kPercentUnit);
      f->SetShown(50);
    }
    Ok(d);
  });
  EXPECT_EQ(LastLine(), "NewImage width=150.00000000 vwidth=0 height=100.00000000 vheight=0 Resolution=300 FillColor=0");
  ASSERT_NE(Active(), nullptr);
  EXPECT_EQ(Active()->imager1->Bitmap().Width(), 150);
  EXPECT_EQ(Active()->imager1->Bitmap().Height(), 100);
  RunAction("NewGrafik", [](TNeuGrafik& d) {
    EXPECT_EQ(d.sizeframe1->converterframe1->UnitIndex(), kPercentUnit);
    EXPECT_DOUBLE_EQ(d.sizeframe1->converterframe1->Shown(), 100);
    EXPECT_DOUBLE_EQ(d.sizeframe1->WidthPixels(), 150);
    EXPECT_EQ(d.sizeframe1->origlabel->Caption(), "150 x 100 Pixel");
    d.Button2->Click();
  });
}

// Every value the program stores, section by section.
std::vector<std::string> StoredSettings() {
  TRegIniFile r(ProgramStorageKey);
  std::vector<std::string> sections, all;
  r.ReadSections(sections);
  for (const std::string& s : sections) {
    std::vector<std::string> values;
    r.ReadSectionValues(s, values);
    all.push_back("[" + s + "]");
    all.insert(all.end(), values.begin(), values.end());
  }
  return all;
}

// A stored length the dialog shows rounded, changed sizes and a changed
// filter: Escape, "Abbrechen" and the window's close box store none of it.
TEST_F(NewImageDialog, CancelStoresNothing) {
  OverrideChild(64, 48, TBGRPixel{10, 20, 30});
  Form->OverrideChild = nullptr;
  RunAction("NewGrafik", [](TNeuGrafik& d) {
    d.sizeframe1->converterframe2->formstorage1->WriteString("Pixels", "600,389863547758");
    Ok(d);
  });
  const std::vector<std::string> before = StoredSettings();
  const std::pair<const char*, std::function<void(TNeuGrafik&)>> ends[] = {
      {"Escape", [](TNeuGrafik& d) { d.Perform(CM_DIALOGKEY, VK_ESCAPE, 0); }},
      {"Abbrechen", [](TNeuGrafik& d) { d.Button2->Click(); }},
      {"close box", [](TNeuGrafik& d) { d.Close(); }},
  };
  for (const auto& e : ends)
    for (const char* action : {"NewGrafik", "Resize"}) {
      const std::string name = e.first;
      const std::function<void(TNeuGrafik&)> end = e.second;
      RunAction(action, [name, end](TNeuGrafik& d) {
        d.sizeframe1->converterframe1->SetUnitIndex(3);
        d.sizeframe1->converterframe1->SetShown(12.5);
        d.sizeframe1->converterframe2->SetShown(321);
        d.filterchoosebox->SetItemIndex(3);
        d.scaleCheckBox->SetChecked(false);
        end(d);
        EXPECT_EQ(d.ModalResult(), mrCancel) << name;
      });
      EXPECT_EQ(StoredSettings(), before) << name << ", " << action;
    }
}

TEST_F(NewImageDialog, ResizeFaceStartsFromTheImageAndBuildsTheResizeLine) {
  Tchild* child = OverrideChild(640, 480, TBGRPixel{10, 20, 30});
  child->imager1->IOParams().DpiX = child->imager1->IOParams().DpiY = 72;
  Form->OverrideChild = nullptr;
  Pump();
  ASSERT_EQ(Form->getimager(), child->imager1);

  RunAction("Resize", [](TNeuGrafik& d) {
    EXPECT_TRUE(d.ResizeFace());
    Tsizeframe& s = *d.sizeframe1;
    EXPECT_DOUBLE_EQ(s.WidthPixels(), 640);
    EXPECT_DOUBLE_EQ(s.HeightPixels(), 480);
    EXPECT_DOUBLE_EQ(s.Resolution(), 72);
    EXPECT_EQ(s.origlabel->Caption(), "640 x 480 Pixel");
    EXPECT_EQ(s.orres->Caption(), "72 dpi");
    // Without scaling the filter choice is off and the line says Resample 0.
    d.scaleCheckBox->SetChecked(false);
    EXPECT_FALSE(d.filterchoosebox->Enabled());
    s.CheckBox1->SetChecked(true);
    s.converterframe1->SetShown(320);
    EXPECT_DOUBLE_EQ(s.HeightPixels(), 240);
    Ok(d);
  });
  EXPECT_EQ(LastLine(),
            "Resize width=320.00000000 vwidth=0 height=240.00000000 vheight=0 Resolution=72 Resample=0 ResampleFilter=0");
  EXPECT_EQ(child->imager1->Bitmap().Width(), 320);
  EXPECT_EQ(child->imager1->Bitmap().Height(), 240);

  // Scaled with a filter, in percent of the image, at a new resolution.
  RunAction("Resize", [](TNeuGrafik& d) {
    EXPECT_DOUBLE_EQ(d.sizeframe1->WidthPixels(), 320);  // the image as it is now
    d.scaleCheckBox->SetChecked(true);
    EXPECT_TRUE(d.filterchoosebox->Enabled());
    d.filterchoosebox->Select(5);
    Tsizeframe& s = *d.sizeframe1;
    s.CheckBox1->SetChecked(false);
    s.converterframe1->SetUnitIndex(7);
    s.converterframe2->SetUnitIndex(7);
    s.converterframe1->SetShown(50);
    s.converterframe2->SetShown(25);
    s.dpiframeform1->SetShown(144);
    Ok(d);
  });
  EXPECT_EQ(LastLine(), "Resize width=50.00000000 vwidth=7 height=25.00000000 vheight=7 Resolution=144 Resample=1 "
                        "ResampleFilter=5");
  EXPECT_EQ(child->imager1->Bitmap().Width(), 160);
  EXPECT_EQ(child->imager1->Bitmap().Height(), 60);
  EXPECT_EQ(child->imager1->IOParams().DpiX, 144);
}

// A new user's resize face scales (and "Proportional" is off, as the size
// panel keeps it by default); the dialog says what "&Ok" will do: scale,
// stretch without "Proportional", and without "Bild mit skalieren" cut the
// picture at its top left or extend it.
TEST_F(NewImageDialog, ResizeFaceSaysWhetherThePictureIsScaledStretchedOrCut) {
  Tchild* child = OverrideChild(160, 120, TBGRPixel{});
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x)
      static_cast<TBGRPixel*>(child->imager1->Bitmap().ScanLine(y))[x] = x < 80 ? TBGRPixel{255, 0, 0} : TBGRPixel{0, 0, 255};
  Form->OverrideChild = nullptr;
  Pump();
  RunAction("Resize", [](TNeuGrafik& d) {
    EXPECT_TRUE(d.scaleCheckBox->Checked());
    Tsizeframe& s = *d.sizeframe1;
    EXPECT_FALSE(s.CheckBox1->Checked());
    EXPECT_EQ(d.resultlabel->Caption(), "Die Größe bleibt 160 x 120 Pixel.");
    s.converterframe1->SetShown(80);
    EXPECT_EQ(d.resultlabel->Caption(),
              "Das Bild wird auf 80 x 120 Pixel skaliert und dabei verzerrt (\"Proportional\" ist aus).");
    s.CheckBox1->SetChecked(true);
    EXPECT_EQ(d.resultlabel->Caption(), "Das Bild wird auf 80 x 60 Pixel skaliert.");
    s.CheckBox1->SetChecked(false);
    s.converterframe2->SetShown(120);
    d.scaleCheckBox->SetChecked(false);
    EXPECT_EQ(d.resultlabel->Caption(),
              "Das Bild wird nicht skaliert (\"Bild mit skalieren\" ist aus): die Fläche wird 80 x 120 Pixel groß, "
              "das Bild bleibt links oben, was darüber hinausgeht, wird abgeschnitten.");
    s.converterframe1->SetShown(200);
    EXPECT_EQ(d.resultlabel->Caption(),
              "Das Bild wird nicht skaliert (\"Bild mit skalieren\" ist aus): die Fläche wird 200 x 120 Pixel groß, "
              "das Bild bleibt links oben, der neue Rand bekommt die Hintergrundfarbe.");
    s.converterframe1->SetShown(80);
    Ok(d);
  });
  // As it said: the left half, cut.
  ASSERT_EQ(child->imager1->Bitmap().Width(), 80);
  ASSERT_EQ(child->imager1->Bitmap().Height(), 120);
  const TBGRPixel right = static_cast<const TBGRPixel*>(child->imager1->Bitmap().ScanLine(60))[79];
  EXPECT_EQ(right, (TBGRPixel{255, 0, 0}));
}

// On the display: the resize face shows the user, under the scale box, what
// "&Ok" will do with the size typed.
TEST_F(NewImageDialog, ResizeFaceOnScreenSaysThePictureWillBeCut) {
  if (const char* shot = std::getenv("KV_RESIZE_SCREEN_CHILD"); shot && *shot) {
    Tchild* child = OverrideChild(160, 120, TBGRPixel{0, 0, 255});
    Form->OverrideChild = nullptr;
    Pump();
    ASSERT_EQ(Form->getimager(), child->imager1);
    TNeuGrafik d(nullptr);
    d.PageControl1->SetActivePage(d.resizetab);
    d.Show();
    d.sizeframe1->converterframe1->SetShown(80);
    d.scaleCheckBox->SetChecked(false);
    QWidget* w = PeerWidget(&d);
    for (int i = 0; i < 400 && !(w && w->windowHandle() && w->windowHandle()->isExposed()); ++i) Pump(), ::usleep(25000);
    for (int i = 0; i < 20; ++i) Pump(), ::usleep(25000);
    std::printf("@label %s\n", d.resultlabel->Caption().c_str());
    // Dark pixels in the label's place: the text is on the screen.
    const TPoint at = d.resultlabel->ClientToScreen(TPoint{0, 0});
    const std::string part = std::string(shot) + ".ppm";
    [[maybe_unused]] int rc = std::system(("import -window root -crop " + std::to_string(d.resultlabel->Width()) + "x" +
                                           std::to_string(d.resultlabel->Height()) + "+" + std::to_string(at.X) + "+" +
                                           std::to_string(at.Y) + " +repage -depth 8 ppm:'" + part + "'")
                                              .c_str());
    TBitmap b;
    int64_t dark = 0;
    if (ReadPnm(part, b))
      for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
          const auto* p = static_cast<const uint8_t*>(b.ScanLine(y)) + 3 * x;
          dark += p[0] < 100 && p[1] < 100 && p[2] < 100;
        }
    std::printf("@dark %lld\n", static_cast<long long>(dark));
    const TPoint o = d.ClientToScreen(TPoint{0, 0});
    rc = std::system(("import -window root -crop " + std::to_string(d.ClientWidth()) + "x" +
                      std::to_string(d.ClientHeight()) + "+" + std::to_string(o.X) + "+" + std::to_string(o.Y) +
                      " +repage '" + shot + "'")
                         .c_str());
    std::fflush(stdout);
    d.Close();
    return;
  }
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  if (!HaveTool("import")) GTEST_SKIP() << "ImageMagick is not installed";
  TTestDisplayLock lock(display);
  display = lock.Name();
  const std::string shot = OutputPath("resize_says_cut.png");
  const std::string out =
      RunThisTestOnDisplay(display, "NewImageDialog.ResizeFaceOnScreenSaysThePictureWillBeCut",
                           "KV_RESIZE_SCREEN_CHILD='" + (shot.empty() ? Dir + "shot.png" : shot) + "'");
  EXPECT_NE(out.find("@label Das Bild wird nicht skaliert (\"Bild mit skalieren\" ist aus): die Fläche wird 80 x 120 "
                     "Pixel groß, das Bild bleibt links oben, was darüber hinausgeht, wird abgeschnitten.\n"),
            std::string::npos)
      << out;
  const size_t at = out.find("@dark ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_GT(std::atoll(out.c_str() + at + 6), 50) << out;
}

TEST_F(NewImageDialog, CancelChangesNothingAndChoicesAreKept) {
  const int32_t windows = Windows();
  const int32_t logged = Logged().Count();
  RunAction("NewGrafik", [](TNeuGrafik& d) {
    d.sizeframe1->converterframe1->SetShown(77);
    d.Button2->Click();
  });
  EXPECT_EQ(Windows(), windows);
  EXPECT_EQ(Logged().Count(), logged);

  // The filter and the scale box are kept for the next time.
  OverrideChild(40, 30, TBGRPixel{0, 0, 0});
  Form->OverrideChild = nullptr;
  RunAction("Resize", [](TNeuGrafik& d) {
    d.scaleCheckBox->SetChecked(false);
    d.filterchoosebox->Select(3);
    Ok(d);
  });
  RunAction("Resize", [](TNeuGrafik& d) {
    EXPECT_FALSE(d.scaleCheckBox->Checked());
    EXPECT_EQ(d.filterchoosebox->ItemIndex(), 3);
    EXPECT_FALSE(d.filterchoosebox->Enabled());
    d.Button2->Click();
  });
}

#ifdef KV_PROGRAM_DIR
class NewImageProgram : public TTempFolderTest {};

// What users run: the program plays the lines the dialog writes from a batch, in a temporary home.
TEST_F(NewImageProgram, TheDialogsLinesMakeTheImagesInTheProgram) {
  if (!HaveTool("identify")) GTEST_SKIP() << "identify is not installed";
  const std::string out = Dir + "neu.bmp";
  WriteText(Dir + "job.atp",
            "NewImage width=2.00000000 vwidth=1 height=1.00000000 vheight=1 Resolution=50 FillColor=65280\r\n"
            "Resize width=50.00000000 vwidth=7 height=100.00000000 vheight=7 Resolution=25 Resample=1 "
            "ResampleFilter=1\r\n" +
                EscapeBatchLine("SaveAs FileName=\"" + out + "\"") + "\r\nQUIT\r\n");
  const TToolRun r = RunTool("cd " + Dir + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=" +
                             Dir + " XDG_CONFIG_HOME=" + Dir + "config HOME=" + Dir + " timeout -k 10 300 " +
                             KV_PROGRAM_DIR + "kavrelin job.atp 2>&1");
  ASSERT_TRUE(WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 0) << r.Output;
  // ImageMagick reads what the program wrote: 2 x 1 inches at 50 dpi, then half as wide: 50 x 50 green.
  EXPECT_EQ(RunCapture("identify -format '%w %h %[pixel:p{10,10}]' '" + out + "'"), "50 50 srgb(0,255,0)");
}
#endif

}  // namespace
}  // namespace kv::test
