// The edit mask: parsing, laying a value over it, and typing through it.
#include "platform/ui/mask_edit.h"

#include <algorithm>

#include "platform/rtl/date_time.h"
#include "platform/rtl/utf8.h"

namespace kv {

namespace {

// Converts to code points rather than bytes, so each index into a mask, its text or a value counts
// one character per mask position, and a multi-byte UTF-8 character takes one position.
std::u32string U32(const std::string& S) {
  std::u32string out;
  for (size_t i = 0; i < S.size();) out += utf8::Next(S, i);
  return out;
}

std::string U8(const std::u32string& S) {
  std::string out;
  for (char32_t c : S) utf8::Append(out, c);
  return out;
}

bool IsDigit(char32_t C) { return C >= '0' && C <= '9'; }
// Letters: ASCII and whatever has a case of its own beyond it.
bool IsLetter(char32_t C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
         (C >= 0xC0 && (utf8::ToUpper(C) != C || utf8::ToLower(C) != C));
}

char32_t Converted(const TMaskPosition& P, char32_t C) {
  return P.Case > 0 ? utf8::ToUpper(C) : P.Case < 0 ? utf8::ToLower(C) : C;
}

}  // namespace

TParsedMask ParseEditMask(const std::string& Mask) {
  TParsedMask m;
  const std::u32string s = U32(Mask);
  // The fields after the mask: "mask;save;blank" (a ';' escaped by '\' belongs to the mask).
  size_t end = s.size();
  std::vector<size_t> seps;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash skips the character after it, so an escaped ';' never counts as a separator.
    if (s[i] == '\\') ++i;
    else if (s[i] == ';') seps.push_back(i);
  }
  // Example: in "000;0;*" the separators are at 3 and 5, so the blank is '*', the middle field is
  // "0" and literals are left out, and the mask ends at 3; in "000;;*" the middle field is empty
  // and literals are kept.
  if (seps.size() >= 2) {
    const size_t b = seps[seps.size() - 1], v = seps[seps.size() - 2];
    if (b + 1 < s.size()) m.Blank = s[b + 1];
    m.SaveLiterals = !(b > v + 1 && s[v + 1] == '0');
    end = v;
  } else if (seps.size() == 1) {
    // With a single ';' there is no blank field, so the default blank stays.
    m.SaveLiterals = !(seps[0] + 1 < s.size() && s[seps[0] + 1] == '0');
    end = seps[0];
  }
  int8_t mode = 0;
  for (size_t i = 0; i < end; ++i) {
    const char32_t c = s[i];
    TMaskPosition p;
    // The case mode is captured before the switch, so '>' and '<' affect only the positions after
    // them and take no position themselves.
    p.Case = mode;
    switch (c) {
      case '>':
        if (i + 1 < end && s[i + 1] == '<') ++i, mode = 0;  // "<>" after ">": no conversion
        else mode = 1;
        continue;
      case '<':
        if (i + 1 < end && s[i + 1] == '>') ++i, mode = 0;
        else mode = -1;
        continue;
      case '!': m.LeadingBlanks = true; continue;
      case '\\':
        // A trailing '\' with nothing after it is dropped.
        if (++i >= end) continue;
        p.Literal = s[i];
        break;
      case 'L': case 'l': p.Class = 'L'; break;
      case 'A': case 'a': p.Class = 'A'; break;
      case 'C': case 'c': p.Class = 'C'; break;
      case '0': case '9': p.Class = '0'; break;
      case '#': p.Class = '#'; break;
      case ':': p.Literal = static_cast<unsigned char>(TimeSeparator); break;
      case '/': p.Literal = static_cast<unsigned char>(DateSeparator); break;
      case '_': p.Literal = ' '; break;
      default: p.Literal = c; break;
    }
    // Only the upper-case classes and '0' are required; 'l', 'a', 'c', '9' and '#' give optional
    // positions of the same class.
    if (p.Class) p.Required = c == 'L' || c == 'A' || c == 'C' || c == '0';
    m.Positions.push_back(p);
  }
  return m;
}

bool MaskCharFits(const TMaskPosition& P, char32_t C) {
  // Control characters never fit, and a literal position has Class 0 and fits nothing.
  if (C < 32) return false;
  switch (P.Class) {
    case 'L': return IsLetter(C);
    case 'A': return IsLetter(C) || IsDigit(C);
    case 'C': return true;
    case '0': return IsDigit(C);
    case '#': return IsDigit(C) || C == '+' || C == '-';
    default: return false;
  }
}

std::string FormatMaskText(const std::string& EditMask, const std::string& Value) {
  const TParsedMask m = ParseEditMask(EditMask);
  // An empty mask returns Value unchanged.
  if (m.Positions.empty()) return Value;
  const std::u32string v = U32(Value);
  std::u32string out;
  size_t j = 0;
  // Example with mask "000-00" and blank '_': "12345" gives "123-45", "123-45" gives the same, and
  // "12" gives "12_-__".
  for (const TMaskPosition& p : m.Positions) {
    if (p.Literal) {
      if (j < v.size() && v[j] == p.Literal) ++j;  // the value holds its literals
      out += p.Literal;
    } else if (j < v.size()) {
      const char32_t c = Converted(p, v[j++]);
      // A space in the value stands for an empty position and shows as the blank, the reverse of
      // MaskValue.
      out += c == ' ' ? m.Blank : c;
    } else {
      out += m.Blank;
    }
  }
  return U8(out);
}

// ---- TCustomMaskEdit ----

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

TCustomMaskEdit::~TCustomMaskEdit() = default;

void TCustomMaskEdit::SetEditMask(const std::string& Value) {
  if (Value == FEditMask) return;
  // The old value is read under the old mask before FMask changes, so its blanks arrive as spaces
  // and FormatMaskText lays them out as the new mask's blanks.
  const std::string old = IsMasked() ? MaskValue() : FText;
  FEditMask = Value;
  FMask = ParseEditMask(Value);
  if (IsMasked()) {
    // One character per position, literals included.
    SetMaxLength(static_cast<int32_t>(FMask.Positions.size()));
    SetText(FormatMaskText(FEditMask, old));
  } else {
    SetMaxLength(0);
    SetText(old);
  }
}

std::string TCustomMaskEdit::MaskValue() const {
  if (!IsMasked()) return FText;
  const std::u32string t = U32(FText);
  std::u32string out;
  // Example: mask "000-00;0;_" with text "12_-45" gives "12 45", and with literals kept it gives
  // "12 -45"; positions beyond a short text are left out.
  for (size_t i = 0; i < FMask.Positions.size() && i < t.size(); ++i) {
    const TMaskPosition& p = FMask.Positions[i];
    if (p.Literal) {
      if (FMask.SaveLiterals) out += p.Literal;
    } else {
      out += t[i] == FMask.Blank ? U' ' : t[i];
    }
  }
  return U8(out);
}

void TCustomMaskEdit::ValidateEdit() {
  if (!IsMasked()) return;
  const std::u32string t = U32(FText);
  for (size_t i = 0; i < FMask.Positions.size(); ++i) {
    const TMaskPosition& p = FMask.Positions[i];
    if (p.Literal || !p.Required) continue;
    // A text shorter than the mask counts as blank at the missing positions.
    if (i >= t.size() || t[i] == FMask.Blank || !MaskCharFits(p, t[i])) {
      if (HandleAllocated() && CanFocus()) SetFocus();
      // The caret is placed on the first failing position before the exception leaves.
      SetSelStart(static_cast<int32_t>(i));
      throw EDBEditError("Ungültiger Eingabewert. Mit Esc werden die Änderungen verworfen.");
    }
  }
}

int32_t TCustomMaskEdit::NextInput(int32_t Pos) const {
  // A negative Pos starts the search at 0.
  for (int32_t i = std::max(Pos, 0); i < static_cast<int32_t>(FMask.Positions.size()); ++i)
    if (!FMask.Positions[static_cast<size_t>(i)].Literal) return i;
  return -1;
}

int32_t TCustomMaskEdit::PrevInput(int32_t Pos) const {
  // Searches strictly before Pos, clamped to the mask length; for "00-00", PrevInput(3) skips the
  // literal at 2 and gives 1.
  for (int32_t i = std::min<int32_t>(Pos, static_cast<int32_t>(FMask.Positions.size())) - 1; i >= 0; --i)
    if (!FMask.Positions[static_cast<size_t>(i)].Literal) return i;
  return -1;
}

void TCustomMaskEdit::SetMaskedText(const std::u32string& Text, int32_t Caret) {
  const std::string t = U8(Text);
  // FModified is set only by a real change, which is what makes DoExit validate; the caret is
  // placed either way.
  if (t != FText) {
    FModified = true;
    SetText(t);
  }
  SetSelStart(Caret);
}

void TCustomMaskEdit::BlankRange(int32_t From, int32_t To) {
  std::u32string t = U32(FText);
  // The text is first padded with blanks to the mask length so positions past a short text can be
  // blanked; literals keep their characters, nothing shifts, and the caret goes to From.
  t.resize(FMask.Positions.size(), FMask.Blank);
  for (int32_t i = std::max(From, 0); i < To && i < static_cast<int32_t>(t.size()); ++i)
    if (!FMask.Positions[static_cast<size_t>(i)].Literal) t[static_cast<size_t>(i)] = FMask.Blank;
  SetMaskedText(t, From);
}

bool TCustomMaskEdit::TypeMasked(const std::u32string& S) {
  std::u32string t = U32(FText);
  t.resize(FMask.Positions.size(), FMask.Blank);
  // A selection is blanked first, so typing replaces it.
  const int32_t start = SelStart(), len = SelLength();
  for (int32_t i = start; i < start + len && i < static_cast<int32_t>(t.size()); ++i)
    if (!FMask.Positions[static_cast<size_t>(i)].Literal) t[static_cast<size_t>(i)] = FMask.Blank;
  int32_t pos = start;
  bool fitted = true;
  for (char32_t c : S) {
    // A typed literal jumps to its place when one follows.
    if (pos < static_cast<int32_t>(t.size()) && FMask.Positions[static_cast<size_t>(pos)].Literal == c) {
      ++pos;
      continue;
    }
    // Any other character goes to the next input position at or after pos, converted to that
    // position's case before the class check.
    const int32_t at = NextInput(pos);
    // The first character that finds no place or does not fit stops the run; the characters placed
    // before it stay in the text.
    if (at < 0) {
      fitted = false;
      break;
    }
    const TMaskPosition& p = FMask.Positions[static_cast<size_t>(at)];
    const char32_t k = Converted(p, c);
    if (!MaskCharFits(p, k)) {
      fitted = false;
      break;
    }
    t[static_cast<size_t>(at)] = k;
    pos = at + 1;
  }
  // The caret rests on the next input position (or the end).
  const int32_t next = NextInput(pos);
  // Example: with mask "000-00", caret 0 and S "12345", the digits 1 to 3 fill positions 0 to 2;
  // '4' does not match the literal '-', so NextInput(3) puts it at 4 and '5' at 5; NextInput(6) is
  // -1, so the caret ends at 6.
  SetMaskedText(t, next < 0 ? static_cast<int32_t>(t.size()) : next);
  return fitted;
}

void TCustomMaskEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  TCustomEdit::KeyDown(Key, Shift);
  // Only Delete is taken over, and the base KeyDown has already seen the key.
  if (!IsMasked() || Key != VK_DELETE || ReadOnly()) return;
  // Delete blanks the selection, or the position after the caret; nothing moves.
  if (!EditCanModify()) {
    MessageBeep(0);
  } else {
    const int32_t s = SelStart(), l = SelLength();
    BlankRange(s, l > 0 ? s + l : s + 1);
  }
  // The key is consumed even when refused, so the base edit never removes characters and shifts
  // the text.
  Key = 0;
}

void TCustomMaskEdit::KeyPress(char32_t& Key) {
  TCustomEdit::KeyPress(Key);
  if (!IsMasked() || Key == 0 || ReadOnly()) return;
  if (Key != 8 && Key < 32) return;  // Enter, Escape and the like are no typing
  const char32_t k = Key;
  Key = 0;  // the mask types it, not the window
  if (!EditCanModify()) {
    MessageBeep(0);
    return;
  }
  // Backspace blanks the selection, or else the nearest input position before the caret, and
  // BlankRange moves the caret onto it; literals are skipped.
  if (k == 8) {
    const int32_t s = SelStart(), l = SelLength();
    if (l > 0) BlankRange(s, s + l);
    else if (const int32_t p = PrevInput(s); p >= 0) BlankRange(p, p + 1);
    return;
  }
  // Every other key is typed as one character through the mask.
  if (!TypeMasked(std::u32string(1, k))) MessageBeep(0);
}

void TCustomMaskEdit::DoExit() {
  // ValidateEdit throws on a missing required position, so TCustomEdit::DoExit runs only when the
  // text passes or was not changed.
  if (IsMasked() && FModified) ValidateEdit();
  TCustomEdit::DoExit();
}

void TCustomMaskEdit::Dispatch(TMessage& Message) {
  // While masked, cut and paste are handled here and never reach TCustomEdit::Dispatch; in a
  // read-only window they go on to the base.
  if (IsMasked() && (Message.Msg == WM_CUT || Message.Msg == WM_PASTE) && !WindowReadOnly()) {
    if (!EditCanModify()) {
      MessageBeep(0);
      return;
    }
    if (Message.Msg == WM_CUT) {
      if (SelLength() == 0) return;
      // Cut copies the selection, then blanks its input positions in place instead of removing
      // characters.
      SetClipboardText(SelText());
      const int32_t s = SelStart();
      BlankRange(s, s + SelLength());
    } else if (!TypeMasked(U32(ClipboardText()))) {
      MessageBeep(0);
    }
    return;
  }
  TCustomEdit::Dispatch(Message);
}

const TPropertyTable& TCustomMaskEdit::PropertyTable() const {
  // Built once on the base class's table, adding EditMask with the empty default.
  static const auto& table = TPropertyTable::Make<TCustomMaskEdit>(TCustomEdit::PropertyTable(), [](auto& p) {
    p.String("EditMask", &TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask).Default("");
  });
  return table;
}

}  // namespace kv
