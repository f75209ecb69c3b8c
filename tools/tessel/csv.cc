/*
 * Splits a byte stream into CSV rows, and quotes fields on the way out. Next takes bytes through
 * Get and Peek, which call Fill when the buffer runs dry, and switches between plain and quoted
 * state until a line end or the end of the input closes the row. Lines are counted along the way,
 * so a failure can name the line where its row began.
 */
#include "tools/tessel/csv.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

#include "tools/tessel/commands.hpp"

namespace tessel::cli {
namespace {

constexpr size_t kBufferBytes = 1024 * 1024;

}  // namespace

CsvReader::CsvReader(std::istream& in, char delimiter)
    : in_(in), delimiter_(delimiter), buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}

bool CsvReader::Fill() {
  // Added before end_ is reset, so bytesRead stays right across refills; a repeated call at the
  // end of the input adds 0.
  consumed_ += static_cast<int64_t>(end_);
  pos_ = end_ = 0;
  if (!in_) return false;
  in_.read(buffer_.get(), kBufferBytes);
  end_ = static_cast<size_t>(in_.gcount());
  return end_ > 0;
}

void CsvReader::TooLong(size_t column) const {
  throw CliFailure(fmt::format("line {}, column {}: a value longer than {} bytes", rowLine_,
                               column + 1, LimitOf(column)));
}

bool CsvReader::Next(std::vector<std::string>& row) {
  int c = Get();
  if (c < 0) return false;
  rowLine_ = line_;
  size_t columns = 1;
  if (row.empty()) row.emplace_back();
  row[0].clear();
  std::string* field = &row[0];
  size_t limit = LimitOf(0);
  bool quoted = false;
  bool afterQuote = false;  // the field's closing quote was seen
  for (;; c = Get()) {
    if (c < 0) {
      if (quoted) throw CliFailure(fmt::format("line {}: unterminated quoted field", rowLine_));
      break;
    }
    const char ch = static_cast<char>(c);
    if (quoted) {
      if (ch == '"') {
        if (Peek() == '"') {
          Get();
          field->push_back('"');
        } else {
          quoted = false;
          afterQuote = true;
        }
      } else {
        // In a CRLF only the LF counts, so the pair is one line.
        if (ch == '\n' || (ch == '\r' && Peek() != '\n')) ++line_;
        field->push_back(ch);
      }
    } else if (ch == delimiter_) {
      if (columns == row.size()) row.emplace_back();
      // Taken after emplace_back, which can move the strings and leave the old pointer dangling.
      field = &row[columns];
      field->clear();
      limit = LimitOf(columns);
      ++columns;
      afterQuote = false;
      continue;
    } else if (ch == '\n') {
      ++line_;
      break;
    } else if (ch == '\r') {
      if (Peek() == '\n') Get();
      ++line_;
      break;
    } else if (ch == '"' && field->empty() && !afterQuote) {
      quoted = true;
      continue;
    } else {
      field->push_back(ch);
      // The rest of a plain run in one piece: the common case by far.
      size_t run = pos_;
      while (run < end_) {
        const char next = buffer_[run];
        if (next == delimiter_ || next == '\n' || next == '\r' || next == '"') break;
        ++run;
      }
      // Room for one byte past the limit, just enough to trip the test below: with a limit of 5
      // and one byte held, room is 5 and the field can reach 6.
      const size_t room = limit >= field->size() ? limit - field->size() + 1 : 0;
      field->append(buffer_.get() + pos_, std::min(run - pos_, room));
      pos_ += std::min(run - pos_, room);
    }
    if (field->size() > limit) TooLong(columns - 1);
  }
  // Drops the strings left over from a longer earlier row.
  row.resize(columns);
  return true;
}

void AppendCsvField(std::string& out, std::string_view field, char delimiter) {
  // An empty field is written as nothing at all, and the reader gives it back as an empty string.
  bool needsQuotes = !field.empty() && (field.front() == ' ' || field.back() == ' ');
  for (char ch : field) {
    if (ch == delimiter || ch == '"' || ch == '\r' || ch == '\n') {
      needsQuotes = true;
      break;
    }
  }
  if (!needsQuotes) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (char ch : field) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  out.push_back('"');
}

}  // namespace tessel::cli
