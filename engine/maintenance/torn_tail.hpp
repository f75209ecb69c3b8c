// Cutting a torn tail off a database file: the bytes after its last whole
// record, which a writer killed in the middle of an append (or any stray
// trailing bytes) leave behind. While they are there every append lands off
// the record grid and fails with 59.
#pragma once

#include <cstdint>
#include <string>

#include "host/env.hpp"

namespace tessel {

struct TornTail {
  int64_t records = 0;  // whole records before the tail
  int64_t at = 0;       // where the tail began
  int64_t length = 0;   // its length; 0 when the file ended on a whole record
  std::string savedAs;  // the file the cut bytes were saved to ("" when none)
};

// Opens `path` as its only opener (70 while another opener, of this process
// or another, holds it), saves the tail's bytes beside it in a new file
// named `path` + ".torn-" + the offset, made durable, and only then cuts the
// file back to its last whole record. A file without a tail is left as it is.
TornTail CutTornTail(host::Env& env, const std::string& path);

// As CutTornTail, through h, which holds `path` as its only opener.
TornTail CutTornTailOf(host::Env& env, host::Handle h, const std::string& path);

}  // namespace tessel
