// Fuzzes the import's JSON reader: any bytes, a value limit from the first
// byte. Beyond "no crash, no undefined behaviour" it checks that each object
// read has one cell per field, no cell over the limit, and that the objects
// written back as JSON strings read as the same cells; and, discovering the
// keys as --create does, that every row has a cell and a flag per key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tessel/commands.hpp"
#include "tools/tessel/json_reader.hpp"

namespace {

using namespace tessel::cli;

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::vector<std::string> kNames = {"Deleted", "City", "Age"};

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t limit = 1 + data[0] % 64;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  JsonRowReader reader(in, kNames, limit);
  std::vector<std::vector<std::string>> rows;
  try {
    std::vector<std::string> row;
    while (reader.Next(row) && rows.size() < 200) {
      Check(row.size() == kNames.size());
      for (const std::string& cell : row) Check(cell.size() <= limit);
      rows.push_back(row);
    }
  } catch (const CliFailure&) {
    // Not JSON, or not records: refused with its line.
  }

  std::string again = "[";
  for (size_t r = 0; r < rows.size(); ++r) {
    again += r ? ",\n{" : "\n{";
    for (size_t c = 0; c < kNames.size(); ++c) {
      if (c) again += ", ";
      again += Quoted(kNames[c]) + ": " + Quoted(rows[r][c]);
    }
    again += "}";
  }
  again += "\n]\n";
  std::istringstream back(again);
  JsonRowReader reread(back, kNames, limit);
  std::vector<std::string> row;
  for (const auto& expected : rows) {
    Check(reread.Next(row));
    Check(row == expected);
  }
  Check(!reread.Next(row));

  // Discovering the keys (import --json --create): a row has a cell for each
  // key known when it ends, the names only grow, and a string flag per cell.
  std::istringstream keys(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  JsonRowReader discovering = JsonRowReader::Discovering(keys, limit);
  try {
    size_t known = 0;
    for (int n = 0; n < 200 && discovering.Next(row); ++n) {
      Check(row.size() == discovering.names().size());
      Check(discovering.strings().size() == row.size());
      Check(discovering.names().size() >= known);
      known = discovering.names().size();
      for (const std::string& cell : row) Check(cell.size() <= limit);
    }
  } catch (const CliFailure&) {
  }
  return 0;
}
