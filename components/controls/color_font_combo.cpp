// The colour and font combo boxes.
#include "components/controls/color_font_combo.h"

#include <array>

#include "components/draw_utils.h"
#include "platform/graphics/draw_text.h"
#include "platform/graphics/font_families.h"
#include "platform/rtl/strings.h"

namespace kv {

namespace {
// The sixteen basic colours in the order the list shows them. PopulateList copies them and may
// append clNone and clDefault after them.
constexpr std::array<TColor, 16> kColors = {clBlack, clMaroon, clGreen,  clOlive, clNavy, clPurple,
                                            clTeal,  clGray,   clSilver, clRed,   clLime, clYellow,
                                            clBlue,  clFuchsia, clAqua,  clWhite};
// Shown for clDefault when FColorNames gives no name for its position.
const char* const kDefaultColorName = "Vorgabe";

struct TColorName {
  TColor Color;
  const char* Name;
};
// Searched linearly by ColorToString. A colour missing from this table is written as hex text
// instead of a name.
constexpr TColorName kColorNames[] = {
    {clBlack, "clBlack"},   {clMaroon, "clMaroon"},   {clGreen, "clGreen"},       {clOlive, "clOlive"},
    {clNavy, "clNavy"},     {clPurple, "clPurple"},   {clTeal, "clTeal"},         {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"},         {clLime, "clLime"},         {clYellow, "clYellow"},
    {clBlue, "clBlue"},     {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},         {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clNone, "clNone"},     {clDefault, "clDefault"}};

// The name without the "cl" the platform's names start with.
std::string ShortColorName(TColor C) {
  // rfind with start position 0 only tests for a prefix, so "clMaroon" becomes "Maroon" while a
  // hex result such as "$..." is returned unchanged.
  const std::string s = ColorToString(C);
  return s.rfind("cl", 0) == 0 ? s.substr(2) : s;
}

// Both DrawItem methods call this first, so even an index outside the list gets its rectangle
// cleared to the highlight or window colour.
void FillItem(TCanvas& C, const TRect& R, TOwnerDrawState State) {
  C.Brush().SetStyle(bsSolid);
  C.Brush().SetColor(State.Contains(odSelected) ? clHighlight : clWindow);
  C.FillRect(R);
}
}  // namespace

std::string ColorToString(TColor Color) {
  // The first entry with an equal colour wins.
  for (const TColorName& n : kColorNames)
    if (n.Color == Color) return n.Name;
  // Fallback for unlisted colours: "$" followed by eight hex digits of the colour's 32-bit value.
  return "$" + IntToHex(static_cast<int32_t>(Color), 8);
}

// ---- TOwnerDrawComboBox ----

TOwnerDrawComboBox::TOwnerDrawComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {
  // Both combos are fixed lists whose items are drawn by DrawItem. CreateWnd and font changes keep
  // the item height matching the font.
  FStyle = csDropDownList;
  FOwnerDraw = true;
}

// Measures on a 1x1 scratch bitmap carrying the control's font, so no window is needed. "Wg" spans
// ascender and descender; a text height of 13 gives 14, and the result is never below 9.
int32_t TOwnerDrawComboBox::WantedItemHeight() {
  TBitmap b(1, 1);
  b.Canvas().Font().Assign(Font());
  return std::max(9, b.Canvas().TextHeight("Wg") + 1);
}

void TOwnerDrawComboBox::ResetItemHeight() { SetItemHeight(WantedItemHeight()); }

void TOwnerDrawComboBox::CreateWnd() {
  // The height is set before the window is created so the window starts with it.
  ResetItemHeight();
  TCustomComboBox::CreateWnd();
}

void TOwnerDrawComboBox::Dispatch(TMessage& Message) {
  TCustomComboBox::Dispatch(Message);
  // The base handles the message first; the item height then follows the new font.
  if (Message.Msg == CM_FONTCHANGED) ResetItemHeight();
}

// ---- TColorComboBox ----

TColorComboBox::TColorComboBox(TComponent* AOwner) : TOwnerDrawComboBox(AOwner) {
  // The items must exist before SetColorValue so that clBlack can be found and selected.
  PopulateList();
  SetColorValue(clBlack);
  ResetItemHeight();
}

// Each item's data holds its colour, which ColorValue, SetColorValue, Click and DrawItem read
// back; BeginUpdate and EndUpdate bracket the rebuild.
void TColorComboBox::PopulateList() {
  BeginUpdate();
  ClearItems();
  std::vector<TColor> colors(kColors.begin(), kColors.end());
  if (FOptions.Contains(coIncludeNone)) colors.push_back(clNone);
  if (FOptions.Contains(coIncludeDefault)) colors.push_back(clDefault);
  for (size_t i = 0; i < colors.size(); ++i) {
    std::string name;
    // FColorNames is indexed by position in the final list, so index 16 names clNone if
    // coIncludeNone is set, otherwise clDefault. An empty or missing entry falls back to the
    // default names.
    if (i < FColorNames.size() && !FColorNames[i].empty()) name = FColorNames[i];
    else if (colors[i] == clDefault) name = kDefaultColorName;
    else name = ShortColorName(colors[i]);
    AddItem(name, static_cast<intptr_t>(colors[i]));
  }
  EndUpdate();
}

TColor TColorComboBox::ColorValue() const {
  // In list style, or with an item selected, the stored value holds. Typed text is tried first as
  // an item name, then as a number accepted by TryStrToInt, and otherwise the stored value is
  // kept.
  if (FStyle == csDropDownList || FItemIndex >= 0) return FColorValue;
  const int32_t i = IndexOf(Text());
  if (i >= 0) return static_cast<TColor>(ItemData(i));
  int32_t n = 0;
  if (TryStrToInt(Text(), n)) return static_cast<TColor>(n);
  return FColorValue;
}

void TColorComboBox::SetColorValue(TColor Value) {
  // Returns early only while the same colour is shown selected. A value of -1 in FItemIndex forces
  // a fresh search, which SetColorNames and SetOptions rely on.
  if (Value == FColorValue && FItemIndex >= 0) return;
  FColorValue = Value;
  int32_t found = -1;
  // The loop stops at the first item with the colour.
  for (int32_t i = 0; i < Count() && found < 0; ++i)
    if (static_cast<TColor>(ItemData(i)) == Value) found = i;
  if (found >= 0) SetItemIndex(found);
  else if (FStyle == csDropDownList) SetItemIndex(-1);
  else {
    SetItemIndex(-1);
    // Editable styles show the short name, or the hex text for an unlisted colour.
    SetText(ShortColorName(Value));
  }
  // Raised whether or not the colour was found in the list.
  DoChange();
}

void TColorComboBox::SetColorNames(const std::vector<std::string>& Value) {
  FColorNames = Value;
  // The colour is kept across the rebuild. Clearing FItemIndex defeats SetColorValue's early
  // return, so the colour is searched for in the new list and OnChange fires.
  const TColor keep = FColorValue;
  PopulateList();
  FItemIndex = -1;
  SetColorValue(keep);
}

void TColorComboBox::SetDisplayNames(bool Value) {
  if (Value == FDisplayNames) return;
  FDisplayNames = Value;
  // Only the drawing changes; the items stay as they are.
  Invalidate();
}

void TColorComboBox::SetOptions(TColorComboOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  const TColor keep = FColorValue;
  PopulateList();
  FItemIndex = -1;
  SetColorValue(keep);
}

void TColorComboBox::DoChange() {
  if (OnChange) OnChange(this);
}

void TColorComboBox::Click() {
  // An item pick takes the colour from the item's data before the base click runs.
  if (FItemIndex >= 0) SetColorValue(static_cast<TColor>(ItemData(FItemIndex)));
  TOwnerDrawComboBox::Click();
}

void TColorComboBox::Change() {
  // Picking an item reported its colour in Click; typing reports a new value only.
  if (FStyle == csDropDownList || FItemIndex >= 0) return;
  // For example, typing "Red" matches the item named "Red", whose data is clRed.
  const TColor v = ColorValue();
  // Typing that leaves the value unchanged raises nothing.
  if (v == FColorValue) return;
  FColorValue = v;
  DoChange();
}

void TColorComboBox::DrawItem(TCanvas& Canvas, int32_t Index, const TRect& Rect, TOwnerDrawState State) {
  FillItem(Canvas, Rect, State);
  if (Index < 0 || Index >= Count()) return;
  const TColor color = static_cast<TColor>(ItemData(Index));
  const TColorRef rgb = ColorToRGB(color);
  // The swatch is inset by 2 px. With names shown it is 22 px wide and the text starts at Left +
  // 28; without names it runs to 3 px short of the right edge.
  TRect r{Rect.Left + 2, Rect.Top + 2, 0, Rect.Bottom - 2};
  r.Right = FDisplayNames ? r.Left + 22 : Rect.Right - 3;
  TColor frame;
  // A light colour (any channel above 192) gets a black frame. A darker one gets white when
  // selected, and otherwise a frame in its own colour.
  if (GetRValue(rgb) > 192 || GetGValue(rgb) > 192 || GetBValue(rgb) > 192) frame = clBlack;
  else frame = State.Contains(odSelected) ? clWhite : static_cast<TColor>(rgb);
  Canvas.Brush().SetColor(frame);
  // FrameRect draws with the brush colour, so the brush is set just before it.
  Canvas.FrameRect(r);
  Canvas.Brush().SetColor(static_cast<TColor>(rgb));
  // The fill sits 1 px inside the frame.
  Canvas.FillRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
  if (!FDisplayNames) return;
  Canvas.Font().Assign(Font());
  Canvas.Font().SetColor(State.Contains(odSelected) ? clHighlightText : clWindowText);
  // A clear brush keeps the text from repainting the background that FillItem drew.
  Canvas.Brush().SetStyle(bsClear);
  TRect t{Rect.Left + 28, Rect.Top, Rect.Right, Rect.Bottom};
  DrawText(Canvas, Item(Index), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

const TPropertyTable& TColorComboBox::PropertyTable() const {
  // Built once, on the first call, on top of the combo base table. Each listed property reads and
  // writes through the named getter and setter.
  static const auto& table = TPropertyTable::Make<TColorComboBox>(TCustomComboBox::PropertyTable(), [](auto& p) {
    p.Integer("ColorValue", &TColorComboBox::ColorValue, &TColorComboBox::SetColorValue);
    p.Bool("DisplayNames", &TColorComboBox::DisplayNames, &TColorComboBox::SetDisplayNames);
    p.Set("Options", &TColorComboBox::Options, &TColorComboBox::SetOptions, {"coIncludeDefault", "coIncludeNone"});
    p.Enum("Style", &TColorComboBox::Style, &TColorComboBox::SetStyle, {"csDropDown", "csSimple", "csDropDownList"});
    p.Method("OnChange");
  });
  return table;
}

// ---- symbols ----

void MakeTrueTypeSymbol(TBitmap& Bitmap) {
  // Two overlapping T's, the back one grey.
  Bitmap.SetSize(12, 12);
  // 12x12 picture on an olive ground.
  TCanvas& c = Bitmap.Canvas();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clOlive);
  c.FillRect(Rect(0, 0, 12, 12));
  // Draws one T: a 7x2 bar at the top and a 3-px-wide, 8-px-tall stem starting 2 px in.
  auto tee = [&](int32_t X, int32_t Y, TColor Color) {
    c.Brush().SetColor(Color);
    c.FillRect(Rect(X, Y, X + 7, Y + 2));
    c.FillRect(Rect(X + 2, Y, X + 5, Y + 8));
  };
  tee(0, 1, clGray);
  // The black T is drawn last, so it overlaps the grey one.
  tee(4, 3, clBlack);
}

void MakeDeviceFontSymbol(TBitmap& Bitmap) {
  // A printer: paper on top, the body below.
  Bitmap.SetSize(12, 12);
  TCanvas& c = Bitmap.Canvas();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clOlive);
  c.FillRect(Rect(0, 0, 12, 12));
  c.Brush().SetColor(clWhite);
  // The paper is a 6x5 white block with a black outline. The body is a black 12x4 band on rows 6
  // to 9, and there is a 2x1 lime dot at (9, 7).
  c.FillRect(Rect(3, 1, 9, 6));
  c.Brush().SetColor(clBlack);
  c.FrameRect(Rect(3, 1, 9, 6));
  c.FillRect(Rect(0, 6, 12, 10));
  c.Brush().SetColor(clLime);
  c.FillRect(Rect(9, 7, 11, 8));
}

// ---- TFontComboBox ----

TFontComboBox::TFontComboBox(TComponent* AOwner) : TOwnerDrawComboBox(AOwner) {
  // The symbols are made before ResetItemHeight because WantedItemHeight reads the TrueType
  // symbol's height.
  MakeTrueTypeSymbol(FTrueTypeSymbol);
  MakeDeviceFontSymbol(FDeviceSymbol);
  PopulateList();
  ResetItemHeight();
}

int32_t TFontComboBox::WantedItemHeight() {
  // A 12-px symbol keeps items at least 11 px high.
  return std::max(TOwnerDrawComboBox::WantedItemHeight(), FTrueTypeSymbol.Height() - 1);
}

void TFontComboBox::PopulateList() {
  // FSilent counts nested silencing. Change and SetFontName check it, so rebuilding the list
  // raises no OnChange.
  ++FSilent;
  BeginUpdate();
  ClearItems();
  std::vector<TFontFamilyInfo> families;
  if (FDevice == fdScreen || FDevice == fdBoth || FDevice == fdPrinter) {
    // The printer prints with the screen's families here, so both lists are one.
    families = ScreenFontFamilies();
  }
  for (const TFontFamilyInfo& f : families) {
    // Charset code used by the filters below: 2 for symbol families, 0 for Latin ones, 1 for the
    // rest.
    const uint8_t charset = f.Symbol ? 2 : (f.Latin ? 0 : 1);
    if (FOptions.Contains(foAnsiOnly) && charset != 0) continue;
    if (FOptions.Contains(foTrueTypeOnly) && !f.Outline) continue;
    if (FOptions.Contains(foFixedPitchOnly) && !f.FixedPitch) continue;
    if (FOptions.Contains(foOEMFontsOnly) && charset != 255) continue;
    if (FOptions.Contains(foNoOEMFonts) && charset == 255) continue;
    if (FOptions.Contains(foNoSymbolFonts) && charset == 2) continue;
    if (FOptions.Contains(foScalableOnly) && f.Raster) continue;
    // A family name already added is skipped, so each name appears once.
    if (IndexOf(f.Name) >= 0) continue;
    // The item data packs the bits DrawItem reads: TrueType or raster, plus NOT_SYMBOL_FONT for
    // non-symbol families.
    intptr_t bits = f.Outline ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
    if (!f.Symbol) bits |= NOT_SYMBOL_FONT;
    AddItem(f.Name, bits);
  }
  EndUpdate();
  --FSilent;
}

void TFontComboBox::Reset() {
  // Read before PopulateList clears the items.
  const std::string keep = FontName();
  PopulateList();
  // Silences SetFontName's own OnChange, so a name that survives the rebuild raises nothing.
  ++FSilent;
  SetFontName(keep);
  --FSilent;
  // Only a name that is gone is news.
  if (FontName() != keep && OnChange) OnChange(this);
}

void TFontComboBox::SetFontName(const std::string& Value) {
  // Returns early only while the same name is shown as a selected item.
  if (Value == FontName() && FItemIndex >= 0) return;
  const int32_t i = IndexOf(Value, true);
  if (i >= 0) SetItemIndex(i);
  else if (FStyle == csDropDownList) SetItemIndex(-1);
  else {
    SetItemIndex(-1);
    SetText(Value);
  }
  if (!FSilent && OnChange) OnChange(this);
}

void TFontComboBox::Dispatch(TMessage& Message) {
  TOwnerDrawComboBox::Dispatch(Message);
  // After the base handles the message, the list is rebuilt and the chosen name is kept if it is
  // still present.
  if (Message.Msg == CM_FONTCHANGE) Reset();
}

void TFontComboBox::SetDevice(TFontDevice Value) {
  if (Value == FDevice) return;
  FDevice = Value;
  Reset();
}

void TFontComboBox::SetOptions(TFontListOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  Reset();
}

void TFontComboBox::SetTrueTypeOnly(bool Value) {
  // TrueTypeOnly is a view of foTrueTypeOnly within Options. SetOptions returns early when nothing
  // changes, so setting the same value does not rebuild the list.
  TFontListOptions o = FOptions;
  if (Value) o.Include(foTrueTypeOnly);
  else o.Exclude(foTrueTypeOnly);
  SetOptions(o);
}

void TFontComboBox::SetUseFonts(bool Value) {
  if (Value == FUseFonts) return;
  FUseFonts = Value;
  // Only the drawing changes.
  Invalidate();
}

void TFontComboBox::Change() {
  // Text changes made while PopulateList or Reset runs are ignored.
  if (FSilent) return;
  // A typed name that is in the list selects it.
  if (FStyle != csDropDownList && FItemIndex < 0) {
    const int32_t i = IndexOf(Text(), true);
    if (i >= 0) SetItemIndex(i);
  }
  if (OnChange) OnChange(this);
}

void TFontComboBox::DrawItem(TCanvas& Canvas, int32_t Index, const TRect& Rect, TOwnerDrawState State) {
  FillItem(Canvas, Rect, State);
  if (Index < 0 || Index >= Count()) return;
  const intptr_t bits = ItemData(Index);
  // The TrueType bit is tested first. Items with neither bit get no picture, and their text starts
  // at Left + 20.
  const TBitmap* symbol = (bits & TRUETYPE_FONTTYPE) ? &FTrueTypeSymbol
                          : (bits & DEVICE_FONTTYPE)  ? &FDeviceSymbol
                                                      : nullptr;
  int32_t x = Rect.Left + 20;
  if (symbol) {
    // Centred vertically: a 16-px row and a 12-px symbol give Top + 2.
    DrawTransparent(Canvas, Rect.Left + 2, Rect.Top + (Rect.Height() - symbol->Height()) / 2, *symbol, clDefault);
    // The text starts 6 px after the symbol; with a 12-px symbol that is Left + 20, the same as
    // with no symbol.
    x = Rect.Left + 2 + symbol->Width() + 6;
  }
  Canvas.Font().Assign(Font());
  // Each name is drawn in its own family, except symbol families, which keep the control's font.
  if (FUseFonts && (bits & NOT_SYMBOL_FONT)) Canvas.Font().SetName(Item(Index));
  Canvas.Font().SetColor(State.Contains(odSelected) ? clHighlightText : clWindowText);
  Canvas.Brush().SetStyle(bsClear);
  TRect t{x, Rect.Top, Rect.Right, Rect.Bottom};
  DrawText(Canvas, Item(Index), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

const TPropertyTable& TFontComboBox::PropertyTable() const {
  // Built once, on the first call, on top of the combo base table, as for the colour combo.
  static const auto& table = TPropertyTable::Make<TFontComboBox>(TCustomComboBox::PropertyTable(), [](auto& p) {
    p.Enum("Device", &TFontComboBox::Device, &TFontComboBox::SetDevice, {"fdScreen", "fdPrinter", "fdBoth"});
    p.String("FontName", &TFontComboBox::FontName, &TFontComboBox::SetFontName);
    p.Set("Options", &TFontComboBox::Options, &TFontComboBox::SetOptions,
          {"foAnsiOnly", "foTrueTypeOnly", "foFixedPitchOnly", "foNoOEMFonts", "foOEMFontsOnly", "foScalableOnly",
           "foNoSymbolFonts"});
    p.Enum("Style", &TFontComboBox::Style, &TFontComboBox::SetStyle, {"csDropDown", "csSimple", "csDropDownList"});
    p.Bool("TrueTypeOnly", &TFontComboBox::TrueTypeOnly, &TFontComboBox::SetTrueTypeOnly);
    p.Bool("UseFonts", &TFontComboBox::UseFonts, &TFontComboBox::SetUseFonts);
    p.Method("OnChange");
  });
  return table;
}

}  // namespace kv
