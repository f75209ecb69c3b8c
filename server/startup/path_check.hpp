// Database paths that reach the server from a client on the bus.
//
// The server runs in a folder of its own choosing (often the root of the
// file system), which has nothing to do with the caller's: a relative path
// would silently name a file there. Such a path is refused before the
// member runs, with its own error, and clients send absolute paths. The
// caller's folder is not looked up instead: a bus peer's working folder can
// only be read through /proc of its process, which may have changed folder,
// ended, or be another user's, so it cannot be used safely.
#pragma once

#include <optional>
#include <span>

#include "automation/bus/error_names.hpp"
#include "automation/bus/object_server.hpp"
#include "automation/dispatch/member.hpp"
#include "automation/variant/variant.hpp"

namespace tessel::server {

inline constexpr std::string_view kRelativePathWord = "RelativePath";
inline constexpr const char* kErrorRelativePath = bus::kServerError<kRelativePathWord>;

// Refuses a call whose database path parameter holds a relative path. An
// empty path is left to the member, which has its own error for it.
std::optional<bus::Refusal> RefuseRelativePath(const dispatch::MemberDesc& member,
                                               std::span<const Variant> args);

}  // namespace tessel::server
