// The version block: a tree of blocks, each a key with an optional value and
// child blocks, with 8-bit texts. The root's key is "VS_VERSION_INFO" and its
// value the fixed part; a "StringFileInfo" child holds one string table per
// language and code page (keyed like "040904E4"); a "VarFileInfo" child holds
// "Translation", the list of (language, code page) pairs.
//
// One block, all integers little-endian:
//
//   OFFSET  SIZE      DESCRIPTION
//   0       2         total size of the block, children included
//   2       2         size of the value
//   4       k+1       key, 8-bit text and a NUL
//   ...     0-3       zeros up to a 4-byte boundary from the block's start
//   ...     value     the value (for a string entry: the text and a NUL)
//   ...     0-3       zeros up to a 4-byte boundary
//   ...     ...       the child blocks, each starting on a 4-byte boundary
//
// The fixed part, 13 32-bit words:
//
//   OFFSET  DESCRIPTION
//   0       signature 0xFEEF04BD
//   4       structure version 0x00010000
//   8, 12   file version, most and least significant halves
//   16, 20  product version, most and least significant halves
//   24, 28  flags mask, flags
//   32      operating system
//   36, 40  file type, subtype
//   44, 48  file date, most and least significant halves
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/resources/bytes.hpp"

namespace tessel::resources {

inline constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
inline constexpr uint32_t kFixedInfoStructVersion = 0x00010000;
inline constexpr size_t kFixedInfoSize = 13 * 4;
inline constexpr uint32_t kOsDosWindows16 = 0x00010001;  // 16-bit Windows on DOS
inline constexpr uint32_t kFileTypeApplication = 1;

struct FixedFileInfo {
  uint32_t file_version_ms = 0, file_version_ls = 0;
  uint32_t product_version_ms = 0, product_version_ls = 0;
  uint32_t flags_mask = 0, flags = 0;
  uint32_t os = 0;
  uint32_t file_type = 0, file_subtype = 0;
  uint32_t date_ms = 0, date_ls = 0;

  friend bool operator==(const FixedFileInfo&, const FixedFileInfo&) = default;
};

struct StringTable {
  std::string key;  // language and code page in hexadecimal, "040904E4"
  std::vector<std::pair<std::string, std::string>> entries;  // in order

  friend bool operator==(const StringTable&, const StringTable&) = default;
};

struct VersionInfo {
  FixedFileInfo fixed;
  std::vector<StringTable> string_tables;
  std::vector<std::pair<uint16_t, uint16_t>> translations;  // (language, code page)

  // The value of `name` in the string table `table`; nullptr when absent.
  const std::string* Find(std::string_view table, std::string_view name) const;

  friend bool operator==(const VersionInfo&, const VersionInfo&) = default;
};

Bytes EncodeVersionBlock(const VersionInfo& info);
// Throws ResourceError when a size, key or value does not fit the layout.
VersionInfo DecodeVersionBlock(ByteView bytes);

}  // namespace tessel::resources
