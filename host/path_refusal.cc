/*
 * Finds the first obstacle between a path and its intended use and puts it into one sentence, or
 * returns an empty string. PathRefusal asks what the path is, then whether it exists, and only
 * then what Denied says of permissions, so each later message can take the earlier answers for
 * granted. Nothing is opened or created.
 */
#include "host/path_refusal.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tessel::host {
namespace {

namespace fs = std::filesystem;

// Why this process may not `mode` (W_OK, R_OK) the path, or empty.
std::string Denied(const fs::path& path, int mode) {
  if (::access(path.c_str(), mode) == 0) return {};
  return std::strerror(errno);
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

std::string PathRefusal(const std::string& path, PathUse use) {
  // Passed to each query so that a failing one returns its false or empty result instead of
  // throwing.
  std::error_code ec;
  const fs::path file(path);
  // A bare name such as "a.db" has an empty parent path, which names no folder; "." does.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (fs::is_directory(file, ec)) return Quoted(file) + " is a folder, not a database file";
  // A link to nothing: a new database is not made through a link (its
  // target could be anywhere), and there is no file to open.
  if (fs::is_symlink(fs::symlink_status(file, ec)) && !fs::exists(file, ec)) {
    return Quoted(file) + " is a link to " + Quoted(fs::read_symlink(file, ec)) + ", which is not there" +
           (use == PathUse::kCreate ? ": no database is made through a link" : "");
  }
  const bool folderThere = fs::is_directory(folder, ec);
  if (use == PathUse::kCreate) {
    if (!folderThere) return "no folder " + Quoted(folder) + " to make " + Quoted(file) + " in";
    // Adding a name to a folder takes search permission as well as write.
    if (std::string why = Denied(folder, W_OK | X_OK); !why.empty()) {
      return "no file can be made in the folder " + Quoted(folder) + ": " + why;
    }
    return {};
  }
  if (!fs::exists(file, ec)) {
    if (!folderThere) return "no folder " + Quoted(folder) + ", so no database file " + Quoted(file);
    return "no database file " + Quoted(file);
  }
  if (use == PathUse::kRead) {
    if (std::string why = Denied(file, R_OK); !why.empty()) return Quoted(file) + " cannot be read: " + why;
    return {};
  }
  // access grants a combined mode only when every bit is allowed, so a file that is merely
  // readable fails here.
  if (std::string why = Denied(file, R_OK | W_OK); !why.empty()) {
    return Quoted(file) + " cannot be changed: " + why;
  }
  if (use == PathUse::kWriteBeside) {
    if (std::string why = Denied(folder, W_OK | X_OK); !why.empty()) {
      return "no file can be made beside it in the folder " + Quoted(folder) + ": " + why;
    }
  }
  return {};
}

}  // namespace tessel::host
