/*
 * Builds a modal font dialog with a face list, a size field, bold, italic and underline boxes, a
 * colour list and OK and Cancel buttons. The constructor lays out every control at fixed
 * positions. Execute then copies a TFont into the controls, shows the dialog modally and writes
 * the choices back into that same TFont only when OK closes it.
 */
#include "app/child/font_dialog.h"

#include "components/controls/color_font_combo.h"
#include "components/controls/kv_spin.h"
#include "platform/ui/button.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

// The label goes 3 pixels below the row's Y, so its text lines up with the 23-pixel field placed
// at that Y.
void AddFontLabel(TWinControl* Parent, int32_t Y, const char* Text) {
  auto* l = new TLabel(Parent);
  l->SetParent(Parent);
  l->SetBounds(12, Y + 3, 80, 17);
  l->SetCaption(Text);
}

// Every check box sits on row 82, so only X tells them apart.
TCheckBox* AddFontCheck(TWinControl* Parent, int32_t X, const char* Text) {
  auto* c = new TCheckBox(Parent);
  c->SetParent(Parent);
  c->SetBounds(X, 82, 100, 20);
  c->SetCaption(Text);
  return c;
}

}  // namespace

TTextFontDialog::TTextFontDialog(TComponent* AOwner) : TForm(AOwner) {
  SetName("FontDialog1");
  SetCaption("Schriftart");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(340, 180);
  AddFontLabel(this, 12, "Schriftart:");
  FaceBox = new TFontComboBox(this);
  FaceBox->SetParent(this);
  FaceBox->SetBounds(96, 12, 230, 23);
  AddFontLabel(this, 46, "Größe:");
  SizeEdit = new TKvSpinEdit(this);
  SizeEdit->SetParent(this);
  SizeEdit->SetBounds(96, 46, 70, 23);
  // The size field accepts 1 to 1000.
  SizeEdit->SetMinValue(1);
  SizeEdit->SetMaxValue(1000);
  BoldBox = AddFontCheck(this, 12, "Fett");
  ItalicBox = AddFontCheck(this, 116, "Kursiv");
  UnderlineBox = AddFontCheck(this, 220, "Unterstrichen");
  AddFontLabel(this, 110, "Farbe:");
  ColorBox = new TColorComboBox(this);
  ColorBox->SetParent(this);
  ColorBox->SetBounds(96, 110, 150, 23);
  OkButton = new TButton(this);
  OkButton->SetParent(this);
  OkButton->SetBounds(170, 146, 75, 25);
  OkButton->SetCaption("OK");
  OkButton->SetDefault(true);
  OkButton->SetModalResult(mrOk);
  CancelButton = new TButton(this);
  CancelButton->SetParent(this);
  CancelButton->SetBounds(254, 146, 75, 25);
  CancelButton->SetCaption("Abbrechen");
  CancelButton->SetCancel(true);
  CancelButton->SetModalResult(mrCancel);
}

bool TTextFontDialog::Execute(TFont& Font) {
  FaceBox->SetFontName(Font.Name());
  SizeEdit->SetValue(Font.Size());
  BoldBox->SetChecked(Font.Style().Contains(fsBold));
  ItalicBox->SetChecked(Font.Style().Contains(fsItalic));
  UnderlineBox->SetChecked(Font.Style().Contains(fsUnderline));
  ColorBox->SetColorValue(Font.Color());
  // Cancel, Escape (through SetCancel) or closing the window leaves Font untouched and returns
  // false.
  if (ShowModal() != mrOk) return false;
  // An empty face choice keeps the font's current name.
  if (!FaceBox->FontName().empty()) Font.SetName(FaceBox->FontName());
  // Sizes below 1 become 1, so a value of 0 is stored as 1.
  Font.SetSize(std::max<int32_t>(1, int32_t(SizeEdit->Value())));
  // The style starts from the font's own, so any style other than these three survives and each
  // box only adds or removes its own style.
  TFontStyles style = Font.Style();
  for (auto [box, s] : {std::pair{BoldBox, fsBold}, std::pair{ItalicBox, fsItalic}, std::pair{UnderlineBox, fsUnderline}})
    box->Checked() ? style.Include(s) : style.Exclude(s);
  Font.SetStyle(style);
  Font.SetColor(ColorBox->ColorValue());
  return true;
}

}  // namespace kv
