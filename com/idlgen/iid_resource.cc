#include "com/idlgen/iid_resource.hpp"

#include <cstddef>

#include "base/coding.hpp"

namespace tessel::com {

std::vector<uint8_t> IidResource(const dispatch::Guid& iid) {
  std::byte out[kIidResourceSize] = {};
  EncodeFixed32(out, 16);
  EncodeFixed32(out + 4, static_cast<int32_t>(iid.data1));
  EncodeFixed16(out + 8, static_cast<int16_t>(iid.data2));
  EncodeFixed16(out + 10, static_cast<int16_t>(iid.data3));
  for (size_t i = 0; i < iid.data4.size(); ++i) out[12 + i] = static_cast<std::byte>(iid.data4[i]);
  std::vector<uint8_t> bytes(kIidResourceSize);
  for (size_t i = 0; i < kIidResourceSize; ++i) bytes[i] = static_cast<uint8_t>(out[i]);
  return bytes;
}

}  // namespace tessel::com
