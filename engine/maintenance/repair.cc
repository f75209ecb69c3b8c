/*
 * One exclusive open spans both steps, since RemoveNewFileLeftovers relies on its caller staying
 * the only opener until it returns.
 */
#include "engine/maintenance/repair.hpp"

#include "engine/maintenance/held_file.hpp"

namespace tessel {

Repair RepairFile(host::Env& env, const std::string& path) {
  const host::Handle h = env.FreeHandle();
  env.OpenExclusive(h, path);
  HeldFile file(env, h);
  Repair repair;
  repair.tail = CutTornTailOf(env, h, path);
  repair.leftovers = RemoveNewFileLeftovers(env, path);
  file.Close();
  return repair;
}

}  // namespace tessel
