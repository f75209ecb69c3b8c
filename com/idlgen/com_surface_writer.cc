#include "com/idlgen/com_surface_writer.hpp"

#include <cstdio>
#include <stdexcept>

#include "automation/dispatch/typelib_text.hpp"

namespace tessel::com {
namespace {

std::string Hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

std::string Hex16(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v));
  return buf;
}

std::string VersionText(const dispatch::Version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor);
}

using dispatch::Quoted;

std::string_view IdlType(dispatch::ValueType type) {
  switch (type) {
    case dispatch::ValueType::kI2:
      return "short";
    case dispatch::ValueType::kI4:
      return "long";
    case dispatch::ValueType::kText:
      return "BSTR";
    case dispatch::ValueType::kVariant:
      return "VARIANT";
    case dispatch::ValueType::kVoid:
      break;
  }
  throw std::invalid_argument("a parameter cannot have no type");
}

// The C++ spelling is the same as the definition language's for these types.
std::string_view CxxType(dispatch::ValueType type) { return IdlType(type); }

const dispatch::InterfaceDesc& Iface(const dispatch::LibraryDesc& lib) {
  if (lib.iface == nullptr) throw std::invalid_argument("the library has no interface");
  return *lib.iface;
}

// The parameter list of an entry, in the definition language or in C++.
std::string ParamList(const dispatch::MemberDesc& m, bool idl) {
  std::string out;
  auto add = [&out](std::string part) {
    if (!out.empty()) out += ", ";
    out += part;
  };
  for (const dispatch::ParamDesc& p : m.params) {
    std::string type(idl ? IdlType(p.type) : CxxType(p.type));
    std::string dir;
    if (idl) dir = p.byRef ? "[in, out] " : "[in] ";
    add(dir + type + (p.byRef ? "* " : " ") + std::string(p.name));
  }
  if (m.result != dispatch::ValueType::kVoid) {
    std::string type(idl ? IdlType(m.result) : CxxType(m.result));
    add((idl ? "[out, retval] " : "") + type + "* result");
  }
  return out;
}

}  // namespace

std::string BareGuid(const Guid& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1],
                g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

std::string EntryName(const dispatch::MemberDesc& m) {
  switch (m.kind) {
    case dispatch::InvokeKind::kPropertyGet:
      return "get_" + std::string(m.name);
    case dispatch::InvokeKind::kPropertyPut:
      return "put_" + std::string(m.name);
    case dispatch::InvokeKind::kMethod:
      break;
  }
  return std::string(m.name);
}

std::string WriteIdl(const dispatch::LibraryDesc& lib) {
  const dispatch::InterfaceDesc& iface = Iface(lib);
  if (lib.coclass == nullptr) throw std::invalid_argument("the library has no class");
  const dispatch::ClassDesc& cls = *lib.coclass;

  std::string o;
  o += "// Generated from the member table by tessel_idlgen; do not edit.\n";
  o += "import \"stdiface.idl\";\n\n";

  o += "[\n";
  o += "  uuid(" + BareGuid(lib.guid) + "),\n";
  o += "  version(" + VersionText(lib.version) + "),\n";
  o += "  lcid(" + Hex16(lib.lcid) + "),\n";
  if (!lib.helpString.empty()) o += "  helpstring(" + Quoted(lib.helpString) + "),\n";
  if (!lib.helpFile.empty()) o += "  helpfile(" + Quoted(lib.helpFile) + "),\n";
  o += "  helpcontext(" + std::to_string(lib.helpContext) + ")\n";
  o += "]\n";
  o += "library " + std::string(lib.name) + "\n{\n";
  o += "  importlib(\"stdole2.tlb\");\n\n";

  o += "  [\n";
  o += "    object,\n";
  o += "    uuid(" + BareGuid(iface.guid) + "),\n";
  o += "    version(" + VersionText(iface.version) + "),\n";
  if (iface.flags & dispatch::kTypeHidden) o += "    hidden,\n";
  if (iface.flags & dispatch::kTypeDual) o += "    dual,\n";
  if (iface.flags & dispatch::kTypeNonExtensible) o += "    nonextensible,\n";
  if (iface.flags & dispatch::kTypeOleAutomation) o += "    oleautomation,\n";
  if (!iface.helpString.empty()) o += "    helpstring(" + Quoted(iface.helpString) + "),\n";
  o += "    helpcontext(" + std::to_string(iface.helpContext) + ")\n";
  o += "  ]\n";
  o += "  interface " + std::string(iface.name) + " : " + std::string(iface.base) + "\n  {\n";
  for (const dispatch::MemberDesc& m : iface.members) {
    std::string attrs = "id(" + Hex32(static_cast<uint32_t>(m.dispid)) + ")";
    if (m.kind == dispatch::InvokeKind::kPropertyGet) attrs += ", propget";
    if (m.kind == dispatch::InvokeKind::kPropertyPut) attrs += ", propput";
    if (!m.helpString.empty()) attrs += ", helpstring(" + Quoted(m.helpString) + ")";
    if (m.helpContext) attrs += ", helpcontext(" + std::to_string(*m.helpContext) + ")";
    o += "    [" + attrs + "]\n";
    o += "    HRESULT " + std::string(m.name) + "(" + ParamList(m, true) + ");\n";
  }
  o += "  };\n\n";

  o += "  [\n";
  o += "    uuid(" + BareGuid(cls.guid) + "),\n";
  o += "    version(" + VersionText(cls.version) + "),\n";
  if (!(cls.flags & dispatch::kTypeCanCreate)) o += "    noncreatable,\n";
  if (!cls.helpString.empty()) o += "    helpstring(" + Quoted(cls.helpString) + "),\n";
  o += "    helpcontext(" + std::to_string(cls.helpContext) + ")\n";
  o += "  ]\n";
  o += "  coclass " + std::string(cls.name) + "\n  {\n";
  o += "    [default] interface " + std::string(iface.name) + ";\n";
  o += "  };\n";
  o += "};\n";
  return o;
}

std::string WriteVtableHeader(const dispatch::LibraryDesc& lib) {
  const dispatch::InterfaceDesc& iface = Iface(lib);
  std::string o;
  o += "// Generated from the member table by tessel_idlgen; do not edit.\n";
  o += "// The dual interface's entries after IDispatch's, in table order.\n";
  o += "#pragma once\n\n#include <oaidl.h>\n\nnamespace tessel::com {\n\n";
  o += "// {" + BareGuid(iface.guid) + "}\n";
  o += "struct " + std::string(iface.name) + " : public " + std::string(iface.base) + " {\n";
  for (const dispatch::MemberDesc& m : iface.members) {
    o += "  virtual HRESULT STDMETHODCALLTYPE " + EntryName(m) + "(" + ParamList(m, false) +
         ") = 0;\n";
  }
  o += "};\n\n}  // namespace tessel::com\n";
  return o;
}

std::string WriteVtableForwarders(const dispatch::LibraryDesc& lib) {
  const dispatch::InterfaceDesc& iface = Iface(lib);
  std::string o;
  o += "// Generated from the member table by tessel_idlgen; do not edit.\n";
  o += "// Included inside the class that implements the dual interface.\n";
  size_t index = 0;
  for (const dispatch::MemberDesc& m : iface.members) {
    o += "HRESULT STDMETHODCALLTYPE " + EntryName(m) + "(" + ParamList(m, false) +
         ") override {\n";
    std::string args;
    for (const dispatch::ParamDesc& p : m.params) {
      if (!args.empty()) args += ", ";
      args += (p.byRef ? "" : "&") + std::string(p.name);
    }
    std::string result = m.result == dispatch::ValueType::kVoid ? "nullptr" : "result";
    if (args.empty()) {
      o += "  return CallMember(" + std::to_string(index) + ", {}, " + result + ");\n";
    } else {
      o += "  void* const args[] = {" + args + "};\n";
      o += "  return CallMember(" + std::to_string(index) + ", args, " + result + ");\n";
    }
    o += "}\n";
    ++index;
  }
  return o;
}

}  // namespace tessel::com
