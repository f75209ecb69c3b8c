// Repairing a database file where it lies: a torn tail cut off (saved
// beside it first) and the new files that an overwrite or a pack killed
// part way left beside it removed, all while holding the file as its only
// opener, so no writer, overwrite or pack of it is under way meanwhile.
#pragma once

#include <string>

#include "engine/maintenance/replace_file.hpp"
#include "engine/maintenance/torn_tail.hpp"
#include "host/env.hpp"

namespace tessel {

struct Repair {
  TornTail tail;
  LeftoverRemoval leftovers;
};

// Refused with 70 while another opener holds `path`.
Repair RepairFile(host::Env& env, const std::string& path);

}  // namespace tessel
