// Update's check pass: before anything is written, every numeric and date
// field's value must read as its type by its text form. The first field that
// does not, in index order, is named in error 310.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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
// every other value.
std::optional<bool> KnownToReadAs(const Variant& value, bool numeric) noexcept;

// Raises 310 with that description for the first failing field.
void CheckRecordValues(const Catalogue& fields);

}  // namespace tessel
