#include "platform/rtl/locale_formats.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"

namespace kv {
namespace {

// The rtl's settings as they were, back after each case.
class LocaleFormatsTest : public ::testing::Test {
 protected:
  void TearDown() override { ApplyLocaleFormats(FOld); }
  TLocaleFormats FOld{DecimalSeparator, ThousandSeparator, DateSeparator, ShortDateFormat};
};

TEST_F(LocaleFormatsTest, NumbersAndDatesFollowTheLocale) {
  struct TCase {
    const char *Radix, *Thousands, *DateFormat, *Number, *Date;
  };
  const TCase cases[] = {
      {",", ".", "%d.%m.%Y", "766,79", "05.12.2002"},  // de_DE
      {".", ",", "%m/%d/%Y", "766.79", "12/05/2002"},  // en_US
      {".", ",", "%d/%m/%y", "766.79", "05/12/02"},    // en_GB
      {",", "", "%Y-%m-%d", "766,79", "2002-12-05"},   // sv_SE
      {"", "", "", "766,79", "05.12.2002"},            // C or POSIX: the program's German
      {".", ",", "%a %e %b %Y", "766.79", "05.12.2002"},  // names in the date: the German date stays
  };
  for (const TCase& c : cases) {
    ApplyLocaleFormats(LocaleFormatsFrom(c.Radix, c.Thousands, c.DateFormat));
    EXPECT_EQ(FloatToStrF(766.789, ffFixed, 15, 2), c.Number) << c.DateFormat;
    EXPECT_EQ(DateToStr(EncodeDate(2002, 12, 5)), c.Date) << c.DateFormat;
    EXPECT_NE(DecimalSeparator, ThousandSeparator);
    // Files and batches keep '.', and still read whatever the user's separator.
    EXPECT_EQ(StrToFloat("2.5"), 2.5);
  }
}

TEST_F(LocaleFormatsTest, CLocaleIsGerman) {
  const char* old = getenv("LC_ALL");
  const std::string saved = old ? old : "";
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    setenv("LC_ALL", name, 1);
    const TLocaleFormats f = SystemLocaleFormats();
    EXPECT_EQ(f.DecimalSeparator, ',') << name;
    EXPECT_EQ(f.DateSeparator, '.') << name;
  }
  if (old) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
}

}  // namespace
}  // namespace kv
