// The automation surface of the `tessel` class: the type library's library,
// class and interface attributes, and the member table of `_tessel` with the
// handler of each entry. Everything else that names a member (dispatch, the
// type library, the bus introspection and typed methods, generated interface
// descriptions) is derived from this table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "automation/dispatch/invoke.hpp"
#include "automation/dispatch/member.hpp"
#include "automation/dispatch/typelib.hpp"
#include "engine/database/tessel.hpp"

namespace tessel::server {

// The fixed identifiers. DO NOT CHANGE THEM: class registrations and
// early-bound clients record them.
// {EC7C1404-816D-4CF3-B77A-973F3D633760}
inline constexpr dispatch::Guid kLibraryId{
    0xEC7C1404, 0x816D, 0x4CF3, {0xB7, 0x7A, 0x97, 0x3F, 0x3D, 0x63, 0x37, 0x60}};
// {4A223F81-8ECE-4D56-AC98-EDFE4B35CE9C}
inline constexpr dispatch::Guid kClassId{
    0x4A223F81, 0x8ECE, 0x4D56, {0xAC, 0x98, 0xED, 0xFE, 0x4B, 0x35, 0xCE, 0x9C}};
// {F3A9464F-DF26-4B85-843C-99D6F6719074}
inline constexpr dispatch::Guid kInterfaceId{
    0xF3A9464F, 0xDF26, 0x4B85, {0x84, 0x3C, 0x99, 0xD6, 0xF6, 0x71, 0x90, 0x74}};

inline constexpr std::string_view kLibraryName = "TesselServer16";
inline constexpr std::string_view kClassName = "tessel";
inline constexpr std::string_view kInterfaceName = "_tessel";
// Library name, a full stop, class name.
inline constexpr std::string_view kProgId = "TesselServer16.tessel";
inline constexpr uint32_t kLibraryLcid = 0x0409;

// The 28 entries of `_tessel` in table order.
std::span<const dispatch::MemberDesc> TesselMembers();
const dispatch::InterfaceDesc& TesselInterface();
const dispatch::ClassDesc& TesselClass();
const dispatch::LibraryDesc& TesselLibrary();

// The type library built from the table, and its binary form (the bytes the
// executable carries as its type library resource).
dispatch::TypeLibrary TesselTypeLibrary();
std::vector<uint8_t> TesselTypeLibraryBytes();

// Invoke on one object through the table (see automation/dispatch/invoke.hpp).
dispatch::InvokeResult InvokeTessel(Tessel& object, dispatch::DispId dispid, uint16_t flags,
                                    std::span<Variant> args);

}  // namespace tessel::server
