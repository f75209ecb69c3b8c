// Replacing a file's whole contents so that a failure or a crash at any
// moment leaves either the old file or the new one, whole, under its name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/env.hpp"

namespace tessel {

// Creates a new file beside `path` (a fresh name in the same folder), lets
// `write` fill it through its handle, makes it durable, and renames it over
// `path` (host::Env::Replace, with `holder` as there). On any failure the new
// file is removed again and `path` is untouched; the failure is rethrown.
void ReplaceWithNewFile(host::Env& env, const std::string& path, host::Handle holder,
                        const std::function<void(host::Handle)>& write);

// The new files a replace that never finished (a crash or a kill in the
// middle of an overwrite or a pack) can leave beside `path`: `path` +
// ".tessel-new", then ".tessel-new1" and on, which a replace never reuses.
// The file under `path` is whole whichever of them are there.
std::vector<std::string> NewFileLeftovers(host::Env& env, const std::string& path);

struct LeftoverRemoval {
  std::vector<std::string> removed;
  std::vector<std::string> held;  // open in another program (being written): left alone
};

// Removes the leftovers that no opener holds. REQUIRES: the caller holds
// `path` as its only opener, so no overwrite or pack of it is under way and
// none can be between writing its new file and renaming it.
LeftoverRemoval RemoveNewFileLeftovers(host::Env& env, const std::string& path);

}  // namespace tessel
