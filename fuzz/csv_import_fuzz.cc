// Fuzzes the import's readers: the CSV reader (any delimiter, quotes, every
// kind of line end, field limits), the ISO 8601 date reader and the type
// inference of `import --create`. Beyond "no crash, no undefined behaviour"
// it checks that every row read writes back as CSV that reads as the same
// row, that every ISO date read writes back as the same day and second, and
// that the type chosen for a column holds each of its values, and that the
// rows kept for --create read back as they were.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "automation/variant/number_parse.hpp"
#include "engine/catalogue/field_def.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/csv.hpp"
#include "tools/tessel/kept_rows.hpp"
#include "tools/tessel/machine_text.hpp"
#include "tools/tessel/type_inference.hpp"

namespace {

using namespace tessel;
using namespace tessel::cli;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The row written back and read again.
void CheckRowReadsBack(const std::vector<std::string>& row, char delimiter) {
  std::string line;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) line.push_back(delimiter);
    AppendCsvField(line, row[i], delimiter);
  }
  line.push_back('\n');
  std::istringstream in(line);
  CsvReader reader(in, delimiter);
  std::vector<std::string> again;
  // A row of one empty field writes as an empty line, which is a row too.
  Check(reader.Next(again));
  Check(again == row);
}

void CheckIsoDate(const std::string& cell) {
  std::optional<double> serial;
  try {
    serial = ParseIsoDate(cell);
  } catch (const CliFailure&) {
    return;  // a zone, a day or a time that does not exist: refused
  }
  if (!serial) return;
  std::string text;
  Check(AppendIsoDate(text, *serial));
  std::optional<double> again = ParseIsoDate(text);
  Check(again && *again == *serial);
}

void CheckChosenType(const FieldSpec& chosenField, const std::vector<std::string>& values) {
  for (const std::string& v : values) {
    if (v.empty()) continue;
    switch (chosenField.type) {
      case kTypeInteger:
      case kTypeLong: {
        const std::optional<ParsedNumber> n = ParseNumber(v, MachineLocale());
        Check(n.has_value());
        const double d = ToDouble(*n);
        Check(d == std::trunc(d));
        Check(chosenField.type == kTypeLong ? std::abs(d) <= 2147483648.0 : std::abs(d) <= 32768.0);
        break;
      }
      case kTypeCurrency:
        Check(ParseNumber(v, MachineLocale()).has_value());
        break;
      case kTypeDouble:
        Check(ParseNumber(v, MachineLocale()).has_value());
        break;
      case kTypeDate:
        Check(ParseIsoDate(v).has_value());
        break;
      case kTypeText:
        Check(v.size() <= static_cast<size_t>(chosenField.width));
        break;
      default:
        Check(false);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the delimiter, the second a field limit.
  static constexpr char kDelimiters[] = {',', ';', '\t', '|', ' ', 'x'};
  const char delimiter = kDelimiters[data[0] % sizeof kDelimiters];
  const size_t limit = 1 + data[1] % 64;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  std::istringstream in(text);
  CsvReader reader(in, delimiter);
  reader.SetFieldLimits({limit, limit, limit});
  std::vector<std::vector<std::string>> rows;
  try {
    std::vector<std::string> row;
    int64_t lastLine = 0;
    while (reader.Next(row)) {
      Check(reader.rowLine() > lastLine);
      lastLine = reader.rowLine();
      for (size_t c = 0; c < row.size() && c < 3; ++c) Check(row[c].size() <= limit);
      CheckRowReadsBack(row, delimiter);
      for (const std::string& cell : row) CheckIsoDate(cell);
      rows.push_back(row);
      if (rows.size() > 200) break;
    }
  } catch (const CliFailure&) {
    // An unterminated quote or a field over its limit: refused, not read.
  }
  Check(reader.bytesRead() <= static_cast<int64_t>(text.size()));

  // The rows as --create keeps them while it chooses the types, in runs
  // small enough that most go to the temporary file, read back the same.
  KeptRows kept(1 + data[1] % 128);
  for (size_t i = 0; i < rows.size(); ++i) kept.Add(static_cast<int64_t>(i), rows[i]);
  std::vector<std::string> back;
  for (size_t i = 0; i < rows.size(); ++i) {
    Check(kept.Next(back) && back == rows[i] && kept.rowLine() == static_cast<int64_t>(i));
  }
  Check(!kept.Next(back) && kept.bytesRead() == kept.bytes());

  // Inference over the rows read, column by column.
  size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  columns = std::min<size_t>(columns, 16);
  for (const bool currency : {false, true}) {
    ColumnTypes types(columns, currency);
    for (const auto& r : rows) {
      for (size_t c = 0; c < columns && c < r.size(); ++c) types.Add(c, r[c]);
    }
    for (size_t c = 0; c < columns; ++c) {
      std::vector<std::string> values;
      for (const auto& r : rows) {
        if (c < r.size()) values.push_back(r[c]);
      }
      try {
        CheckChosenType(types.Chosen(c, "F"), values);
      } catch (const CliFailure&) {
        // Text wider than a field holds: refused by name.
      }
    }
  }
  return 0;
}
