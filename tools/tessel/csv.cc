#include "tools/tessel/csv.hpp"

#include <fmt/core.h>

#include "tools/tessel/commands.hpp"

namespace tessel::cli {

std::optional<std::vector<std::string>> CsvReader::Next() {
  int c = in_.get();
  if (c == std::char_traits<char>::eof()) return std::nullopt;
  rowLine_ = line_;
  std::vector<std::string> row(1);
  bool quoted = false;
  bool afterQuote = false;  // the field's closing quote was seen
  for (;; c = in_.get()) {
    if (c == std::char_traits<char>::eof()) {
      if (quoted) throw CliFailure(fmt::format("line {}: unterminated quoted field", rowLine_));
      return row;
    }
    const char ch = static_cast<char>(c);
    if (quoted) {
      if (ch == '"') {
        if (in_.peek() == '"') {
          in_.get();
          row.back().push_back('"');
        } else {
          quoted = false;
          afterQuote = true;
        }
      } else {
        if (ch == '\n') ++line_;
        row.back().push_back(ch);
      }
      continue;
    }
    if (ch == ',') {
      row.emplace_back();
      afterQuote = false;
    } else if (ch == '\n') {
      ++line_;
      return row;
    } else if (ch == '\r' && in_.peek() == '\n') {
      // CRLF ends the row; the LF is taken on the next turn.
    } else if (ch == '"' && row.back().empty() && !afterQuote) {
      quoted = true;
    } else {
      row.back().push_back(ch);
    }
  }
}

void AppendCsvField(std::string& out, std::string_view field) {
  const bool needsQuotes =
      field.find_first_of(",\"\r\n") != std::string_view::npos ||
      (!field.empty() && (field.front() == ' ' || field.back() == ' '));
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
