#include "automation/variant/date_parse.hpp"

#include <ctime>
#include <string>
#include <vector>

#include "automation/variant/case_fold.hpp"
#include "automation/variant/date_serial.hpp"
#include "automation/variant/locale.hpp"

namespace tessel {
namespace {

constexpr const char* kEnglishMonths[12] = {"january", "february", "march",     "april",
                                            "may",     "june",     "july",      "august",
                                            "september", "october", "november", "december"};

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0xA0;
}

bool IsLetter(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c >= 0xC0 && c != 0xD7 && c != 0xF7) return true;
  return c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F;
}

struct Token {
  enum Kind { kNumber, kWord, kDateSeparator, kTimeSeparator } kind;
  int value = 0;       // numbers; capped, so an absurd number stays invalid
  int digitCount = 0;  // numbers
  std::string word;    // words, case-folded
  bool blankBefore = false;
};

std::optional<std::vector<Token>> Tokenize(std::string_view text, const Locale& locale) {
  std::vector<Token> tokens;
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
        if (t.value < 100000) t.value = t.value * 10 + (text[i] - '0');
        ++t.digitCount;
        ++i;
      }
    } else if (IsLetter(c)) {
      t.kind = Token::kWord;
      while (i < text.size() && IsLetter(static_cast<unsigned char>(text[i]))) {
        t.word.push_back(static_cast<char>(FoldCase(static_cast<unsigned char>(text[i]))));
        ++i;
      }
    } else if (c == ':' || (c == '.' && locale.dateSeparator != '.') ||
               (c == static_cast<unsigned char>(locale.timeSeparator) && c != static_cast<unsigned char>(locale.dateSeparator))) {
      t.kind = Token::kTimeSeparator;
      ++i;
    } else if (c == '/' || c == '-' || c == ',' || c == static_cast<unsigned char>(locale.dateSeparator)) {
      t.kind = Token::kDateSeparator;
      ++i;
    } else {
      return std::nullopt;
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// 1-12 for a month name or abbreviation, else 0.
int MonthOf(const std::string& word, const Locale& locale) {
  for (int m = 0; m < 12; ++m) {
    if (word == FoldCase(locale.monthNames[m]) || word == FoldCase(locale.monthAbbreviations[m])) {
      return m + 1;
    }
  }
  for (int m = 0; m < 12; ++m) {
    std::string_view full = kEnglishMonths[m];
    if (word == full || word == full.substr(0, 3)) return m + 1;
  }
  return 0;
}

// 0 for AM, 1 for PM, -1 for neither.
int MeridiemOf(const std::string& word, const Locale& locale) {
  if (word == "am" || word == "a" || word == FoldCase(locale.amDesignator)) return 0;
  if (word == "pm" || word == "p" || word == FoldCase(locale.pmDesignator)) return 1;
  return -1;
}

struct DatePart {
  int value;
  int digitCount;
};

// A year as written: one or two digits use the 1930-2029 window.
int YearOf(const DatePart& p) {
  if (p.digitCount <= 2) return p.value < 30 ? 2000 + p.value : 1900 + p.value;
  return p.value;
}

bool ValidYear(int year) { return year >= 100 && year <= 9999; }

std::optional<int64_t> DayNumber(int year, int month, int day) {
  if (!ValidYear(year) || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return DayNumberFromCivil(year, month, day);
}

std::optional<int64_t> ResolveDate(const std::vector<DatePart>& numbers, int monthName,
                                   const Locale& locale, int currentYear) {
  const size_t n = numbers.size();
  if (monthName != 0) {
    if (n == 1) {
      const DatePart& p = numbers[0];
      if (p.digitCount <= 2 && p.value >= 1 && p.value <= DaysInMonth(currentYear, monthName)) {
        return DayNumber(currentYear, monthName, p.value);
      }
      return DayNumber(YearOf(p), monthName, 1);
    }
    if (n == 2) {
      if (numbers[0].digitCount <= 2) {
        if (auto d = DayNumber(YearOf(numbers[1]), monthName, numbers[0].value)) return d;
      }
      if (numbers[1].digitCount <= 2) {
        if (auto d = DayNumber(YearOf(numbers[0]), monthName, numbers[1].value)) return d;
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
    if (auto d = DayNumber(currentYear, m1.value, d1.value)) return d;
    if (auto d = DayNumber(currentYear, d1.value, m1.value)) return d;
    if (a.value >= 1 && a.value <= 12) {
      if (auto d = DayNumber(YearOf(b), a.value, 1)) return d;
    }
    if (b.value >= 1 && b.value <= 12) return DayNumber(YearOf(a), b.value, 1);
    return std::nullopt;
  }
  if (n == 3) {
    DateOrder orders[4] = {locale.dateOrder, DateOrder::kMonthDayYear, DateOrder::kDayMonthYear,
                           DateOrder::kYearMonthDay};
    for (DateOrder order : orders) {
      const DatePart& a = numbers[0];
      const DatePart& b = numbers[1];
      const DatePart& c = numbers[2];
      std::optional<int64_t> d;
      switch (order) {
        case DateOrder::kMonthDayYear: d = DayNumber(YearOf(c), a.value, b.value); break;
        case DateOrder::kDayMonthYear: d = DayNumber(YearOf(c), b.value, a.value); break;
        case DateOrder::kYearMonthDay: d = DayNumber(YearOf(a), b.value, c.value); break;
      }
      if (d) return d;
    }
  }
  return std::nullopt;
}

}  // namespace

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

std::optional<double> ParseDate(std::string_view text, const Locale& locale) {
  return ParseDate(text, locale, CurrentYear());
}

std::optional<double> ParseDate(std::string_view text, const Locale& locale, int currentYear) {
  auto tokens = Tokenize(text, locale);
  if (!tokens || tokens->empty()) return std::nullopt;
  const std::vector<Token>& t = *tokens;

  std::vector<DatePart> numbers;
  int monthName = 0;
  bool haveTime = false;
  int timeParts[3] = {0, 0, 0};
  int timeCount = 0;
  int meridiem = -1;
  bool lastWasDateSeparator = true;  // no separator may open the text

  for (size_t i = 0; i < t.size(); ++i) {
    const Token& tok = t[i];
    switch (tok.kind) {
      case Token::kNumber: {
        const bool joined = i + 1 < t.size() && t[i + 1].kind == Token::kTimeSeparator &&
                            !t[i + 1].blankBefore;
        const bool hourOnly = i + 1 < t.size() && t[i + 1].kind == Token::kWord &&
                              MeridiemOf(t[i + 1].word, locale) >= 0;
        if (joined || hourOnly) {
          if (haveTime) return std::nullopt;
          haveTime = true;
          timeParts[timeCount++] = tok.value;
          while (i + 1 < t.size() && t[i + 1].kind == Token::kTimeSeparator && !t[i + 1].blankBefore) {
            if (i + 2 >= t.size() || t[i + 2].kind != Token::kNumber || t[i + 2].blankBefore) {
              return std::nullopt;
            }
            if (timeCount == 3) return std::nullopt;
            timeParts[timeCount++] = t[i + 2].value;
            i += 2;
          }
          if (i + 1 < t.size() && t[i + 1].kind == Token::kWord) {
            const int m = MeridiemOf(t[i + 1].word, locale);
            if (m >= 0) {
              meridiem = m;
              ++i;
            }
          }
          lastWasDateSeparator = false;
          break;
        }
        if (numbers.size() == 3) return std::nullopt;
        numbers.push_back({tok.value, tok.digitCount});
        lastWasDateSeparator = false;
        break;
      }
      case Token::kWord: {
        const int m = MonthOf(tok.word, locale);
        if (m == 0 || monthName != 0) return std::nullopt;
        monthName = m;
        lastWasDateSeparator = false;
        break;
      }
      case Token::kDateSeparator:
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
    if (meridiem == 0 && hour == 12) hour = 0;
    if (meridiem == 1 && hour < 12) hour += 12;
    seconds = hour * 3600 + minute * 60 + second;
  }

  if (numbers.empty() && monthName == 0) {
    if (!haveTime) return std::nullopt;
    return seconds / 86400.0;
  }
  auto day = ResolveDate(numbers, monthName, locale, currentYear);
  if (!day) return std::nullopt;
  return SerialFromDayAndSeconds(*day, seconds);
}

}  // namespace tessel
