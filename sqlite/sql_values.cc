/*
 * Turns stored fields into the values and text SQL sees. SqliteForm chooses the SQL form of a
 * field type and SqliteDeclaredType names it for a table definition; DecodeCell makes the same
 * choice again while reading a field's bytes, so a change to one needs the other. Dates and exact
 * currency go through the text functions here, and a date with no ISO form becomes NULL.
 */
#include "sqlite/sql_values.hpp"

#include <cmath>
#include <cstdio>

#include "base/codepage.hpp"
#include "automation/variant/date_serial.hpp"
#include "base/coding.hpp"
#include "engine/records/field_codec.hpp"
#include "sqlite/table_file.hpp"
#include "engine/catalogue/field_def.hpp"

namespace tessel::sql {
namespace {

// Fills from the right with leading zeros and adds no terminator: 7 in width 2 gives "07". The
// value must not be negative, and digits beyond the width are dropped.
void PutDigits(char* out, int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

SqlForm SqliteForm(int16_t type, bool currencyAsText) {
  switch (type) {
    case kTypeInteger:
    case kTypeLong: return SqlForm::kInteger;
    case kTypeCurrency: return currencyAsText ? SqlForm::kText : SqlForm::kReal;
    case kTypeSingle:
    case kTypeDouble: return SqlForm::kReal;
    default: return SqlForm::kText;
  }
}

std::string_view SqliteDeclaredType(int16_t type, bool currencyAsText) {
  switch (SqliteForm(type, currencyAsText)) {
    case SqlForm::kInteger: return "INTEGER";
    case SqlForm::kReal: return "REAL";
    default: return "TEXT";
  }
}

// Writes 19 characters without a terminator. When it returns false, out is untouched.
bool FormatIsoDateTime(double serial, char* out) {
  if (!IsValidDateSerial(serial)) return false;
  const DayAndTime split = SplitSerial(serial);
  if (split.dayNumber < static_cast<int64_t>(kMinDateSerial) ||
      split.dayNumber > static_cast<int64_t>(kMaxDateSerial)) {
    return false;  // the time rounded past the last day
  }
  const CivilDate d = CivilFromDayNumber(split.dayNumber);
  PutDigits(out, d.year, 4);
  out[4] = '-';
  PutDigits(out + 5, d.month, 2);
  out[7] = '-';
  PutDigits(out + 8, d.day, 2);
  out[10] = ' ';
  // 45000 seconds, for example, give 45000 / 3600 = 12, 750 % 60 = 30 and 45000 % 60 = 0, so
  // "12:30:00".
  PutDigits(out + 11, split.seconds / 3600, 2);
  out[13] = ':';
  PutDigits(out + 14, split.seconds / 60 % 60, 2);
  out[16] = ':';
  PutDigits(out + 17, split.seconds % 60, 2);
  return true;
}

std::optional<std::string> IsoDateTime(double serial) {
  char out[kIsoDateTimeSize];
  if (!FormatIsoDateTime(serial, out)) return std::nullopt;
  return std::string(out, sizeof out);
}

std::string CurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  // Negating as unsigned also works for the lowest int64_t, which has no positive counterpart. The
  // sign is printed apart because the whole part may be 0: -5 becomes "-0.0005".
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude / 10000),
                static_cast<unsigned long long>(magnitude % 10000));
  return buf;
}

// A quote inside the name is doubled, so a"b becomes "a""b" and stays one identifier.
std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace tessel::sql

namespace tessel::sql {

// Sets the kind and the one member that goes with it. The other members keep what an earlier call
// left in a reused Cell, so callers must go by kind.
void DecodeCell(const Column& column, const std::byte* field, bool currencyAsText, Cell& out) {
  switch (column.type) {
    case kTypeInteger:
      out.kind = Cell::Kind::kInteger;
      out.integer = DecodeFixed16(field);
      return;
    case kTypeLong:
      out.kind = Cell::Kind::kInteger;
      out.integer = DecodeFixed32(field);
      return;
    case kTypeCurrency:
      if (currencyAsText) {
        out.kind = Cell::Kind::kText;
        out.text = CurrencyText(DecodeFixed64(field));
      } else {
        out.kind = Cell::Kind::kReal;
        out.real = CurrencyReal(DecodeFixed64(field));
      }
      return;
    case kTypeSingle:
      out.kind = Cell::Kind::kReal;
      // Widening to double is exact, so a single holding 0.1 reaches SQL as 0.100000001490116.
      out.real = DecodeFloat(field);
      return;
    case kTypeDouble:
      out.kind = Cell::Kind::kReal;
      out.real = DecodeDouble(field);
      return;
    case kTypeDate: {
      char form[kIsoDateTimeSize];
      if (FormatIsoDateTime(DecodeDouble(field), form)) {
        out.kind = Cell::Kind::kText;
        out.text.assign(form, sizeof form);
      } else {
        out.kind = Cell::Kind::kNull;
      }
      return;
    }
    default:
      out.kind = Cell::Kind::kText;
      // Blanks are trimmed on the stored bytes, before conversion. The UTF-8 result can be longer
      // than column.size, as accented letters take two bytes.
      out.text = Cp1252ToUtf8(
          TrimSpaces(std::string_view(reinterpret_cast<const char*>(field), static_cast<size_t>(column.size))));
      return;
  }
}

}  // namespace tessel::sql
