#include "engine/records/update_check.hpp"

#include <cmath>

#include "automation/variant/date_serial.hpp"
#include "automation/variant/variant.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/records/field_codec.hpp"

namespace tessel {

std::string CheckFailureDescription(std::string_view kind, std::string_view catalogueName,
                                    std::string_view valueForm) {
  std::string detail(catalogueName);
  detail += ':';
  detail += TrimSpaces(valueForm);
  std::string description(kind);
  description += TrimSpaces(detail);
  return description;
}

bool TextFormReadsAs(const Variant& value, bool numeric) {
  const std::string form = TextForm(value);
  const Variant trimmed(TrimSpaces(form));
  return numeric ? trimmed.IsNumeric() : trimmed.IsDate();
}

// Every value a record read or a Field assignment puts in the buffer has the
// field's own subtype, so these cover the buffer but for AddNew's empty
// text. Checked against the text-form route by a differential test.
std::optional<bool> KnownToReadAs(const Variant& value, bool numeric) noexcept {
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

void CheckRecordValues(const Catalogue& fields) {
  for (const FieldDef& f : fields) {
    const bool numeric = IsNumericType(f.Type);
    if (!numeric && f.Type != kTypeDate) continue;  // text and other codes: no check
    if (KnownToReadAs(f.Value, numeric).value_or(false)) continue;
    if (TextFormReadsAs(f.Value, numeric)) continue;
    RaiseDbError(DbErrorCode::InvalidFieldInformation,
                 CheckFailureDescription(numeric ? kNotNumeric : kNotDate, f.Name, TextForm(f.Value)));
  }
}

}  // namespace tessel
