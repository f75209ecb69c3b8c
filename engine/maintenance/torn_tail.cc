#include "engine/maintenance/torn_tail.hpp"

#include <vector>

#include "tessel/error.hpp"
#include "base/runtime_error.hpp"
#include "engine/maintenance/file_layout.hpp"
#include "engine/maintenance/held_file.hpp"

namespace tessel {
namespace {

// Writes the bytes to a new file (never over an existing one) and makes it
// durable; returns its name.
std::string SaveBeside(host::Env& env, const std::string& base, std::span<const std::byte> bytes) {
  const host::Handle h = env.FreeHandle();
  std::string name;
  for (int attempt = 0;; ++attempt) {
    name = attempt == 0 ? base : base + "." + std::to_string(attempt);
    try {
      env.CreateProbe(h, name);
      break;
    } catch (const Error& e) {
      if (e.number() != static_cast<int32_t>(RuntimeErrc::kPathFileAccessError) || attempt == 99)
        throw;
    }
  }
  HeldFile saved(env, h);
  env.Write(h, bytes);
  env.Sync(h);
  saved.Close();
  return name;
}

}  // namespace

TornTail CutTornTail(host::Env& env, const std::string& path) {
  const host::Handle h = env.FreeHandle();
  env.OpenExclusive(h, path);
  HeldFile file(env, h);
  const TornTail tail = CutTornTailOf(env, h, path);
  file.Close();
  return tail;
}

TornTail CutTornTailOf(host::Env& env, host::Handle h, const std::string& path) {
  const FileLayout layout = ReadFileLayout(env, h);
  TornTail tail;
  tail.records = layout.records();
  tail.at = layout.recordsEnd();
  tail.length = layout.tailLength();
  if (tail.length > 0) {
    // A tail is shorter than one record, which the record-size limit bounds.
    std::vector<std::byte> bytes(static_cast<size_t>(tail.length));
    if (env.ReadAt(h, tail.at, bytes) != bytes.size())
      RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
    tail.savedAs = SaveBeside(env, path + ".torn-" + std::to_string(tail.at), bytes);
    env.Truncate(h, tail.at);
    env.Sync(h);
  }
  return tail;
}

}  // namespace tessel
