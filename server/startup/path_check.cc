/*
 * Walks a call's arguments beside the parameters its member declares and turns the first relative
 * database path into a refusal that quotes it.
 */
#include "server/startup/path_check.hpp"

#include "base/codepage.hpp"
#include "server/interface/tessel_interface.hpp"

namespace tessel::server {

std::optional<bus::Refusal> RefuseRelativePath(const dispatch::MemberDesc& member,
                                               std::span<const Variant> args) {
  // Pairs by position up to the shorter list, so a missing or surplus argument is not judged here.
  for (size_t i = 0; i < member.params.size() && i < args.size(); ++i) {
    if (!IsDatabasePath(member.params[i])) continue;
    std::string path;
    try {
      path = args[i].ToText();
    } catch (...) {
      continue;  // the argument's conversion is refused by the dispatch layer
    }
    // "data/a.db" is refused, "/data/a.db" passes.
    if (path.empty() || path.front() == '/') continue;
    return bus::Refusal{kErrorRelativePath,
                        "The path \"" + Cp1252ToUtf8(path) +
                            "\" is relative; the server does not share your current folder, "
                            "so give the database's absolute path"};
  }
  return std::nullopt;
}

}  // namespace tessel::server
