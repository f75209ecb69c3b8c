// Writes the Windows build's description of the automation surface from the
// member table: the interface definition that the IDL compiler turns into the
// type library, and the C++ declaration of the dual interface's table of entry
// points with the forwarding bodies that hand each entry to the member table.
// Both walk the same table in the same order, so the type library and the
// vtable the server implements cannot drift apart.
#pragma once

#include <string>
#include <string_view>

#include "automation/dispatch/member.hpp"

namespace tessel::com {

// The interface definition: imports "stdiface.idl" (the base interfaces),
// then the library with its interface and class.
std::string WriteIdl(const dispatch::LibraryDesc& lib);

// A C++ header declaring the library's interface as an abstract struct in
// namespace tessel::com, derived from IDispatch, one pure virtual entry per
// member in table order.
std::string WriteVtableHeader(const dispatch::LibraryDesc& lib);

// The bodies of those entries, to be included inside the implementing class,
// which provides
//   HRESULT CallMember(size_t index, std::span<void* const> args, void* result);
// args[i] points at parameter i (the caller's variable for a by-reference
// parameter, the received copy for a by-value one); result points at the
// result-only parameter, or is null when the member has no result.
std::string WriteVtableForwarders(const dispatch::LibraryDesc& lib);

// The C++ name of an entry: the member name, with "get_" or "put_" in front
// for a property read or assignment.
std::string EntryName(const dispatch::MemberDesc& member);

// "EC7C1404-816D-4CF3-B77A-973F3D633760": the form interface definitions use.
std::string BareGuid(const Guid& guid);

}  // namespace tessel::com
