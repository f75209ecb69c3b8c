// Feeds arbitrary bytes to the resource reader, three ways: as an executable
// file, as a resource section, and as a version block. Each must answer with
// its result or a ResourceError, never a crash or a read outside the input.
// A version block it accepts must encode to a block that decodes the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "server/resources/icon.hpp"
#include "server/resources/resource_reader.hpp"
#include "server/resources/resource_section.hpp"
#include "server/resources/server_resources.hpp"
#include "server/resources/version_block.hpp"

namespace {

using namespace tessel::resources;
using tessel::Bytes;
using tessel::ByteView;

void TryVersionBlock(ByteView bytes) {
  VersionInfo info;
  try {
    info = DecodeVersionBlock(bytes);
  } catch (const ResourceError&) {
    return;
  }
  Bytes again;
  try {
    again = EncodeVersionBlock(info);
  } catch (const ResourceError&) {
    return;  // a block of the most size may not fit once realigned
  }
  if (!(DecodeVersionBlock(again) == info)) std::abort();
}

void TryContents(std::string_view type, ByteView bytes) {
  try {
    if (type == kTypeVersion) TryVersionBlock(bytes);
    if (type == kTypeGroupIcon) DecodeIconGroup(bytes);
  } catch (const ResourceError&) {
  }
}

void TrySection(ByteView blob) {
  try {
    for (const ResourceEntry& e : ParseResourceSection(blob)) TryContents(e.type, e.bytes);
  } catch (const ResourceError&) {
  }
}

void TryExecutable(ByteView file) {
  for (std::string_view type :
       {kTypeVersion, kTypeGroupIcon, kTypeIcon, kTypeTypeLib, kTypeInterfaceId}) {
    try {
      TryContents(type, FindResource(file, type, kServerResourceId));
    } catch (const ResourceError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView bytes(reinterpret_cast<const std::byte*>(data), size);
  TryExecutable(bytes);
  TrySection(bytes);
  TryVersionBlock(bytes);
  return 0;
}
