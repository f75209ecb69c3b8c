// Which texts a number field takes as the number they say, under the
// machine's en-US rules and under a locale that decimals with a comma.
#include "engine/errors/inexact_text.hpp"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(InexactNumberText, TextsThatWouldBeReadAsAnotherNumberAreRefused) {
  const std::shared_ptr<const Locale> german = LoadLocale("de_DE.UTF-8");
  struct Case {
    const char* locale;  // nullptr: en-US
    int16_t type;
    const char* text;
    const char* reason;  // nullptr: taken
  };
  const Case cases[] = {
      {nullptr, kTypeDouble, "1.5", nullptr},
      {nullptr, kTypeDouble, "-1,234,567.25", nullptr},
      {nullptr, kTypeDouble, "1,500", nullptr},
      {nullptr, kTypeDouble, " 7 ", nullptr},
      {nullptr, kTypeDouble, "1.5E3", nullptr},
      {nullptr, kTypeDouble, "$1,000", nullptr},
      {nullptr, kTypeLong, "2.0", nullptr},
      {nullptr, kTypeLong, "&HFF", nullptr},
      {nullptr, kTypeLong, "old", nullptr},  // no number: the assignment refuses it
      {nullptr, kTypeText, "1,5", nullptr},
      {nullptr, kTypeCurrency, "19.9999", nullptr},
      {nullptr, kTypeDouble, "1,5",
       "'1,5' has a thousands separator ',' that does not group digits in threes (the decimal "
       "separator is '.')"},
      {nullptr, kTypeInteger, "12,34", "does not group digits in threes"},
      {nullptr, kTypeDouble, "1,0000", "does not group digits in threes"},
      {nullptr, kTypeDouble, ",5", nullptr},  // no number (a separator before any digit)
      {nullptr, kTypeDouble, "1.000,5", nullptr},  // no number: the assignment refuses it
      {nullptr, kTypeInteger, "2.5", "'2.5' is not a whole number; the field holds whole numbers only"},
      {nullptr, kTypeLong, "-0.5", "is not a whole number"},
      {nullptr, kTypeCurrency, "0.12345",
       "'0.12345' has more than four decimal places; the field holds ten-thousandths"},
      {"de", kTypeDouble, "1,5", nullptr},
      {"de", kTypeDouble, "1.234.567,25", nullptr},
      {"de", kTypeDouble, "1500", nullptr},
      {"de", kTypeDouble, "1.5", "'1.5' has a thousands separator '.' that does not group digits in threes"},
      {"de", kTypeDouble, "1.500",
       "'1.500' is ambiguous: the locale's '.' separates thousands, but a reader of the decimal "
       "point reads another number; write it without '.'"},
      {"de", kTypeInteger, "2,5", "is not a whole number"},
  };
  for (const Case& c : cases) {
    if (c.locale && !german) continue;  // not installed here
    const Locale& locale = c.locale ? *german : *EnUsLocale();
    const std::string reason = InexactNumberTextReason(c.type, c.text, locale);
    if (c.reason == nullptr) {
      EXPECT_EQ(reason, "") << c.text << " under " << locale.name;
    } else {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << " under " << locale.name << ": " << reason;
    }
  }
}

}  // namespace
}  // namespace tessel
