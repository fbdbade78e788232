/*
 * Parses numbers leniently, strips quotes and menu marks, cuts text, and keeps the pending
 * command-line names as one quoted string. QueuePendingNames and QueueHandedOverLine append quoted
 * items to Pending, and TakePendingName takes them from its front one at a time. The numeric
 * helpers return 0 instead of failing or dividing by a value near zero.
 */
#include "app/helpers/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "app/params/param_strings.h"
#include "app/startup/command_line.h"
#include "platform/rtl/strings.h"

namespace kv {

namespace {

size_t SkipBlanks(std::string_view S) {
  size_t i = 0;
  while (i < S.size() && (S[i] == ' ' || S[i] == '\t')) ++i;
  return i;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

std::string StripQuotes(std::string_view Text) {
  std::string r;
  r.reserve(Text.size());
  for (char c : Text)
    if (c != '"') r += c;
  return r;
}

std::string StripMenuCaption(std::string_view Caption) {
  const std::string noDots = StringReplace(Caption, "...", "", TReplaceFlags{rfReplaceAll});
  std::string r;
  for (char c : noDots)
    if (c != '&') r += c;
  return r;
}

void QueuePendingNames(std::string& Pending, const std::vector<std::string>& Names) {
  for (const std::string& name : Names) Pending += " " + QuoteCommandLineItem(name);
}

void QueueHandedOverLine(std::string& Pending, const std::string& CommandLine) {
  std::vector<std::string> items = SplitCommandLine(CommandLine);
  if (items.empty()) return;
  items.erase(items.begin());  // the program's own path
  QueuePendingNames(Pending, items);
}

bool TakePendingName(std::string& Pending, std::string& Name) {
  size_t pos = 0;
  const bool taken = NextCommandLineItem(Pending, pos, Name);
  // Whatever NextCommandLineItem consumed is cut from the front, so the next call starts at the
  // following item.
  Pending.erase(0, pos);
  return taken;
}

std::string TakeChars(std::string& Text, int32_t N) {
  std::string part;
  // An N of zero or less takes nothing and leaves Text alone; an N beyond the length takes all of
  // it.
  if (N > 0 && Text.size() < size_t(N)) {
    part.swap(Text);
  } else if (N > 0) {
    part = Text.substr(0, size_t(N));
    Text.erase(0, size_t(N));
  }
  return part;
}

std::string IntToText(int64_t N) { return std::to_string(N); }

int32_t StrToIntVal(std::string_view Text) {
  size_t i = SkipBlanks(Text);
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  int base = 10;
  // Hex is marked by "$" or "0x": " -$1F" gives -31, and "0x" with no digits after it gives 0.
  if (i < Text.size() && Text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Accumulated in 64 bits and held at the cap, so no digit string can overflow.
  constexpr int64_t Cap = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  int64_t v = 0;
  for (; i < Text.size(); ++i) {
    const int d = HexDigit(Text[i]);
    // Parsing stops at the first character that is not a digit of the base, so "12abc" gives 12.
    if (d < 0 || d >= base) break;
    v = std::min<int64_t>(v * base + d, Cap);
  }
  // The cap 2^31 negated is exactly the int32 minimum; when it stays positive, the clamp below
  // brings it down to the maximum.
  if (negative) v = -v;
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

double StrToFloatVal(std::string_view Input) {
  // A value written with the user's decimal separator reads as one written with '.'.
  std::string own(Input);
  // With ',' as the separator, "1,5" becomes "1.5"; a text that already holds a '.' is left as it
  // is.
  if (DecimalSeparator != '.' && own.find('.') == std::string::npos)
    std::replace(own.begin(), own.end(), DecimalSeparator, '.');
  const std::string_view Text = own;
  size_t i = SkipBlanks(Text);
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  // Only a number that starts with a digit or ".digit" counts (no "inf" or "nan").
  const bool digit = i < Text.size() && Text[i] >= '0' && Text[i] <= '9';
  const bool dotDigit = i + 1 < Text.size() && Text[i] == '.' && Text[i + 1] >= '0' && Text[i + 1] <= '9';
  if (!digit && !dotDigit) return 0;
  double v = 0;
  const auto r = std::from_chars(Text.data() + i, Text.data() + Text.size(), v, std::chars_format::general);
  // Out-of-range values such as "1e400" give 0.
  if (r.ec != std::errc()) return 0;
  return negative ? -v : v;
}

// When Low exceeds High, Low is returned.
int32_t ClampInt(int32_t Value, int32_t Low, int32_t High) { return Value < Low ? Low : std::min(Value, High); }

bool IsNearZero(double X) { return X > -1e-6 && X < 1e-6; }

// Example: 10 scaled from 200 to 300 gives 15; an Old near zero gives 0.
double ScaleByRatio(double X, double Old, double New) { return IsNearZero(Old) ? 0 : X * New / Old; }

double MulDivSafe(double X, double Factor, double Divisor) { return IsNearZero(Divisor) ? 0 : X * Factor / Divisor; }

}  // namespace kv
