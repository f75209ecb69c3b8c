// Packing a database file: removing every record whose Deleted field (the
// first field) is not 0, keeping the order of the others and every other
// byte. The packed file is written beside the old one, made durable and
// renamed over it, so a failure or a crash at any moment leaves either the
// old file or the new one, whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/env.hpp"

namespace tessel {

struct PackCount {
  int64_t kept = 0;
  int64_t removed = 0;
};

// Refused with 70 while another opener (of this process or another) holds
// the file, and every other open is refused while the pack runs. A file
// ending in a torn record is refused with 59 (cut the tail off first: the
// pack would drop it silently); a first field that is not a number, with 13.
// With dry_run the file is only read (and shared) and the counts are what a
// pack would do. `progress` is told the number of records looked at so far.
PackCount Pack(host::Env& env, const std::string& path, bool dry_run,
               const std::function<void(int64_t)>& progress = {});

}  // namespace tessel
