#include "server/resources/typelib_loader.hpp"

#include <cstdint>
#include <vector>

#include "automation/dispatch/typelib_format.hpp"
#include "server/resources/resource_reader.hpp"
#include "server/resources/server_resources.hpp"

namespace tessel::resources {

dispatch::TypeLibrary LoadTypeLibraryFromExecutable(const std::filesystem::path& path) {
  const Bytes bytes = ReadResource(path, kTypeTypeLib, kServerResourceId);
  std::vector<uint8_t> raw(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) raw[i] = static_cast<uint8_t>(bytes[i]);
  return dispatch::LoadTypeLibrary(raw);
}

}  // namespace tessel::resources
