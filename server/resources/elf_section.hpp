// Finds a named section in the bytes of an ELF file (32- or 64-bit,
// little-endian), reading only the headers: the program is never run or
// loaded. Every offset and length is checked against the file.
#pragma once

#include <string_view>

#include "server/resources/bytes.hpp"

namespace tessel::resources {

// The file bytes of section `name`; throws ResourceError when `file` is not
// such an ELF file, its headers point outside it, or it has no such section
// with contents in the file.
ByteView FindElfSection(ByteView file, std::string_view name);

}  // namespace tessel::resources
