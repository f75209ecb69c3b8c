// A database file read as a table for SQL: its fields as columns, its
// records read in blocks by the engine's bulk reader.
//
// Nothing in a database file marks it as one, so opening checks what every
// file the system writes holds: a header that fits in the file, field 1 the
// Deleted field, every field of a stored type and text at least one byte
// wide. Anything else is refused with a message that says why, instead of
// presenting its bytes as records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/records/record_blocks.hpp"
#include "engine/records/record_file.hpp"
#include "host/env.hpp"

namespace tessel::sql {

// The file cannot be read as a table; what() says why.
class NotATable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Column {
  int16_t index = 0;     // catalogue index, from 1
  std::string name;      // UTF-8, unique among the columns (letter case ignored)
  int16_t type = 0;      // the field's type code
  int16_t length = 0;    // text width
  int32_t offset = 0;    // within a record
  int32_t size = 0;      // stored bytes
};

class TableFile {
 public:
  // Opens path and reads its header. Throws NotATable for a file that is no
  // database, tessel::Error when the host cannot read it.
  explicit TableFile(const std::string& path, host::Env& env = host::DefaultEnv());

  const std::string& path() const { return path_; }
  const std::vector<Column>& columns() const { return columns_; }
  int32_t recordLength() const { return file_->recordLength(); }

  // Whole records in the file now (appends by other openers included).
  int64_t CountRecords() const { return file_->CountRecords(); }
  // Whole records lo..hi in blocks. REQUIRES: 1 <= lo, hi <= a count taken
  // before.
  RecordBlocks Blocks(int64_t lo, int64_t hi, RecordBlocks::Sizes sizes = {}) const {
    return file_->Blocks(lo, hi, /*forward=*/true, {}, sizes);
  }

 private:
  std::string path_;
  std::unique_ptr<RecordFile> file_;
  std::vector<Column> columns_;
};

// The UTF-8 column names of a file's fields: names are stored in code page
// 1252 and may repeat; a repeated name (letter case ignored) gets _2, _3, ...
std::vector<std::string> UniqueColumnNames(const std::vector<std::string>& utf8Names);

}  // namespace tessel::sql
