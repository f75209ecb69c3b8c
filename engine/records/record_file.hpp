// A database file opened for reading its records in bulk, apart from any
// tessel object: listings, exports, iteration and other readers that want
// many whole records at once.
//
// It holds its own handle and decodes the header with the same code as
// OpenDataBase, so its fields, offsets and record length are the object's.
// It takes no lock and caches no count: records appended by any opener are
// seen by the next CountRecords().
#pragma once

#include <cstdint>
#include <string>

#include "automation/variant/variant.hpp"
#include "engine/catalogue/catalogue.hpp"
#include "engine/catalogue/header.hpp"
#include "engine/records/record_blocks.hpp"
#include "host/env.hpp"

namespace tessel {

// Reads and decodes the header at the current position of `file` (the
// file's start) into `defs`: the descriptor count, then the descriptors.
// Raises 9 "Subscript out of range" for a count below 1 and 62 "Input past
// end of file" for a header shorter than its count announces. Leaves the
// position at the start of record 1.
HeaderLayout ReadHeader(host::Env& env, host::Handle file, Catalogue& defs);

class RecordFile {
 public:
  // Opens `path` and reads its header. Throws the host's error when the file
  // cannot be opened and ReadHeader's when its header is unusable.
  RecordFile(host::Env& env, const std::string& path);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Fields 1..N as the header gives them (Deleted is field 1 of every file
  // the system writes), each with its Offset in the record.
  const Catalogue& fields() const noexcept { return fields_; }
  int32_t headerLength() const noexcept { return layout_.headerLen; }
  int32_t recordLength() const noexcept { return layout_.recordLen; }
  // False when the header's layout holds no records at all (a record length
  // below 1, or a field of negative size).
  bool recordsReadable() const noexcept { return readable_; }

  // The whole records in the file now; 0 when none, or when the layout
  // holds no records. Bytes after the last whole record belong to none.
  int64_t CountRecords() const;

  // Records lo..hi, as RecordBlocks reads them. Raises 59 "Bad record
  // length" when !recordsReadable().
  // REQUIRES: 1 <= lo, hi <= a count taken before; the window inside a record.
  RecordBlocks Blocks(int64_t lo, int64_t hi, bool forward = true,
                      RecordBlocks::Window window = {}, RecordBlocks::Sizes sizes = {}) const;

  // Field `index` of the record whose bytes start at `record` (a whole
  // record of a block read with the default window), as the edit buffer
  // would hold it after a move there.
  // REQUIRES: 1 <= index <= fields().highest().
  Variant Value(const std::byte* record, int32_t index) const;

 private:
  host::Env& env_;
  host::Handle file_ = 0;
  Catalogue fields_;
  HeaderLayout layout_;
  bool readable_ = false;
};

}  // namespace tessel
