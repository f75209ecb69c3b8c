// Finds a resource of an executable file by type name and id, reading the
// file's headers and its resource section only: the program is never run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "server/resources/bytes.hpp"

namespace tessel::resources {

// The bytes of resource (type, id) in the bytes of an executable file (a view
// into `file`). Throws ResourceError when the file is not an executable we
// can read, has no resource section, the section is malformed, or it holds
// no such resource.
ByteView FindResource(ByteView file, std::string_view type, uint32_t id);

// The same for the file at `path`; also throws ResourceError when the file
// cannot be read.
Bytes ReadResource(const std::filesystem::path& path, std::string_view type, uint32_t id);

// The whole file, for callers that want several resources of it.
Bytes ReadExecutableFile(const std::filesystem::path& path);

}  // namespace tessel::resources
