#include "automation/dispatch/typelib.hpp"

#include <string>

namespace tessel::dispatch {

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
    TypeInfo t;
    t.kind = TypeKind::kInterface;
    t.name = in.name;
    t.guid = in.guid;
    t.flags = in.flags;
    t.version = in.version;
    t.helpString = in.helpString;
    t.helpContext = in.helpContext;
    t.base = in.base;
    for (const MemberDesc& m : in.members) {
      TypeLibFunc f;
      f.name = m.name;
      f.kind = m.kind;
      f.dispid = m.dispid;
      for (const ParamDesc& p : m.params) f.params.push_back({std::string(p.name), p.type, p.byRef});
      f.result = m.result;
      f.helpString = m.helpString;
      f.helpContext = m.helpContext;
      t.funcs.push_back(std::move(f));
    }
    lib.types.push_back(std::move(t));
  }
  if (desc.coclass != nullptr) {
    const ClassDesc& c = *desc.coclass;
    TypeInfo t;
    t.kind = TypeKind::kClass;
    t.name = c.name;
    t.guid = c.guid;
    t.flags = c.flags;
    t.version = c.version;
    t.helpString = c.helpString;
    t.helpContext = c.helpContext;
    if (c.defaultInterface != nullptr && c.defaultInterface == desc.iface) {
      t.implements.push_back({0, kImplDefault});
    }
    lib.types.push_back(std::move(t));
  }
  return lib;
}

}  // namespace tessel::dispatch
