// Update's check pass: before anything is written, every numeric and date
// field's value must read as its type by its text form. The first field that
// does not, in index order, is named in error 310.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "automation/variant/date_serial.hpp"
#include "automation/variant/variant.hpp"
#include "engine/catalogue/catalogue.hpp"

namespace tessel {

inline constexpr std::string_view kNotNumeric = "Invalid Field Information (Not Numeric):";
inline constexpr std::string_view kNotDate = "Invalid Field Information (Not Date):";

// kind, then the detail: the catalogue name exactly as kept (25 bytes, so the
// fill spaces stand before the colon), ":", the value's text form without its
// outer spaces; the whole detail trimmed of outer spaces once more.
std::string CheckFailureDescription(std::string_view kind, std::string_view catalogueName,
                                    std::string_view valueForm);

// Whether the value's text form, trimmed, reads as a number (numeric) or as
// a date (!numeric): the check Update makes of one value.
bool TextFormReadsAs(const Variant& value, bool numeric);
// The same answer without the text form for the values whose form is known
// to read back (integers, currency and finite reals as numbers; dates in the
// representable range as dates; doubles up to 1e308 only); nothing for
// every other value. Every value a record read or a Field assignment puts in
// the buffer has the field's own subtype, so these cover the buffer but for
// AddNew's empty text; checked against the text-form route by a differential
// test. Inline: Update asks it of every field of every record.
inline std::optional<bool> KnownToReadAs(const Variant& value, bool numeric) noexcept {
  switch (value.type()) {
    case VarType::kI2:
    case VarType::kI4:
    case VarType::kCy:
      if (numeric) return true;
      break;
    case VarType::kR4:
      if (numeric && std::isfinite(value.r4())) return true;
      break;
    case VarType::kR8:
      // Near the largest double the 15-digit form rounds past it and no
      // longer reads as a number.
      if (numeric && std::fabs(value.r8()) <= 1e308) return true;
      break;
    case VarType::kDate:
      if (!numeric && value.date() >= kMinDateSerial && value.date() < kMaxDateSerial) return true;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Raises 310 with that description for the first failing field.
void CheckRecordValues(const Catalogue& fields);

}  // namespace tessel
