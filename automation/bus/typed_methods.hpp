// The typed bus methods of a dispatch interface: one per entry of its member
// table, derived from the table alone.
//
//   method             its own name
//   property read      get_<Name>
//   property assignment put_<Name>
//
// In-arguments in declared order (an assignment's index arguments first, the
// assigned value last): text s, 16-bit integer n, 32-bit integer i, variant
// (qv). Out-arguments: the result when the entry has one, then the final
// value of every by-reference parameter in order.
#pragma once

#include <string>
#include <vector>

#include "automation/dispatch/member.hpp"

namespace tessel::bus {

struct TypedArg {
  std::string name;
  dispatch::ValueType type;
};

struct TypedMethod {
  std::string name;
  std::string inSignature;
  std::string outSignature;
  std::vector<TypedArg> in;
  std::vector<TypedArg> out;
  const dispatch::MemberDesc* member = nullptr;
};

// The D-Bus signature of one value of a declared type ("" for kVoid).
const char* WireSignature(dispatch::ValueType type);

// The name of the result among the out-arguments.
inline constexpr const char* kResultArgName = "result";

// In table order.
std::vector<TypedMethod> TypedMethods(const dispatch::InterfaceDesc& iface);

}  // namespace tessel::bus
