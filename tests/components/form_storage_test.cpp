#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "components/form_storage.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/form_scaling.h"
#include "platform/ui/frames.h"
#include "platform/ui/panel.h"
#include "platform/ui/qt_app.h"
#include "platform/ui/monitors.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"
#include "support/test_display.h"

namespace kv {

// The program's forms are classes of their own; the section is the class name.
class Tform1 : public TForm {
 public:
  explicit Tform1(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsSizeable);
    SetBounds(100, 80, 300, 200);
    Edit = new TButton(this);
    Edit->SetName("Edit1");
    Edit->SetParent(this);
    Edit->SetBounds(5, 5, 80, 24);
    Edit->SetTabStop(true);
    Storage = new TFormStorage(this);
    Storage->SetName("FormStorage1");
    Storage->BeginLoading();
    Storage->StoredProps().Add("Edit1.Caption");
    Storage->StoredProps().Add("Edit1.Enabled");
    TStoredValue* v = Storage->StoredValues().Add();
    v->SetName("Zoom");
    v->SetValue(TVariant(int32_t(10)));
    Storage->StoredValues().Add()->SetName("Ratio");
  }
  // The settings as the program's store sets them, then the end of loading.
  void UseRegistry(const std::string& Key) {
    Storage->SetUseRegistry(true);
    Storage->SetIniFileName(Key);
    Storage->Loaded();
  }
  void UseIni(const std::string& File) {
    Storage->SetIniFileName(File);
    Storage->Loaded();
  }
  TButton* Edit;
  TFormStorage* Storage;
};

namespace {

const std::string KKey = "\\software\\Kavrelin\\storage";

class FormStorageTest : public test::TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    SetRegistryFolder(Dir);
    Application->OnException = [this](TObject*, const Exception& E) { Errors.push_back(E.Message()); };
  }
  void TearDown() override {
    Application->OnException = nullptr;
    SetMonitorRectsForTesting({});
    SetRegistryFolder(Dir);
    SetRegistryFolder("");
    TTempFolderTest::TearDown();
  }
  std::string Reg(const std::string& Ident, const std::string& Section = "Tform1") {
    TRegIniFile r(KKey);
    return r.ReadString(Section, Ident, "<none>");
  }
  void SetReg(const std::string& Ident, const std::string& Value) {
    TRegIniFile r(KKey);
    r.WriteString("Tform1", Ident, Value);
  }
  std::vector<std::string> Errors;
};

TEST_F(FormStorageTest, PlacementPropertiesAndValuesRoundTripThroughTheRegistry) {
  {
    Tform1 f(nullptr);
    f.UseRegistry(KKey);
    f.Show();
    EXPECT_TRUE(f.Storage->Restored());
    f.SetBounds(40, 30, 420, 260);
    f.Edit->SetCaption("Drucken");
    f.Edit->SetEnabled(false);
    f.Storage->StoredValues().FindValue("ZOOM")->SetValue(TVariant(int32_t(25)));
    f.Storage->StoredValues().FindValue("Ratio")->SetValue(TVariant(0.75));
    f.Close();
  }
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(Reg("FormVersion"), "0");
  EXPECT_EQ(Reg("NormPos"), "40,30,460,290");
  EXPECT_EQ(Reg("NormPos(" + IntToStr(Screen->Width()) + "x" + IntToStr(Screen->Height()) + ")"), "40,30,460,290");
  EXPECT_EQ(Reg("ShowCmd"), "1");
  EXPECT_EQ(Reg("Flags"), "0");
  EXPECT_EQ(Reg("PixelsPerInch"), IntToStr(Screen->PixelsPerInch()));
  EXPECT_EQ(Reg("Visible"), "0");  // saved on close, not while being destroyed
  EXPECT_EQ(Reg("Edit1_Caption"), "Drucken");
  EXPECT_EQ(Reg("Edit1_Enabled"), "False");
  EXPECT_EQ(Reg("Zoom"), "25");
  EXPECT_EQ(Reg("Ratio"), "0.75");

  Tform1 g(nullptr);
  g.UseRegistry(KKey);
  g.Show();
  EXPECT_EQ(g.BoundsRect(), Rect(40, 30, 460, 290));
  EXPECT_EQ(g.Edit->Caption(), "Drucken");
  EXPECT_FALSE(g.Edit->Enabled());
  const TVariant& zoom = g.Storage->StoredValues().FindValue("Zoom")->Value();
  EXPECT_EQ(zoom.VarType(), varString);  // a restored value is always text
  EXPECT_EQ(zoom.AsString(), "25");
}

TEST_F(FormStorageTest, APlacementFromAnINIFileWithTheCLocale) {
  const std::string ini = Dir + "kavrelin.ini";
  const char old = DecimalSeparator;
  DecimalSeparator = ',';
  {
    Tform1 f(nullptr);
    f.UseIni(ini);
    f.Show();
    f.Storage->StoredValues().FindValue("Ratio")->SetValue(TVariant(2.5));
    f.Edit->SetCaption("'quoted'");
    f.Close();
  }
  const std::string text = test::ReadText(ini);
  EXPECT_NE(text.find("[Tform1]"), std::string::npos);
  EXPECT_NE(text.find("Ratio=2.5"), std::string::npos);
  EXPECT_NE(text.find("Edit1_Caption=\"'quoted'\""), std::string::npos);
  Tform1 g(nullptr);
  g.UseIni(ini);
  g.Show();
  DecimalSeparator = old;
  EXPECT_EQ(g.Edit->Caption(), "'quoted'");
  EXPECT_EQ(g.Storage->StoredValues().FindValue("Ratio")->Value().AsFloat(), 2.5);
}

TEST_F(FormStorageTest, AnOlderVersionIsNotRestoredButOverwritten) {
  SetReg("FormVersion", "1");
  SetReg("NormPos", "1,2,301,202");
  SetReg("Zoom", "99");
  SetReg("Edit1_Caption", "alt");
  Tform1 f(nullptr);
  f.Storage->SetVersion(2);
  f.UseRegistry(KKey);
  f.Show();
  EXPECT_EQ(f.Left(), 100);
  EXPECT_EQ(f.Storage->StoredValues().FindValue("Zoom")->Value().AsString(), "10");
  EXPECT_EQ(f.Edit->Caption(), "");
  f.Close();
  EXPECT_EQ(Reg("FormVersion"), "2");
  EXPECT_EQ(Reg("Zoom"), "10");
  EXPECT_EQ(Reg("NormPos"), "100,80,400,280");
}

TEST_F(FormStorageTest, AFormNeverShownSavesNothing) {
  SetReg("Zoom", "77");
  {
    Tform1 f(nullptr);
    f.UseRegistry(KKey);
    f.Storage->StoredValues().FindValue("Zoom")->SetValue(TVariant(int32_t(1)));
  }
  EXPECT_EQ(Reg("Zoom"), "77");
  EXPECT_EQ(Reg("FormVersion"), "<none>");
}

// Runs of the program share one settings file (a batch run beside the shown
// editor, whose options are written when they are chosen): a save writes what
// this run changed, not every value as it found them at its start, so what
// another run stored meanwhile stays.
TEST_F(FormStorageTest, ASaveKeepsWhatAnotherRunStoredMeanwhile) {
  for (const bool registry : {true, false}) {
    const std::string ini = Dir + "meanwhile.ini";
    const auto store = [&](const std::string& Ident, const std::string& Value) {
      if (registry) return SetReg(Ident, Value);
      TIniFile(ini).WriteString("Tform1", Ident, Value);
    };
    const auto stored = [&](const std::string& Ident) {
      return registry ? Reg(Ident) : TIniFile(ini).ReadString("Tform1", Ident, "<none>");
    };
    store("Zoom", "10");
    store("Ratio", "0.5");
    store("Edit1_Caption", "alt");
    {
      Tform1 f(nullptr);
      registry ? f.UseRegistry(KKey) : f.UseIni(ini);
      f.Show();
      store("Zoom", "40");
      store("Edit1_Caption", "neu");
      store("Ratio", "0.6");
      f.Storage->StoredValues().FindValue("Ratio")->SetValue(TVariant(0.75));  // this run's own change
      f.Close();
    }
    EXPECT_EQ(stored("Zoom"), "40") << registry;
    EXPECT_EQ(stored("Edit1_Caption"), "neu") << registry;
    EXPECT_EQ(stored("Ratio"), "0.75") << registry;
    EXPECT_EQ(stored("FormVersion"), "0") << registry;  // missing values are still written
    EXPECT_TRUE(Errors.empty()) << registry;
  }
}

TEST_F(FormStorageTest, AFormStillOpenWhenFreedSavesWithVisible) {
  {
    Tform1 f(nullptr);
    f.UseRegistry(KKey);
    f.Show();
  }
  EXPECT_EQ(Reg("Visible"), "1");
  EXPECT_EQ(Errors, std::vector<std::string>{});
}

TEST_F(FormStorageTest, OtherPixelsPerInchKeepThePositionButRestoreTheState) {
  SetReg("NormPos", "10,10,210,110");
  SetReg("PixelsPerInch", IntToStr(Screen->PixelsPerInch() + 24));
  SetReg("ShowCmd", "3");
  Tform1 f(nullptr);
  f.UseRegistry(KKey);
  f.Show();
  EXPECT_EQ(f.Left(), 100);
  EXPECT_EQ(f.WindowState(), wsMaximized);
}

// Saved while maximised, the form stores the bounds it had shown normal,
// whichever way the window system reports the change: sized first and the
// state after (as a window manager maximises), or the state first.
TEST_F(FormStorageTest, AMaximisedFormStoresItsNormalBounds) {
  const TRect normal = Rect(100, 80, 400, 280), whole = Rect(0, 0, 1280, 1000);
  for (const bool sizedFirst : {true, false}) {
    SCOPED_TRACE(sizedFirst);
    Tform1 f(nullptr);
    f.UseRegistry(KKey);
    f.Show();
    f.SetBounds(100, 80, 300, 200);
    if (sizedFirst) f.WindowBoundsChanged(whole);
    f.WindowStateChanged(wsMaximized);
    if (!sizedFirst) f.WindowBoundsChanged(whole);
    EXPECT_EQ(f.BoundsRect(), whole);
    EXPECT_EQ(f.NormalBoundsRect(), normal);
    f.Close();
    EXPECT_EQ(Reg("ShowCmd"), "3");
    EXPECT_EQ(Reg("NormPos"), "100,80,400,280");
  }
  // Maximised by the program and sized by the window system after: the same.
  Tform1 f(nullptr);
  f.UseRegistry(KKey);
  f.Show();
  f.SetWindowState(wsNormal);
  f.SetBounds(50, 40, 320, 240);
  f.SetWindowState(wsMaximized);
  f.WindowBoundsChanged(whole);
  f.Close();
  EXPECT_EQ(Reg("NormPos"), "50,40,370,280");
}

// Stored at one desktop-font scale and shown at another, a form keeps its
// designed layout (scaled), as it does for another resolution; at the same
// scale the stored bounds come back.
TEST_F(FormStorageTest, AnotherFontScaleKeepsTheDesignedLayout) {
  {
    Tform1 f(nullptr);
    f.UseRegistry(KKey);
    f.Show();
    f.SetBounds(40, 30, 400, 300);
    f.Close();
  }
  EXPECT_EQ(Reg("FontScalePercent"), "100");
  SetFormScale(1.5);
  {
    Tform1 g(nullptr);
    g.UseRegistry(KKey);
    g.Show();
    Tform1 designed(nullptr);
    designed.ScaleToDesktopFont();
    EXPECT_EQ(g.Width(), designed.Width());
    EXPECT_EQ(g.Height(), designed.Height());
    EXPECT_EQ(g.Edit->BoundsRect(), designed.Edit->BoundsRect());
    g.SetBounds(20, 10, 500, 350);
    g.Close();
  }
  EXPECT_EQ(Reg("FontScalePercent"), "150");
  {
    Tform1 h(nullptr);
    h.UseRegistry(KKey);
    h.Show();
    EXPECT_EQ(h.BoundsRect(), Rect(20, 10, 520, 360));
  }
  SetFormScale(1);
}

// A form whose folder side (a panel of 220 designed pixels on a frame) keeps
// its width in a store of the frame, as the image browser does.
class TPaneForm : public TForm {
 public:
  explicit TPaneForm(TComponent* AOwner) : TForm(AOwner) {
    SetBounds(40, 40, 800, 560);
    Frame = new TFrame(this);
    Frame->SetName("Frame1");
    Frame->SetParent(this);
    Frame->SetAlign(alClient);
    Pane = new TPanel(this);
    Pane->SetParent(Frame);
    Pane->SetAlign(alLeft);
    Pane->SetWidth(220);
    Storage = new TFormStorage(Frame);
    Storage->SetUseRegistry(true);
    Storage->SetIniFileName(KKey);
    TStoredValue* v = Storage->StoredValues().Add();
    v->SetName("Panel1.Width");
    v->SetValue(TVariant(Pane->Width()));  // the designed width, as the browser gives it
    v->SetScreenSize();
    v->OnSave = [this](TObject*, TVariant& Value) { Value = TVariant(Pane->Width()); };
    v->OnRestore = [this](TObject*, TVariant& Value) { Pane->SetWidth(StrToIntDef(Value.AsString(), 0)); };
  }
  TFrame* Frame;
  TPanel* Pane;
  TFormStorage* Storage;
};

// A pane's width stored at one desktop-font scale comes back meaning the same
// at another (and one never stored as the form was made): widened by the user at one font, it is as much wider than
// designed at the next; a width in pixels applied as it was would come back
// too narrow or too wide, and further off with each start.
TEST_F(FormStorageTest, AStoredPaneWidthKeepsItsMeaningAtAnotherFontScale) {
  // Nothing stored yet: the pane stays as the form was made at its scale.
  SetFormScale(1.5);
  {
    TPaneForm f(nullptr);
    f.Show();
    f.Storage->RestoreFormPlacement();
    EXPECT_EQ(f.Pane->Width(), 330);
  }
  const struct {
    double Made, Shown;
  } cases[] = {{1, 1.5}, {1.5, 1}, {1.25, 2}, {1.5, 1.5}};
  for (const auto& c : cases) {
    SetFormScale(c.Made);
    {
      TPaneForm f(nullptr);
      f.Show();
      f.Storage->RestoreFormPlacement();
      f.Pane->SetWidth(int32_t(std::lround(300 * c.Made)));  // the user drags it wider
      f.Storage->SaveFormPlacement();
    }
    SetFormScale(c.Shown);
    for (int start = 0; start < 2; ++start) {
      TPaneForm g(nullptr);
      g.Show();
      g.Storage->RestoreFormPlacement();
      EXPECT_EQ(g.Pane->Width(), std::lround(300 * c.Shown)) << c.Made << " -> " << c.Shown << " start " << start;
      g.Storage->SaveFormPlacement();
    }
  }
  // A width an earlier version stored (no scale beside it) comes back as that
  // version showed it.
  TRegIniFile(KKey).EraseSection("TPaneFormFrame1");
  TRegIniFile(KKey).WriteString("TPaneFormFrame1", "Panel1.Width", "345");
  {
    TPaneForm h(nullptr);
    h.Show();
    h.Storage->RestoreFormPlacement();
    EXPECT_EQ(h.Pane->Width(), 345);
  }
  SetFormScale(1);
}

// A decimal that a form hands over in the user's format is stored with a
// point: the file reads the same under a locale with a decimal comma and one
// with a point, and a file written with a comma still reads.
TEST_F(FormStorageTest, StoredDecimalsMeanTheSameUnderEveryLocale) {
  const char old = DecimalSeparator;
  double restored = 0;
  auto form = [&](double Value) {
    auto f = std::make_unique<Tform1>(nullptr);
    TStoredValue* v = f->Storage->StoredValues().Add();
    v->SetName("Pixels");
    v->SetDecimal();
    v->OnSave = [Value](TObject*, TVariant& V) { V = TVariant(FloatToStr(Value)); };
    v->OnRestore = [&restored](TObject*, TVariant& V) { restored = StrToFloatDef(V.AsString(), -1); };
    f->UseRegistry(KKey);
    return f;
  };
  for (const auto& [writer, reader] : {std::pair{',', '.'}, std::pair{'.', ','}}) {
    SCOPED_TRACE(std::string(1, writer) + " then " + reader);
    DecimalSeparator = writer;
    form(600.389863547758)->Show();  // shown and freed: saved
    EXPECT_EQ(Reg("Pixels"), "600.389863547758");
    DecimalSeparator = reader;
    restored = 0;
    form(0)->Show();
    EXPECT_EQ(restored, 600.389863547758);
  }
  SetReg("Pixels", "4687,5");
  DecimalSeparator = '.';
  form(0)->Show();
  DecimalSeparator = old;
  EXPECT_EQ(restored, 4687.5);
}

TEST_F(FormStorageTest, AFixedBorderKeepsItsSizeAndAPlacementOffEveryScreenComesBack) {
  SetMonitorRectsForTesting({Rect(0, 0, 1024, 768), Rect(1024, 0, 2048, 768)});
  SetReg("NormPos", "3000,5000,3600,5400");
  Tform1 f(nullptr);
  f.SetBorderStyle(bsDialog);
  f.UseRegistry(KKey);
  f.Show();
  // Stored position, current size, then onto the nearest screen.
  EXPECT_EQ(f.Width(), 300);
  EXPECT_EQ(f.BoundsRect(), Rect(1748, 568, 2048, 768));
}

TEST_F(FormStorageTest, AFailedWriteIsReported) {
  const std::string blocker = Dir + "plain";
  test::WriteText(blocker, "x");
  {
    Tform1 f(nullptr);
    f.UseIni(blocker + "/sub.ini");  // a file stands where the folder would be
    f.Show();
    f.Close();
  }
  ASSERT_FALSE(Errors.empty());
  EXPECT_NE(Errors[0].find("sub.ini"), std::string::npos);
}

TEST_F(FormStorageTest, StoredValueNamesAreUniqueWithoutCase) {
  Tform1 f(nullptr);
  TStoredValues& v = f.Storage->StoredValues();
  EXPECT_EQ(v.IndexOfName("ratio"), 1);
  EXPECT_EQ(v.FindValue("nothing"), nullptr);
  try {
    v.Items(1)->SetName("zoom");
    FAIL() << "duplicate accepted";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "In der Stringliste sind Duplikate nicht erlaubt");
  }
  EXPECT_EQ(v.Items(1)->Name(), "Ratio");
  v.Items(0)->SetName("ZOOM");  // the same name in another case is no duplicate
  EXPECT_EQ(v.Items(0)->DisplayName(), "ZOOM");
}

TEST_F(FormStorageTest, SectionsOfFramesAndLinks) {
  Tform1 f(nullptr);
  auto* frame = new TButton(&f);
  frame->SetName("Frame1");
  frame->SetParent(&f);
  TFormPlacement onFrame(frame);
  EXPECT_EQ(onFrame.IniSection(), "Tform1Frame1");
  EXPECT_TRUE(onFrame.Options().Empty());
  EXPECT_EQ(f.Storage->IniSection(), "Tform1");

  // A link saves and loads with the form, inside the open store.
  TIniLink link;
  int saves = 0, loads = 0;
  link.OnSave = [&](TObject*) {
    ASSERT_NE(link.StorageObject(), nullptr);
    link.StorageObject()->WriteString("Tform1Bar", "Count", "3");
    ++saves;
  };
  link.OnLoad = [&](TObject*) {
    loads += link.StorageObject()->ReadString("Tform1Bar", "Count", "") == "3";
  };
  link.SetStorage(f.Storage);
  EXPECT_EQ(link.BaseSection(), "");
  f.UseRegistry(KKey);
  f.Show();
  f.Close();
  f.Show();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(link.StorageObject(), nullptr);
}

TEST_F(FormStorageTest, PreventResizeAndLimitsAnswerTheMinMaxMessage) {
  Tform1 f(nullptr);
  f.UseRegistry(KKey);
  f.Show();
  f.Storage->MinMaxInfo()->SetValue(7, 150);  // MinTrackWidth
  TMinMaxInfoRecord mm;
  EXPECT_EQ(f.Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm)), 1);
  EXPECT_EQ(mm.MinTrackSize.X, 150);
  f.Storage->SetPreventResize(true);
  EXPECT_FALSE(f.BorderIcons().Contains(biMaximize));
  Application->ProcessMessages();  // the new border recreated the window; its hooks come back
  f.Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  EXPECT_EQ(mm.MaxTrackSize.X, f.Width());
  EXPECT_EQ(mm.MinTrackSize.Y, f.Height());
  f.Storage->SetPreventResize(false);
  EXPECT_TRUE(f.BorderIcons().Contains(biMaximize));
}

// A program that calls exit with a form still open (a library that gives up)
// stores the form's placement from the exit handler that frees the form. The
// settings were first used after the window system started, so what they and
// the form read was made after that handler was set up: it must outlive it.
TEST(FormStorageAtExit, AFormOpenAtExitStoresItsPlacement) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, whose statics are made in this order
  // The new process runs this test again: it finds the folder in the environment.
  std::optional<test::TScratchFolder> own;
  if (!std::getenv("KV_TEST_EXIT_SETTINGS")) {
    own.emplace();
    ::setenv("KV_TEST_EXIT_SETTINGS", (own->Path() + "/").c_str(), 1);
  }
  const std::string folder = std::getenv("KV_TEST_EXIT_SETTINGS");
  EXPECT_EXIT(
      {
        EnsureQtApplication();
        SetRegistryFolder(folder);
        auto* f = new Tform1(Application);
        f->UseRegistry(KKey);
        f->Show();
        f->SetBounds(40, 30, 420, 260);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv("KV_TEST_EXIT_SETTINGS");
  SetRegistryFolder(folder);
  EXPECT_EQ(TRegIniFile(KKey).ReadString("Tform1", "NormPos", "<none>"), "40,30,460,290");
  SetRegistryFolder("");
}

// On the test display (openbox in CI), run as a child whose main form is
// its own: the window manager's resizing (xdotool) stays within the limits a
// store gives, a prevented resize keeps the size, and a main form stored
// minimised opens minimised.
TEST(FormPlacementDisplay, LimitsReachTheWindowAndAStoredMinimisedMainFormOpensMinimised) {
  if (const char* child = std::getenv("KV_FORM_PLACEMENT_CHILD"); child && *child) {
    EnsureQtApplication();
    SetRegistryFolder(child);
    auto pump = [](int Turns) {
      for (int i = 0; i < Turns; ++i) {
        Application->ProcessMessages();
        ::usleep(25000);
      }
    };
    // A minimised window is not viewable: the main window is looked for among all.
    auto windowOf = [&](const std::string& Title, bool Viewable = true) {
      std::string id;
      for (int i = 0; i < 200 && id.empty(); ++i) {
        pump(1);
        id = test::RunCapture(std::string("xdotool search ") + (Viewable ? "--onlyvisible " : "") + "--name '^" +
                              Title + "$' 2>/dev/null");
      }
      return id.substr(0, id.find('\n'));
    };
    {
      TRegIniFile r(KKey);
      r.WriteString("Tform1", "ShowCmd", "2");  // minimised
    }
    Tform1* main = nullptr;
    Application->CreateForm(main);
    main->SetCaption("Gespeichert-Minimiert");
    main->UseRegistry(KKey);
    main->Show();
    const std::string mainId = windowOf("Gespeichert-Minimiert", false);
    pump(40);
    std::printf("@main %d %d %s\n", int(main->WindowState() == wsMinimized), int(Application->Minimized()),
                test::RunCapture("xprop -id " + mainId + " WM_STATE 2>/dev/null | grep -o 'Iconic'").c_str());

    for (const bool prevent : {true, false}) {
      Tform1 f(nullptr);
      f.SetCaption(prevent ? "Feste-Groesse" : "Grenzen");
      f.Storage->SetOptions(TPlacementOptions{});
      f.UseRegistry(KKey);
      if (!prevent) {
        f.Storage->MinMaxInfo()->SetValue(7, 250);  // MinTrackWidth
        f.Storage->MinMaxInfo()->SetValue(6, 180);  // MinTrackHeight
        f.Storage->MinMaxInfo()->SetValue(5, 400);  // MaxTrackWidth
      }
      f.Show();
      if (prevent) f.Storage->SetPreventResize(true);
      const std::string id = windowOf(f.Caption());
      pump(20);
      [[maybe_unused]] int rc = test::Run("xdotool windowsize " + id + " 100 100");
      pump(20);
      std::printf("@%s small %dx%d\n", prevent ? "prevent" : "limits", f.Width(), f.Height());
      rc = test::Run("xdotool windowsize " + id + " 600 500");
      pump(20);
      std::printf("@%s large %dx%d\n", prevent ? "prevent" : "limits", f.Width(), f.Height());
    }
    std::fflush(stdout);
    delete main;
    return;
  }
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  if (!test::HaveTool("xdotool") || !test::HaveTool("xprop")) GTEST_SKIP() << "xdotool or xprop is not installed";
  test::TScratchFolder folder;
  test::TTestDisplayLock lock(display);
  const std::string out =
      test::RunThisTestOnDisplay(lock.Name(), "FormPlacementDisplay.*", "KV_FORM_PLACEMENT_CHILD=" + folder.Path());
  EXPECT_NE(out.find("@main 1 1 Iconic\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@prevent small 300x200\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@prevent large 300x200\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@limits small 250x180\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@limits large 400x500\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace kv
