/*
 * Writes the length and identifier, then lets the resize add the zero tail.
 */
#include "server/resources/interface_id_resource.hpp"

namespace tessel::resources {

Bytes InterfaceIdResource(const Guid& iid) {
  Bytes out;
  PutU32(out, kGuidSize);
  PutGuid(out, iid);
  out.resize(kInterfaceIdResourceSize, std::byte{0});
  return out;
}

}  // namespace tessel::resources
