// The one failure of the resource layer: the file is not what we wrote, or
// holds no such resource. Carries the reason; never a partial result.
#pragma once

#include <stdexcept>
#include <string>

namespace tessel::resources {

class ResourceError : public std::runtime_error {
 public:
  explicit ResourceError(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace tessel::resources
