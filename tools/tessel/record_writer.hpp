// Writes records as an aligned table for people, as CSV (a header row of
// field names, which `import` reads back) or as a JSON array of objects.
//
// The machine formats (CSV, JSON) take the machine forms (machine_text.hpp)
// unless the locale's are asked for; the table always takes the locale's,
// with control bytes shown escaped. A value that has no text form (a date
// serial outside the years 100 to 9999, a real that is not a finite number)
// is written in a documented form and counted, and the listing goes on:
//   - a date: its day serial, as a real's digits ("1e+300"; a number in JSON);
//   - a real or a date that is not a finite number: "NaN", "Inf" or "-Inf"
//     (a string in JSON).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tessel/output.hpp"
#include "tools/tessel/schema_info.hpp"

namespace tessel {
struct Locale;
}

namespace tessel::cli {

enum class Format { kTable, kCsv, kJson };

// The text forms of values in CSV and JSON: the machine forms, the same in
// every locale, or the locale's, exactly as a Field assignment reads them.
enum class Forms { kMachine, kLocale };

// "table", "csv" or "json".
Format ParseFormat(std::string_view name);

class RecordWriter {
 public:
  // `lossless`: in the locale's forms, reals take as many digits as they
  // need to read back as the same bits (export), not their usual text form
  // (display). The machine forms are always lossless.
  RecordWriter(Output& out, Format format, const SchemaInfo& schema, Forms forms, bool lossless);

  // Table: widens the text columns to hold this record's cells as they
  // print (an escaped control byte takes four columns, so a stored text can
  // print wider than its field). Call it for every record to be written,
  // before Begin; the other formats need nothing.
  void Measure(const std::byte* record);
  bool measures() const noexcept { return format_ == Format::kTable; }

  // CSV: the character between fields (a comma unless set).
  void SetDelimiter(char delimiter) noexcept { delimiter_ = delimiter; }

  void Begin();
  // One record from its bytes, as stored (recordLength of them).
  void Write(int64_t recordNumber, const std::byte* record);
  void End();

  // The values written in their documented form since the start.
  int64_t unformatted() const noexcept { return unformatted_; }

 private:
  enum class Kind { kNumber, kString, kNull };
  // The value's text into cell_ (UTF-8), and how JSON writes it.
  Kind Cell(const FieldInfo& f, const std::byte* src);
  Kind CellForm(const FieldInfo& f, const std::byte* src);
  Kind RealCell(double value, bool single);
  Kind DateCell(double serial);
  void WriteTableRow(std::string& line, int64_t recordNumber, const std::byte* record);

  Output& out_;
  Format format_;
  const SchemaInfo& schema_;
  bool machine_;
  bool lossless_;
  const Locale* locale_;  // the forms' rules, taken once
  std::vector<int> widths_;
  std::vector<std::string> jsonNames_;  // "\"Name\": " for each field
  bool first_ = true;
  char delimiter_ = ',';
  int64_t unformatted_ = 0;
  std::string cell_;
  bool cellAscii_ = true;  // cell_ holds ASCII only
  bool localeAscii_ = true;  // the locale's forms are ASCII only
};

// The note on standard error that a listing wrote `count` values in their
// documented form; also sets exit status 1. Nothing when count is 0.
void ReportUnformatted(int64_t count);

}  // namespace tessel::cli
