/*
 * Checks the values of a catalogue's numeric and date fields, and words the error for the first
 * that does not read as its type. Each value goes to the inline shortcut first; its text form is
 * made only when that gives no answer.
 */
#include "engine/records/update_check.hpp"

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
  // The value's form is trimmed already, so this changes only a name with leading spaces: a blank
  // one leaves ":" and the form.
  description += TrimSpaces(detail);
  return description;
}

bool TextFormReadsAs(const Variant& value, bool numeric) {
  const std::string form = TextForm(value);
  const Variant trimmed(TrimSpaces(form));
  return numeric ? trimmed.IsNumeric() : trimmed.IsDate();
}

void CheckRecordValues(const Catalogue& fields) {
  for (const FieldDef& f : fields) {
    const bool numeric = IsNumericType(f.Type);
    if (!numeric && f.Type != kTypeDate) continue;  // text and other codes: no check
    // No answer counts as false here and goes on to the text form, so the shortcut alone never
    // rejects a value.
    if (KnownToReadAs(f.Value, numeric).value_or(false)) continue;
    if (TextFormReadsAs(f.Value, numeric)) continue;
    RaiseDbError(DbErrorCode::InvalidFieldInformation,
                 CheckFailureDescription(numeric ? kNotNumeric : kNotDate, f.Name, TextForm(f.Value)));
  }
}

}  // namespace tessel
