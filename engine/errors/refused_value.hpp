// Why a number or date field refused a value in its assignment.
//
// The assignment converts a value to the field's type, or refuses it with
// 310 and no word of why. The layers that show such a refusal to people (the
// command line, the table API and so the Python module, the SQL table) ask
// here once the field has refused: the conversion is made again, and the way
// it fails names the cause, a text that reads as no number or date, or a
// value beyond the field's range, which is then given. So whether a value is
// taken stays the assignment's own decision (a single's text 3.4028235E+38
// rounds to the largest single and is taken), and no assignment it takes
// pays for the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/variant/iso_date.hpp"
#include "automation/variant/variant.hpp"

namespace tessel {

// The values a field of `type` holds, as people read them ("-32768 to
// 32767", "0100-01-01 to 9999-12-31"); empty for a code with no range.
std::string FieldRangeText(int16_t type);

// Why a number or date field of `type` refused `value` in the assignment:
// "'2147483648' is outside the field's range, -2147483648 to 2147483647",
// "'many' reads as no number". A text is quoted as given (code page 1252
// under the locale in force, as the assignment read it), a number in its
// shortest form, or as `given` when the caller has the number as people gave
// it (an integer beyond currency's range, which became a double: 10^15 is
// "1000000000000000", not "1e+15"). Empty when the conversion takes the
// value (the refusal had another cause), and for any other field.
std::string RefusedValueReason(int16_t type, const Variant& value, std::string_view given = {});

// Why a date field refuses `text`, which ReadIsoDate read as `iso`: of the
// form but no day or time, a time zone, or a day of a year beyond the
// field's range, worded as RefusedValueReason words such a year in any other
// form. Empty when `text` is a date of the form, or not of the form.
std::string IsoDateRefusal(const IsoDate& iso, std::string_view text);

}  // namespace tessel
