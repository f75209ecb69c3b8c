/*
 * Copies the constant descriptor tables into a TypeLibrary that owns its text. The interface, if
 * present, is pushed before the class, and the class's reference to it relies on that order.
 * Nothing is validated here; SerializeTypeLibrary does that before writing.
 */
#include "automation/dispatch/typelib.hpp"

#include <string>

namespace tessel::dispatch {
namespace {

// What the library lists for every type, the interface and the class alike.
template <typename Desc>
TypeInfo TypeHeader(TypeKind kind, const Desc& d) {
  TypeInfo t;
  t.kind = kind;
  t.name = d.name;
  t.guid = d.guid;
  t.flags = d.flags;
  t.version = d.version;
  t.helpString = d.helpString;
  t.helpContext = d.helpContext;
  return t;
}

}  // namespace

TypeLibrary BuildTypeLibrary(const LibraryDesc& desc) {
  TypeLibrary lib;
  lib.name = desc.name;
  lib.guid = desc.guid;
  lib.version = desc.version;
  lib.lcid = desc.lcid;
  lib.flags = desc.flags;
  lib.helpString = desc.helpString;
  lib.helpFile = desc.helpFile;
  lib.helpContext = desc.helpContext;

  if (desc.iface != nullptr) {
    const InterfaceDesc& in = *desc.iface;
    TypeInfo t = TypeHeader(TypeKind::kInterface, in);
    t.base = in.base;
    for (const MemberDesc& m : in.members) {
      TypeLibFunc f;
      f.name = m.name;
      f.kind = m.kind;
      f.dispid = m.dispid;
      for (const ParamDesc& p : m.params) f.params.push_back({std::string(p.name), p.type, p.byRef});
      f.result = m.result;
      f.helpString = m.helpString;
      // Stays optional, so an absent help context remains distinct from an explicit 0.
      f.helpContext = m.helpContext;
      t.funcs.push_back(std::move(f));
    }
    lib.types.push_back(std::move(t));
  }
  if (desc.coclass != nullptr) {
    const ClassDesc& c = *desc.coclass;
    TypeInfo t = TypeHeader(TypeKind::kClass, c);
    // Matching a non-null desc.iface proves the interface was pushed above as types[0], hence the
    // literal index 0. Otherwise the class lists no interface.
    if (c.defaultInterface != nullptr && c.defaultInterface == desc.iface) {
      t.implements.push_back({0, kImplDefault});
    }
    lib.types.push_back(std::move(t));
  }
  return lib;
}

}  // namespace tessel::dispatch
