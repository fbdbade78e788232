// The one-line edit: its frame by border kind, its text colour, and the edit mask
// (parsing, laying values over it, typing through a shown edit).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/rtl/date_time.h"
#include "platform/ui/forms.h"
#include "platform/ui/input_synth.h"
#include "platform/ui/mask_edit.h"
#include "platform/ui/qt_app.h"

namespace kv {
namespace {

TEST(MaskEdit, ValuesLaidOverTheMask) {
  const char old = TimeSeparator;
  TimeSeparator = '.';
  struct {
    const char* Mask;
    const char* Value;
    const char* Shown;
  } cases[] = {
      {"00:00;1;_", "1230", "12.30"},       // ':' is the time separator
      {"00:00;1;_", "12.30", "12.30"},      // a value holding the literal keeps its place
      {">LL-000;1;_", "ab12", "AB-12_"},    // upper case, the blank where nothing is left
      {"<LL;0;*", "AB", "ab"},
      {"\\A00;1;*", "7", "A7*"},            // an escaped mask letter is a literal
      {"_99;1;#", "12", " 12"},             // '_' is a blank literal
      {"", "frei", "frei"},                 // no mask: the value as it is
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMaskText(c.Mask, c.Value), c.Shown) << c.Mask << " " << c.Value;
  TimeSeparator = old;

  const TParsedMask m = ParseEditMask("!>L<l#9;0;*");
  EXPECT_FALSE(m.SaveLiterals);
  EXPECT_EQ(m.Blank, U'*');
  EXPECT_TRUE(m.LeadingBlanks);
  ASSERT_EQ(m.Positions.size(), 4u);
  EXPECT_TRUE(m.Positions[0].Required);
  EXPECT_EQ(m.Positions[0].Case, 1);
  EXPECT_FALSE(m.Positions[1].Required);
  EXPECT_EQ(m.Positions[1].Case, -1);
  EXPECT_TRUE(MaskCharFits(m.Positions[2], '-'));
  EXPECT_FALSE(MaskCharFits(m.Positions[3], '-'));
  EXPECT_TRUE(MaskCharFits(m.Positions[0], U'Ä'));
}

TEST(MaskEdit, TypingFillsInputPositionsAndSkipsLiterals) {
  EnsureQtApplication();
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* e = new TCustomMaskEdit(&form);
  e->SetParent(&form);
  e->SetBounds(10, 10, 120, 21);
  form.Show();
  e->SetEditMask(">LL-000;0;_");
  EXPECT_EQ(e->Text(), "__-___");
  EXPECT_TRUE(IsStoredProp(e, "EditMask"));
  e->SetFocus();
  e->SetSelStart(0);
  SynthText(e, "1");  // no letter: refused
  EXPECT_EQ(e->Text(), "__-___");
  SynthText(e, "ab12");
  EXPECT_EQ(e->Text(), "AB-12_");
  EXPECT_EQ(e->SelStart(), 5);
  EXPECT_TRUE(e->Modified());
  EXPECT_THROW(e->ValidateEdit(), EDBEditError);  // the third digit is required
  EXPECT_EQ(e->SelStart(), 5);                    // the caret went to it
  SynthText(e, "3");
  EXPECT_EQ(e->Text(), "AB-123");
  EXPECT_EQ(e->MaskValue(), "AB123");  // literals are not saved
  EXPECT_NO_THROW(e->ValidateEdit());
  SynthText(e, "4");  // past the end: nothing
  EXPECT_EQ(e->Text(), "AB-123");

  // Backspace blanks the input before the caret, skipping the literal; Delete the one after it.
  e->SetSelStart(3);
  SynthKey(e, VK_BACK);
  EXPECT_EQ(e->Text(), "A_-123");
  e->SetSelStart(4);
  SynthKey(e, VK_DELETE);
  EXPECT_EQ(e->Text(), "A_-1_3");
  EXPECT_EQ(e->MaskValue(), "A 1 3");

  // A read-only edit types nothing; an empty mask makes the edit plain again.
  e->SetReadOnly(true);
  e->SetSelStart(1);
  SynthText(e, "z");
  EXPECT_EQ(e->Text(), "A_-1_3");
  e->SetReadOnly(false);
  e->SetEditMask("");
  EXPECT_EQ(e->Text(), "A 1 3");
  SynthText(e, "x");
  EXPECT_EQ(e->Text().size(), 6u);
}

// Counts the pixels of a colour in the edit's picture (within a small tolerance).
int32_t CountColor(const TBitmap& B, TColorRef C) {
  int32_t n = 0;
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    for (int32_t x = 0; x < B.Width(); ++x) {
      const uint8_t* p = row + 3 * x;
      if (std::abs(p[2] - GetRValue(C)) < 40 && std::abs(p[1] - GetGValue(C)) < 40 && std::abs(p[0] - GetBValue(C)) < 40)
        ++n;
    }
  }
  return n;
}

TEST(Edit, FrameByBorderKindAndTextInTheFontsColour) {
  EnsureQtApplication();
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* e = new TCustomEdit(&form);
  e->SetParent(&form);
  e->SetBounds(10, 10, 120, 24);
  e->SetText("WWWW");
  form.Show();
  EXPECT_EQ(e->ClientWidth(), 116);  // a sunken edge of 2
  e->SetCtl3D(false);
  EXPECT_EQ(e->ClientWidth(), 118);  // a flat line of 1
  auto shot = GrabControl(e);
  ASSERT_NE(shot, nullptr);
  // The flat line runs round the edge in the text colour.
  for (TPoint p : {TPoint{0, 12}, TPoint{119, 12}, TPoint{60, 0}, TPoint{60, 23}})
    EXPECT_EQ(shot->Canvas().Pixel(p.X, p.Y) & 0xFFFFFF, ColorToRGB(clWindowText) & 0xFFFFFF) << p.X << "," << p.Y;
  e->SetBorderStyle(bsNone);
  EXPECT_EQ(e->ClientWidth(), 120);
  shot = GrabControl(e);
  EXPECT_NE(shot->Canvas().Pixel(0, 12) & 0xFFFFFF, ColorToRGB(clWindowText) & 0xFFFFFF);

  e->Font().SetColor(clRed);
  shot = GrabControl(e);
  EXPECT_GT(CountColor(*shot, RGB(255, 0, 0)), 10);
  e->SetEnabled(false);
  shot = GrabControl(e);
  EXPECT_EQ(CountColor(*shot, RGB(255, 0, 0)), 0);  // disabled: grey text
  EXPECT_GT(CountColor(*shot, ColorToRGB(clGrayText)), 10);
}

}  // namespace
}  // namespace kv
