// The automation surface of the `tessel` class: the type library's library,
// class and interface attributes (with the identity of tessel_identity.hpp),
// and the member table of `_tessel` with the handler of each entry.
// Everything else that names a member (dispatch, the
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
#include "base/bytes.hpp"
#include "tessel/tessel.hpp"
#include "server/interface/tessel_identity.hpp"

namespace tessel::server {

// The 28 entries of `_tessel` in table order.
std::span<const dispatch::MemberDesc> TesselMembers();
const dispatch::InterfaceDesc& TesselInterface();
const dispatch::ClassDesc& TesselClass();
const dispatch::LibraryDesc& TesselLibrary();

// Whether the parameter takes a database path. The server refuses a relative
// one (its folder is not the caller's); clients send it made absolute.
bool IsDatabasePath(const dispatch::ParamDesc& param);

// The type library built from the table, and its binary form (the bytes the
// executable carries as its type library resource).
dispatch::TypeLibrary TesselTypeLibrary();
Bytes TesselTypeLibraryBytes();

// Invoke on one object through the table (see automation/dispatch/invoke.hpp).
dispatch::InvokeResult InvokeTessel(Tessel& object, dispatch::DispId dispid, uint16_t flags,
                                    std::span<Variant> args);

}  // namespace tessel::server
