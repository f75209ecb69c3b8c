#include "engine/search/search_item.hpp"

#include <utility>

#include "automation/variant/date_parse.hpp"
#include "automation/variant/iso_date.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/number_parse.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/inexact_text.hpp"
#include "engine/errors/refused_value.hpp"
#include "tessel/error.hpp"

namespace tessel {

SearchItem ReadSearchItem(int16_t type, const std::string& text, std::string_view fieldName) {
  const bool number = IsNumericType(type);
  if (!number && type != kTypeDate) return {Variant(text), {}};
  std::string refusal;
  std::optional<int> year;  // of a day no date holds
  if (number) {
    refusal = InexactNumberTextReason(kTypeDouble, text, CurrentLocale());
  } else {
    IsoDate iso = ReadIsoDate(text);
    if (iso.serial) return {Variant::Date(*iso.serial), {}};
    refusal = std::move(iso.refusal);
    year = iso.yearBeyondDates;
  }
  if (!refusal.empty()) return {Variant(), std::move(refusal)};
  if (!year) {
    const Variant value(text);
    try {
      if (number && value.IsNumeric()) return {Variant(value.ToR8()), {}};
      if (!number && value.IsDate()) return {Variant::Date(value.ToDate()), {}};
    } catch (const Error&) {
      // Out of the range of a double or a date: refused below.
    }
    // A number beyond every double, or a day of a year no date holds: said
    // so, with the range, where it is no number or date at all to a reader.
    if (number && ParseNumber(text, CurrentLocale())) {
      return {Variant(), "'" + text + "' is outside the range of a double, " + FieldRangeText(kTypeDouble)};
    }
    if (!number) year = YearBeyondDates(text, CurrentLocale());
  }
  if (year) {
    return {Variant(), "'" + text + "' is a day of the year " + std::to_string(*year) +
                           ", outside the dates a field holds, " + FieldRangeText(kTypeDate)};
  }
  std::string field = "the field ";
  if (!fieldName.empty()) field.append(fieldName).push_back(' ');
  return {Variant(), "'" + text + "' is no " + (number ? "number" : "date") + ", and " + field + "holds " +
                         (number ? "numbers" : "dates")};
}

}  // namespace tessel
