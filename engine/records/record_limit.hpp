// The largest record this process reads or writes.
//
// A header may announce records of up to about 1 GiB (32,766 text fields of
// width 32,767), and every record read or written needs memory for a copy of
// it and its decoded values. A file whose records are longer than this limit
// is refused when it is opened (7 "Out of memory"), so no crafted header can
// make a process take gigabytes. The default, 64 MiB, is far above any
// sensible table; the environment variable TESSEL_MAX_RECORD_BYTES (a count
// of bytes, read once) or SetMaxRecordBytes changes it for the process.
#pragma once

#include <cstdint>

namespace tessel {

inline constexpr int64_t kDefaultMaxRecordBytes = int64_t{64} << 20;

int64_t MaxRecordBytes();
// REQUIRES: bytes >= 1.
void SetMaxRecordBytes(int64_t bytes);

// Raises 7 "Out of memory" when records of recordLen bytes are over the limit.
void RequireRecordWithinLimit(int64_t recordLen);

}  // namespace tessel
