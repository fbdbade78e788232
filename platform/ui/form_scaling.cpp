#include "platform/ui/form_scaling.h"

#include <QtGui/QFontInfo>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/custom_edit.h"
#include "platform/ui/forms.h"
#include "platform/ui/peer.h"
#include "platform/ui/qt_app.h"
#include "platform/ui/radio_button.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

constexpr double kDesignFontHeight = 13;  // 8-point design font at 96 pixels per inch
constexpr double kDesignFontWidth = 5;    // its average character width

double GScale = 1;
bool GFromDesktop = false;
bool GActive = false;  // set by the program: forms made before keep their design

int32_t Scaled(int32_t V, double S) { return int32_t(std::lround(V * S)); }

// The desktop's font made Factor times as large.
QFont FactorFont(double Factor) {
  QFont f = QApplication::font();
  if (Factor == 1) return f;
  if (f.pixelSize() > 0) f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * Factor))));
  else f.setPointSizeF(f.pointSizeF() * Factor);
  return f;
}

// The font the windows of Control's form show.
QFont FormQFont(const TControl& Control) {
  const TCustomForm* form = GetParentForm(&Control);
  return FactorFont(form ? form->ShownFontFactor() : 1);
}

int32_t FormTextAdvance(const QFont& Font, const std::string& Text) {
  return QFontMetrics(Font).horizontalAdvance(QString::fromStdString(StripAccelerator(Text)));
}

// Every control beneath Parent with its designed bounds, parents before their children.
void CollectBounds(TWinControl& Parent, std::vector<std::pair<TControl*, TRect>>& Out) {
  for (int32_t i = 0; i < Parent.ControlCount(); ++i) {
    TControl* c = Parent.Controls(i);
    Out.emplace_back(c, c->BoundsRect());
    if (c->ScalesChildren()) continue;  // they are the control's to scale
    if (auto* w = dynamic_cast<TWinControl*>(c)) CollectBounds(*w, Out);
  }
}

// Whether Above is drawn over Below: windows over painted controls, and
// among windows the later one.
bool DrawnOver(TWinControl& Parent, TControl* Above, TControl* Below) {
  if (!dynamic_cast<TWinControl*>(Above)) return false;
  if (!dynamic_cast<TWinControl*>(Below)) return true;
  for (int32_t i = 0; i < Parent.ControlCount(); ++i) {
    if (Parent.Controls(i) == Below) return true;
    if (Parent.Controls(i) == Above) return false;
  }
  return false;
}

// A control keeps what it shows in view: its text (Need pixels from its
// left) where the text leads, its whole box where buttons or an arrow sit at
// the right (value boxes, combos) or the text is centred. A window of its
// row that starts inside that and is drawn over it (a slider beside a value
// box, laid out for a narrower box) gives way to the right, keeping its own
// right edge.
void UncoverText(TWinControl& Parent, TControl& Control, int32_t Need) {
  constexpr int32_t kGap = 4;
  constexpr int32_t kMinWidth = 8;
  const TRect box = Control.BoundsRect();
  const bool textLeads = dynamic_cast<TLabel*>(&Control) || dynamic_cast<TCheckBox*>(&Control) ||
                         dynamic_cast<TRadioButton*>(&Control);
  const int32_t shownRight = textLeads ? std::min(box.Right, box.Left + Need) : box.Right;
  for (int32_t i = 0; i < Parent.ControlCount(); ++i) {
    TControl* s = Parent.Controls(i);
    if (s == &Control || !s->Visible() || s->Align() != alNone) continue;
    const TRect r = s->BoundsRect();
    if (r.Top >= box.Bottom || r.Bottom <= box.Top || r.Left <= box.Left || r.Left >= shownRight) continue;
    if (!DrawnOver(Parent, s, &Control)) continue;
    const int32_t left = shownRight + kGap;
    if (r.Right - left >= kMinWidth) s->SetBounds(left, r.Top, r.Right - left, r.Height());
  }
}

void FitChildren(TWinControl& Parent) {
  const int32_t room = Parent.ClientWidth();
  for (int32_t i = 0; i < Parent.ControlCount(); ++i) {
    TControl* c = Parent.Controls(i);
    if (c->Align() == alNone) {
      const int32_t need = TextFitWidth(*c);
      if (need > c->Width()) c->SetWidth(std::max(c->Width(), std::min(need, room - c->Left())));
      if (need > 0) UncoverText(Parent, *c, need);
    }
    // A control that scales its children lays them out itself (a speed bar's buttons).
    if (auto* w = dynamic_cast<TWinControl*>(c); w && !w->ScalesChildren()) FitChildren(*w);
  }
}

// Whether Control's font is the design default handed down from its form.
bool FontFromPlainForm(const TControl& Control) {
  const TControl* c = &Control;
  while (c->ParentFont() && c->Parent()) c = c->Parent();
  return c->ParentFont() && dynamic_cast<const TCustomForm*>(c);
}

}  // namespace

void AssignShownFont(const TControl& Control, TFont& Out) {
  Out.Assign(Control.Font());
  if (!GActive || !FontFromPlainForm(Control)) return;
  EnsureQtApplication();
  const QFont desktop = FormQFont(Control);
  const QFontInfo shown(desktop);
  Out.SetName(shown.family().toStdString());
  Out.SetHeight(-std::max(1, shown.pixelSize()));
  TFontStyles style;
  if (shown.bold()) style.Include(fsBold);
  if (shown.italic()) style.Include(fsItalic);
  if (desktop.underline()) style.Include(fsUnderline);
  if (desktop.strikeOut()) style.Include(fsStrikeOut);
  Out.SetStyle(style);
}

double DesktopFontScale() {
  EnsureQtApplication();
  const QFontMetrics m(QApplication::font());
  const double s = std::max(m.height() / kDesignFontHeight, m.averageCharWidth() / kDesignFontWidth);
  // Quarter steps: a form does not change for a pixel of font height.
  return std::max(1.0, std::floor(s * 4 + 0.5) / 4);
}

double FormScale() {
  if (GFromDesktop) {
    GFromDesktop = false;
    GScale = DesktopFontScale();
  }
  return GScale;
}

bool FormScaling() { return GActive; }

void SetFormScale(double Scale) {
  GActive = Scale != 1 || GFromDesktop;
  GFromDesktop = false;
  GScale = std::clamp(Scale, 0.5, 4.0);
}

void UseDesktopFormScale() {
  GFromDesktop = true;
  GActive = true;
}

double ShownTextScale(const TControl& Control) {
  if (!GActive) return 1;
  // The desktop font against the design font, and a form made smaller to fit
  // the screen shows its texts smaller still.
  const TCustomForm* form = GetParentForm(&Control);
  return FormScale() * (form ? form->ShownFontFactor() : 1);
}

void ApplyShownFont(TCustomForm& Form) {
  if (!Form.Peer() || Form.ShownFontFactor() == 1) return;
  Form.Peer()->Widget()->setFont(FormQFont(Form));
}

int32_t TextFitWidth(TControl& Control) {
  const std::string& text = Control.Caption();
  QStyle* style = QApplication::style();
  const QFont font = FormQFont(Control);
  auto Advance = [&font](const std::string& Text) { return FormTextAdvance(font, Text); };
  if (auto* l = dynamic_cast<TLabel*>(&Control)) {
    if (l->AutoSize() || text.empty()) return 0;
    AssignShownFont(*l, l->Canvas().Font());
    return l->Canvas().TextExtent(StripAccelerator(text)).cx;
  }
  if (dynamic_cast<TCheckBox*>(&Control) || dynamic_cast<TRadioButton*>(&Control)) {
    if (text.empty()) return 0;
    return style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) +
           Advance(text) + 2;
  }
  if (dynamic_cast<TButton*>(&Control)) {
    if (text.empty()) return 0;
    QStyleOptionButton o;
    o.text = QString::fromStdString(StripAccelerator(text));
    o.fontMetrics = QFontMetrics(font);
    const QSize content(Advance(text), o.fontMetrics.height());
    // The style's own minimum width of push buttons does not count: only the text's room.
    return content.width() + 2 * style->pixelMetric(QStyle::PM_ButtonMargin) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
  }
  if (auto* combo = dynamic_cast<TComboBox*>(&Control)) {
    int32_t widest = 0;
    for (int32_t i = 0; i < combo->Count(); ++i) widest = std::max(widest, Advance(combo->Item(i)));
    if (!combo->Editable() || widest == 0) widest = std::max(widest, Advance(text));
    if (widest == 0) return 0;
    QStyleOptionComboBox o;
    o.editable = combo->Editable();
    o.fontMetrics = QFontMetrics(font);
    return style->sizeFromContents(QStyle::CT_ComboBox, &o, QSize(widest, o.fontMetrics.height())).width();
  }
  if (dynamic_cast<TEdit*>(&Control)) {
    // A long text (a path) scrolls in its edit; a value must show whole.
    constexpr size_t kValueLength = 16;
    if (text.empty() || text.size() > kValueLength) return 0;
    return Advance(text) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 6;
  }
  if (auto* e = dynamic_cast<TCustomEdit*>(&Control)) {
    // Spin and number edits keep buttons inside: the text has the edit rectangle.
    const std::string shown = e->ShownText();
    constexpr size_t kValueLength = 16;
    if (shown.empty() || shown.size() > kValueLength) return 0;
    const TRect r = e->EditRect();
    const int32_t buttons = r.Right > 0 ? std::max(0, e->Width() - r.Right) : 0;
    return Advance(shown) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 6 + buttons;
  }
  if (dynamic_cast<TGroupBox*>(&Control)) return text.empty() ? 0 : Advance(text) + 16;
  if (auto* own = dynamic_cast<TOwnTextFit*>(&Control)) return own->OwnTextFitWidth();
  if (auto* s = dynamic_cast<TSpeedButton*>(&Control)) {
    // Its text shows when it has no picture.
    if (text.empty() || !s->Glyph().Empty()) return 0;
    QStyleOptionToolButton o;
    o.text = QString::fromStdString(StripAccelerator(text));
    o.fontMetrics = QFontMetrics(font);
    o.toolButtonStyle = Qt::ToolButtonTextOnly;
    return style->sizeFromContents(QStyle::CT_ToolButton, &o, QSize(Advance(text), o.fontMetrics.height())).width();
  }
  return 0;
}

void ScaleForm(TCustomForm& Form, double Scale) {
  if (Scale != 1) {
    // The designed bounds are taken first and set after the form (and each
    // parent) has its new size: anchored controls would otherwise move twice.
    std::vector<std::pair<TControl*, TRect>> designed;
    CollectBounds(Form, designed);
    Form.SetClientSize(Scaled(Form.ClientWidth(), Scale), Scaled(Form.ClientHeight(), Scale));
    constexpr int32_t kDenominator = 1000;
    const int32_t numerator = Scaled(kDenominator, Scale);
    for (const auto& [c, r] : designed) {
      if (c->ScalesChildren()) {
        // It scales itself from its designed bounds, with its own sizes and children.
        c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        c->ChangeScale(numerator, kDenominator);
      } else {
        c->SetBounds(Scaled(r.Left, Scale), Scaled(r.Top, Scale), Scaled(r.Width(), Scale), Scaled(r.Height(), Scale));
      }
    }
  }
  FitChildren(Form);
}

void FitTexts(TCustomForm& Form) { FitChildren(Form); }

}  // namespace kv
