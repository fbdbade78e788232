// The colour choice frame and dialog.
#include "app/filters/colour_pick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/form_storage1.h"
#include "components/controls/color_font_combo.h"
#include "imaging/views/hsv_box.h"
#include "components/controls/kv_spin.h"
#include "platform/graphics/color.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

// The frame's model list offers the first six models.
const char* const kModelChoices[] = {"RGB", "HSV", "HSL", "CMYK", "Lab", "YUV"};
// RangeCombo's OnChange passes the item's position as a TValueRange, and SetRange selects item
// int32_t(Value), so this list must keep the same order as the enum.
const char* const kRangeChoices[] = {"Modell", "0..255", "0..1", "0..100", "Hex"};

// Packed is 0xRRGGBB with red in bits 16 to 23; 0xFF8000, for example, gives R 255, G 128, B 0.
TColor PackedToColor(uint32_t Packed) {
  return static_cast<TColor>(RGB(uint8_t(Packed >> 16), uint8_t(Packed >> 8), uint8_t(Packed)));
}

// ColorToRGB turns system colours into plain RGB first; the result is packed as 0xRRGGBB, the
// inverse of PackedToColor.
uint32_t ColorToPacked(TColor Color) {
  const TColorRef c = ColorToRGB(Color);
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// %g drops trailing zeros, so a limit of 255.0 shows as "255" and 0.01 as "0.01".
std::string FormatNumber(double V) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", V);
  return b;
}

// The sixteen standard colours of the named-colour list, in its order.
std::vector<std::string> GermanColorNames() {
  return {"Schwarz", "Kastanienbraun", "Grün", "Oliv",    "Marineblau", "Purpur", "Blaugrün", "Grau",
          "Silber",  "Rot",            "Hellgrün", "Gelb", "Blau",      "Pink",   "Türkis",   "Weiß"};
}

// The named colour closest to Packed (squared distance in RGB; the first of
// equals), so a near-white is named "Weiß" and not left at the list's first name.
int32_t NearestNamedColor(const TColorComboBox& List, uint32_t Packed) {
  // Entries whose data is clNone or clDefault are skipped, and -1 comes back when no entry is
  // left. The strict "<" keeps the first of equal distances. Example: 0xFAFAFA against white
  // differs by 5 in each channel, a distance of 3 x 25 = 75.
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (int32_t i = 0; i < List.Count(); ++i) {
    const TColor c = static_cast<TColor>(List.ItemData(i));
    if (c == clNone || c == clDefault) continue;
    const uint32_t p = ColorToPacked(c);
    int64_t d = 0;
    for (int shift : {16, 8, 0}) {
      const int64_t delta = int64_t((p >> shift) & 0xFF) - int64_t((Packed >> shift) & 0xFF);
      d += delta * delta;
    }
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Every label starts 90 x 17; callers that need another width call SetWidth afterwards.
TLabel* AddPickLabel(TWinControl* Parent, int32_t X, int32_t Y, const std::string& Caption) {
  auto* l = new TLabel(Parent);
  l->SetParent(Parent);
  l->SetBounds(X, Y, 90, 17);
  l->SetCaption(Caption);
  return l;
}

}  // namespace

TFrameColorForm::TFrameColorForm(TComponent* AOwner) : TFrame(AOwner) {
  SetBounds(0, 0, 440, 250);
  AddPickLabel(this, 8, 10, "Farb - Modell");
  ModelCombo = new TComboBox(this);
  ModelCombo->SetParent(this);
  ModelCombo->SetBounds(110, 6, 100, 23);
  for (const char* m : kModelChoices) ModelCombo->AddItem(m);
  ModelCombo->SetItemIndex(0);
  // The model comes from the item's caption through ColorModelIndex, not from its position in the
  // list.
  ModelCombo->OnChange = [this](TObject*) {
    if (ModelCombo->ItemIndex() >= 0) SetModel(ColorModelIndex(ModelCombo->Item(ModelCombo->ItemIndex())));
  };
  AddPickLabel(this, 220, 10, "Wertebereich");
  RangeCombo = new TComboBox(this);
  RangeCombo->SetParent(this);
  RangeCombo->SetBounds(320, 6, 100, 23);
  for (const char* r : kRangeChoices) RangeCombo->AddItem(r);
  RangeCombo->SetItemIndex(0);
  RangeCombo->OnChange = [this](TObject*) {
    if (RangeCombo->ItemIndex() >= 0) SetRange(TValueRange(RangeCombo->ItemIndex()));
  };
  // There are four rows, enough for the channel count of any model in the list; row k sits at y =
  // 40 + 30k. Each edit captures its own k, so ChannelChanged knows which channel was typed in.
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t y = 40 + k * 30;
    ChannelLabels[size_t(k)] = AddPickLabel(this, 8, y + 4, "");
    MinLabels[size_t(k)] = AddPickLabel(this, 110, y + 4, "");
    MinLabels[size_t(k)]->SetWidth(60);
    auto* e = new TKvSpinEdit(this);
    e->SetParent(this);
    e->SetBounds(175, y, 100, 23);
    e->OnChange = [this, k](TObject*) { ChannelChanged(k); };
    ChannelEdits[size_t(k)] = e;
    MaxLabels[size_t(k)] = AddPickLabel(this, 285, y + 4, "");
    MaxLabels[size_t(k)]->SetWidth(45);
  }
  AddPickLabel(this, 8, 164, "HTML");
  HtmlEdit = new TEdit(this);
  HtmlEdit->SetParent(this);
  HtmlEdit->SetBounds(110, 160, 100, 23);
  HtmlEdit->OnChange = [this](TObject*) { HtmlChanged(); };
  Sample = new TPanel(this);
  Sample->SetParent(this);
  Sample->SetBounds(220, 160, 60, 60);
  Sample->SetCaption("");
  NamedColors = new TColorComboBox(this);
  NamedColors->SetParent(this);
  NamedColors->SetBounds(110, 194, 100, 23);
  NamedColors->SetColorNames(GermanColorNames());
  NamedColors->OnChange = [this](TObject*) {
    // Refresh selects the nearest named colour itself. FRefreshing stops that selection from being
    // written back, which would replace the exact colour with the named one.
    if (!FRefreshing) SetPacked(ColorToPacked(NamedColors->ColorValue()));
  };
  // Right of the channels' maximum labels, which it used to cover.
  Pages = new TPageControl(this);
  Pages->SetParent(this);
  Pages->SetBounds(335, 36, 292, 304);
  TTabSheet* one = new TTabSheet(this);
  one->SetPageControl(Pages);
  one->SetCaption("1D");
  TTabSheet* two = new TTabSheet(this);
  two->SetPageControl(Pages);
  two->SetCaption("2D");
  for (int32_t k = 0; k < 4; ++k) {
    StripLabels[size_t(k)] = AddPickLabel(one, 4, 6 + k * 40, "");
    auto* strip = new TImage(this);
    strip->SetParent(one);
    strip->SetBounds(4, 24 + k * 40, 256, 17);
    strip->OnMouseDown = [this, k](TObject*, TMouseButton, TShiftState, int32_t X, int32_t) {
      // FDragging records which control holds the mouse: 0 to 3 a strip, 4 the bar, 5 the field,
      // -1 none. Move events act only on the control that took the mouse-down.
      FDragging = k;
      StripDrag(k, X);
    };
    strip->OnMouseMove = [this, k](TObject*, TShiftState, int32_t X, int32_t) {
      if (FDragging == k) StripDrag(k, X);
    };
    strip->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { FDragging = -1; };
    Strips[size_t(k)] = strip;
  }
  SeparateBox = new TCheckBox(this);
  SeparateBox->SetParent(one);
  SeparateBox->SetBounds(4, 186, 200, 20);
  SeparateBox->SetCaption("Kanäle trennen");
  // The checkbox only changes how StripColour paints the strips, so a redraw is enough.
  SeparateBox->OnClick = [this](TObject*) { Refresh(); };
  AddPickLabel(two, 4, 6, "Kanal");
  ChannelCombo = new TComboBox(this);
  ChannelCombo->SetParent(two);
  ChannelCombo->SetBounds(60, 2, 120, 23);
  ChannelCombo->OnChange = [this](TObject*) {
    // The value is limited to 0..2, so an ItemIndex of -1 selects the first channel.
    FBarChannel = std::clamp(ChannelCombo->ItemIndex(), 0, 2);
    Refresh();
  };
  Bar = new TImage(this);
  Bar->SetParent(two);
  Bar->SetBounds(4, 30, 17, 256);
  Bar->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t Y) {
    FDragging = 4;
    BarDrag(Y);
  };
  Bar->OnMouseMove = [this](TObject*, TShiftState, int32_t, int32_t Y) {
    if (FDragging == 4) BarDrag(Y);
  };
  Bar->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { FDragging = -1; };
  Field = new TImage(this);
  Field->SetParent(two);
  Field->SetBounds(30, 30, 255, 255);
  Field->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int32_t X, int32_t Y) {
    FDragging = 5;
    FieldDrag(X, Y);
  };
  Field->OnMouseMove = [this](TObject*, TShiftState, int32_t X, int32_t Y) {
    if (FDragging == 5) FieldDrag(X, Y);
  };
  Field->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { FDragging = -1; };
  // A page is shown from the start: without one the area stayed blank.
  Pages->SetActivePage(one);
  // These bounds replace the earlier 440 x 250, which could not hold the page control at x 335
  // with width 292 (its right edge is at 627).
  SetBounds(0, 0, 630, 350);
  // SetModel runs last because it sets captions, visibility, the channel list and the ranges of
  // controls created above, and then draws.
  SetModel(cmRGB);
}

namespace {

// Writes outside the bitmap are dropped, so a cursor near an edge is simply clipped. Every bitmap
// here is pf24bit, one TBGRPixel per pixel.
void PutPixel(TBitmap& B, int32_t X, int32_t Y, TBGRPixel P) {
  if (X < 0 || Y < 0 || X >= B.Width() || Y >= B.Height()) return;
  static_cast<TBGRPixel*>(B.ScanLine(Y))[X] = P;
}

// Coordinates are clamped to the bitmap, so a cursor centre on the edge still reads a valid pixel.
TBGRPixel GetPixel(const TBitmap& B, int32_t X, int32_t Y) {
  X = std::clamp(X, 0, B.Width() - 1);
  Y = std::clamp(Y, 0, B.Height() - 1);
  return static_cast<const TBGRPixel*>(B.ScanLine(Y))[X];
}

// The outline of a 7 x 7 square around (X, Y) in the inverse of the colour
// under its centre, so that it shows on any colour.
void DrawCursor(TBitmap& B, int32_t X, int32_t Y) {
  const TBGRPixel c = GetPixel(B, X, Y);
  // Each channel is 255 minus its value, so the outline is white over black and black over white.
  const TBGRPixel inv{uint8_t(255 - c.b), uint8_t(255 - c.g), uint8_t(255 - c.r)};
  for (int32_t i = -3; i <= 3; ++i) {
    PutPixel(B, X + i, Y - 3, inv);
    PutPixel(B, X + i, Y + 3, inv);
    PutPixel(B, X - 3, Y + i, inv);
    PutPixel(B, X + 3, Y + i, inv);
  }
}

// Maps 0..1 onto 0..255 with rounding; 0.5 gives 127.5, which lround makes 128.
int32_t Place(double Normalized) { return std::clamp(int32_t(std::lround(Normalized * 255)), 0, 255); }

}  // namespace

// Only strips for the model's channels are painted; the rest stay hidden. Column x shows channel k
// at position x, with the other channels at their current values, and the cursor marks the current
// value on row 6 of the 17.
void TFrameColorForm::DrawStrips() {
  const TModelValues n = NormalizeModelValues(FValues, FModel);
  const bool separate = SeparateBox->Checked();
  for (int32_t k = 0; k < 4; ++k) {
    TImage* strip = Strips[size_t(k)];
    if (k >= ColorModelChannelCount(FModel)) continue;
    TBitmap b(256, 17, pf24bit);
    for (int32_t x = 0; x < 256; ++x) {
      const TBGRPixel p = StripColour(FValues, FModel, k, x, separate);
      for (int32_t y = 0; y < 17; ++y) PutPixel(b, x, y, p);
    }
    DrawCursor(b, Place(n[size_t(k)]), 3 + 3);
    strip->Picture().SetBitmap(&b);
  }
}

// The bar shows FBarChannel from 1 at the top to 0 at the bottom. The field spreads the other two
// channels: across to the right and up towards the top.
void TFrameColorForm::DrawField() {
  const TModelValues n = NormalizeModelValues(FValues, FModel);
  const int32_t k = FBarChannel;
  TBitmap bar(17, 256, pf24bit);
  for (int32_t y = 0; y < 256; ++y) {
    // Top is 1, bottom 0.
    const TBGRPixel p = StripColour(FValues, FModel, k, 255 - y, false);
    for (int32_t x = 0; x < 17; ++x) PutPixel(bar, x, y, p);
  }
  DrawCursor(bar, 8, 255 - Place(n[size_t(k)]));
  Bar->Picture().SetBitmap(&bar);
  TBitmap field(255, 255, pf24bit);
  for (int32_t y = 0; y < 255; ++y) {
    auto* row = static_cast<TBGRPixel*>(field.ScanLine(y));
    for (int32_t x = 0; x < 255; ++x) row[x] = FieldColour(FValues, FModel, k, x, y);
  }
  // The pairing is k 0 gives across 1 and up 2, k 1 gives 0 and 2, and k 2 gives 0 and 1.
  // FieldDrag uses the same pairing so the cursor follows the mouse.
  const int32_t across = k == 0 ? 1 : 0, up = k == 2 ? 1 : 2;
  DrawCursor(field, Place(n[size_t(across)]), 255 - Place(n[size_t(up)]));
  Field->Picture().SetBitmap(&field);
}

// Editing goes through normalized values so each channel keeps its own scale. "& 3" keeps the
// index inside the four-entry array, and Value is held to 0..1.
void TFrameColorForm::SetNormalized(int32_t Channel, double Value) {
  TModelValues n = NormalizeModelValues(FValues, FModel);
  n[size_t(Channel & 3)] = std::clamp(Value, 0.0, 1.0);
  FValues = DenormalizeModelValues(n, FModel);
}

// Strips beyond the model's channel count are hidden, so their events are ignored. X 128, for
// example, sets 128 / 255, about 0.502.
void TFrameColorForm::StripDrag(int32_t Channel, int32_t X) {
  if (Channel >= ColorModelChannelCount(FModel)) return;
  SetNormalized(Channel, std::clamp(X, 0, 255) / 255.0);
  Refresh();
}

void TFrameColorForm::BarDrag(int32_t Y) {
  // Y is inverted: the top row (Y 0) gives 1.
  SetNormalized(FBarChannel, (255 - std::clamp(Y, 0, 255)) / 255.0);
  Refresh();
}

void TFrameColorForm::FieldDrag(int32_t X, int32_t Y) {
  const int32_t k = FBarChannel;
  const int32_t across = k == 0 ? 1 : 0, up = k == 2 ? 1 : 2;
  SetNormalized(across, std::clamp(X, 0, 255) / 255.0);
  SetNormalized(up, (255 - std::clamp(Y, 0, 255)) / 255.0);
  Refresh();
}

// Converts the model values to 0xRRGGBB.
uint32_t TFrameColorForm::Packed() const {
  const TBGRPixel p = ColorFromModel(FValues, FModel);
  return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
}

void TFrameColorForm::SetPacked(uint32_t Value) {
  // Only the low 24 bits count; any byte above them is dropped.
  FValues = ColorToModel(FModel, Value & 0xFFFFFF);
  Refresh();
}

void TFrameColorForm::SetModel(TColorModel Value) {
  // The colour is taken under the old model before the switch, so the colour stays the same and
  // only its numbers change.
  const uint32_t packed = Packed();
  FModel = Value;
  FValues = ColorToModel(FModel, packed);
  for (int32_t i = 0; i < ModelCombo->Count(); ++i)
    if (ColorModelIndex(ModelCombo->Item(i)) == FModel && i != ModelCombo->ItemIndex()) ModelCombo->SetItemIndex(i);
  for (int32_t k = 0; k < 4; ++k) {
    const bool used = k < ColorModelChannelCount(FModel);
    ChannelLabels[size_t(k)]->SetCaption(ColorChannelName(FModel, k));
    for (TControl* c :
         {static_cast<TControl*>(ChannelLabels[size_t(k)]), static_cast<TControl*>(ChannelEdits[size_t(k)]),
          static_cast<TControl*>(MinLabels[size_t(k)]), static_cast<TControl*>(MaxLabels[size_t(k)])})
      c->SetVisible(used);
    StripLabels[size_t(k)]->SetCaption(ColorChannelName(FModel, k));
    StripLabels[size_t(k)]->SetVisible(used);
    Strips[size_t(k)]->SetVisible(used);
  }
  // The bar channel is saved before the list is rebuilt with the new channel names, then
  // reselected.
  const int32_t barChannel = FBarChannel;
  ChannelCombo->ClearItems();
  for (int32_t k = 0; k < 3; ++k) ChannelCombo->AddItem(ColorChannelName(FModel, k));
  FBarChannel = std::clamp(barChannel, 0, 2);
  ChannelCombo->SetItemIndex(FBarChannel);
  // Channel limits depend on the model, so the range is applied again; SetRange also redraws.
  SetRange(FRange);
}

double TFrameColorForm::ChannelMin(int32_t Channel) const {
  // Only the model's own scale has a lower bound other than 0: the value of a normalized 0.
  if (FRange != vrModel) return 0;
  return DenormalizeModelValues({0, 0, 0, 0}, FModel)[size_t(Channel & 3)];
}

double TFrameColorForm::ChannelMax(int32_t Channel) const {
  // Example: vr100 gives 100; vrModel gives the denormalized value of 1, which always ends up
  // above ChannelMin.
  switch (FRange) {
    case vrModel: {
      const double hi = DenormalizeModelValues({1, 1, 1, 1}, FModel)[size_t(Channel & 3)];
      // A channel whose scale is its own unit still needs a span to edit.
      return hi > ChannelMin(Channel) ? hi : ChannelMin(Channel) + 1;
    }
    case vr255:
    case vrHex: return 255;
    case vrUnit: return 1;
    case vr100: return 100;
  }
  return 255;
}

void TFrameColorForm::SetRange(TValueRange Value) {
  FRange = Value;
  if (RangeCombo->ItemIndex() != int32_t(Value)) RangeCombo->SetItemIndex(int32_t(Value));
  // New limits and value types can make the edits report a change. FRefreshing keeps
  // ChannelChanged from writing those numbers back into FValues.
  FRefreshing = true;
  for (int32_t k = 0; k < 4; ++k) {
    TKvSpinEdit* e = ChannelEdits[size_t(k)];
    const double lo = ChannelMin(k), hi = ChannelMax(k);
    e->SetValueType(FRange == vrHex ? vtHex : vtFloat);
    e->SetDecimal(2);
    // Ranges up to 1, such as 0..1, step by 0.01; the others step by 1.
    e->SetIncrement(hi <= 1 ? 0.01 : 1);
    e->SetMinValue(lo);
    e->SetMaxValue(hi);
    MinLabels[size_t(k)]->SetCaption(FormatNumber(lo));
    MaxLabels[size_t(k)]->SetCaption(FormatNumber(hi));
  }
  FRefreshing = false;
  Refresh();
}

// Each edit shows lo + n x (hi - lo); in the range 0..100 a normalized 0.5 shows 50. The channel
// being typed in is skipped so its text is not rewritten.
void TFrameColorForm::Refresh() {
  FRefreshing = true;
  const TModelValues n = NormalizeModelValues(FValues, FModel);
  for (int32_t k = 0; k < ColorModelChannelCount(FModel); ++k) {
    if (k == FTypingChannel) continue;
    const double lo = ChannelMin(k), hi = ChannelMax(k);
    ChannelEdits[size_t(k)]->SetValue(lo + n[size_t(k)] * (hi - lo));
  }
  DrawStrips();
  DrawField();
  const uint32_t packed = Packed();
  Sample->SetColor(PackedToColor(packed));
  // While the HTML field is being typed in, its text is left as the user wrote it. "%06X" needs 7
  // chars, which fit the 8-byte buffer.
  if (!FTypingHtml) {
    char b[8];
    std::snprintf(b, sizeof b, "%06X", packed);
    HtmlEdit->SetText(b);
  }
  if (const int32_t named = NearestNamedColor(*NamedColors, packed); named >= 0 && named != NamedColors->ItemIndex())
    NamedColors->SetColorValue(static_cast<TColor>(NamedColors->ItemData(named)));
  FRefreshing = false;
}

// This is the inverse of Refresh's mapping: in the range 0..255, 51 gives (51 - 0) / 255 = 0.2. hi
// - lo is never 0, because ChannelMax keeps hi above lo.
void TFrameColorForm::ChannelChanged(int32_t Channel) {
  if (FRefreshing || Channel >= ColorModelChannelCount(FModel)) return;
  const double lo = ChannelMin(Channel), hi = ChannelMax(Channel);
  TModelValues n = NormalizeModelValues(FValues, FModel);
  n[size_t(Channel)] = (ChannelEdits[size_t(Channel)]->Value() - lo) / (hi - lo);
  FValues = DenormalizeModelValues(n, FModel);
  // FTypingChannel is set only for the Refresh call, so the other edits and the drawings follow
  // while this edit keeps its text.
  FTypingChannel = Channel;
  Refresh();
  FTypingChannel = -1;
}

// A leading '#' is optional, and one to six hex digits are read as a number, so "FF" gives
// 0x0000FF. Any other text is ignored and the colour stays as it was.
void TFrameColorForm::HtmlChanged() {
  if (FRefreshing) return;
  std::string t = HtmlEdit->Text();
  if (!t.empty() && t[0] == '#') t.erase(0, 1);
  if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return;
  FTypingHtml = true;
  SetPacked(uint32_t(std::stoul(t, nullptr, 16)));
  FTypingHtml = false;
}

// Ok and Cancel close the modal dialog with mrOk and mrCancel; Default and Cancel tie them to
// Enter and Esc.
TColorPickForm::TColorPickForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Farbauswahl");
  SetClientSize(630, 390);
  SetPosition(poScreenCenter);
  Frame = new TFrameColorForm(this);
  Frame->SetParent(this);
  OkButton = new TButton(this);
  OkButton->SetParent(this);
  OkButton->SetCaption("&Ok");
  OkButton->SetBounds(460, 356, 75, 25);
  OkButton->SetDefault(true);
  OkButton->SetModalResult(mrOk);
  CancelButton = new TButton(this);
  CancelButton->SetParent(this);
  CancelButton->SetCaption("Abbrechen");
  CancelButton->SetBounds(545, 356, 75, 25);
  CancelButton->SetCancel(true);
  CancelButton->SetModalResult(mrCancel);
}

// Packed is both the starting colour and the result, and it changes only when the dialog ends with
// mrOk. An empty Caption keeps "Farbauswahl". The unique_ptr frees the dialog on either path.
bool PickColor(uint32_t& Packed, const std::string& Caption) {
  auto dlg = std::make_unique<TColorPickForm>(nullptr);
  if (!Caption.empty()) dlg->SetCaption(Caption);
  dlg->Frame->SetPacked(Packed);
  if (dlg->ShowModal() != mrOk) return false;
  Packed = dlg->Frame->Packed();
  return true;
}

// The box's OnChange only repaints the sample panel. The frame's OnChange and OnClick fire on
// mouse-up, so once per drag rather than on every move.
TFramehsvform::TFramehsvform(TComponent* AOwner) : TFrame(AOwner) {
  SetBounds(0, 0, 200, 120);
  HSVBox1 = new THSVBox(this);
  HSVBox1->SetName("HSVBox1");
  HSVBox1->SetParent(this);
  HSVBox1->SetBounds(0, 0, 130, 110);
  HSVBox1->OnChange = [this](TObject*) { Panel1->SetColor(HSVBox1->Color()); };
  HSVBox1->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    if (OnChange) OnChange(this);
    if (OnClick) OnClick(this);
  };
  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetBounds(138, 0, 60, 50);
  Panel1->SetCaption("");
  Panel1->SetHint("Hier sehen Sie die gewählte Farbe.");
  Panel1->SetShowHint(true);
  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(this);
  Button1->SetBounds(138, 58, 60, 25);
  Button1->SetCaption("Wählen ...");
  Button1->SetHint("Ruft einen größeren Dialog zur Farbauswahl auf.");
  Button1->SetShowHint(true);
  Button1->OnClick = [this](TObject* S) { Button1Click(S); };
  SetColor(0);
  Formstorage1 = new tformstorage1(this);
  Formstorage1->SetName("Formstorage1");
  // The stored value "Color" is registered between BeginLoading and Loaded. It saves the current
  // colour as an integer and restores it through SetColor, with 0 as its starting value.
  Formstorage1->BeginLoading();
  FColorValue = Formstorage1->StoredValues().Add();
  FColorValue->SetName("Color");
  FColorValue->SetValue(TVariant(int32_t(0)));
  FColorValue->OnSave = [this](TObject*, TVariant& Value) { Value = TVariant(int32_t(Color())); };
  FColorValue->OnRestore = [this](TObject*, TVariant& Value) { SetColor(TColor(Value.AsInteger())); };
  Formstorage1->Loaded();
}

// The box holds the colour; Panel1 only mirrors it.
TColor TFramehsvform::Color() const { return HSVBox1->Color(); }

void TFramehsvform::SetColor(TColor Value) {
  HSVBox1->SetColor(Value);
  Panel1->SetColor(HSVBox1->Color());
}

// Changes only the stored value "Color", not the colour shown.
void TFramehsvform::SetStoredDefault(TColor Value) {
  if (FColorValue) FColorValue->SetValue(TVariant(int32_t(Value)));
}

// The colour goes through packed RGB to the larger dialog and back. On cancel nothing changes and
// OnClick is not raised. On Ok only OnClick runs, not OnChange.
void TFramehsvform::Button1Click(TObject*) {
  uint32_t packed = ColorToPacked(Color());
  if (!PickColor(packed)) return;
  SetColor(PackedToColor(packed));
  if (OnClick) OnClick(this);
}

}  // namespace kv
