// The HTML gallery: pages tidy accepts, links and pictures that all resolve,
// names with markup characters escaped, and the settings text and ".sht" files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "app/main/main_form.h"
#include "app/tools/tool_files.h"
#include "app/workflows/slide_html.h"
#include "command_fixture.h"
#include "components/controls/kv_spin.h"
#include "imaging/views/io_previews.h"
#include "platform/graphics/bitmap.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/page_control.h"
#include "platform/ui/peer.h"
#include "platform/ui/qt_app.h"
#include "platform/ui/std_controls.h"
#include "support/bitmap_patterns.h"
#include "support/netpbm_io.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"
#include "support/test_display.h"

// Qt last: its "forever" keyword would clash with a settings field of that name.
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

namespace kv {
namespace {

using namespace kv::test;
namespace fs = std::filesystem;

class SlideHtml : public CommandTest {
 protected:
  void Picture(const std::string& Name) {
    fs::create_directories(Dir + "pics");
    TBitmap b(40, 30, pf24bit);
    Fill24(b, Pattern);
    SaveToolPicture(Dir + "pics/" + Name, b);
  }
  THtmlExportJob Job(const std::string& Options) {
    THtmlExportJob j;
    j.Show = "SlideShow Info=1 " + Options + " SourceMode=1 Dir=\"" + Dir + "pics\" Subdirs=0";
    j.Settings.MD = Dir;
    j.Settings.SD = "web";
    j.Settings.TPnc = 2;
    j.Settings.BT = {"Schöne Grüße, Straße"};
    return j;
  }
  std::string Page(const std::string& Name) { return ReadText(Dir + "web/" + Name); }
  // Answers the export's questions up to its settings window: an overview,
  // a page per picture, and the pages going to Dir + "web".
  void AnswerGalleryChoices() {
    (*Dialogs)->Answer(mrYes);
    (*Dialogs)->Answer(mrYes);
    (*Dialogs)->AnswerModal([&](TCustomForm& F) {
      auto& form = dynamic_cast<Tslidehtmlform&>(F);
      form.MD->SetText(Dir);
      form.SD->SetText("web");
      return mrOk;
    });
  }
  // Puts an xdg-open that opens nothing first on PATH, so that the export
  // starts no browser; returns the PATH to put back.
  std::string QuietOpener() {
    const char* oldPath = std::getenv("PATH");
    const std::string path = oldPath ? oldPath : "/usr/bin:/bin";
    fs::create_directories(Dir + "bin");
    WriteText(Dir + "bin/xdg-open", "#!/bin/sh\nexit 0\n");
    fs::permissions(Dir + "bin/xdg-open", fs::perms::owner_all);
    setenv("PATH", (Dir + "bin:" + path).c_str(), 1);
    return path;
  }
  // Every href and src of every page names a file of the folder.
  void CheckLinks() {
    const std::regex link("(?:HREF|SRC|href|src)=\"([^\"]*)\"");
    for (const auto& e : fs::directory_iterator(Dir + "web")) {
      if (e.path().extension() != ".html") continue;
      const std::string text = ReadText(e.path().string());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
        std::string target = (*it)[1];
        target = std::regex_replace(target, std::regex("&amp;"), "&");
        EXPECT_TRUE(fs::exists(Dir + "web/" + target)) << e.path() << " -> " << target;
      }
    }
  }
};

// The background named by a settings file comes into the gallery only when
// it is a picture: any other file of the user's stays where it is.
TEST_F(SlideHtml, BackgroundIsTakenOnlyWhenItIsAPicture) {
  Picture("a.png");
  TBitmap back(8, 8, pf24bit);
  Fill24(back, Pattern);
  SaveToolPicture(Dir + "back.png", back);
  WriteText(Dir + "secret.png", "-----BEGIN PRIVATE KEY-----");
  WriteText(Dir + "id_rsa", "-----BEGIN PRIVATE KEY-----");
  for (const char* bad : {"id_rsa", "secret.png"}) {
    THtmlExportJob j = Job("Interval=3");
    j.Settings.GRbi = Dir + bad;
    const THtmlExportResult r = WriteHtmlGallery(j);
    EXPECT_EQ(r.Failed, (std::vector<std::string>{Dir + bad})) << bad;
    for (const auto& e : fs::directory_iterator(Dir + "web"))
      EXPECT_EQ(ReadText(e.path().string()).find("PRIVATE KEY"), std::string::npos) << bad << ": " << e.path();
    fs::remove_all(Dir + "web");
  }
  THtmlExportJob j = Job("Interval=3");
  j.Settings.GRbi = Dir + "back.png";
  EXPECT_TRUE(WriteHtmlGallery(j).Failed.empty());
  EXPECT_TRUE(fs::exists(Dir + "web/back.png"));
  EXPECT_NE(Page("index.html").find("BACKGROUND=\"back.png\""), std::string::npos);
}

TEST_F(SlideHtml, PagesPassTidyAndEveryLinkResolves) {
  Picture("a<b>&\"c\".png");
  Picture("b.jpg");
  Picture("c.bmp");
  const THtmlExportResult r = WriteHtmlGallery(Job("Interval=3 forever=0 Soundmode=0"));
  EXPECT_TRUE(r.Failed.empty());
  EXPECT_EQ(r.Pictures, 3);
  for (const char* f : {"index.html", "0.html", "1.html", "2.html", "0.jpg", "1.jpg", "2.jpg", "p0.jpg", "p1.jpg", "p2.jpg"})
    EXPECT_TRUE(fs::exists(Dir + "web/" + f)) << f;
  if (HaveTool("tidy")) {
    for (const char* f : {"index.html", "0.html", "1.html", "2.html"}) {
      const TToolRun t = RunTool("tidy -errors -q " + Dir + "web/" + f + " 2>&1");
      EXPECT_TRUE(WIFEXITED(t.Status) && WEXITSTATUS(t.Status) < 2) << f << ": " << t.Output;
      EXPECT_EQ(t.Output.find("Error:"), std::string::npos) << f << ": " << t.Output;
    }
  }
  CheckLinks();
  // Converted pictures are JPEG under ".jpg" names.
  if (HaveTool("identify")) {
    EXPECT_EQ(RunCapture("identify -format %m " + Dir + "web/0.jpg"), "JPEG");
  }

  const std::string index = Page("index.html");
  EXPECT_NE(index.find("a&lt;b&gt;&amp;&quot;c&quot;.png"), std::string::npos);
  EXPECT_EQ(index.find("<b>"), std::string::npos);
  EXPECT_NE(index.find("Sch&ouml;ne Gr&uuml;ße, Straße"), std::string::npos);  // ";" closes entities; "ß" stays
  EXPECT_NE(index.find("BGCOLOR=\"#a0a0a0\" LINK=\"#0000ff\" VLINK=\"#000069\" TEXT=\"#000000\""), std::string::npos);
  // Three pictures in two columns: the second row holds one cell and stays open.
  const size_t row2 = index.find("  <TR ALIGN=CENTER>", index.find("  </TR>"));
  ASSERT_NE(row2, std::string::npos);
  EXPECT_EQ(index.find("  </TR>", row2), std::string::npos);

  // Without "forever": no way back from the first page, none on from the last, which does not reload.
  EXPECT_EQ(Page("0.html").find("Vorheriges"), std::string::npos);
  EXPECT_EQ(Page("2.html").find("N&auml;chstes"), std::string::npos);
  EXPECT_EQ(Page("2.html").find("REFRESH"), std::string::npos);
  EXPECT_NE(Page("0.html").find("content=\"3; URL=1.html\""), std::string::npos);
}

// The back link at the foot of the pages leads to the gallery's own first
// page (the overview, or the first picture's page without one), which has
// none itself; an address the user gave is taken as it stands.
TEST_F(SlideHtml, BackLinkLeadsToTheGallerysFirstPage) {
  Picture("a.png");
  Picture("b.png");
  const struct {
    bool Overview;
    std::string Address;
    std::vector<std::pair<std::string, std::string>> Back;  // page, its back link ("" none)
  } cases[] = {
      {true, "", {{"index.html", ""}, {"0.html", "index.html"}, {"1.html", "index.html"}}},
      {false, "", {{"0.html", ""}, {"1.html", "0.html"}}},
      {true, "../home.html", {{"index.html", "../home.html"}, {"1.html", "../home.html"}}},
  };
  for (const auto& c : cases) {
    fs::remove_all(Dir + "web");
    THtmlExportJob j = Job("Interval=3");
    j.Overview = c.Overview;
    j.Settings.GRbl = c.Address;
    WriteHtmlGallery(j);
    for (const auto& [page, back] : c.Back) {
      const std::string text = Page(page);
      const size_t link = text.find("\">Zur&uuml;ck zur Hauptseite</A>");
      if (back.empty()) {
        EXPECT_EQ(link, std::string::npos) << page << ":\n" << text;
      } else {
        EXPECT_NE(text.find("<BR><A HREF=\"" + back + "\">Zur&uuml;ck zur Hauptseite</A>"), std::string::npos)
            << page << ":\n" << text;
      }
    }
    if (c.Address.empty()) CheckLinks();
  }
}

TEST_F(SlideHtml, ZeroSecondsMakesNoReloadingPagesAndForeverLinksRound) {
  Picture("a.png");
  Picture("b.png");
  WriteHtmlGallery(Job("Interval=0 forever=1"));
  for (const char* f : {"0.html", "1.html"}) {
    EXPECT_EQ(Page(f).find("REFRESH"), std::string::npos) << f;
    EXPECT_EQ(Page(f).find("startclock"), std::string::npos) << f;
  }
  EXPECT_NE(Page("0.html").find("[<a href=\"1.html\">Vorheriges Bild</a>]"), std::string::npos);
  CheckLinks();
}

TEST_F(SlideHtml, FixedCanvasWritesJpegUnderJpgNames) {
  Picture("a.png");
  THtmlExportJob j = Job("Canvasmode=2 Canvasmode2width=20 Canvasmode2height=20");
  j.Settings.IOca = false;  // not converted, yet resized: still a JPEG, so named ".jpg"
  WriteHtmlGallery(j);
  EXPECT_TRUE(fs::exists(Dir + "web/0.jpg"));
  EXPECT_FALSE(fs::exists(Dir + "web/0.png"));
  // The table takes the canvas, the picture its size fitted into it.
  EXPECT_NE(Page("0.html").find("<TABLE ALIGN=CENTER BORDER=2 WIDTH=\"20\" HEIGHT=\"20\"><TR ALIGN=CENTER><TD><IMG "
                                "SRC=\"0.jpg\" BORDER=0 ALT=\"a.png\" WIDTH=\"20\" HEIGHT=\"15\">"),
            std::string::npos)
      << Page("0.html");
}

// Escape held while the pages are made: the loop ends after the first
// picture's thumbnail, the overview is still closed, and the main window's
// progress bar is reset.
TEST_F(SlideHtml, EscapeEndsTheExportAfterAThumbnail) {
  for (const char* n : {"a.png", "b.png", "c.png"}) Picture(n);
  const std::string path = QuietOpener();

  TSlideSettings show;
  show.Source.Dir = Dir + "pics";
  AnswerGalleryChoices();
  (*Dialogs)->Answer(mrOk);  // the folder it goes to
  (*Dialogs)->Answer(mrOk);  // the closing message
  Form->ProgressBar1->SetPosition(50);
  NoteKeyState(VK_ESCAPE, true);
  ExportHtmlGallery(show);
  NoteKeyState(VK_ESCAPE, false);
  setenv("PATH", path.c_str(), 1);

  EXPECT_TRUE(fs::exists(Dir + "web/0.html"));
  EXPECT_TRUE(fs::exists(Dir + "web/p0.jpg"));
  EXPECT_FALSE(fs::exists(Dir + "web/1.html"));
  const std::string index = Page("index.html");
  EXPECT_NE(index.find("p0.jpg"), std::string::npos);
  EXPECT_EQ(index.find("p1.jpg"), std::string::npos);
  EXPECT_NE(index.find("</HTML>"), std::string::npos);
  EXPECT_EQ(Form->ProgressBar1->Position(), 0);
}

// The folder the pages go to is named before anything is written (declining
// writes nothing) and again in the closing message.
TEST_F(SlideHtml, TheTargetFolderIsNamedBeforeAndAfter) {
  Picture("a.png");
  const std::string path = QuietOpener();
  TSlideSettings show;
  show.Source.Dir = Dir + "pics";
  const std::string folder = Dir + "web/";
  for (const TModalResult answer : {mrCancel, mrOk}) {
    SCOPED_TRACE(answer);
    (*Dialogs)->Shown.clear();
    AnswerGalleryChoices();
    (*Dialogs)->Answer(answer);  // the folder it goes to
    if (answer == mrOk) (*Dialogs)->Answer(mrOk);  // the closing message
    ExportHtmlGallery(show);
    EXPECT_EQ((*Dialogs)->Pending(), 0u);
    ASSERT_GE((*Dialogs)->Shown.size(), 4u);
    const TDialogRequest& asked = (*Dialogs)->Shown[3];
    EXPECT_EQ(asked.Text, "Die Webseiten werden im Verzeichnis " + folder + " erstellt.");
    // Nobody to answer (no display): the answer that writes nothing.
    EXPECT_EQ(asked.SafeAnswer, mrCancel);
    if (answer == mrCancel) {
      EXPECT_FALSE(fs::exists(folder));
      continue;
    }
    EXPECT_TRUE(fs::exists(folder + "index.html"));
    ASSERT_EQ((*Dialogs)->Shown.size(), 5u);
    EXPECT_NE((*Dialogs)->Shown[4].Text.find("Datei index.html im Verzeichnis " + folder + " laden"), std::string::npos)
        << (*Dialogs)->Shown[4].Text;
  }
  setenv("PATH", path.c_str(), 1);
}

// On the display: the settings window opens on its first tab
// ("Tabellenseite") with that page's controls painted, before any other tab
// was shown.
TEST(SlideHtmlScreen, TheFirstTabShowsItsControlsAtOnce) {
  if (const char* child = std::getenv("KV_HTML_FORM_CHILD"); child && *child) {
    EnsureQtApplication();
    Tslidehtmlform f(nullptr);
    f.ShowPagesFor(true, true);
    f.Show();
    QWidget* w = PeerWidget(&f);
    for (int i = 0; i < 400 && !(w && w->windowHandle() && w->windowHandle()->isExposed()); ++i)
      Application->ProcessMessages(), ::usleep(25000);
    for (int i = 0; i < 20; ++i) Application->ProcessMessages(), ::usleep(25000);
    std::printf("@active %s\n", f.PageControl1->ActivePage() ? f.PageControl1->ActivePage()->Caption().c_str() : "-");
    // The "Rahmenbreite" field of the first tab, as the screen shows it.
    const TPoint at = f.TPbs->ClientToScreen(TPoint{0, 0});
    const std::string field = std::string(child) + ".ppm";
    const std::string crop = std::to_string(f.TPbs->Width()) + "x" + std::to_string(f.TPbs->Height()) + "+" +
                             std::to_string(at.X) + "+" + std::to_string(at.Y);
    [[maybe_unused]] int rc = std::system(("import -window root -crop " + crop + " +repage -depth 8 ppm:'" + field + "'").c_str());
    TBitmap b;
    std::set<uint32_t> colours;
    int64_t light = 0;
    if (test::ReadPnm(field, b))
      for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
          const auto* p = static_cast<const uint8_t*>(b.ScanLine(y)) + 3 * x;
          colours.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
          light += p[0] > 240 && p[1] > 240 && p[2] > 240;
        }
    std::printf("@field %zu colours, %lld light of %d\n", colours.size(), static_cast<long long>(light),
                b.Width() * b.Height());
    const TPoint o = f.ClientToScreen(TPoint{0, 0});
    rc = std::system(("import -window root -crop " + std::to_string(f.ClientWidth()) + "x" +
                      std::to_string(f.ClientHeight()) + "+" + std::to_string(o.X) + "+" + std::to_string(o.Y) +
                      " +repage '" + child + "'")
                         .c_str());
    std::fflush(stdout);
    return;
  }
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  if (!HaveTool("import")) GTEST_SKIP() << "ImageMagick is not installed";
  test::TTestDisplayLock lock(display);
  display = lock.Name();
  const test::TScratchFolder scratch("html_form_screen");
  const std::string shot = test::OutputPath("html_settings_first_tab.png");
  const std::string out = test::RunThisTestOnDisplay(
      display, "SlideHtmlScreen.TheFirstTabShowsItsControlsAtOnce",
      "XDG_CONFIG_HOME='" + scratch.Path() + "' KV_HTML_FORM_CHILD='" +
          (shot.empty() ? scratch.Path() + "/shot.png" : shot) + "'");
  EXPECT_NE(out.find("@active Tabellenseite\n"), std::string::npos) << out;
  // A painted spin edit: a light field with a border, a digit and arrows; a
  // blank page would be one flat colour there.
  const size_t at = out.find("@field ");
  ASSERT_NE(at, std::string::npos) << out;
  int colours = 0, light = 0, all = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "@field %d colours, %d light of %d", &colours, &light, &all), 3) << out;
  EXPECT_GE(colours, 3) << out;
  EXPECT_GT(light, all / 4) << out;
}

// "Parameter..." opens the JPEG page of the format parameters dialog on the
// stored parameters; OK keeps what was chosen, Cancel keeps the text as it was.
TEST_F(SlideHtml, ParameterButtonEditsTheJpegParameters) {
  Tslidehtmlform f(nullptr);
  THtmlSettings h;
  ReadHtmlSettings("WebSlide Quality=55", h);
  f.SetSettings(h);
  ASSERT_TRUE(f.ParamsButton->Enabled());
  for (const bool ok : {true, false}) {
    (*Dialogs)->AnswerModal([&](TCustomForm& F) {
      auto& d = dynamic_cast<TfIOPreviews&>(F);
      EXPECT_EQ(d.ActivePageKind(), ppJPEG);
      EXPECT_EQ(d.Jpeg.Quality->Text(), ok ? "55" : "70");
      d.Jpeg.Quality->SetText(ok ? "70" : "10");
      if (!ok) return mrCancel;
      d.OKButton->Click();
      return mrNone;
    });
    f.ParamsButton->Click();
    EXPECT_NE(WriteHtmlSettings(f.Settings()).find(" Quality=70"), std::string::npos) << ok;
  }
}

TEST_F(SlideHtml, TypedNamesStayInTheirFolder) {
  Picture("a.png");
  for (const auto& [sd, fn] : {std::pair<std::string, std::string>{"../out", "index.html"}, {"web", "../index.html"}}) {
    THtmlExportJob j = Job("");
    j.Settings.SD = sd;
    j.Settings.TPfn = fn;
    EXPECT_THROW(WriteHtmlGallery(j), EInOutError) << sd << ' ' << fn;
  }
  EXPECT_FALSE(fs::exists(Dir + "index.html"));
  EXPECT_FALSE(fs::exists(Dir + "../out"));
}

// Numbers from a stored or loaded settings text are held to the window's field
// ranges: a thumbnail of 2147483647 pixels is never asked for.
TEST_F(SlideHtml, HostileSettingNumbersAreHeldToTheFieldsRanges) {
  THtmlSettings h;
  ReadHtmlSettings("WebSlide TPbs=2147483647 TPcp=-9 TPnc=0 TCbs=1000 TCw=2147483647 TCh=-2147483648 IPbs=-5",
                   h);
  EXPECT_EQ(h.TPbs, 100);
  EXPECT_EQ(h.TPcp, 0);
  EXPECT_EQ(h.TPnc, 1);
  EXPECT_EQ(h.TCbs, 100);
  EXPECT_EQ(h.TCw, 10000);
  EXPECT_EQ(h.TCh, 1);
  EXPECT_EQ(h.IPbs, 0);
}

TEST_F(SlideHtml, SettingsTextAndShtFiles) {
  THtmlSettings h;
  EXPECT_EQ(WriteHtmlSettings(h).rfind("WebSlide TPbs=0 TPcp=4 TPnc=5 TPpt=\"Bildergalerie\"", 0), 0u);
  h.TPnc = 3;
  h.GRbc = 0x102030;
  h.AI = {"eins", "zwei"};
  h.IOca = false;
  THtmlSettings back;
  ReadHtmlSettings(WriteHtmlSettings(h), back);
  EXPECT_EQ(back.TPnc, 3);
  EXPECT_EQ(back.GRbc, 0x102030u);
  EXPECT_EQ(back.AI, (std::vector<std::string>{"eins", "zwei"}));
  EXPECT_FALSE(back.IOca);
  EXPECT_EQ(HtmlColour(0xFF), "#0000ff");

  // The window saves its settings and reads them back; missing keys keep the control's value.
  Tslidehtmlform f(nullptr);
  f.SetSettings(h);
  f.SaveSettingsFile(Dir + "my.sht");
  Tslidehtmlform g(nullptr);
  WriteText(Dir + "part.sht", "WebSlide TPnc=7\n");
  g.LoadSettingsFile(Dir + "my.sht");
  EXPECT_EQ(g.Settings().TPnc, 3);
  g.LoadSettingsFile(Dir + "part.sht");
  EXPECT_EQ(g.Settings().TPnc, 7);
  EXPECT_EQ(g.Settings().GRbc, 0x102030u);

  // The JPEG parameters travel with the settings, and saving and loading
  // again and again keeps the line as it was.
  WriteText(Dir + "q.sht", "WebSlide TPnc=2 Quality=55 Prog=1\n");
  g.LoadSettingsFile(Dir + "q.sht");
  g.SaveSettingsFile(Dir + "again.sht");
  const std::string once = ReadText(Dir + "again.sht");
  for (int i = 0; i < 3; ++i) {
    g.LoadSettingsFile(Dir + "again.sht");
    g.SaveSettingsFile(Dir + "again.sht");
  }
  EXPECT_EQ(ReadText(Dir + "again.sht"), once);
  EXPECT_NE(once.find(" Quality=55"), std::string::npos) << once;
  EXPECT_NE(once.find(" Prog=1"), std::string::npos) << once;
  EXPECT_EQ(once.find("WebSlide", 1), std::string::npos) << once;
}

}  // namespace
}  // namespace kv
