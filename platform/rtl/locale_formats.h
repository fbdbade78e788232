// The number and date settings of the rtl (DecimalSeparator, ShortDateFormat
// ...) taken from the user's locale at start-up, so every caller of the
// conversions follows it. Where the locale is C or POSIX the program's own
// language, German, decides.
#pragma once
#include <string>

namespace kv {

struct TLocaleFormats {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '.';
  std::string ShortDateFormat = "dd/mm/yyyy";  // "/" stands for DateSeparator
};

// From the locale's radix character, thousands separator and strftime date
// format ("%d.%m.%Y"); what is missing or odd keeps the German setting.
TLocaleFormats LocaleFormatsFrom(const std::string& Radix, const std::string& Thousands, const std::string& DateFormat);
// The locale the environment names for numbers (LC_ALL, LC_NUMERIC, LANG) and
// dates (LC_ALL, LC_TIME, LANG); German for C, POSIX or one not installed.
TLocaleFormats SystemLocaleFormats();
void ApplyLocaleFormats(const TLocaleFormats& Formats);

}  // namespace kv
