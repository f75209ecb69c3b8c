// The resources the tssl16 executable carries to describe itself, and the
// resource section the build adds to it (see resource_section.hpp).
//
//   type          id  content
//   VERSION       1   the version block (version_block.hpp)
//   GROUP_ICON    1   the icon group: one image, ICON 1 (icon.hpp)
//   ICON          1   32 by 32 pixels, 16 colours
//   TYPELIB       1   the type library of `_tessel` in its binary form; where
//                     the type library loader looks given the executable
//   _IID_TESSEL   1   the interface identifier of `_tessel`
//                     (interface_id_resource.hpp)
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "server/resources/interface_id_resource.hpp"
#include "server/resources/version_block.hpp"

namespace tessel::resources {

inline constexpr std::string_view kTypeVersion = "VERSION";
inline constexpr std::string_view kTypeGroupIcon = "GROUP_ICON";
inline constexpr std::string_view kTypeIcon = "ICON";
inline constexpr std::string_view kTypeTypeLib = "TYPELIB";
inline constexpr std::string_view kTypeInterfaceId = "_IID_TESSEL";
inline constexpr uint32_t kServerResourceId = 1;

// The version block's one string table: English (United States), code page 1252.
inline constexpr std::string_view kStringTableKey = "040904E4";

// The version block's contents.
VersionInfo ServerVersionInfo();
// Every resource above, as the section blob.
Bytes ServerResourceSection();

}  // namespace tessel::resources
