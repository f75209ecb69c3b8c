// Feeds arbitrary bytes to the type library loader. It must answer every
// input with a library or a TypeLibraryError, never a crash or a read outside
// the input; a library it accepts must write back to exactly the same bytes.
//
// Each input is tried twice: as it is, and with its checksum field made to
// match, so that mutations reach the structural checks behind the checksum.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "automation/dispatch/typelib_format.hpp"

namespace {

void TryLoad(tessel::ByteView bytes) {
  using namespace tessel::dispatch;
  TypeLibrary lib;
  try {
    lib = LoadTypeLibrary(bytes);
  } catch (const TypeLibraryError&) {
    return;
  }
  const tessel::Bytes again = SerializeTypeLibrary(lib);
  if (again.size() != bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessel::dispatch;
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  TryLoad({bytes, size});
  if (size >= kTypeLibChecksumOffset + 4) {
    tessel::Bytes sealed(bytes, bytes + size);
    const uint32_t crc = TypeLibChecksum(sealed);
    for (int i = 0; i < 4; ++i) sealed[kTypeLibChecksumOffset + i] = static_cast<std::byte>(crc >> (8 * i));
    TryLoad(sealed);
  }
  return 0;
}
