// Small text and number helpers shared by the program's windows. Numbers are
// read without regard to the user's locale ("." is the decimal point).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The text without any double quote.
std::string StripQuotes(std::string_view Text);
// A menu caption as plain text: every "..." and then every "&" removed.
std::string StripMenuCaption(std::string_view Caption);
// The queue of names still to open, as a command line (JoinCommandLine), so
// that every name comes out as it went in. A second start's command line
// (its first item, the program's path, left out) is added to the end item by
// item, so a damaged line cannot swallow names queued after it.
// TakePendingName is false when only blanks are left; otherwise it has taken
// one item, which may be empty.
void QueuePendingNames(std::string& Pending, const std::vector<std::string>& Names);
void QueueHandedOverLine(std::string& Pending, const std::string& CommandLine);
bool TakePendingName(std::string& Pending, std::string& Name);
// Takes the first N bytes off Text: all of it when it is shorter, nothing when N <= 0.
std::string TakeChars(std::string& Text, int32_t N);
std::string IntToText(int64_t N);
// The leading number of the text (blanks, a sign, decimal digits or "$"/"0x"
// hexadecimal); whatever follows is ignored, text without a number gives 0,
// and a value beyond the 32-bit range is held at its end. Never raises.
int32_t StrToIntVal(std::string_view Text);
// The same for a floating-point number with "." and an optional exponent.
double StrToFloatVal(std::string_view Text);
// Low when Value < Low, else the smaller of Value and High.
int32_t ClampInt(int32_t Value, int32_t Low, int32_t High);
// -1e-6 < X < 1e-6.
bool IsNearZero(double X);
// X * New / Old; 0 when Old is near zero.
double ScaleByRatio(double X, double Old, double New);
// X * Factor / Divisor; 0 when Divisor is near zero.
double MulDivSafe(double X, double Factor, double Divisor);

}  // namespace kv
