// The records of an open database file as a reader beside the object sees
// them: the host and handle the object opened the file with, and where its
// records lie (engine/records/record_layout.hpp gives the arithmetic).
#pragma once

#include <cstdint>

#include "host/env.hpp"

namespace tessel {

struct OpenRecords {
  host::Env& env;
  host::Handle handle;
  int32_t headerLen;
  int32_t recordLen;
};

}  // namespace tessel
