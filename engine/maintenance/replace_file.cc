#include "engine/maintenance/replace_file.hpp"

#include <string>

#include "tessel/error.hpp"
#include "base/runtime_error.hpp"

namespace tessel {
namespace {

// Names tried for the new file; one left by a crash is never reused, since
// it may be the only copy of someone's work.
constexpr int kNameAttempts = 100;

std::string NewFileName(const std::string& path, int attempt) {
  return path + ".tessel-new" + (attempt == 0 ? std::string() : std::to_string(attempt));
}

bool Exists(host::Env& env, const std::string& path) {
  try {
    return env.Attributes(path) != host::kAttrFolder;
  } catch (const Error&) {
    return false;
  }
}

void CloseQuietly(host::Env& env, host::Handle h) noexcept {
  try {
    env.Close(h);
  } catch (...) {
  }
}

}  // namespace

void ReplaceWithNewFile(host::Env& env, const std::string& path, host::Handle holder,
                        const std::function<void(host::Handle)>& write) {
  const host::Handle h = env.FreeHandle();
  std::string fresh;
  for (int attempt = 0;; ++attempt) {
    fresh = NewFileName(path, attempt);
    try {
      env.CreateProbe(h, fresh);
      break;
    } catch (const Error& e) {
      // 75: a file of that name exists already.
      if (e.number() != static_cast<int32_t>(RuntimeErrc::kPathFileAccessError) ||
          attempt + 1 == kNameAttempts)
        throw;
    }
  }
  bool open = true;
  try {
    write(h);
    env.Sync(h);
    open = false;
    env.Close(h);
    env.Replace(fresh, path, holder);
  } catch (...) {
    if (open) CloseQuietly(env, h);
    try {
      env.Delete(fresh);
    } catch (...) {
      // Left beside the old file under its own name; the old file is whole.
    }
    throw;
  }
}

std::vector<std::string> NewFileLeftovers(host::Env& env, const std::string& path) {
  std::vector<std::string> found;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = NewFileName(path, attempt);
    if (Exists(env, name)) found.push_back(std::move(name));
  }
  return found;
}

LeftoverRemoval RemoveNewFileLeftovers(host::Env& env, const std::string& path) {
  LeftoverRemoval result;
  for (std::string& name : NewFileLeftovers(env, path)) {
    try {
      env.Delete(name);
      result.removed.push_back(std::move(name));
    } catch (const Error& e) {
      // 70: an opener holds it, so a program is writing it now.
      if (e.number() != static_cast<int32_t>(RuntimeErrc::kPermissionDenied)) throw;
      result.held.push_back(std::move(name));
    }
  }
  return result;
}

}  // namespace tessel
