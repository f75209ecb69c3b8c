/*
 * Fetches the type library resource from an executable and parses it; errors from either step pass
 * to the caller unchanged.
 */
#include "server/resources/typelib_loader.hpp"

#include "automation/dispatch/typelib_format.hpp"
#include "server/resources/resource_reader.hpp"
#include "server/resources/server_resources.hpp"

namespace tessel::resources {

dispatch::TypeLibrary LoadTypeLibraryFromExecutable(const std::filesystem::path& path) {
  return dispatch::LoadTypeLibrary(ReadResource(path, kTypeTypeLib, kServerResourceId));
}

}  // namespace tessel::resources
