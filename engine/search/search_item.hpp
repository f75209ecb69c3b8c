// A search item given as text to the finds people use (the command line's
// find, the table API's Find and so Python's): for a number field the number
// it reads as, for a date field the date (ISO 8601 exactly, else the
// locale's forms), for a text field or a code outside the table of types the
// text itself, as a client of the object would pass them.
//
// The object compares a text with a number or a date by a rule of its own:
// "42" found nothing in a number field, and every record was "before"
// "1931-01-01" or "soon". So a text that reads as no number or date for such
// a field, or as another number than it says ("1,5" as 15 by the locale's
// grouping), is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/variant/variant.hpp"

namespace tessel {

struct SearchItem {
  Variant item;  // a double, a date or the text, when nothing is refused
  // Why the text is refused, as words after "search item ", quoting it:
  // "'soon' is no date, and the field holds dates". Code page 1252.
  std::string refusal;
};

// `text` (code page 1252) for a field of `type`; `fieldName`, when given, is
// named in the refusal ("the field Born holds dates").
SearchItem ReadSearchItem(int16_t type, const std::string& text, std::string_view fieldName = {});

}  // namespace tessel
