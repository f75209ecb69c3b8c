// The text forms of the machine formats (CSV and JSON), the same in every
// locale: numbers with a point and no grouping, currency as its exact
// decimal digits, reals with the digits they need to read back as the same
// bits, dates as ISO 8601 ("2020-01-02", "2020-01-02T13:45:00": the time only
// when it is not midnight).
//
// These are the variant's own forms under its built-in en-US rules (which
// never group digits in a text form), so a value reads back through a Field
// assignment under those rules; only dates take the ISO form instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "automation/variant/locale.hpp"

namespace tessel::cli {

// The rules the machine formats are written and read by.
const Locale& MachineLocale();

// A real's text that reads back as exactly the same value under `locale`:
// the variant's usual form when it does, else the shortest exact digits with
// the locale's decimal separator. Not-a-number and the infinities give the
// variant's "NaN", "Inf" and "-Inf"; the result is false for them (they do
// not read back as numbers).
bool AppendExactReal(std::string& out, double value, const Locale& locale);
bool AppendExactSingle(std::string& out, float value, const Locale& locale);

// The ISO 8601 form of a date serial; false, with nothing appended, for a
// serial outside 1 January 100 to 31 December 9999 (or not finite).
bool AppendIsoDate(std::string& out, double serial);

// ReadIsoDate's date: nullopt when the text is not in the ISO form (it may
// still be a date in another form); CliFailure, saying why, for one in that
// form that a date field cannot keep (a zone, a day or time that does not
// exist).
std::optional<double> ParseIsoDate(std::string_view text);

}  // namespace tessel::cli
