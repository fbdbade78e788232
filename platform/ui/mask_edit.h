// TCustomMaskEdit: a one-line edit whose text may follow an edit mask.
//
// A mask has up to three fields separated by ';': the mask characters, then
// '0' when the literals are left out of the value (MaskValue) and anything
// else when they are kept (the default), then the blank character shown at
// empty input positions ('_' by default). Mask characters:
//   L l   a letter, required / optional     0 9  a digit, required / optional
//   A a   a letter or digit, req. / opt.    #    a digit, '+' or '-', optional
//   C c   any character, req. / opt.        :  / the time and date separators
//   >     what follows in upper case        <    in lower case;  <> neither
//   \     the next character is a literal   !    optional blanks lead, not trail
//   _     a blank literal;                  anything else is a literal.
// An empty mask leaves the edit plain. With a mask the text always holds one
// character per mask position; typing fills input positions and skips the
// literals, and leaving a modified edit checks the required positions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/custom_edit.h"

namespace kv {

KV_DECLARE_EXCEPTION(EDBEditError, Exception)

// One position of a parsed mask.
struct TMaskPosition {
  char32_t Literal = 0;   // the character shown at a literal position; 0 at an input position
  char Class = 0;         // 'L', 'A', 'C', '0' or '#' at an input position
  bool Required = false;
  int8_t Case = 0;        // 1 upper, -1 lower, 0 as typed
};

struct TParsedMask {
  std::vector<TMaskPosition> Positions;
  bool SaveLiterals = true;
  char32_t Blank = '_';
  bool LeadingBlanks = false;  // '!'
};

TParsedMask ParseEditMask(const std::string& Mask);
// Whether C may stand at an input position (after its case conversion).
bool MaskCharFits(const TMaskPosition& P, char32_t C);
// Value laid over the mask: literals at their places, Value's characters at the
// input positions in turn (a literal of Value at its own place is taken as such),
// the blank where nothing is left.
std::string FormatMaskText(const std::string& EditMask, const std::string& Value);

class TCustomMaskEdit : public TCustomEdit {
 public:
  explicit TCustomMaskEdit(TComponent* AOwner);
  ~TCustomMaskEdit() override;

  const std::string& EditMask() const { return FEditMask; }
  // Reformats the text to the new mask.
  void SetEditMask(const std::string& Value);
  bool IsMasked() const { return !FMask.Positions.empty(); }
  // The text as the mask saves it: without literals when the mask says so, blanks as spaces.
  std::string MaskValue() const;
  // EDBEditError when a required position is blank; the caret goes there.
  virtual void ValidateEdit();

  void Dispatch(TMessage& Message) override;
  const TPropertyTable& PropertyTable() const override;

 protected:
  // May typing change the text now? The edit asks before each change.
  virtual bool EditCanModify() const { return true; }
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char32_t& Key) override;
  void DoExit() override;

 private:
  // Input positions from Pos on (or, backwards, before Pos); -1 when none.
  int32_t NextInput(int32_t Pos) const;
  int32_t PrevInput(int32_t Pos) const;
  // Blanks the input positions of [From, To).
  void BlankRange(int32_t From, int32_t To);
  // Types the characters of S from the caret on, as keys would; false when one did not fit.
  bool TypeMasked(const std::u32string& S);
  void SetMaskedText(const std::u32string& Text, int32_t Caret);

  std::string FEditMask;
  TParsedMask FMask;
};

}  // namespace kv
