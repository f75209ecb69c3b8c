// The layout of a database file read straight from its header, for the
// whole-file tools (torn-tail repair, pack) that work on a file without an
// object open on it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalogue/catalogue.hpp"
#include "host/env.hpp"

namespace tessel {

struct FileLayout {
  Catalogue fields;        // entries 1..N as the header holds them
  int32_t headerLen = 0;   // where record 1 starts
  int32_t recordLen = 0;   // R
  int64_t fileLength = 0;  // at the moment of reading
  // Whole records, and the bytes after the last of them (a torn tail).
  int64_t records() const { return (fileLength - headerLen) / recordLen; }
  int64_t tailLength() const { return (fileLength - headerLen) % recordLen; }
  int64_t recordsEnd() const { return headerLen + records() * recordLen; }
};

// Reads the header through h (open on the file). Raises 62 for a file shorter
// than its header, 9 for a count below 1 and 59 for a layout that cannot hold
// records, as the object does.
FileLayout ReadFileLayout(host::Env& env, host::Handle h);

}  // namespace tessel
