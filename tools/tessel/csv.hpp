// Comma-separated values as most tools write them: fields separated by
// commas, records by LF or CRLF; a field holding a comma, a quote, CR, LF or
// leading/trailing spaces is quoted, with quotes doubled inside.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::cli {

class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}

  // The next row, or nullopt at the end of the input. A quoted field may span
  // lines. Throws CliFailure on an unterminated quote.
  std::optional<std::vector<std::string>> Next();
  // The line on which the row last returned by Next() began, from 1.
  int64_t rowLine() const noexcept { return rowLine_; }

 private:
  std::istream& in_;
  int64_t line_ = 1;
  int64_t rowLine_ = 0;
};

// Appends one field, quoted when it needs to be.
void AppendCsvField(std::string& out, std::string_view field);

}  // namespace tessel::cli
