// The locale that number reading, text forms, date reading and text order
// follow. The process default comes from the environment (LC_ALL, then the
// category's own variable, then LANG) through glibc's locale data; en-US when
// nothing is set, for C and POSIX, and when the named locale is not installed.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tessel {

class Collation;

// The order of day, month and year in the short date form.
enum class DateOrder { kMonthDayYear, kDayMonthYear, kYearMonthDay };

// All texts are code page 1252.
struct Locale {
  std::string name;  // the name it was loaded by, "en-US" for the built-in one

  // Numbers.
  char decimalSeparator = '.';
  char thousandsSeparator = ',';  // '\0' when the locale groups nothing
  std::string currencySymbol = "$";

  // Dates and times.
  DateOrder dateOrder = DateOrder::kMonthDayYear;
  char dateSeparator = '/';
  bool padDayAndMonth = false;  // "01.02.1990" rather than "1/2/1990"
  bool twelveHourClock = true;
  bool padHour = false;  // "09:05:00" rather than "9:05:00 AM"
  char timeSeparator = ':';
  std::string amDesignator = "AM";
  std::string pmDesignator = "PM";
  std::array<std::string, 12> monthNames;
  std::array<std::string, 12> monthAbbreviations;

  // Text order: the ICU locale id of the collation ("en_US", "de_DE").
  std::string collationLocale = "en_US";

  // The collator of collationLocale, built on first use.
  const Collation& collation() const;

  Locale();
  ~Locale();
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;

 private:
  mutable std::once_flag collationOnce_;
  mutable std::unique_ptr<Collation> collation_;
};

// The built-in en-US locale.
std::shared_ptr<const Locale> EnUsLocale();

// The locale of that glibc name ("de_DE", "de_DE.UTF-8", "en_US.utf8") with
// every category from it; en-US for "", "C" and "POSIX"; nullptr when glibc
// does not have it installed.
std::shared_ptr<const Locale> LoadLocale(std::string_view name);

// The locale the environment selects now, each category from its own
// variable (LC_ALL, then LC_NUMERIC / LC_MONETARY / LC_TIME / LC_COLLATE,
// then LANG). The process default is this, read once.
std::shared_ptr<const Locale> LocaleFromEnvironment();

// The locale in force on this thread: the innermost ScopedLocale, otherwise
// the process default read once from the environment.
const Locale& CurrentLocale();

// Puts a locale in force on this thread for its lifetime (tests, tools).
class ScopedLocale {
 public:
  // Throws std::invalid_argument when the locale is not installed.
  explicit ScopedLocale(std::string_view name);
  explicit ScopedLocale(std::shared_ptr<const Locale> locale);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::shared_ptr<const Locale> locale_;
  const Locale* previous_;
};

}  // namespace tessel
