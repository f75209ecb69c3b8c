// The type library loader: given an executable's path, reads its TYPELIB 1
// resource and loads the library from it.
#pragma once

#include <filesystem>

#include "automation/dispatch/typelib.hpp"

namespace tessel::resources {

// Throws ResourceError when the file holds no readable TYPELIB 1, and
// dispatch::TypeLibraryError when its bytes are not a well-formed library.
dispatch::TypeLibrary LoadTypeLibraryFromExecutable(const std::filesystem::path& path);

}  // namespace tessel::resources
