// The fixed identity of the `tessel` class: the identifiers of its type
// library, class and interface, with the names of <tessel/class_identity.hpp>
// (which the bus layer and the public client headers read too). Every other
// name of the class is derived from these.
//
// No engine dependency: the bus layer and the registrations read it too.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/guid.hpp"
#include "tessel/class_identity.hpp"

namespace tessel::server {

// DO NOT CHANGE THEM: class registrations and early-bound clients record them.
// {EC7C1404-816D-4CF3-B77A-973F3D633760}
inline constexpr Guid kLibraryId{
    0xEC7C1404, 0x816D, 0x4CF3, {0xB7, 0x7A, 0x97, 0x3F, 0x3D, 0x63, 0x37, 0x60}};
// {4A223F81-8ECE-4D56-AC98-EDFE4B35CE9C}
inline constexpr Guid kClassId{
    0x4A223F81, 0x8ECE, 0x4D56, {0xAC, 0x98, 0xED, 0xFE, 0x4B, 0x35, 0xCE, 0x9C}};
// {F3A9464F-DF26-4B85-843C-99D6F6719074}
inline constexpr Guid kInterfaceId{
    0xF3A9464F, 0xDF26, 0x4B85, {0x84, 0x3C, 0x99, 0xD6, 0xF6, 0x71, 0x90, 0x74}};

using identity::kClassName;
using identity::kInterfaceName;
using identity::kLibraryName;
using identity::kProgId;
inline constexpr uint32_t kLibraryLcid = 0x0409;

}  // namespace tessel::server
