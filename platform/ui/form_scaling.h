// The program's forms are laid out in pixels for a small 8-point design font
// (13 pixels high, 5 wide on average). On a desktop with a larger font their
// texts would be cut, so the layer scales each form's designed geometry by
// the desktop font against the design font when its window is first made, as
// form designers do, and then widens a control whose text still does not fit
// (never past its parent's right edge) and narrows a window of its row drawn
// over what it shows from the left. Image windows and the main frame size
// themselves and are left alone.
#pragma once
#include <cstdint>

namespace kv {

class TControl;
class TCustomForm;
class TFont;

// The desktop font against the design font: the larger of the height and the
// average width ratios, at least 1.
double DesktopFontScale();
// The scale forms are made with: 1 (as designed, the default, so layout
// tests see designed pixels) until the program asks for the desktop's.
double FormScale();
// Whether forms are scaled and fitted when made (after one of the two below).
bool FormScaling();
void SetFormScale(double Scale);  // 1 turns scaling off again
void UseDesktopFormScale();

// The font Control's own painted text shows: its Font, but the desktop's
// font (as the form's windows show) while forms follow the desktop and the
// font comes unchanged from a form that set none on purpose.
void AssignShownFont(const TControl& Control, TFont& Out);

// How much larger than designed a text drawn at a size of its own (a
// picture's caption in pixels) shows in Control's window, so that it grows
// with the texts around it: the desktop font against the design font, less
// in a form made smaller to fit the screen; 1 while forms keep their design.
double ShownTextScale(const TControl& Control);

// Gives Form's window the font it shows (a form made smaller to fit the
// screen shows a smaller one than the desktop's).
void ApplyShownFont(TCustomForm& Form);

// A control that paints its own caption (a speed button drawn by itself)
// says how wide it must be to show it whole in the font it shows.
class TOwnTextFit {
 public:
  virtual int32_t OwnTextFitWidth() = 0;

 protected:
  ~TOwnTextFit() = default;
};

// The width Control needs to show its whole text (0: nothing to fit).
int32_t TextFitWidth(TControl& Control);

// Scales Form and every control beneath it by FormScale and fits the texts.
void ScaleForm(TCustomForm& Form, double Scale);
// Widens each control beneath Form whose text would be cut, and uncovers it
// (controls added after the form was scaled).
void FitTexts(TCustomForm& Form);

}  // namespace kv
