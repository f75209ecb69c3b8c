// Comma-separated values as most tools write them: fields separated by a
// delimiter (a comma unless told), records by LF, CRLF or a lone CR; a field
// holding the delimiter, a quote, CR, LF or leading/trailing spaces is
// quoted, with quotes doubled inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::cli {

class CsvReader {
 public:
  // No field is longer than this unless a column's limit says otherwise.
  static constexpr size_t kDefaultFieldLimit = 128 * 1024;

  explicit CsvReader(std::istream& in, char delimiter = ',');

  // Limits the bytes of the field in each column (from 0); columns beyond
  // the list take kDefaultFieldLimit. A longer field is refused as soon as
  // its limit is passed, without reading the rest of it.
  void SetFieldLimits(std::vector<size_t> limits) { limits_ = std::move(limits); }

  // Reads the next row into `row`, reusing its strings; false at the end of
  // the input. A quoted field may span lines, and keeps its line ends as
  // they are. Throws CliFailure on an unterminated quote and on a field over
  // its limit.
  bool Next(std::vector<std::string>& row);
  // The line on which the row last read began, from 1.
  int64_t rowLine() const noexcept { return rowLine_; }
  // The input bytes consumed so far.
  int64_t bytesRead() const noexcept { return consumed_ + static_cast<int64_t>(pos_); }

 private:
  // The next byte, or -1 at the end of the input.
  int Get() {
    if (pos_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_++]);
  }
  int Peek() {
    if (pos_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  bool Fill();
  size_t LimitOf(size_t column) const {
    return column < limits_.size() ? limits_[column] : kDefaultFieldLimit;
  }
  [[noreturn]] void TooLong(size_t column) const;

  std::istream& in_;
  char delimiter_;
  std::vector<size_t> limits_;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  int64_t consumed_ = 0;  // bytes of earlier fills
  int64_t line_ = 1;
  int64_t rowLine_ = 0;
};

// Appends one field, quoted when it needs to be.
void AppendCsvField(std::string& out, std::string_view field, char delimiter = ',');

}  // namespace tessel::cli
