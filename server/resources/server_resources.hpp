// The resources the tssl16 executable carries to describe itself, and the
// resource section the build adds to it (see resource_section.hpp).
//
//   type          id  content
//   VERSION       1   the version block (version_block.hpp)
//   GROUP_ICON    1   the icon group: one image, ICON 1 (icon.hpp)
//   ICON          1   32 by 32 pixels, 16 colours
//   TYPELIB       1   the type library of `_tessel` in its binary form; where
//                     the type library loader looks given the executable
//   _IID_TESSEL   1   32 bytes: a 32-bit length holding 16, the interface
//                     identifier of `_tessel` (one 32-bit, two 16-bit and
//                     eight single-byte parts, little-endian), 12 zero bytes
#pragma once

#include <cstdint>
#include <string_view>

#include "automation/dispatch/guid.hpp"
#include "server/resources/bytes.hpp"
#include "server/resources/version_block.hpp"

namespace tessel::resources {

inline constexpr std::string_view kTypeVersion = "VERSION";
inline constexpr std::string_view kTypeGroupIcon = "GROUP_ICON";
inline constexpr std::string_view kTypeIcon = "ICON";
inline constexpr std::string_view kTypeTypeLib = "TYPELIB";
inline constexpr std::string_view kTypeInterfaceId = "_IID_TESSEL";
inline constexpr uint32_t kServerResourceId = 1;

inline constexpr size_t kInterfaceIdResourceSize = 4 + 16 + 12;
// The version block's one string table: English (United States), code page 1252.
inline constexpr std::string_view kStringTableKey = "040904E4";

// The version block's contents.
VersionInfo ServerVersionInfo();
// The 32 bytes of an _IID_TESSEL resource for `iid`.
Bytes InterfaceIdResource(const dispatch::Guid& iid);
// Every resource above, as the section blob.
Bytes ServerResourceSection();

}  // namespace tessel::resources
