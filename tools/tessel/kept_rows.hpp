// The rows of an input as they were read, kept to be read back once: for
// `import --create`, which must see every value to choose the fields' types
// before it can check a row against them. So the input is read once, as a
// pipe or a process substitution can only be, and its rows are read back
// from here without parsing them again. A run of rows stays in memory; each
// full run goes to a nameless temporary file (TemporarySpill), which gives
// each run back to the file system as it is read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/records/temporary_spill.hpp"

namespace tessel::cli {

class KeptRows {
 public:
  explicit KeptRows(size_t runBytes = 1024 * 1024);

  // Keeps a row and the line it began on. REQUIRES: no row was read back,
  // and `line` is no earlier than the last row's.
  void Add(int64_t line, const std::vector<std::string>& row);

  // The next row kept, in the order added, into `row` (reusing its strings);
  // false after the last.
  bool Next(std::vector<std::string>& row);
  // The line the row read back last began on.
  int64_t rowLine() const noexcept { return line_; }
  // The bytes kept, and those of them read back so far.
  int64_t bytes() const noexcept { return bytes_; }
  int64_t bytesRead() const noexcept { return bytesRead_; }

 private:
  size_t runBytes_;
  TemporarySpill spill_{"the rows read"};
  std::vector<char> run_;              // the run being filled, then the last one read back
  std::vector<size_t> spilledRuns_;    // the size of each run in the spill, in order
  size_t nextSpilled_ = 0;             // the next spilled run to read back
  std::vector<char> back_;             // a spilled run read back
  const std::vector<char>* reading_ = nullptr;
  size_t at_ = 0;                      // the next byte of *reading_
  bool lastRunRead_ = false;
  int64_t bytes_ = 0;
  int64_t bytesRead_ = 0;
  int64_t line_ = 0;
  int64_t addedLine_ = 0;   // the line of the row added last
  size_t addedCells_ = 0;   // and its count of cells
  size_t cells_ = 0;        // the count of cells of the row read back last
};

}  // namespace tessel::cli
