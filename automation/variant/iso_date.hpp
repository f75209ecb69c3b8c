// Dates written as ISO 8601's calendar date, as the machine formats and SQL
// write them: "YYYY-MM-DD", optionally followed by "T" or a space and
// "hh:mm" or "hh:mm:ss".
//
// Every layer that takes a date as text from people or files (the command
// line, the table API, the SQL table, import) reads this form here, exactly
// and in every locale, before it leaves any other text to the locale's date
// forms. A text of this form that names no day or time is refused rather
// than left to them: their rules would read "0012-01-02" as a day of 2002.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel {

struct IsoDate {
  std::optional<double> serial;  // the date serial, when the text is a date in the form
  // Why the text, in the form, is no date the field can keep (a time zone,
  // a day or time that does not exist), quoting the text; empty otherwise.
  std::string refusal;
  // A day of the form in a year below 100, which no date holds: the text is
  // refused, and why is worded as for a year beyond the dates in any other
  // form (the locale's rules would read "0012-01-02" as a day of 2002).
  std::optional<int> yearBeyondDates{};
  // Neither: the text is not in the form (it may be a date in another form).
  bool other() const { return !serial && refusal.empty() && !yearBeyondDates; }
};

IsoDate ReadIsoDate(std::string_view text);

}  // namespace tessel
