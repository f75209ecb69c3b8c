// Field values in the forms SQL engines read: the column type of each field
// type, dates as ISO 8601 text, currency as a real or as exact decimal text.
//
// One definition serves the virtual table, the export into SQLite and the
// SQL text export, so every path shows a value the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::sql {

// The form a field type takes in SQLite.
enum class SqlForm : uint8_t { kInteger, kReal, kText };
SqlForm SqliteForm(int16_t type, bool currencyAsText);
// The declared column type: INTEGER, REAL or TEXT.
std::string_view SqliteDeclaredType(int16_t type, bool currencyAsText);

// "YYYY-MM-DD HH:MM:SS", the time rounded to the nearest second, into out
// (19 bytes, no terminator). False when the serial names no day of the
// years 100 to 9999 (NaN included): such a value has no date form.
// Every date takes the same fixed-width form, so the text order of two
// forms is their chronological order.
inline constexpr size_t kIsoDateTimeSize = 19;
bool FormatIsoDateTime(double serial, char* out);
std::optional<std::string> IsoDateTime(double serial);

// Currency (ten-thousandths) as the nearest real, and as exact decimal text
// with four places ("-12.3400").
inline double CurrencyReal(int64_t scaled) { return static_cast<double>(scaled) / 10000.0; }
std::string CurrencyText(int64_t scaled);

// An identifier in double quotes, inner quotes doubled: safe for any name.
std::string QuoteIdentifier(std::string_view name);

}  // namespace tessel::sql

namespace tessel::sql {

struct Column;

// A stored field's value as SQL holds it. Reals are kept as stored, NaN
// included (SQLite has no NaN and takes it as NULL); a date with no form is
// NULL.
struct Cell {
  enum class Kind : uint8_t { kNull, kInteger, kReal, kText };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // UTF-8: text fields, dates, currency as text
};

// Decodes the field of `column` whose bytes start at `field` into out
// (whose text buffer is reused).
void DecodeCell(const Column& column, const std::byte* field, bool currencyAsText, Cell& out);

}  // namespace tessel::sql
