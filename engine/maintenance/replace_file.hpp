// Replacing a file's whole contents so that a failure or a crash at any
// moment leaves either the old file or the new one, whole, under its name.
#pragma once

#include <functional>
#include <string>

#include "host/env.hpp"

namespace tessel {

// Creates a new file beside `path` (a fresh name in the same folder), lets
// `write` fill it through its handle, makes it durable, and renames it over
// `path` (host::Env::Replace, with `holder` as there). On any failure the new
// file is removed again and `path` is untouched; the failure is rethrown.
void ReplaceWithNewFile(host::Env& env, const std::string& path, host::Handle holder,
                        const std::function<void(host::Handle)>& write);

}  // namespace tessel
