/*
 * Turns text into a date serial in two stages: Tokenize cuts the bytes into classified tokens, and
 * ReadDate walks them once, sorting them into at most one time, one month name and three numbers.
 * The numbers stay uninterpreted until the walk ends, because which one is day, month or year
 * depends on how many there are; ResolveDate then tries readings in a fixed order and DayNumber
 * accepts or refuses each. Both ParseDate overloads and YearBeyondDates run this same path and
 * differ only in the year given and the span of years allowed.
 */
#include "automation/variant/date_parse.hpp"

#include <ctime>
#include <string>
#include <array>

#include "automation/variant/case_fold.hpp"
#include "automation/variant/date_serial.hpp"
#include "automation/variant/locale.hpp"

namespace tessel {
namespace {

constexpr const char* kEnglishMonths[12] = {"january", "february", "march",     "april",
                                            "may",     "june",     "july",      "august",
                                            "september", "october", "november", "december"};

// Takes unsigned char, as IsLetter does, because bytes above 0x7F would be negative in a signed
// char and miss these comparisons.
bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0xA0;
}

// Classifies one byte as one character. The "\xE4" of "3. M\xE4rz 2020" must count as a letter
// here, or the month name would break off after "M" and the text be refused.
bool IsLetter(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c >= 0xC0 && c != 0xD7 && c != 0xF7) return true;
  return c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F;
}

struct Token {
  enum Kind { kNumber, kWord, kDateSeparator, kTimeSeparator } kind;
  int value = 0;          // numbers; capped, so an absurd number stays invalid
  int digitCount = 0;     // numbers
  // A view into the caller's text, so tokens must not outlive it.
  std::string_view word;  // words, as written
  // Blanks make no token of their own; this flag is what lets ReadDate refuse "1 :2" while
  // accepting "1:2".
  bool blankBefore = false;
  bool dot = false;       // time separators: "." rather than ":"
};

// More tokens than any date and time can have (three numbers, a month, a
// time of three numbers and AM/PM, and the separators between them).
constexpr size_t kMaxTokens = 24;

struct Tokens {
  std::array<Token, kMaxTokens> items;
  size_t size = 0;
};

// Lengths must match, so prefixes do not count, and an empty name in a locale matches no word,
// since a word token has at least one letter.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Fails on a byte that fits no class, on too many tokens, and on empty or blank text. The time
// separator is tested before the date separator, so "." joins a time unless the locale uses it in
// dates.
bool Tokenize(std::string_view text, const Locale& locale, Tokens& tokens) {
  bool blank = false;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsBlank(c)) {
      blank = true;
      ++i;
      continue;
    }
    Token t{};
    t.blankBefore = blank;
    blank = false;
    if (c >= '0' && c <= '9') {
      t.kind = Token::kNumber;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Stops growing once the value has six digits, so it cannot overflow: "1234567" is kept as
        // 123456. digitCount still counts all seven.
        if (t.value < 100000) t.value = t.value * 10 + (text[i] - '0');
        ++t.digitCount;
        ++i;
      }
    } else if (IsLetter(c)) {
      t.kind = Token::kWord;
      const size_t start = i;
      while (i < text.size() && IsLetter(static_cast<unsigned char>(text[i]))) ++i;
      t.word = text.substr(start, i - start);
    } else if (c == ':' || (c == '.' && locale.dateSeparator != '.') ||
               (c == static_cast<unsigned char>(locale.timeSeparator) && c != static_cast<unsigned char>(locale.dateSeparator))) {
      t.kind = Token::kTimeSeparator;
      t.dot = c == '.';
      ++i;
    } else if (c == '/' || c == '-' || c == ',' || c == static_cast<unsigned char>(locale.dateSeparator)) {
      t.kind = Token::kDateSeparator;
      ++i;
    } else {
      return false;
    }
    // Checked before the store, so the array is not overrun; a 25th token refuses the text.
    if (tokens.size == kMaxTokens) return false;
    tokens.items[tokens.size++] = t;
  }
  return tokens.size != 0;
}

// 1-12 for a month name or abbreviation, else 0.
int MonthOf(std::string_view word, const Locale& locale) {
  for (int m = 0; m < 12; ++m) {
    if (EqualsIgnoringCase(word, locale.monthNames[m]) || EqualsIgnoringCase(word, locale.monthAbbreviations[m])) {
      return m + 1;
    }
  }
  // Runs only after all twelve locale months have failed, so the locale's meaning wins where a
  // word is in both lists.
  for (int m = 0; m < 12; ++m) {
    std::string_view full = kEnglishMonths[m];
    if (EqualsIgnoringCase(word, full) || EqualsIgnoringCase(word, full.substr(0, 3))) return m + 1;
  }
  return 0;
}

// 0 for AM, 1 for PM, -1 for neither.
int MeridiemOf(std::string_view word, const Locale& locale) {
  if (EqualsIgnoringCase(word, "am") || EqualsIgnoringCase(word, "a") || EqualsIgnoringCase(word, locale.amDesignator)) return 0;
  if (EqualsIgnoringCase(word, "pm") || EqualsIgnoringCase(word, "p") || EqualsIgnoringCase(word, locale.pmDesignator)) return 1;
  return -1;
}

// The digit count travels with the value because "99" and "0099" have the same value but name
// different years.
struct DatePart {
  int value;
  int digitCount;
};

// At most three numbers name a date.
struct DateParts {
  std::array<DatePart, 3> items;
  size_t size = 0;
  const DatePart& operator[](size_t i) const { return items[i]; }
};

// A year as written: one or two digits use the 1930-2029 window.
int YearOf(const DatePart& p) {
  // Judged by digits written, not by value: "29" gives 2029, "30" gives 1930, "0099" stays 99.
  if (p.digitCount <= 2) return p.value < 30 ? 2000 + p.value : 1900 + p.value;
  return p.value;
}

// The years a date may name: a date's own, or, to find the year of a text
// refused for it, any year of up to five digits (a longer number is capped
// as it is read, so its value is not the one written).
struct YearSpan {
  int lowest;
  int highest;
};
constexpr YearSpan kDateYears{100, 9999};
// Six digits are out of reach, which also shuts out capped numbers, as those are at least 100000.
constexpr YearSpan kAnyYear{0, 99999};

std::optional<int64_t> DayNumber(int year, int month, int day, YearSpan years) {
  // The order matters: DaysInMonth is reached only once the year is in its span and the month is
  // 1-12.
  if (year < years.lowest || year > years.highest || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return DayNumberFromCivil(year, month, day);
}

// givenYear 0: the clock's year, looked up only when a date without a year needs it.
std::optional<int64_t> ResolveDate(const DateParts& numbers, int monthName,
                                   const Locale& locale, int givenYear, YearSpan years) {
  const size_t n = numbers.size;
  const bool yearless = (monthName != 0 && n == 1) || (monthName == 0 && n == 2);
  // The result can stay 0 when a year is written in the text; the branches taken then do not read
  // it.
  const int currentYear = givenYear != 0 || !yearless ? givenYear : CurrentYear();
  if (monthName != 0) {
    if (n == 1) {
      const DatePart& p = numbers[0];
      // "Feb 29" in 2026 exceeds 28 days, so it falls through to the year 2029 and gives 1
      // February 2029.
      if (p.digitCount <= 2 && p.value >= 1 && p.value <= DaysInMonth(currentYear, monthName)) {
        return DayNumber(currentYear, monthName, p.value, years);
      }
      return DayNumber(YearOf(p), monthName, 1, years);
    }
    if (n == 2) {
      // A number of three or more digits is not tried as a day. For "29-Feb-01", 29 February 2001
      // does not exist, so the second attempt gives 1 February 2029.
      if (numbers[0].digitCount <= 2) {
        if (auto d = DayNumber(YearOf(numbers[1]), monthName, numbers[0].value, years)) return d;
      }
      if (numbers[1].digitCount <= 2) {
        if (auto d = DayNumber(YearOf(numbers[0]), monthName, numbers[1].value, years)) return d;
      }
    }
    return std::nullopt;
  }
  if (n == 2) {
    const DatePart& a = numbers[0];
    const DatePart& b = numbers[1];
    const bool dayFirst = locale.dateOrder == DateOrder::kDayMonthYear;
    const DatePart& m1 = dayFirst ? b : a;
    const DatePart& d1 = dayFirst ? a : b;
    // "2 30" in month-first order: 30 February fails, month 30 fails, then 2 is taken as the month
    // and 30 as 1930, giving 1 February 1930.
    if (auto d = DayNumber(currentYear, m1.value, d1.value, years)) return d;
    if (auto d = DayNumber(currentYear, d1.value, m1.value, years)) return d;
    if (a.value >= 1 && a.value <= 12) {
      if (auto d = DayNumber(YearOf(b), a.value, 1, years)) return d;
    }
    if (b.value >= 1 && b.value <= 12) return DayNumber(YearOf(a), b.value, 1, years);
    return std::nullopt;
  }
  if (n == 3) {
    const DatePart& a = numbers[0];
    const DatePart& b = numbers[1];
    const DatePart& c = numbers[2];
    // A first number that cannot be a month is taken for a year before a day.
    const bool firstIsMonth = a.value >= 1 && a.value <= 12;
    // The locale's order may appear twice. That is harmless, since a reading that failed once
    // fails again and the loop moves on. "14 2 31" fails as month 14 twice, then as 31 February
    // 2014, and ends as 14 February 1931.
    const DateOrder orders[4] = {
        locale.dateOrder, DateOrder::kMonthDayYear,
        firstIsMonth ? DateOrder::kDayMonthYear : DateOrder::kYearMonthDay,
        firstIsMonth ? DateOrder::kYearMonthDay : DateOrder::kDayMonthYear};
    for (DateOrder order : orders) {
      std::optional<int64_t> d;
      switch (order) {
        case DateOrder::kMonthDayYear: d = DayNumber(YearOf(c), a.value, b.value, years); break;
        case DateOrder::kDayMonthYear: d = DayNumber(YearOf(c), b.value, a.value, years); break;
        case DateOrder::kYearMonthDay: d = DayNumber(YearOf(a), b.value, c.value, years); break;
      }
      if (d) return d;
    }
  }
  return std::nullopt;
}

}  // namespace

// Uses the machine's time zone, so around New Year the answer can differ from the UTC year.
int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

namespace {

// Shared by strict and widened reads; years reaches only DayNumber, so the span cannot change how
// the text is split into parts.
std::optional<double> ReadDate(std::string_view text, const Locale& locale, int currentYear, YearSpan years) {
  Tokens tokens;
  if (!Tokenize(text, locale, tokens)) return std::nullopt;
  const auto& t = tokens.items;
  const size_t count = tokens.size;

  DateParts numbers;
  int monthName = 0;
  bool haveTime = false;
  // Starts at zero so that parts not written count as zero: "7A" is 7:00:00.
  int timeParts[3] = {0, 0, 0};
  int timeCount = 0;
  int meridiem = -1;
  bool dotted = false;           // the time's parts are joined by "."
  bool timeAfterDate = false;    // the time follows a date part
  bool lastWasDateSeparator = true;  // no separator may open the text
  // A date part after a time that itself follows one splits the date.
  auto datePartMayFollow = [&] { return !(haveTime && timeAfterDate); };

  for (size_t i = 0; i < count; ++i) {
    const Token& tok = t[i];
    switch (tok.kind) {
      case Token::kNumber: {
        // A number is claimed for the time before it can become a date part. The separator must
        // touch it, while AM or PM may stand after a blank.
        const bool joined = i + 1 < count && t[i + 1].kind == Token::kTimeSeparator &&
                            !t[i + 1].blankBefore;
        const bool hourOnly = i + 1 < count && t[i + 1].kind == Token::kWord &&
                              MeridiemOf(t[i + 1].word, locale) >= 0;
        if (joined || hourOnly) {
          if (haveTime) return std::nullopt;
          haveTime = true;
          // Recorded now because parts may still follow: "3 am 1 2" is fine, but in "1 2 am 3" the
          // 1 came first, so the 3 is refused.
          timeAfterDate = numbers.size != 0 || monthName != 0;
          timeParts[timeCount++] = tok.value;
          while (i + 1 < count && t[i + 1].kind == Token::kTimeSeparator && !t[i + 1].blankBefore) {
            // The number after a separator must exist and touch it, so "1:" and "1: 2" are
            // refused.
            if (i + 2 >= count || t[i + 2].kind != Token::kNumber || t[i + 2].blankBefore) {
              return std::nullopt;
            }
            // Guards the write into timeParts and refuses "1:2:3:4".
            if (timeCount == 3) return std::nullopt;
            dotted = dotted || t[i + 1].dot;
            timeParts[timeCount++] = t[i + 2].value;
            // Steps past the separator and its number; the outer loop's own increment then leaves
            // the last token used.
            i += 2;
          }
          // A word that is not AM or PM is left for the word case, where it can still be a month
          // name.
          if (i + 1 < count && t[i + 1].kind == Token::kWord) {
            const int m = MeridiemOf(t[i + 1].word, locale);
            if (m >= 0) {
              meridiem = m;
              ++i;
            }
          }
          // A time counts as a part here, so a separator may stand between it and the date, as in
          // "1/2/1990, 1:30".
          lastWasDateSeparator = false;
          break;
        }
        if (numbers.size == 3 || !datePartMayFollow()) return std::nullopt;
        numbers.items[numbers.size++] = {tok.value, tok.digitCount};
        lastWasDateSeparator = false;
        break;
      }
      case Token::kWord: {
        // AM or PM not taken by a time also lands here; unless it names a month, it refuses the
        // text, as in "1:30 am pm".
        const int m = MonthOf(tok.word, locale);
        if (m == 0 || monthName != 0 || !datePartMayFollow()) return std::nullopt;
        monthName = m;
        lastWasDateSeparator = false;
        break;
      }
      case Token::kDateSeparator:
        // The flag covers three cases: a separator that opens the text, one that follows another,
        // and, after the loop, one that ends it.
        if (lastWasDateSeparator) return std::nullopt;
        lastWasDateSeparator = true;
        break;
      case Token::kTimeSeparator:
        return std::nullopt;  // one that no time took
    }
  }
  if (lastWasDateSeparator) return std::nullopt;

  int seconds = 0;
  if (haveTime) {
    int hour = timeParts[0];
    const int minute = timeParts[1];
    const int second = timeParts[2];
    if (timeCount == 1 && meridiem < 0) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // 12 AM becomes hour 0, while PM adds 12 only below 12: "00:00 pm" is noon, and "13:00 PM"
    // stays 13:00.
    if (meridiem == 0 && hour == 12) hour = 0;
    if (meridiem == 1 && hour < 12) hour += 12;
    seconds = hour * 3600 + minute * 60 + second;
  }

  if (numbers.size == 0 && monthName == 0) {
    if (!haveTime) return std::nullopt;
    // "0.0" reads as the number zero, not as midnight.
    if (dotted && meridiem < 0 && seconds == 0) return std::nullopt;
    return seconds / 86400.0;
  }
  auto day = ResolveDate(numbers, monthName, locale, currentYear, years);
  if (!day) return std::nullopt;
  // Adding the fraction directly would be wrong before day 0: 25 December 1899 at 6:00 is -5.25,
  // not -4.75.
  return SerialFromDayAndSeconds(*day, seconds);
}

}  // namespace

std::optional<double> ParseDate(std::string_view text, const Locale& locale) {
  return ParseDate(text, locale, 0);
}

std::optional<double> ParseDate(std::string_view text, const Locale& locale, int currentYear) {
  return ReadDate(text, locale, currentYear, kDateYears);
}

std::optional<int> YearBeyondDates(std::string_view text, const Locale& locale, int currentYear) {
  // The strict read comes first so that a valid date yields nothing. If only the wider span then
  // succeeds, the year was the sole obstacle: "1/1/10000" gives 10000, while "13/32/2014" fails
  // both times.
  if (ReadDate(text, locale, currentYear, kDateYears)) return std::nullopt;
  const std::optional<double> anyYear = ReadDate(text, locale, currentYear, kAnyYear);
  if (!anyYear) return std::nullopt;
  return CivilFromDayNumber(SplitSerial(*anyYear).dayNumber).year;
}

}  // namespace tessel
