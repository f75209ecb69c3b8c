// Fuzzes number and date reading, and the conversions and text forms behind
// them, in en-US and de-DE (and the input's first bytes as a real given to
// every field). Beyond "no crash, no undefined behaviour" it
// checks that numbers and dates read from text read back from their own
// text forms, and that a date in the ISO form is the day the locale's date
// reading gives for it, whenever that reading takes it; and that a number or
// date field's refusal of a text always has a reason, and only a refusal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "tessel/error.hpp"
#include "automation/variant/date_parse.hpp"
#include "automation/variant/date_serial.hpp"
#include "automation/variant/iso_date.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/number_parse.hpp"
#include "automation/variant/text_form.hpp"
#include "automation/variant/variant.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/refused_value.hpp"
#include "engine/records/field_codec.hpp"

namespace {

using namespace tessel;

void Check(bool ok) {
  if (!ok) std::abort();
}

template <typename F>
void Try(F&& f) {
  try {
    f();
  } catch (const Error&) {
  }
}

constexpr int16_t kFieldTypes[] = {kTypeInteger, kTypeLong, kTypeCurrency, kTypeSingle, kTypeDouble, kTypeDate};

// The field's assignment: the value reads as a number or date, then
// converts to the field's type.
bool TakenBy(int16_t type, const Variant& v) {
  try {
    return (type == kTypeDate ? v.IsDate() : v.IsNumeric()) && (v.ChangeType(BufferSubtype(type)), true);
  } catch (const Error&) {
    return false;
  }
}

// The input's first bytes as a real, given to each field as a date and as a
// number: every refusal has a reason. (The assignment takes an infinite
// number, which the reason names, for Update refuses it later.)
void ExerciseReal(const std::string& bytes) {
  if (bytes.size() < sizeof(double)) return;
  double real;
  float single;
  std::memcpy(&real, bytes.data(), sizeof real);
  std::memcpy(&single, bytes.data(), sizeof single);
  for (const Variant& v : {Variant::Date(real), Variant(real), Variant(single)}) {
    for (const int16_t type : kFieldTypes) {
      if (!TakenBy(type, v)) Check(!RefusedValueReason(type, v).empty());
    }
  }
}

void Exercise(const std::string& text, const Locale& locale) {
  if (auto n = ParseNumber(text, locale)) {
    // The text form of a double reads back as a double with the same form
    // (15 digits fit a normal double; subnormals carry fewer).
    const double d = ToDouble(*n);
    if (std::isfinite(d) && (d == 0 || std::fabs(d) >= std::numeric_limits<double>::min())) {
      const std::string form = FormatDouble(d, locale);
      auto again = ParseNumber(form, locale);
      Check(again.has_value() && FormatDouble(ToDouble(*again), locale) == form);
    }
    (void)ToSingle(*n);
    (void)ToScaledInteger(*n, 0);
    (void)ToScaledInteger(*n, 4);
  }
  if (auto serial = ParseDate(text, locale, 2026)) {
    Check(IsValidDateSerial(*serial));
    const std::string form = FormatDate(*serial, locale);
    auto again = ParseDate(form, locale, 2026);
    Check(again.has_value() && *again == *serial);
  }
  const IsoDate iso = ReadIsoDate(text);
  Check(!(iso.serial && !iso.refusal.empty()));
  if (iso.yearBeyondDates) Check(!iso.serial && iso.refusal.empty() && *iso.yearBeyondDates < 100);
  if (iso.serial) {
    Check(IsValidDateSerial(*iso.serial));
    if (auto serial = ParseDate(text, locale, 2026)) Check(*serial == *iso.serial);
  }
  const Variant v(text);
  Try([&] { (void)v.ToI2(); });
  Try([&] { (void)v.ToI4(); });
  Try([&] { (void)v.ToCy(); });
  Try([&] { (void)v.ToR4(); });
  Try([&] { (void)Variant(v.ToR8()).ToText(); });
  Try([&] { (void)v.ToBool(); });
  (void)v.IsNumeric();
  (void)v.IsDate();
  // The field's assignment: the text reads as a number or date, then
  // converts to the field's type.
  for (const int16_t type : kFieldTypes) Check(RefusedValueReason(type, v).empty() == TakenBy(type, v));
  if (const std::optional<int> year = YearBeyondDates(text, locale, 2026)) {
    Check(!ParseDate(text, locale, 2026) && (*year < 100 || *year > 9999));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto deDe = LoadLocale("de_DE");
  const std::string text(reinterpret_cast<const char*>(data), size);
  ExerciseReal(text);
  {
    ScopedLocale en("C");
    Exercise(text, CurrentLocale());
  }
  if (deDe) {
    ScopedLocale de(deDe);
    Exercise(text, *deDe);
  }
  return 0;
}
