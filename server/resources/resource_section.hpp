// The resource section: the resources an executable carries to describe
// itself (version block, icon, type library, interface id), in one blob that
// the build adds to the executable file as the section kSectionName. The
// blob is of our own design; a reader finds a resource by type name and id
// without running the program.
//
// Layout, all integers little-endian:
//
//   OFFSET        SIZE  DESCRIPTION
//   0             8     magic "TSLRSRC\0"
//   8             4     format version, kFormatVersion
//   12            4     n, the number of entries
//   16            32*n  the directory, one entry per resource:
//     +0          16    type name, ASCII, NUL-padded; at most 15 characters
//     +16         4     id
//     +20         4     offset of the resource's bytes from the blob's start
//     +24         4     size of the resource's bytes
//     +28         4     reserved, 0
//   16 + 32*n     ...   the resources' bytes, each starting on a 4-byte
//                       boundary, none overlapping the header or directory
//
// DO NOT CHANGE THESE VALUES: they are written into executables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/resources/bytes.hpp"

namespace tessel::resources {

inline constexpr std::string_view kSectionName = ".tessel.rsrc";
inline constexpr std::string_view kMagic{"TSLRSRC\0", 8};
inline constexpr uint32_t kFormatVersion = 1;
inline constexpr size_t kTypeNameSize = 16;
inline constexpr size_t kHeaderSize = 8 + 4 + 4;
inline constexpr size_t kEntrySize = kTypeNameSize + 4 + 4 + 4 + 4;

// One directory entry; `bytes` is a view into the parsed blob.
struct ResourceEntry {
  std::string type;
  uint32_t id = 0;
  ByteView bytes;
};

// Builds a blob. Add refuses a type name that does not fit, or a type and id
// already added.
class ResourceSectionWriter {
 public:
  void Add(std::string_view type, uint32_t id, Bytes bytes);
  Bytes Finish() const;

 private:
  struct Item {
    std::string type;
    uint32_t id;
    Bytes bytes;
  };
  std::vector<Item> items_;
};

// Parses a whole blob, checking the magic, the version and every entry's
// name, offset and size against the blob; throws ResourceError on any fault.
// The entries' views point into `blob`.
std::vector<ResourceEntry> ParseResourceSection(ByteView blob);

// The bytes of resource (type, id) in a blob; throws ResourceError when the
// blob is bad or holds no such resource.
ByteView FindResourceInSection(ByteView blob, std::string_view type, uint32_t id);

}  // namespace tessel::resources
