/*
 * Derives the bus methods from a member table in one pass, extending each argument list and its
 * signature together so that they stay in step position by position.
 */
#include "automation/bus/typed_methods.hpp"

#include "automation/bus/wire_variant.hpp"

namespace tessel::bus {

using dispatch::InvokeKind;
using dispatch::ValueType;

const char* WireSignature(ValueType type) {
  switch (type) {
    case ValueType::kVoid: return "";
    case ValueType::kI2: return "n";
    case ValueType::kI4: return "i";
    case ValueType::kText: return "s";
    case ValueType::kVariant: return kWireVariantSignature;
  }
  return "";
}

std::vector<TypedMethod> TypedMethods(const dispatch::InterfaceDesc& iface) {
  std::vector<TypedMethod> out;
  out.reserve(iface.members.size());
  for (const dispatch::MemberDesc& m : iface.members) {
    TypedMethod t;
    // Points into the interface's member table, which must outlive the returned list.
    t.member = &m;
    switch (m.kind) {
      case InvokeKind::kMethod: t.name = std::string(m.name); break;
      case InvokeKind::kPropertyGet: t.name = "get_" + std::string(m.name); break;
      case InvokeKind::kPropertyPut: t.name = "put_" + std::string(m.name); break;
    }
    if (m.result != ValueType::kVoid) {
      t.out.push_back({kResultArgName, m.result});
      t.outSignature += WireSignature(m.result);
    }
    for (const dispatch::ParamDesc& p : m.params) {
      t.in.push_back({std::string(p.name), p.type});
      t.inSignature += WireSignature(p.type);
      // A by-reference parameter travels both ways: a 32-bit result with one by-reference text
      // gives "s" going in and "is" coming out.
      if (p.byRef) {
        t.out.push_back({std::string(p.name), p.type});
        t.outSignature += WireSignature(p.type);
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace tessel::bus
