/*
 * Builds the rtl's number and date settings from the locale that the environment names. LocaleName
 * picks the variable the C library would use, and LocaleItem reads one langinfo item through a
 * private locale_t. LocaleFormatsFrom turns the radix, the thousands separator and the strftime
 * date format into a TLocaleFormats, and keeps the German defaults for whatever it cannot use. The
 * result takes effect only once ApplyLocaleFormats copies it into the rtl's global settings.
 */
#include "platform/rtl/locale_formats.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"

namespace kv {

namespace {

// The first locale variable that is set, as the C library picks one.
std::string LocaleName(const char* Category) {
  // An empty value is skipped like an unset one; with none set, the name is "C".
  for (const char* name : {"LC_ALL", Category, "LANG"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "C";
}

// C.UTF-8 and names with a modifier after C@ count as C too, so they get the German defaults
// rather than the C locale's own items.
bool IsPlainC(const std::string& Name) {
  return Name == "C" || Name == "POSIX" || Name.rfind("C.", 0) == 0 || Name.rfind("C@", 0) == 0;
}

// One item of a locale, empty for C, POSIX or a locale not installed.
std::string LocaleItem(const std::string& Name, int Mask, nl_item Item) {
  if (IsPlainC(Name)) return {};
  locale_t loc = newlocale(Mask, Name.c_str(), locale_t(nullptr));
  if (!loc) return {};
  // The text is copied into the string before freelocale, since the text nl_langinfo_l returns
  // belongs to loc.
  std::string v = nl_langinfo_l(Item, loc);
  freelocale(loc);
  return v;
}

}  // namespace

TLocaleFormats LocaleFormatsFrom(const std::string& Radix, const std::string& Thousands, const std::string& DateFormat) {
  TLocaleFormats f;
  // Only single-byte separators fit the rtl's settings; a number needs two different ones.
  if (Radix.size() == 1) f.DecimalSeparator = Radix[0];
  // Example: Radix "." with no usable thousands separator leaves '.' twice, so the thousands
  // separator becomes ','. A multi-byte separator, such as a no-break space, is passed over in the
  // same way.
  if (Thousands.size() == 1 && Thousands[0] != f.DecimalSeparator) f.ThousandSeparator = Thousands[0];
  else if (f.ThousandSeparator == f.DecimalSeparator) f.ThousandSeparator = f.DecimalSeparator == '.' ? ',' : '.';
  if (DateFormat.empty()) return f;
  std::string format;
  char separator = 0;
  bool day = false, month = false, year = false;
  for (size_t i = 0; i < DateFormat.size(); ++i) {
    const char c = DateFormat[i];
    if (c != '%') {
      // The first non-blank literal becomes the date separator, and each of its occurrences is
      // written as '/': "%d.%m.%Y" gives "dd/mm/yyyy" with '.'. Blanks and other literals stay as
      // written.
      if (!separator && c != ' ') separator = c;
      if (c == separator) format += '/';
      else format += c;
      continue;
    }
    if (++i >= DateFormat.size()) return f;
    char spec = DateFormat[i];
    // Padding and alternative-form flags change nothing here; the conversion after them decides.
    if (spec == '-' || spec == '_' || spec == '0' || spec == 'E' || spec == 'O') {
      if (++i >= DateFormat.size()) return f;
      spec = DateFormat[i];
    }
    switch (spec) {
      case 'd': case 'e': format += "dd"; day = true; break;
      case 'm': format += "mm"; month = true; break;
      case 'Y': format += "yyyy"; year = true; break;
      case 'y': format += "yy"; year = true; break;
      // %F and %D fix their own separator and override a literal seen before them.
      case 'F': format += "yyyy/mm/dd"; separator = '-'; day = month = year = true; break;
      case 'D': format += "mm/dd/yy"; separator = '/'; day = month = year = true; break;
      default: return f;  // names of months or days: the German short date stays
    }
  }
  // A format that lacks day, month or year, or has only blanks between them ("%d %m %Y"), keeps
  // the German date whole.
  if (!day || !month || !year || !separator) return f;
  f.DateSeparator = separator;
  f.ShortDateFormat = format;
  return f;
}

TLocaleFormats SystemLocaleFormats() {
  const std::string numeric = LocaleName("LC_NUMERIC"), time = LocaleName("LC_TIME");
  return LocaleFormatsFrom(LocaleItem(numeric, LC_NUMERIC_MASK, RADIXCHAR),
                           LocaleItem(numeric, LC_NUMERIC_MASK, THOUSEP), LocaleItem(time, LC_TIME_MASK, D_FMT));
}

void ApplyLocaleFormats(const TLocaleFormats& Formats) {
  DecimalSeparator = Formats.DecimalSeparator;
  ThousandSeparator = Formats.ThousandSeparator;
  DateSeparator = Formats.DateSeparator;
  ShortDateFormat = Formats.ShortDateFormat;
}

}  // namespace kv
