// The 16-bit handle numbering shared by every Env: handles run from 1 to
// 32,767; 0 never names a file. A handle is free exactly when no open file
// holds it, and the lowest free one is given out first.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <utility>

#include "base/runtime_error.hpp"
#include "host/env.hpp"

namespace tessel::host {

template <typename File>
class HandleTable {
 public:
  // The lowest handle no open file holds; 67 "Too many files" when all are.
  Handle FreeHandle() const {
    Handle h = 1;
    for (const auto& [used, file] : files_) {
      if (used != h) break;
      if (h == std::numeric_limits<Handle>::max()) RaiseRuntimeError(RuntimeErrc::kTooManyFiles);
      ++h;
    }
    return h;
  }

  // Fails before anything is opened: 52 for a handle that can never name a
  // file, 55 for one already in use.
  void CheckFree(Handle h) const {
    if (h <= 0) RaiseRuntimeError(RuntimeErrc::kBadFileNameOrNumber);
    if (files_.contains(h)) RaiseRuntimeError(RuntimeErrc::kFileAlreadyOpen);
  }

  void Insert(Handle h, File file) {
    CheckFree(h);
    files_.emplace(h, std::move(file));
  }

  // 52 "Bad file name or number" when h names no open file.
  File& Get(Handle h) {
    auto it = files_.find(h);
    if (it == files_.end()) RaiseRuntimeError(RuntimeErrc::kBadFileNameOrNumber);
    return it->second;
  }

  // Removes and returns the file of h; 52 when h names none.
  File Take(Handle h) {
    auto it = files_.find(h);
    if (it == files_.end()) RaiseRuntimeError(RuntimeErrc::kBadFileNameOrNumber);
    File file = std::move(it->second);
    files_.erase(it);
    return file;
  }

  size_t size() const { return files_.size(); }
  auto begin() const { return files_.begin(); }
  auto end() const { return files_.end(); }
  auto begin() { return files_.begin(); }
  auto end() { return files_.end(); }

 private:
  std::map<Handle, File> files_;  // ordered, so FreeHandle finds the first gap
};

}  // namespace tessel::host
