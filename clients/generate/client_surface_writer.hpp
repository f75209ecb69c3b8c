// Writes the bus clients' view of the member table, at build time, from the
// table itself and the bus's own rules for its typed methods
// (automation/bus/typed_methods.hpp): the C++ proxy's typed entries and the
// Python client's table. Neither client holds a copy of a name, a parameter
// list or a signature of its own.
#pragma once

#include <string>

#include "automation/dispatch/member.hpp"

namespace tessel::clients {

// Declarations of the C++ proxy's typed entries, one per member in table
// order, for the body of class tessel::client::Tessel.
std::string WriteCppDeclarations(const dispatch::InterfaceDesc& iface);

// Their definitions and Tessel::TypedEntries(), for the end of the proxy's
// source, where CallTyped and AbsoluteDatabasePath are in scope.
std::string WriteCppDefinitions(const dispatch::InterfaceDesc& iface);

// The Python client's module of names and typed entries.
std::string WritePythonMembers(const dispatch::InterfaceDesc& iface);

}  // namespace tessel::clients
