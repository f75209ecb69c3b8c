// A read-only view of the layout of the database an object has open, as the
// object itself reads it: where each field lies in a record, the header and
// record lengths taken when the file was opened, and how the file's length,
// asked of the object's own host, divides into whole records now. Readers
// beside the object (the command line's schema, check and dump) take the
// layout from here instead of working it out again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessel/tessel.hpp"

namespace tessel {

struct FieldPlace {
  int16_t index = 0;
  std::string name;  // as stored: 25 bytes, space-filled
  int16_t type = 0;
  int16_t length = 0;
  int32_t offset = 0;  // within a record
  int32_t size = 0;    // bytes in a record; negative for a damaged header's text field
};

struct LayoutView {
  std::vector<FieldPlace> fields;
  int32_t headerLength = 0;
  int32_t recordLength = 0;
  // The layout can hold records: a positive record length and no field of
  // negative size. Without it, no record is read or written.
  bool holdsRecords = false;
  int64_t fileLength = 0;
  int64_t wholeRecords = 0;   // 0 when the layout holds none
  int64_t trailingBytes = 0;  // after the last whole record: no record's
};

// REQUIRES: db has a database open. Raises what the host's length query
// raises.
LayoutView ViewLayout(Tessel& db);

}  // namespace tessel
