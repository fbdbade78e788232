// Numbers in the settings file are held to the ranges the options dialog
// offers as the main window reads them, whatever the file holds; the main
// window and the windows that use the numbers start on what was held.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/catalog/catalog_frame.h"
#include "app/catalog/catalog_window.h"
#include "app/catalog/thumbnail_cache.h"
#include "app/child/child_window.h"
#include "app/dialogs/options_dialog.h"
#include "app/settings/form_storage1.h"
#include "app/settings/main_settings.h"
#include "components/controls/kv_spin.h"
#include "components/speedbar/speed_bar.h"
#include "imaging/model/parallel_rows.h"
#include "main_window_fixture.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/paths.h"
#include "platform/system/registry.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/input_synth.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/std_controls.h"

namespace kv {
namespace {

class StoredRanges : public test::TStartedMainWindowTest {
 protected:
  void TearDown() override {
    Form.reset();
    tcache().SetImageSize(100, 70);
    TStartedMainWindowTest::TearDown();
  }
  // Writes the main window's stored values as a settings file holds them (text).
  void Store(std::initializer_list<std::pair<const char*, const char*>> Values) {
    Tform1 probe(nullptr);
    const std::string section = probe.Formstorage1->IniSection();
    TRegIniFile r(ProgramStorageKey);
    for (const auto& [name, text] : Values) r.WriteString(section, name, text);
    r.WriteString(section, "NoWelcome", "True");
  }
};

struct TRangeCase {
  const char* Name;
  const char* Stored;
  double Held;
};

// The ranges are those of the options dialog's fields and lists; Userunit, which
// no dialog edits, any positive number.
const TRangeCase kRangeCases[] = {
    {"maxundo", "2147483647", 1000},
    {"maxundo", "-5", 0},
    {"maxundo", "viele", 1},  // no number: the default stays
    {"undomode", "-9", 0},
    {"undomode", "247", 2},
    {"Rulertyp", "99", 7},
    {"Rulertyp", "-1", 0},
    {"Resolutiontyp", "2147483647", 3},
    {"CatalogWidth", "100000", 10000},
    {"CatalogHeight", "0", 1},
    {"CatalogGridsize", "2147483647", 1000},
    {"maxHistory", "99999999999999999999", 10000},
    {"CacheDisk", "-2147483648", 0},
    {"CacheMem", "1e300", 9999999},
    {"CatalogArrange", "5", 2},
    {"BrowserArrange", "-3", 0},
    {"KernelThreads", "100000", 1024},
    {"Language", "-1", 0},
    {"Userunit", "0", 0.0001},
    {"Userunit", "-7", 0.0001},
    {"Userunit", "2.54", 2.54},
};

TEST_F(StoredRanges, HostileNumbersAreHeldToTheDialogsRanges) {
  for (const TRangeCase& c : kRangeCases) {
    SCOPED_TRACE(std::string(c.Name) + "=" + c.Stored);
    Store({{c.Name, c.Stored}});
    Tform1& f = Start();
    EXPECT_DOUBLE_EQ(f.StoredFloat(c.Name), c.Held);
    if (std::string(c.Name) != "Userunit") {
      EXPECT_EQ(f.StoredInt(c.Name), int32_t(c.Held));
    }
    Form.reset();
    Pump();
  }
  // Every stored number of the main window has a range.
  for (const TMainSetting& s : MainSettings())
    if (s.Default.VarType() != varString && s.Default.VarType() != varBoolean) {
      EXPECT_TRUE(s.Ranged) << s.Name;
    }
}

TEST_F(StoredRanges, WindowsStartOnTheHeldNumbers) {
  Store({{"maxundo", "2147483647"},
         {"undomode", "-9"},
         {"Rulertyp", "99"},
         {"Resolutiontyp", "-4"},
         {"Userunit", "-1"},
         {"CatalogWidth", "100000"},
         {"CatalogHeight", "100000"},
         {"CatalogGridsize", "2147483647"},
         {"KernelThreads", "2147483647"}});
  Tform1& f = Start();
  EXPECT_EQ(KernelThreadsSetting(), 1024);

  Tchild* child = f.newwindow();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->imager1->Proc()->UndoLimit(), 1001);
  EXPECT_EQ(child->imager1->Proc()->UndoStorage(), skHeap);
  child->imager1->PictureEdited();
  const std::string status = child->StatusBar1->SimpleText();
  EXPECT_NE(status.find("(%)"), std::string::npos) << status;
  EXPECT_NE(status.find("dpi"), std::string::npos) << status;

  TFormcatalog* catalog = f.newcatalog();
  ASSERT_NE(catalog, nullptr);
  Pump();
  EXPECT_EQ(catalog->catalogframe1->GridMargin(), 1000);
  EXPECT_EQ(tcache().Width(), 10000);
  EXPECT_EQ(tcache().Height(), 10000);

  // The options dialog shows the held numbers, within its fields' ranges.
  Toptionform dialog(nullptr, f);
  EXPECT_EQ(dialog.UndoEdit->AsInteger(), 1000);
  EXPECT_EQ(dialog.UndoModeBox->ItemIndex(), 0);
  EXPECT_EQ(dialog.RulerBox->ItemIndex(), 7);
  EXPECT_EQ(dialog.CatalogWidthEdit->AsInteger(), 10000);
  EXPECT_EQ(dialog.CatalogWidthEdit->MaxValue(), 10000);
  EXPECT_EQ(dialog.GridSizeEdit->AsInteger(), 1000);
}

// Window places and speed bar layouts of the same file are held to the screen.
TEST_F(StoredRanges, PlacesOffEveryScreenAreHeldToIt) {
  {
    Tform1 probe(nullptr);
    const std::string section = probe.Formstorage1->IniSection();
    TRegIniFile r(ProgramStorageKey);
    r.WriteString(section, "PixelsPerInch", IntToStr(Screen->PixelsPerInch()));
    r.WriteString(section, "NormPos", "-2147483648,-2147483648,2147483647,2147483647");
    r.WriteString(section, "NoWelcome", "True");
    const std::string bar = section + probe.SpeedBar1->Name();
    r.WriteString(bar, "PixelsPerInch", IntToStr(Screen->PixelsPerInch()));
    r.WriteString(bar, "Width", "2147483647");
    r.WriteString(bar, "Count", "1");
    r.WriteString(bar, "Button1", "Datei1Open1,2147483647,2147483647");
  }
  Form = std::make_unique<Tform1>(nullptr);
  Form->DoCreate();
  Form->Show();
  Pump();
  EXPECT_LE(Form->Width(), Screen->Width());
  EXPECT_LE(Form->Height(), Screen->Height());
  // The bar's own wrapping may add a row to what was held; nothing near the stored numbers.
  EXPECT_LT(Form->SpeedBar1->Height(), 2 * Screen->Height());
  const TSpeedItem* open = Form->SpeedBar1->FindItemByName("Datei1Open1");
  ASSERT_NE(open, nullptr);
  EXPECT_LT(open->Left(), 2 * Screen->Width());
  EXPECT_LT(open->Top(), 2 * Screen->Height());
}

// A thumbnail size no memory holds made the catalog's paint fail, and its
// message, shown while the paint went on, brought the program down. Now the
// stored size is held; a paint that fails all the same is reported once,
// after the paint, in the program's words.
TEST_F(StoredRanges, ACatalogPaintThatFailsIsReportedOnceAfterIt) {
  Store({{"CatalogWidth", "100000"}, {"CatalogHeight", "100000"}});
  Tform1& f = Start();
  EXPECT_EQ(tcache().Width(), 10000);
  EXPECT_EQ(tcache().Height(), 10000);
  // The size the settings file asked for, set where no file is read.
  f.SetStoredInt("CatalogWidth", 100000);
  f.SetStoredInt("CatalogHeight", 100000);
  f.updateall();
  ASSERT_EQ(tcache().Width(), 100000);
  TBitmap(8, 6, pf24bit).SaveToFile(Dir + "klein.bmp");
  TFormcatalog* catalog = f.newcatalog();
  ASSERT_NE(catalog, nullptr);
  (*Dialogs)->Shown.clear();
  catalog->catalogframe1->Files().Add(Dir + "klein.bmp");
  catalog->catalogframe1->Repaint();
  TControl& grid = catalog->catalogframe1->DrawGrid1();
  for (int i = 0; i < 3; ++i) {
    grid.Invalidate();
    ASSERT_NE(GrabControl(&grid), nullptr);
    EXPECT_TRUE((*Dialogs)->Shown.empty()) << "shown during the paint";
  }
  Pump();
  ASSERT_EQ((*Dialogs)->Shown.size(), 1u);
  EXPECT_EQ((*Dialogs)->Shown[0].Text, "Nicht genügend Arbeitsspeicher.");
}

}  // namespace
}  // namespace kv
