// The filter dialog, the Filter Factory editor frame and the filter preview
// grid: opened as the main window opens them, worked through their controls,
// their previews against the filter run on the reduced copy, and OK's line
// run by the interpreter and by the program from a batch file.
#include <gtest/gtest.h>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFrame>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/actions/main_actions.h"
#include "app/batch/batch_escapes.h"
#include "app/filters/colour_pick.h"
#include "app/filters/ff_editor_frame.h"
#include "app/filters/filter_apply.h"
#include "app/filters/filter_catalogue.h"
#include "app/filters/filter_dialog.h"
#include "app/filters/filter_preview_grid.h"
#include "app/filters/user_filter_scan.h"
#include "app/main/direction_frame.h"
#include "app/tools/tool_files.h"
#include "command_fixture.h"
#include "components/controls/kv_slider.h"
#include "components/controls/kv_speed_button.h"
#include "components/controls/kv_spin.h"
#include "imaging/processing/bitmap_utils.h"
#include "imaging/processing/ff_files.h"
#include "imaging/views/imager_mview.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/system/paths.h"
#include "platform/ui/form_scaling.h"
#include "platform/ui/input_synth.h"
#include "platform/ui/peer.h"
#include "platform/ui/actions.h"
#include "platform/ui/button.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/memo.h"
#include "platform/ui/message_window.h"
#include "platform/ui/menus.h"
#include "platform/ui/page_control.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "support/outside_tools.h"
#include "support/shot_file.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;
namespace fs = std::filesystem;

// Big-endian words of a ".acf" file: a 5 x 5 kernel, the divisor, the offset.
void WriteKernelAcf(const std::string& File, const std::vector<int16_t>& Kernel, int16_t Divisor, int16_t Offset) {
  std::ofstream out(File, std::ios::binary);
  auto word = [&](int16_t v) {
    out.put(char(uint16_t(v) >> 8));
    out.put(char(uint16_t(v) & 0xFF));
  };
  for (int16_t v : Kernel) word(v);
  word(Divisor);
  word(Offset);
}

// One Filter Factory filter in a library file; controls 0 and 3 are the only ones read.
void WriteSampleFfl(const std::string& File) {
  tfflfilter lib;
  lib.SetField("Spiegel", ffkTitle, 0, 0);
  lib.SetField("Tests", ffkCategory, 0, 0);
  lib.SetField("Jemand", ffkAuthor, 0, 0);
  lib.SetField("frei", ffkCopyright, 0, 0);
  lib.SetField("255-r", ffkRed, 0, 0);
  lib.SetField("g*ctl(0)/255", ffkGreen, 0, 0);
  lib.SetField("b+ctl(3)", ffkBlue, 0, 0);
  for (int32_t c = 0; c < 8; ++c) lib.SetField("Regler " + std::to_string(c), ffkControlName, c, 0);
  lib.Save(File);
}

bool SameBitmaps(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  return CompareBitmaps(A, B);
}

const TFilterParamRow& Row(Tfilterform& D, int32_t Param) {
  const TFilterParamRow* r = D.RowOf(Param);
  if (!r) throw std::runtime_error("no row for parameter " + std::to_string(Param));
  return *r;
}

class FilterDialog : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Child = &MakeChild(400, 300, Pattern);
  }
  void TearDown() override {
    User.reset();
    CommandTest::TearDown();
  }

  // A catalogue of the user's filters: one convolution and one Filter Factory filter.
  tfilterclass& UserCatalogue() {
    if (User) return *User;
    User = std::make_unique<tfilterclass>();
    fs::create_directories(Dir + "filters/blur");
    std::vector<int16_t> k(25, 0);
    for (int i : {6, 7, 8, 11, 12, 13, 16, 17, 18}) k[size_t(i)] = 1;
    WriteKernelAcf(Dir + "filters/blur/weich.acf", k, 9, 3);
    WriteSampleFfl(Dir + "filters/spiegel.ffl");
    ScanAcfFilters(*User, Dir + "filters/", nullptr, nullptr);
    ScanFflFilters(*User, Dir + "filters/", nullptr, nullptr);
    return *User;
  }
  tfilteritem* UserItem(uint8_t Kind) {
    for (int32_t i = 0; i < UserCatalogue().Count(); ++i)
      if (UserCatalogue().Items(i)->Kind == Kind) return UserCatalogue().Items(i);
    return nullptr;
  }

  // Opens the dialog as the main window does and lets Script work it.
  std::string RunDialog(tfilterclass& Catalogue, tfilteritem* Start, std::function<void(Tfilterform&)> Script) {
    (*Dialogs)->AnswerModal([Script](TCustomForm& F) {
      Script(dynamic_cast<Tfilterform&>(F));
      return mrNone;
    });
    auto dlg = std::make_unique<Tfilterform>(nullptr);
    dlg->SourceCatalogue = &Catalogue;
    dlg->StartItem = Start;
    dlg->ShowModal();
    return dlg->CommandLine;
  }

  // What the preview must show: the reduced copy of the area, filtered with the preview's scale.
  static void ExpectPreviewIsTheFilterOnTheReducedCopy(Tfilterform& D, timagerlayer& Real, const std::string& What) {
    TBitmap reduced;
    ScaleAreaInto(Real.Bitmap(), SelectionArea(Real), D.beforeImager->ClientWidth(), D.beforeImager->ClientHeight(),
                  reduced);
    ASSERT_FALSE(reduced.Empty()) << What;
    EXPECT_TRUE(SameBitmaps(D.beforeImager->Bitmap(), reduced)) << What;
    const double scale = D.CheckBox1->Checked() ? double(reduced.Width()) / SelectionArea(Real).Width() : 1;
    TProgressRec none;
    ApplyFilterItem(reduced, *D.CurrentItem(), false, true, scale, none, 0, 0, reduced.Width(), reduced.Height());
    EXPECT_TRUE(SameBitmaps(D.afterImager->Bitmap(), reduced)) << What;
    EXPECT_FALSE(SameBitmaps(D.afterImager->Bitmap(), D.beforeImager->Bitmap())) << What << ": nothing filtered";
    EXPECT_EQ(D.PreviewError(), "") << What;
  }

  // Pumps until Done or five seconds.
  static bool WaitFor(const std::function<bool()>& Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Application->ProcessMessages();
    }
    return true;
  }

  Tchild* Child = nullptr;
  std::unique_ptr<tfilterclass> User;
};

// One filter of each kind: the preview is the filter on the reduced copy, and
// OK's line changes the picture as the filter does, in the window and when the
// program plays it from a batch file.
TEST_F(FilterDialog, PreviewAndOkLineOfEachKindOfFilter) {
  struct TCase {
    const char* What;
    std::function<tfilteritem*()> Item;
    std::function<tfilterclass&()> Catalogue;
    std::function<void(Tfilterform&)> Set;
  };
  const std::vector<TCase> cases = {
      {"built-in wave", [] { return FilterCatalogue().FindKeyword("Wave"); }, []() -> tfilterclass& { return FilterCatalogue(); },
       [](Tfilterform& D) {
         Row(D, 0).Spin->SetValue(12);   // Amplitude
         Row(D, 1).Spin->SetValue(25);   // Wellenlänge
       }},
      {"convolution", [this] { return UserItem(fkUserFilter); }, [this]() -> tfilterclass& { return UserCatalogue(); },
       nullptr},
      {"Filter Factory", [this] { return UserItem(fkFilterFactory); },
       [this]() -> tfilterclass& { return UserCatalogue(); },
       [](Tfilterform& D) {
         Row(D, 0).Spin->SetValue(100);
         Row(D, 3).Spin->SetValue(40);
       }},
  };
  SaveToolPicture(Dir + "in.bmp", Bmp());
  std::vector<std::string> job = {"Open FileName=\"" + Dir + "in.bmp\""};
  TBitmap original;
  original.Assign(&Bmp());
  TBitmap expected;
  expected.Assign(&Bmp());
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    tfilteritem* item = c.Item();
    ASSERT_NE(item, nullptr) << c.What;
    const std::string line = RunDialog(c.Catalogue(), item, [&](Tfilterform& D) {
      EXPECT_EQ(D.CurrentItem(), item) << c.What;
      if (c.Set) c.Set(D);
      ExpectPreviewIsTheFilterOnTheReducedCopy(D, *Child->imager1, c.What);
      EXPECT_TRUE(SameBitmaps(Bmp(), expected)) << c.What << ": the preview changed the picture";
      D.Button1->Click();
    });
    ASSERT_FALSE(line.empty()) << c.What;
    EXPECT_EQ(line, FilterItemToCommand(item)) << c.What;
    // The filter with the values chosen, on the whole picture.
    TProgressRec none;
    ApplyFilterItem(expected, *item, false, false, 1, none, 0, 0, expected.Width(), expected.Height());
    ASSERT_TRUE(Line(line)) << line;
    EXPECT_TRUE(SameBitmaps(Bmp(), expected)) << c.What << ": " << line;
    job.push_back(line);
  }

#ifdef KV_PROGRAM_DIR
  job.push_back("SaveAs FileName=\"" + Dir + "out.bmp\"");
  job.push_back("Quit");
  std::string text;
  for (const std::string& l : job) text += EscapeBatchLine(l) + "\r\n";
  WriteText(Dir + "job.atp", text);
  const TToolRun run = RunTool("cd " + Dir + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=" +
                               Dir + " XDG_CONFIG_HOME=" + Dir + "config HOME=" + Dir + " timeout 300 " + KV_PROGRAM_DIR +
                               "kavrelin job.atp 2>&1");
  ASSERT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Output;
  TBitmap out;
  LoadToolPicture(Dir + "out.bmp", out);
  EXPECT_TRUE(SameBitmaps(out, expected)) << "the program's batch filtered differently";
  EXPECT_FALSE(SameBitmaps(out, original));
#endif
}

// A colour row is the colour frame, an anchor row the nine-way frame: each
// writes the number the command reads and shows it again on the next opening.
TEST_F(FilterDialog, ColourAndAnchorRowsWriteTheirNumbers) {
  tfilteritem* border = ImageCatalogue().FindKeyword("StraightenBorder");
  ASSERT_NE(border, nullptr);
  std::string line = RunDialog(ImageCatalogue(), border, [&](Tfilterform& D) {
    TFramehsvform* frame = Row(D, 1).ColorFrame;
    ASSERT_NE(frame, nullptr);
    frame->SetColor(TColor(0x204060));  // blue 0x20, red 0x60
    frame->OnClick(frame);              // as after a pick in the box
    EXPECT_EQ(D.CurrentItem()->Params[1].Value, "2113632");
    D.Button1->Click();
  });
  EXPECT_NE(line.find("\"2113632\""), std::string::npos) << line;
  RunDialog(ImageCatalogue(), border, [&](Tfilterform& D) {
    EXPECT_EQ(Row(D, 1).ColorFrame->Color(), TColor(0x204060));
    D.Button2->Click();
  });

  tfilteritem* aspect = CameraCatalogue().FindKeyword("AspectRatio");
  ASSERT_NE(aspect, nullptr);
  line = RunDialog(CameraCatalogue(), aspect, [&](Tfilterform& D) {
    Tdirectionframe* anchor = Row(D, 3).Anchor;
    ASSERT_NE(anchor, nullptr);
    anchor->Buttons[8]->Click();  // bottom right
    EXPECT_EQ(D.CurrentItem()->Params[3].Value, "5");
    D.Button1->Click();
  });
  EXPECT_NE(line.find("\"5\""), std::string::npos) << line;
  RunDialog(CameraCatalogue(), aspect, [&](Tfilterform& D) {
    EXPECT_EQ(Row(D, 3).Anchor->Direction(), 5);
    D.Button2->Click();
  });
}

// Trying on the real picture: Cancel puts it back exactly; OK right after the
// try only records the line; a change after the try gives the plain line and
// the picture as it was before the try.
TEST_F(FilterDialog, TryingOnThePictureAndWhatOkAndCancelKeep) {
  tfilteritem* gamma = ColorCatalogue().FindKeyword("Gamma");
  TBitmap original;
  original.Assign(&Bmp());
  TBitmap tried;

  std::string line = RunDialog(ColorCatalogue(), gamma, [&](Tfilterform& D) {
    Row(D, 0).Spin->SetValue(0.5);
    D.checkbutton->Click();
    EXPECT_TRUE(D.AppliedInPlace());
    EXPECT_FALSE(SameBitmaps(Bmp(), original));
    tried.Assign(&Bmp());
    D.Button2->Click();
  });
  EXPECT_EQ(line, "");
  EXPECT_TRUE(SameBitmaps(Bmp(), original));

  line = RunDialog(ColorCatalogue(), gamma, [&](Tfilterform& D) {
    EXPECT_EQ(Row(D, 0).Spin->Value(), 0.5);  // the stored value came back
    D.checkbutton->Click();
    D.Button1->Click();
  });
  EXPECT_EQ(line, "AlreadyDone Effect Name=\"Gamma\" Param1=\"0.500000\"");
  EXPECT_TRUE(SameBitmaps(Bmp(), tried));
  ASSERT_TRUE(Line(line));
  EXPECT_TRUE(SameBitmaps(Bmp(), tried)) << "filtered twice";

  Fill24(Bmp(), Pattern);
  line = RunDialog(ColorCatalogue(), gamma, [&](Tfilterform& D) {
    D.checkbutton->Click();
    Row(D, 0).Spin->SetValue(2);
    D.Button1->Click();
  });
  EXPECT_EQ(line, "Effect Name=\"Gamma\" Param1=\"2.000000\"");
  EXPECT_TRUE(SameBitmaps(Bmp(), original));
}

// What was tried belongs to its tab: after a change of tab the picture is
// back as it was, and OK gives the new tab's filter to run, not a record of
// it as done while the picture held the tried one.
TEST_F(FilterDialog, ATabChangeAfterATryRunsTheNewFilter) {
  TBitmap original;
  original.Assign(&Bmp());
  const std::string line = RunDialog(ColorCatalogue(), ColorCatalogue().FindKeyword("Gamma"), [&](Tfilterform& D) {
    Row(D, 0).Spin->SetValue(0.5);
    D.checkbutton->Click();
    ASSERT_FALSE(SameBitmaps(Bmp(), original));
    int32_t invert = -1;
    for (size_t i = 0; i < D.Catalogue().size(); ++i)
      if (D.Catalogue()[i].Item->Keyword == "Invert") invert = int32_t(i);
    ASSERT_GE(invert, 0);
    ASSERT_TRUE(D.FilterParamBox->SelectPage(D.FilterParamBox->Pages(invert)));
    EXPECT_TRUE(SameBitmaps(Bmp(), original)) << "the tried filter stayed on the picture";
    D.Button1->Click();
  });
  EXPECT_EQ(line, "Effect Name=\"Invert\"");
  ASSERT_TRUE(Line(line));
  EXPECT_EQ(At(3, 4).r, 255 - Pattern(3, 4).r);
  EXPECT_EQ(At(3, 4).b, 255 - Pattern(3, 4).b);
}

// A line recorded as done changed the active picture: its window asks before
// it closes. The editor's filter, applied at OK without a line, does the same
// and can be undone.
TEST_F(FilterDialog, WorkDoneInTheDialogMarksThePictureAndCanBeUndone) {
  Child->modified = false;
  ASSERT_TRUE(Line("AlreadyDone Effect Name=\"Invert\""));
  EXPECT_TRUE(Child->modified);

  Child->modified = false;
  const int32_t undo = Child->imager1->Proc()->UndoCount();
  RunDialog(ImageCatalogue(), ImageCatalogue().FindKeyword("ManageUserFilter"), [&](Tfilterform& D) {
    ASSERT_NE(D.Editor, nullptr);
    D.Editor->RichEdit1->SetText("255-r");
    D.Button1->Click();
  });
  EXPECT_EQ(At(3, 4).r, 255 - Pattern(3, 4).r);
  EXPECT_TRUE(Child->modified);
  EXPECT_EQ(Child->imager1->Proc()->UndoCount(), undo + 1);
  Child->imager1->Undo();
  EXPECT_EQ(At(3, 4).r, Pattern(3, 4).r);
}

// A preview that lets messages run while it works holds the dialog's and
// the editor's handlers back: what they were asked meanwhile runs once it is
// over, against the library the editor has back.
TEST_F(FilterDialog, InputDuringAPreviewWaitsForIt) {
  RunDialog(ImageCatalogue(), ImageCatalogue().FindKeyword("ManageUserFilter"), [&](Tfilterform& D) {
    ASSERT_NE(D.Editor, nullptr);
    Tframeuserfilform& E = *D.Editor;
    D.mycombobox1->Select(0);  // "Max": the preview reports progress row by row
    bool during = false;
    // Delivered by the first round of messages inside the run, as typed keys are.
    const HWND input = AllocateHWnd([&](TMessage&) {
      during = FilterApplying();
      E.RichEdit1->SetText("255-r");
      E.KvSpeedButtons[1]->Click();  // "Grün"
      E.Edits[2]->SetText("Regler");
      D.mycombobox1->Select(2);  // "Min"
    });
    ASSERT_TRUE(PostMessage(input, WM_USER));
    D.ComputePreview();
    DeallocateHWnd(input);
    EXPECT_TRUE(during) << "the input did not arrive during the preview";
    EXPECT_EQ(E.Library().GetField(ffkRed, 0), "255-r");
    EXPECT_EQ(E.Library().GetField(ffkControlName, 0, 2), "Regler");
    EXPECT_EQ(E.ShownField(), ffkGreen);
    EXPECT_LT(D.beforeImager->Bitmap().Width(), Bmp().Width()) << "the choice of \"Min\" was lost";
    EXPECT_EQ(D.afterImager->Bitmap().Width(), D.beforeImager->Bitmap().Width());
    // The last preview ran with the typed formula.
    const TBGRPixel b = static_cast<const TBGRPixel*>(D.beforeImager->Bitmap().ScanLine(5))[7];
    const TBGRPixel a = static_cast<const TBGRPixel*>(D.afterImager->Bitmap().ScanLine(5))[7];
    EXPECT_EQ(a.r, 255 - b.r);
    D.Button2->Click();
  });
}

// "Standardwerte" and the editor's slider and settling timer, all waiting
// for a preview: "Ja" makes the editor anew, and what the old one still had
// queued goes with it rather than running on its freed controls.
TEST_F(FilterDialog, QueuedEditorInputGoesWithTheEditor) {
  RunDialog(ImageCatalogue(), ImageCatalogue().FindKeyword("ManageUserFilter"), [&](Tfilterform& D) {
    ASSERT_NE(D.Editor, nullptr);
    Tframeuserfilform* old = D.Editor;
    old->RichEdit1->SetText("255-r");
    D.mycombobox1->Select(0);  // "Max": the preview reports progress row by row
    bool during = false;
    std::string label;
    const HWND input = AllocateHWnd([&](TMessage&) {
      during = FilterApplying();
      D.Button7->Click();
      old->Sliders[0]->SetValue(40);
      old->Timer1->OnTimer()(old->Timer1);  // the slider's settling time is up
      label = old->ValueLabels[0]->Caption();
    });
    (*Dialogs)->Answer(IDYES);
    ASSERT_TRUE(PostMessage(input, WM_USER));
    D.ComputePreview();
    DeallocateHWnd(input);
    EXPECT_TRUE(during) << "the input did not arrive during the preview";
    EXPECT_EQ(label, "0") << "the slider was not held back";
    EXPECT_EQ((*Dialogs)->Pending(), 0u) << "\"Standardwerte\" did not ask";
    ASSERT_NE(D.Editor, nullptr);
    EXPECT_EQ(D.Editor->Library().GetField(ffkRed, 0), "r");
    EXPECT_EQ(D.Editor->Sliders[0]->Value(), 0);
    D.Button2->Click();
  });
}

// "Standardwerte" makes the editor anew: when that loses typed work it asks
// first, "Nein" (the default) keeping the formulas and "Ja" starting anew.
TEST_F(FilterDialog, DefaultsAskBeforeTheEditorsFormulasGo) {
  RunDialog(ImageCatalogue(), ImageCatalogue().FindKeyword("ManageUserFilter"), [&](Tfilterform& D) {
    ASSERT_NE(D.Editor, nullptr);
    const size_t shown = Shown().size();
    D.Button7->Click();  // nothing typed: nothing to lose, nothing asked
    EXPECT_EQ(Shown().size(), shown);

    D.Editor->RichEdit1->SetText("255-r");
    (*Dialogs)->Answer(IDNO);
    D.Button7->Click();
    ASSERT_EQ(Shown().size(), shown + 1);
    const TDialogRequest q = Shown().back();
    EXPECT_EQ(q.Kind, dkMessageBox);
    EXPECT_EQ(q.Text,
              "Die Standardwerte ersetzen den Filter im Editor,\rdie eingegebenen Formeln gehen dabei verloren.\r\r"
              "Möchten Sie fortfahren?");
    EXPECT_EQ(q.Flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(q.Flags & 0xF00, MB_DEFBUTTON2);  // unanswered, it keeps them
    EXPECT_EQ(D.Editor->Library().GetField(ffkRed, 0), "255-r");
    EXPECT_EQ(D.Editor->RichEdit1->Text(), "255-r");
    const TBGRPixel b = static_cast<const TBGRPixel*>(D.beforeImager->Bitmap().ScanLine(5))[7];
    EXPECT_EQ(static_cast<const TBGRPixel*>(D.afterImager->Bitmap().ScanLine(5))[7].r, 255 - b.r);

    (*Dialogs)->Answer(IDYES);
    D.Button7->Click();
    EXPECT_EQ(Shown().size(), shown + 2);
    ASSERT_NE(D.Editor, nullptr);
    EXPECT_EQ(D.Editor->Library().GetField(ffkRed, 0), "r");
    EXPECT_EQ(D.Editor->RichEdit1->Text(), "r");
    D.Button2->Click();
  });
}

// A preview whose filter fails says why, leaves the picture alone and keeps
// the dialog working; fixing the formula brings the preview back.
TEST_F(FilterDialog, AFailingPreviewShowsItsErrorAndTheDialogGoesOn) {
  TBitmap original;
  original.Assign(&Bmp());
  tfilteritem* editor = ImageCatalogue().FindKeyword("ManageUserFilter");
  ASSERT_NE(editor, nullptr);
  const std::string line = RunDialog(ImageCatalogue(), editor, [&](Tfilterform& D) {
    ASSERT_NE(D.Editor, nullptr);
    Tframeuserfilform& E = *D.Editor;
    E.RichEdit1->SetText("r + (g");
    EXPECT_TRUE(E.Image1->Visible());
    EXPECT_EQ(E.Label4->Caption(), std::to_string(E.ErrorPosition()));
    EXPECT_GT(E.ErrorPosition(), 0);
    EXPECT_NE(D.PreviewError(), "");
    EXPECT_EQ(D.ErrorLabel->Caption(), D.PreviewError());
    EXPECT_TRUE(SameBitmaps(D.afterImager->Bitmap(), D.beforeImager->Bitmap()));
    D.checkbutton->Click();
    EXPECT_FALSE(D.AppliedInPlace());
    EXPECT_TRUE(SameBitmaps(Bmp(), original));

    E.RichEdit1->SetText("255\r\n-r");
    EXPECT_FALSE(E.Image1->Visible());
    EXPECT_EQ(E.Library().GetField(ffkRed, 0), "255  -r");
    EXPECT_EQ(D.PreviewError(), "");
    const TBGRPixel b = static_cast<const TBGRPixel*>(D.beforeImager->Bitmap().ScanLine(5))[7];
    const TBGRPixel a = static_cast<const TBGRPixel*>(D.afterImager->Bitmap().ScanLine(5))[7];
    EXPECT_EQ(a.r, 255 - b.r);
    D.Button1->Click();
  });
  // The editor's filter is applied at once: no line is left to run.
  EXPECT_EQ(line, "");
  EXPECT_EQ(At(3, 4).r, 255 - Pattern(3, 4).r);
  EXPECT_EQ(At(3, 4).g, Pattern(3, 4).g);
}

TEST_F(FilterDialog, PanelRowsFollowTheFilter) {
  RunDialog(UserCatalogue(), UserItem(fkFilterFactory), [&](Tfilterform& D) {
    // Only the controls the formulas read get a row.
    ASSERT_EQ(D.Rows().size(), 2u);
    EXPECT_EQ(D.Rows()[0].Param, 0);
    EXPECT_EQ(D.Rows()[1].Param, 3);
    EXPECT_EQ(D.Rows()[1].Label->Caption(), "Regler 3");
    EXPECT_TRUE(D.Button4->Enabled());
    EXPECT_FALSE(D.CheckBox1->Checked());
    D.Button2->Click();
  });
  tfilteritem* combine = ColorCatalogue().FindKeyword("Combine");
  const std::string line = RunDialog(ColorCatalogue(), combine, [&](Tfilterform& D) {
    // Its category alone: the colour channel filters.
    EXPECT_EQ(D.Catalogue().size(), 7u);
    EXPECT_TRUE(D.Button5->Enabled());
    TComboBox* model = Row(D, 4).Combo;
    model->Select(model->IndexOf("CMYK"));
    EXPECT_EQ(D.Rows()[3].Label->Caption(), "Schwarz");
    EXPECT_TRUE(D.Rows()[3].Combo->Visible());
    model->Select(model->IndexOf("RGB"));
    EXPECT_EQ(D.Rows()[0].Label->Caption(), "Rot");
    EXPECT_FALSE(D.Rows()[3].Combo->Visible());
    model->Select(model->IndexOf("HSL"));
    D.previewspeedbutton->SetDown(false);
    D.Button1->Click();
  });
  // The choice is kept as its index, which is how the filter reads it.
  EXPECT_NE(line.find("Param5=\"2\""), std::string::npos) << line;

  RunDialog(ColorCatalogue(), ColorCatalogue().FindKeyword("Invert"), [&](Tfilterform& D) {
    EXPECT_TRUE(D.Rows().empty());
    EXPECT_EQ(D.Caption(), "Invertieren (Negativ)");
    EXPECT_FALSE(D.Button4->Enabled());
    D.Button2->Click();
  });
}

// Whether the value box shows its whole value: the room Qt gives the text
// is measured, not ours, and what the dialog shows where the box lies is the
// box itself (no slider or other window drawn over part of it). Why not, or "".
std::string ValueBoxCut(Tfilterform& D, TKvSpinEdit& Spin, const TBitmap& Dialog) {
  auto* e = qobject_cast<QLineEdit*>(Spin.Peer() ? Spin.Peer()->Widget() : nullptr);
  if (!e) return "no line edit";
  QStyleOptionFrame o;
  o.initFrom(e);
  o.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e) : 0;
  const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e);
  const QMargins margins = e->textMargins();
  constexpr int kLineEditMargin = 2;  // Qt's own space on either side of a line edit's text
  const int room = contents.width() - margins.left() - margins.right() - 2 * kLineEditMargin;
  const std::string text = e->text().toStdString();
  if (e->fontMetrics().horizontalAdvance(e->text()) > room) return "\"" + text + "\" is wider than its room";
  const std::unique_ptr<TBitmap> own = GrabControl(&Spin);
  if (!own) return "no picture of the box";
  const QPoint at = e->mapTo(PeerWidget(&D), QPoint(0, 0));
  int32_t differ = 0;
  for (int32_t y = 0; y < own->Height(); ++y)
    for (int32_t x = 0; x < own->Width(); ++x) {
      const int32_t dx = at.x() + x, dy = at.y() + y;
      if (dx >= Dialog.Width() || dy >= Dialog.Height()) {
        ++differ;
        continue;
      }
      const auto* a = static_cast<const uint8_t*>(own->ScanLine(y)) + x * 3;
      const auto* b = static_cast<const uint8_t*>(Dialog.ScanLine(dy)) + dx * 3;
      differ += std::memcmp(a, b, 3) != 0;
    }
  // A text cursor may blink in one picture and not in the other.
  if (differ * 20 > own->Width() * own->Height()) return "\"" + text + "\" is covered in the dialog";
  return "";
}

// At the desktop's font, and at half as large again, every page of the
// filter dialog whose rows show numbers shows each stored value whole: two
// and three digits in every value box, also in the rows made when a page is
// chosen after the dialog was scaled.
TEST_F(FilterDialog, ValueBoxesShowTheirWholeValueAtTheDesktopFont) {
  struct TScale {
    const char* Name;
    double Scale;  // 0: the desktop's
  };
  // The catalogues live as long as the process: their values go back at the end.
  std::vector<std::pair<tfilterparam*, std::string>> kept;
  for (tfilterclass* catalogue : {&FilterCatalogue(), &ImageCatalogue(), &ColorCatalogue(), &CameraCatalogue()})
    for (int32_t i = 0; i < catalogue->Count(); ++i)
      for (tfilterparam& par : catalogue->Items(i)->Params) kept.emplace_back(&par, par.Value);
  for (const TScale scale : {TScale{"desktop", 0}, TScale{"1.5", 1.5}}) {
    if (scale.Scale > 0) SetFormScale(scale.Scale);
    else UseDesktopFormScale();
    for (const char* stored : {"97", "123"}) {
      for (tfilterclass* catalogue : {&FilterCatalogue(), &ImageCatalogue(), &ColorCatalogue(), &CameraCatalogue()}) {
        std::set<std::string> categories;
        for (int32_t i = 0; i < catalogue->Count(); ++i) {
          tfilteritem* start = catalogue->Items(i);
          if (!categories.insert(start->Category).second) continue;
          // Every filter of the category is a page: the values stored for each.
          for (int32_t k = 0; k < catalogue->Count(); ++k) {
            tfilteritem& item = *catalogue->Items(k);
            if (item.Category != start->Category) continue;
            for (int32_t p = 0; p < item.ParamCount; ++p) {
              tfilterparam& par = item.Params[size_t(p)];
              if (par.Typ != fptInteger && par.Typ != fptReal) continue;
              par.Value = IntToStr(Round32(
                  std::clamp(FilterParamFloat(stored), FilterParamFloat(par.Min), FilterParamFloat(par.Max))));
            }
            StoreFilterSettings(item);
          }
          RunDialog(*catalogue, start, [&](Tfilterform& D) {
            for (int32_t page = 0; page < D.FilterParamBox->PageCount(); ++page) {
              D.FilterParamBox->SelectPage(D.FilterParamBox->Pages(page));
              Application->ProcessMessages();  // as the dialog's loop does before it paints
              const std::string where = std::string(scale.Name) + ", " + stored + ", " + D.CurrentItem()->Caption;
              const std::unique_ptr<TBitmap> shown = GrabControl(&D);
              ASSERT_NE(shown, nullptr) << where;
              for (const TFilterParamRow& r : D.Rows())
                if (r.Spin) {
                  EXPECT_EQ(ValueBoxCut(D, *r.Spin, *shown), "") << where << ", " << r.Label->Caption();
                }
              if (D.CurrentItem()->Keyword == "Wave" && std::string(stored) == "97")
                SaveShot(*shown, std::string("filter_values_wave_") + scale.Name + ".png");
            }
            D.Button2->Click();
          });
        }
      }
    }
  }
  SetFormScale(1);
  for (auto& [par, value] : kept) par->Value = value;
}

// Moving a slider quickly filters once, when it rests.
TEST_F(FilterDialog, SliderMovesSettleBeforeThePreview) {
  RunDialog(ColorCatalogue(), ColorCatalogue().FindKeyword("BrightnessContrast"), [&](Tfilterform& D) {
    const TFilterParamRow& r = Row(D, 0);
    ASSERT_NE(r.Slider, nullptr);
    TBitmap shown;
    shown.Assign(&D.afterImager->Bitmap());
    for (int32_t v : {60, 70, 80}) r.Slider->SetValue(v);
    EXPECT_EQ(r.Spin->Value(), -255 + 510 * 80 / 100.0);
    EXPECT_TRUE(SameBitmaps(D.afterImager->Bitmap(), shown)) << "filtered before the slider rested";
    EXPECT_TRUE(D.Timer1->Running());
    ASSERT_TRUE(WaitFor([&] { return !D.Timer1->Running(); }));
    EXPECT_EQ(D.CurrentItem()->Params[0].Value, "153");
    EXPECT_FALSE(SameBitmaps(D.afterImager->Bitmap(), shown));
    D.Button7->Click();  // defaults
    EXPECT_EQ(D.CurrentItem()->Params[0].Value, "0");
    EXPECT_TRUE(SameBitmaps(D.afterImager->Bitmap(), shown));
    D.Button2->Click();
  });
}

// Suggestions and the quick choice go through the grid; what is picked there
// becomes the dialog's filter and values, and cancelling changes nothing.
TEST_F(FilterDialog, SuggestionsAndQuickChoiceComeFromTheGrid) {
  tfilteritem* bc = ColorCatalogue().FindKeyword("BrightnessContrast");
  RunDialog(ColorCatalogue(), bc, [&](Tfilterform& D) {
    (*Dialogs)->AnswerModal([&](TCustomForm& F) {
      auto& grid = dynamic_cast<Tmultiform&>(F);
      EXPECT_EQ(grid.ImagerMView1->GetImageCount(), bc->RowCount);
      // Over the dialog's reduced copy, not the real picture.
      TBitmap want;
      const TBitmap& before = D.beforeImager->Bitmap();
      ScaleAreaInto(before, TRect{0, 0, before.Width(), before.Height()}, grid.ImagerMView1->ThumbWidth(),
                    grid.ImagerMView1->ThumbHeight(), want);
      EXPECT_TRUE(SameBitmaps(grid.Preview(), want));
      grid.ImagerMView1->SetSelectedImage(5);
      grid.Button1->Click();
      return mrNone;
    });
    D.Button4->Click();
    // Row 6 changes the contrast only.
    EXPECT_EQ(bc->Params[0].Value, "");
    EXPECT_EQ(bc->Params[1].Value, "20");
    EXPECT_EQ(Row(D, 1).Spin->Value(), 20);

    (*Dialogs)->AnswerModal([&](TCustomForm& F) {
      dynamic_cast<Tmultiform&>(F).Button2->Click();
      return mrNone;
    });
    D.Button5->Click();
    EXPECT_EQ(D.CurrentItem(), bc);

    (*Dialogs)->AnswerModal([&](TCustomForm& F) {
      auto& grid = dynamic_cast<Tmultiform&>(F);
      EXPECT_EQ(grid.ImagerMView1->GetImageCount(), int32_t(D.Catalogue().size()));
      grid.ImagerMView1->SetSelectedImage(2);
      grid.Button1->Click();
      return mrNone;
    });
    D.Button5->Click();
    EXPECT_EQ(D.CurrentItem(), D.Catalogue()[2].Item);
    EXPECT_EQ(D.FilterParamBox->ActivePageIndex(), 2);
    EXPECT_EQ(D.Caption(), D.Catalogue()[2].Name);
    D.Button2->Click();
  });
}

// The grid shows every filter of a category, in catalogue order, each on the
// reduced selection; index i is item i of the catalogue.
TEST_F(FilterDialog, GridShowsEveryFilterOfACategory) {
  TImagerView& view = *Child->imager1;
  view.Select(100, 50, 300, 250);
  TFilterRefs refs;
  for (const TFilterRef& r : CatalogueRefs(ColorCatalogue()))
    if (r.Item->Category == kCategoryReduce) refs.push_back(r);
  ASSERT_EQ(refs.size(), 6u);
  TBitmap original;
  original.Assign(&Bmp());
  (*Dialogs)->AnswerModal([&](TCustomForm& F) {
    auto& grid = dynamic_cast<Tmultiform&>(F);
    EXPECT_EQ(grid.ImagerMView1->GetImageCount(), int32_t(refs.size()));
    TBitmap area;
    ScaleAreaInto(Bmp(), SelectionArea(view), grid.ImagerMView1->ThumbWidth(), grid.ImagerMView1->ThumbHeight(), area);
    EXPECT_TRUE(SameBitmaps(grid.Preview(), area));
    for (size_t i = 0; i < refs.size(); ++i) {
      TBitmap want;
      want.Assign(&area);
      TProgressRec none;
      ApplyFilterItem(want, *refs[i].Item, false, true, 1, none, 0, 0, want.Width(), want.Height());
      TBitmap* thumb = grid.ImagerMView1->GetImageBitmap(int32_t(i));
      EXPECT_NE(thumb, nullptr) << refs[i].Name;
      if (!thumb) continue;
      EXPECT_TRUE(SameBitmaps(*thumb, want)) << refs[i].Name;
      grid.ImagerMView1->ImageStore().ReleaseBitmap(thumb, false);
      EXPECT_EQ(grid.Errors()[i], "") << refs[i].Name;
    }
    grid.ImagerMView1->SetSelectedImage(3);
    EXPECT_EQ(grid.NameLabel->Caption(), refs[3].Name);
    EXPECT_EQ(grid.CategoryLabel->Caption(), kCategoryReduce);
    grid.Button2->Click();
    return mrNone;
  });
  int32_t chosen = 0;
  EXPECT_EQ(ChooseFilterByPreview(view, refs, &chosen), nullptr);
  EXPECT_EQ(chosen, -1);
  EXPECT_TRUE(SameBitmaps(Bmp(), original));

  (*Dialogs)->AnswerModal([&](TCustomForm& F) {
    auto& grid = dynamic_cast<Tmultiform&>(F);
    grid.ImagerMView1->SetSelectedImage(4);
    grid.Button1->Click();
    return mrNone;
  });
  EXPECT_EQ(ChooseFilterByPreview(view, refs, &chosen), refs[4].Item);
  EXPECT_EQ(chosen, 4);

  // A filter that cannot run keeps its place, unfiltered, and the others still show.
  tfilteritem broken;
  CopyFilterItem(*ColorCatalogue().FindKeyword("Combine"), broken);
  broken.Params[0].Value = "kein Fenster";
  const TFilterRefs mixed = {{"kaputt", &broken}, refs[0]};
  Tmultiform grid(nullptr);
  grid.Source = &view;
  grid.Catalogue = mixed;
  grid.BuildThumbnails();
  ASSERT_EQ(grid.ImagerMView1->GetImageCount(), 2);
  EXPECT_NE(grid.Errors()[0].find("kein Fenster"), std::string::npos) << grid.Errors()[0];
  EXPECT_EQ(grid.Errors()[1], "");
  TBitmap* thumb = grid.ImagerMView1->GetImageBitmap(0);
  ASSERT_NE(thumb, nullptr);
  EXPECT_TRUE(SameBitmaps(*thumb, grid.Preview()));
  grid.ImagerMView1->ImageStore().ReleaseBitmap(thumb, false);
}

// Every filter menu entry and the two filter actions open their windows.
TEST_F(FilterDialog, MenuEntriesAndActionsOpenTheirWindows) {
  Form->DoCreate();  // fills the menus as at the program's start
  std::vector<TMenuItem*> entries;
  std::function<void(TMenuItem*)> collect = [&](TMenuItem* M) {
    if (!M) return;
    for (int32_t i = 0; i < M->Count(); ++i) {
      if (auto* e = dynamic_cast<tmymenuitem*>(M->Items(i)); e && e->Filter) entries.push_back(e);
      collect(M->Items(i));
    }
  };
  for (TMenuItem* m : {Form->Filter1, Form->Farben1, Form->Bild1, Form->Datei1}) collect(m);
  ASSERT_GE(entries.size(), 30u);
  for (TMenuItem* e : entries) {
    Shown().clear();
    Logged().Clear();
    const auto* entry = static_cast<tmymenuitem*>(e);
    (*Dialogs)->AnswerModal([&](TCustomForm& F) {
      auto& D = dynamic_cast<Tfilterform&>(F);
      EXPECT_EQ(D.Catalogue()[size_t(D.CurrentIndex())].Item, entry->Filter) << e->Caption();
      D.Button2->Click();
      return mrNone;
    });
    e->Click();
    ASSERT_EQ(Shown().size(), 1u) << e->Caption();
    EXPECT_EQ(Shown()[0].FormClass, "Tfilterform") << e->Caption();
    EXPECT_EQ(Logged().Count(), 0) << e->Caption();
  }

  auto action = [&](const char* Name) -> TAction& {
    TAction* a = MainAction(*Form, Name);
    EXPECT_NE(a, nullptr) << Name;
    return *a;
  };
  Shown().clear();
  (*Dialogs)->AnswerModal([&](TCustomForm& F) {
    auto& D = dynamic_cast<Tfilterform&>(F);
    EXPECT_EQ(int32_t(D.Catalogue().size()), FilterCatalogue().Count());
    D.FilterParamBox->SelectPage(D.FilterParamBox->Pages(0));
    D.Button1->Click();
    return mrNone;
  });
  action("FilterBrowser").Execute();
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].FormClass, "Tfilterform");
  ASSERT_GE(Logged().Count(), 1);
  EXPECT_EQ(Logged().Get(Logged().Count() - 1), FilterItemToCommand(FilterCatalogue().Items(0)));

  Shown().clear();
  (*Dialogs)->AnswerModal([&](TCustomForm& F) {
    auto& grid = dynamic_cast<Tmultiform&>(F);
    EXPECT_EQ(grid.ImagerMView1->GetImageCount(), FilterCatalogue().Count());
    grid.ImagerMView1->SetSelectedImage(1);
    grid.Button1->Click();
    return mrNone;
  });
  action("Quicklaunch").Execute();
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].FormClass, "Tmultiform");
  EXPECT_EQ(Logged().Get(Logged().Count() - 1), FilterItemToCommand(FilterCatalogue().Items(1)));
}

// The editor frame on its own: the error sign comes and goes with the
// formula, the caret goes to the error, one filter is never deleted.
TEST(FilterFactoryEditor, ErrorsFiltersAndLines) {
  EnsureQtApplication();
  Tframeuserfilform frame(nullptr);
  int32_t changes = 0;
  frame.OnFilterChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(frame.Label2->Caption(), "1/1");
  frame.RichEdit1->SetText("r + #");
  EXPECT_TRUE(frame.Image1->Visible());
  EXPECT_EQ(frame.ErrorPosition(), 5);
  EXPECT_EQ(frame.Label4->Caption(), "5");
  frame.GoToError();
  EXPECT_EQ(frame.RichEdit1->SelStart(), 4);
  frame.RichEdit1->SetText("r + 1");
  EXPECT_FALSE(frame.Image1->Visible());
  EXPECT_GT(changes, 0);

  frame.Button5->Click();  // "-" on the only filter keeps it
  EXPECT_EQ(frame.Library().Count(), 1);
  frame.Button4->Click();  // "+"
  EXPECT_EQ(frame.Library().Count(), 2);
  EXPECT_EQ(frame.Label2->Caption(), "1/2");
  frame.Button7->Click();  // ">"
  EXPECT_EQ(frame.Label2->Caption(), "2/2");
  EXPECT_EQ(frame.RichEdit1->Text(), "r + 1");

  frame.ChooseField(ffkTitle);
  EXPECT_TRUE(frame.KvSpeedButtons[3]->Down());
  EXPECT_FALSE(frame.KvSpeedButtons[0]->Down());
  frame.RichEdit1->SetText("Mein\nFilter");
  EXPECT_EQ(frame.Library().GetField(ffkTitle, 1), "Mein Filter");
  frame.Edits[2]->SetText("Stärke");
  EXPECT_EQ(frame.Library().GetField(ffkControlName, 1, 2), "Stärke");
}

// "Speichern ..." takes back what is still pending (a slider that has not
// settled) and writes a ".ffl" below "User Filter"; "Laden ..." in a new
// frame gives every field of every filter back.
using FilterFactoryEditorFiles = test::TTempFolderTest;
TEST_F(FilterFactoryEditorFiles, SavedLibraryLoadsBackTheSame) {
  EnsureQtApplication();
  SetProgramFolder(Dir);
  // The editor's dialogs start in the user's own filter folder.
  SetUserDataFolder(Dir);
  struct TRestore {
    ~TRestore() { SetUserDataFolder(""); }
  } restore;
  fs::create_directories(Dir + "User Filter");
  const std::string file = Dir + "User Filter/eigene.ffl";
  Tframeuserfilform frame(nullptr);
  frame.RichEdit1->SetText("255-r");
  frame.ChooseField(ffkGreen);
  frame.RichEdit1->SetText("g*ctl(1)/255");
  frame.ChooseField(ffkBlue);
  frame.RichEdit1->SetText("(b+\nctl(2))/2");
  frame.ChooseField(ffkTitle);
  frame.RichEdit1->SetText("Erster");
  frame.Edits[1]->SetText("Grünanteil");
  frame.Button4->Click();  // "+": a second filter, shown in front of the first
  frame.ChooseField(ffkRed);
  frame.RichEdit1->SetText("x > X/2 ? 255 : 0");
  frame.ChooseField(ffkCategory);
  frame.RichEdit1->SetText("Tests");
  frame.Sliders[3]->SetValue(7);

  std::string initialDir, pattern;
  AnswerFileDialog([&](TFileDialogSession& S) {
    initialDir = S.Request().InitialDir;
    pattern = S.FilterPattern();
    S.SetFileNameText("eigene");  // the extension comes from the dialog
    S.PressOK();
  });
  frame.Button2->Click();
  EXPECT_EQ(initialDir, Dir + "User Filter");
  EXPECT_EQ(pattern, "*.ffl");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(frame.FilesChanged());
  EXPECT_EQ(frame.Library().GetField(ffkControlValue, 0, 3), "7");

  Tframeuserfilform loaded(nullptr);
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(file);
    S.SetFileNameText("eigene.ffl");
    S.PressOK();
  });
  loaded.Button1->Click();
  EXPECT_EQ(PendingFileDialogAnswers(), 0);
  ASSERT_EQ(loaded.Library().Count(), 2);
  EXPECT_EQ(loaded.Label2->Caption(), "1/2");
  EXPECT_EQ(loaded.RichEdit1->Text(), "x > X/2 ? 255 : 0");
  EXPECT_EQ(loaded.Sliders[3]->Value(), 7);
  EXPECT_EQ(loaded.Library().GetField(ffkBlue, 1), "(b+ ctl(2))/2");
  for (int32_t n = 0; n < 2; ++n)
    for (int32_t kind = ffk8BF; kind <= ffkAlpha; ++kind)
      for (int32_t i = 0; i < (kind == ffkControlName || kind == ffkControlValue ? 8 : 1); ++i)
        EXPECT_EQ(loaded.Library().GetField(kind, n, i), frame.Library().GetField(kind, n, i))
            << "filter " << n << " field " << kind << " index " << i;
  SetProgramFolder("");
}

// A library that holds no filter opens as one new filter to write: what is
// typed there is kept and saved, not lost beside an empty library.
TEST_F(FilterFactoryEditorFiles, ALibraryWithoutFiltersOpensAsOneNewFilter) {
  EnsureQtApplication();
  for (const char* content : {"FFL1.0\r\n0\r\n", "", "FFL1.0\r\n3\r\n"}) {
    const std::string file = Dir + "leer.ffl", saved = Dir + "voll.ffl";
    WriteText(file, content);
    Tframeuserfilform frame(nullptr);
    frame.LoadLibrary(file);
    EXPECT_EQ(frame.Label2->Caption(), "1/1") << content;
    frame.RichEdit1->SetText("255-r");
    EXPECT_EQ(frame.Library().GetField(ffkRed, 0), "255-r") << content;
    frame.SaveLibrary(saved);
    tfflfilter back;
    back.Load(saved);
    EXPECT_EQ(back.Count(), 1) << content;
    EXPECT_EQ(back.GetField(ffkRed, 0), "255-r") << content;
  }
}

}  // namespace
}  // namespace kv
