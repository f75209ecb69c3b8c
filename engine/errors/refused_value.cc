#include "engine/errors/refused_value.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "automation/variant/date_parse.hpp"
#include "automation/variant/date_serial.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/number_parse.hpp"
#include "base/runtime_error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/inexact_real.hpp"
#include "engine/records/field_codec.hpp"
#include "tessel/error.hpp"

namespace tessel {
namespace {

using inexact_real_detail::Shortest;

// Ten-thousandths as an exact decimal, without trailing zeros.
std::string CurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction == 0) return text;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
  std::string decimals(digits);
  decimals.erase(decimals.find_last_not_of('0') + 1);
  return text + "." + decimals;
}

std::string DayText(double serial) {
  const CivilDate day = CivilFromDayNumber(static_cast<int64_t>(serial));
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

// A date value as people read it: its day, and its time when it has one
// ("2020-01-01", "2020-01-01T12:00:00"); a serial beyond the days any
// calendar text names is given as the serial.
std::string DateShown(double serial) {
  if (!(std::fabs(serial) < 1e9)) return "the date of serial " + Shortest(serial);
  const DayAndTime split = SplitSerial(serial);
  std::string text = DayText(static_cast<double>(split.dayNumber));
  if (split.seconds != 0) {
    char time[24];
    std::snprintf(time, sizeof time, "T%02d:%02d:%02d", split.seconds / 3600, split.seconds / 60 % 60,
                  split.seconds % 60);
    text += time;
  }
  return text;
}

template <typename Whole>
std::string WholeRange() {
  return std::to_string(std::numeric_limits<Whole>::min()) + " to " +
         std::to_string(std::numeric_limits<Whole>::max());
}

template <typename Real>
std::string RealRange() {
  const std::string largest = Shortest(std::numeric_limits<Real>::max());
  return "-" + largest + " to " + largest;
}

// The value as the reason quotes it; empty for one with no such form.
std::string Shown(const Variant& value) {
  switch (value.type()) {
    case VarType::kText: return "'" + value.text() + "'";
    case VarType::kI2: return std::to_string(value.i2());
    case VarType::kI4: return std::to_string(value.i4());
    case VarType::kR4: return Shortest(value.r4());
    case VarType::kR8:
    case VarType::kDate: return Shortest(value.r8());
    case VarType::kCy: return CurrencyText(value.cy());
    default: return {};
  }
}

std::optional<double> RealOf(const Variant& value) {
  if (value.type() == VarType::kR4) return value.r4();
  if (value.type() == VarType::kR8 || value.type() == VarType::kDate) return value.r8();
  return std::nullopt;
}

// Why the conversion overflowed: the value lies beyond the field's range, or
// an &H/&O text has more bits than a whole-number field keeps (its high bit
// is the sign, so "&HFFFF" is -1 in an integer field).
std::string BeyondRange(int16_t type, const Variant& value, const std::string& shown) {
  if (value.isText() && (type == kTypeInteger || type == kTypeLong)) {
    const std::optional<ParsedNumber> n = ParseNumber(value.text(), CurrentLocale());
    if (n && n->radix) {
      return shown + " has more bits than the field's " + (type == kTypeInteger ? "16" : "32");
    }
  }
  return shown + " is outside the field's range, " + FieldRangeText(type);
}

std::string DayBeyondDates(const std::string& shown, int year) {
  return shown + " is a day of the year " + std::to_string(year) + ", outside the field's range, " +
         FieldRangeText(kTypeDate);
}

// Why a date field refused a text, which it reads as a date or refuses:
// none is read, or one whose year the field does not hold.
std::string NoDate(const std::string& text, const std::string& shown) {
  if (const std::optional<int> year = YearBeyondDates(text, CurrentLocale())) return DayBeyondDates(shown, *year);
  return shown + " reads as no date";
}

}  // namespace

std::string FieldRangeText(int16_t type) {
  switch (type) {
    case kTypeInteger: return WholeRange<int16_t>();
    case kTypeLong: return WholeRange<int32_t>();
    case kTypeCurrency:
      return CurrencyText(std::numeric_limits<int64_t>::min()) + " to " +
             CurrencyText(std::numeric_limits<int64_t>::max());
    case kTypeSingle: return RealRange<float>();
    case kTypeDouble: return RealRange<double>();
    case kTypeDate: return DayText(kMinDateSerial) + " to " + DayText(kMaxDateSerial);
    default: return {};
  }
}

std::string RefusedValueReason(int16_t type, const Variant& value, std::string_view given) {
  if (!IsNumericType(type) && type != kTypeDate) return {};
  const std::string shown = given.empty() ? Shown(value) : std::string(given);
  if (shown.empty()) return {};
  if (const std::optional<double> real = RealOf(value)) {
    std::string notFinite = NotFiniteRealReason(type, *real);
    if (!notFinite.empty()) return notFinite;
  }
  if (type == kTypeDate) {
    // A date field reads a text as a date and takes a date; no number.
    if (value.isText()) return value.IsDate() ? std::string() : NoDate(value.text(), shown);
    if (value.type() == VarType::kDate) return {};
    return shown + " is a number, and the field holds dates: give a date or its text";
  }
  // A number field takes what reads as a number, then converts it; the
  // reason follows the same order.
  if (!value.IsNumeric()) {
    if (value.type() == VarType::kDate) {
      return DateShown(value.date()) + " is a date, and the field holds numbers: give a number or its text";
    }
    // A text may read as a number beyond every double, which the conversion
    // below finds; any other is no number.
    if (!value.isText()) return {};
  }
  try {
    (void)value.ChangeType(BufferSubtype(type));
    return {};
  } catch (const Error& e) {
    if (e.number() == static_cast<int32_t>(RuntimeErrc::kOverflow)) return BeyondRange(type, value, shown);
    if (e.number() != static_cast<int32_t>(RuntimeErrc::kTypeMismatch) || !value.isText()) return {};
  }
  return shown + " reads as no number";
}

std::string IsoDateRefusal(const IsoDate& iso, std::string_view text) {
  if (iso.yearBeyondDates) return DayBeyondDates("'" + std::string(text) + "'", *iso.yearBeyondDates);
  return iso.refusal;
}

}  // namespace tessel
