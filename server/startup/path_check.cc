#include "server/startup/path_check.hpp"

#include <string_view>

#include "base/codepage.hpp"

namespace tessel::server {

namespace {

// The member table names every database path parameter so.
constexpr std::string_view kPathParameter = "sWhatFile";

}  // namespace

std::optional<bus::Refusal> RefuseRelativePath(const dispatch::MemberDesc& member,
                                               std::span<const Variant> args) {
  for (size_t i = 0; i < member.params.size() && i < args.size(); ++i) {
    if (member.params[i].name != kPathParameter) continue;
    std::string path;
    try {
      path = args[i].ToText();
    } catch (...) {
      continue;  // the argument's conversion is refused by the dispatch layer
    }
    if (path.empty() || path.front() == '/') continue;
    return bus::Refusal{kErrorRelativePath,
                        "The path \"" + Cp1252ToUtf8(path) +
                            "\" is relative; the server does not share your current folder, "
                            "so give the database's absolute path"};
  }
  return std::nullopt;
}

}  // namespace tessel::server
