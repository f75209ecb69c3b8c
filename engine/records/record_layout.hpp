// Where records lie in the file.
//
//   record n (from 1) begins at  H + (n - 1) * R
//   field i of record n at       H + (n - 1) * R + FieldDefs[i].Offset
//
// H is lHeaderLen, R is lRecordLen. Records lie back to back from H to the
// end of the file, with no record header, separator or gap; bytes after the
// last whole record (a foreign writer's damage) belong to no record. Offsets
// are 64-bit: H + (n - 1) * R leaves 32 bits for large files.
#pragma once

#include <cstdint>

namespace tessel {

// REQUIRES for all four: R >= 1.
constexpr int64_t RecordStart(int32_t H, int32_t R, int64_t n) {
  return H + (n - 1) * static_cast<int64_t>(R);
}
// The number of the record that begins at (or contains) byte offset c;
// 1 at H, also in a file without records.
constexpr int64_t RecordNumberAt(int32_t H, int32_t R, int64_t c) { return (c - H) / R + 1; }
// The number of whole records in a file of length L; 0 or less when the file
// holds none.
constexpr int64_t WholeRecords(int32_t H, int32_t R, int64_t L) { return (L - H) / R; }
// Whether a record beginning at byte offset c lies on the record grid, where
// it can be read back as itself (an append after a torn tail does not).
constexpr bool OnRecordGrid(int32_t H, int32_t R, int64_t c) { return (c - H) % R == 0; }
// Whether a record beginning at offset c, on the grid, would be numbered
// beyond the last number a 32-bit record number names (2,147,483,647):
// RecordNumberAt(H, R, c) > INT32_MAX, without the division.
constexpr bool BeyondLastRecordNumber(int32_t H, int32_t R, int64_t c) {
  return c > RecordStart(H, R, INT32_MAX);
}

}  // namespace tessel
