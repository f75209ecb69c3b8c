// The locale from the environment and from glibc's data.
#include "automation/variant/locale.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tessel {
namespace {

using Vars = std::map<std::string, std::string>;

// Sets the locale variables for one test and puts the old values back.
class Environment {
 public:
  // Clears all the listed variables before setting the given ones, so the settings of the machine
  // running the tests cannot decide a result.
  explicit Environment(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      // Copied into a string before unsetenv, which may invalidate the pointer from getenv;
      // nullopt keeps an unset variable apart from an empty one.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_NUMERIC", "LC_MONETARY", "LC_TIME", "LC_COLLATE", "LANG"};
  std::map<std::string, std::optional<std::string>> saved_;
};

void ExpectEnUs(const Locale& l) {
  EXPECT_EQ(l.decimalSeparator, '.');
  EXPECT_EQ(l.thousandsSeparator, ',');
  EXPECT_EQ(l.currencySymbol, "$");
  EXPECT_EQ(l.dateOrder, DateOrder::kMonthDayYear);
  EXPECT_TRUE(l.twelveHourClock);
  EXPECT_EQ(l.collationLocale, "en_US");
}

// An empty LANG counts as unset, the C names are built in, and xx_YY is not found, which leaves
// each category at its default.
TEST(LocaleTest, EnUsWhenUnsetCOrMissing) {
  for (const char* lang : {"", "C", "POSIX", "C.UTF-8", "xx_YY.UTF-8"}) {
    Environment env(Vars{{"LANG", lang}});
    // Reads the environment anew on each pass; CurrentLocale would keep the process default from
    // its first use.
    ExpectEnUs(*LocaleFromEnvironment());
  }
  Environment env(Vars{});
  ExpectEnUs(*LocaleFromEnvironment());
}

TEST(LocaleTest, GermanFromGlibcData) {
  auto de = LoadLocale("de_DE");
  ASSERT_NE(de, nullptr) << "the de_DE locale is not installed";
  EXPECT_EQ(de->decimalSeparator, ',');
  EXPECT_EQ(de->thousandsSeparator, '.');
  // Code page 1252 has the euro sign at 0x80, so the symbol is a single byte.
  EXPECT_EQ(de->currencySymbol, "\x80");
  EXPECT_EQ(de->dateOrder, DateOrder::kDayMonthYear);
  EXPECT_EQ(de->dateSeparator, '.');
  EXPECT_TRUE(de->padDayAndMonth);
  EXPECT_FALSE(de->twelveHourClock);
  EXPECT_EQ(de->monthNames[2], "M\xE4rz");
  EXPECT_EQ(de->collationLocale, "de_DE");
  // A name with a codeset is tried only as given, while plain "de_DE" is also tried with UTF-8
  // suffixes.
  EXPECT_EQ(LoadLocale("de_DE.UTF-8")->decimalSeparator, ',');
  // Unlike LocaleFromEnvironment, LoadLocale reports a missing locale with a null pointer.
  EXPECT_EQ(LoadLocale("xx_YY"), nullptr);
}

// LC_ALL wins over everything; otherwise each category reads its own
// variable, then LANG.
TEST(LocaleTest, CategoriesFromTheirOwnVariables) {
  {
    Environment env(Vars{{"LC_ALL", "de_DE.UTF-8"}, {"LC_NUMERIC", "C"}, {"LANG", "C"}});
    auto l = LocaleFromEnvironment();
    EXPECT_EQ(l->decimalSeparator, ',');
    EXPECT_EQ(l->dateOrder, DateOrder::kDayMonthYear);
  }
  {
    // LC_NUMERIC is found before LANG, so "C" keeps the point while dates and currency turn
    // German.
    Environment env(Vars{{"LANG", "de_DE.UTF-8"}, {"LC_NUMERIC", "C"}});
    auto l = LocaleFromEnvironment();
    EXPECT_EQ(l->decimalSeparator, '.');
    EXPECT_EQ(l->dateOrder, DateOrder::kDayMonthYear);
    EXPECT_EQ(l->currencySymbol, "\x80");
  }
  {
    // With no LANG to fall back on, the other categories get an empty name and stay en-US.
    Environment env(Vars{{"LC_TIME", "de_DE.UTF-8"}});
    auto l = LocaleFromEnvironment();
    EXPECT_EQ(l->decimalSeparator, '.');
    EXPECT_EQ(l->dateOrder, DateOrder::kDayMonthYear);
    EXPECT_EQ(l->collationLocale, "en_US");
  }
  {
    // en_US from glibc keeps the built-in short forms.
    Environment env(Vars{{"LANG", "en_US.UTF-8"}});
    // For en_US, ReadDates takes the month names and returns before the date and time formats, so
    // glibc's zero padding is not picked up.
    auto l = LocaleFromEnvironment();
    ExpectEnUs(*l);
    EXPECT_FALSE(l->padDayAndMonth);
    EXPECT_FALSE(l->padHour);
  }
}

TEST(LocaleTest, ScopedLocaleNestsAndRestores) {
  // Keeps the address, so the last comparison shows that the very same object is in force again,
  // not just an equal one.
  const Locale* outer = &CurrentLocale();
  {
    ScopedLocale de("de_DE");
    EXPECT_EQ(CurrentLocale().decimalSeparator, ',');
    {
      // "C" loads the built-in locale as a real override, so it hides the German one instead of
      // falling through to the process default.
      ScopedLocale en("C");
      EXPECT_EQ(CurrentLocale().decimalSeparator, '.');
    }
    EXPECT_EQ(CurrentLocale().decimalSeparator, ',');
  }
  EXPECT_EQ(&CurrentLocale(), outer);
  // The constructor throws before it changes the thread's locale, so a failed override leaves
  // nothing to restore.
  EXPECT_THROW(ScopedLocale("xx_YY"), std::invalid_argument);
}

}  // namespace
}  // namespace tessel
