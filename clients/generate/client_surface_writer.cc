#include "clients/generate/client_surface_writer.hpp"

#include <string_view>
#include <vector>

#include "automation/bus/error_names.hpp"
#include "automation/bus/names.hpp"
#include "automation/bus/typed_methods.hpp"
#include "automation/dispatch/typelib_text.hpp"
#include "server/interface/tessel_interface.hpp"
#include "tessel/bus_error.hpp"

namespace tessel::clients {
namespace {

using dispatch::ValueType;

constexpr std::string_view kGeneratedNote =
    "Written by tessel_clientgen from the server's member table while building: do not edit.";

// The C++ type of a value of the proxy: `result` for a result, otherwise a
// parameter's, taken by reference or by value.
std::string CppType(ValueType type, bool byRef, bool result) {
  std::string base;
  switch (type) {
    case ValueType::kVoid: return "void";
    case ValueType::kI2: base = "int16_t"; break;
    case ValueType::kI4: base = "int32_t"; break;
    case ValueType::kText: base = "std::string"; break;
    case ValueType::kVariant: base = "Variant"; break;
  }
  if (result) return base;
  if (byRef) return base + "&";
  // Small integers go by value, the rest by constant reference.
  if (type == ValueType::kI2 || type == ValueType::kI4) return base;
  return "const " + base + "&";
}

std::string Signature(const dispatch::MemberDesc& m, const std::string& qualifier,
                      const std::string& name) {
  std::string s = CppType(m.result, false, true) + " " + qualifier + name + "(";
  for (size_t i = 0; i < m.params.size(); ++i) {
    if (i != 0) s += ", ";
    s += CppType(m.params[i].type, m.params[i].byRef, false) + " " + std::string(m.params[i].name);
  }
  return s + ")";
}

// A string literal of C++ and Python alike (the texts here are ASCII).
using dispatch::Quoted;

// The positions of the parameters that satisfy `pred`, as a Python tuple.
template <typename Pred>
std::string PythonPositions(const dispatch::MemberDesc& m, Pred pred) {
  std::vector<size_t> at;
  for (size_t i = 0; i < m.params.size(); ++i) {
    if (pred(m.params[i])) at.push_back(i);
  }
  std::string t = "(";
  for (size_t i = 0; i < at.size(); ++i) t += (i ? ", " : "") + std::to_string(at[i]);
  return t + (at.size() == 1 ? ",)" : ")");
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string WriteCppDeclarations(const dispatch::InterfaceDesc& iface) {
  std::string out = "// " + std::string(kGeneratedNote) + "\n";
  for (const bus::TypedMethod& t : bus::TypedMethods(iface)) {
    if (!t.member->helpString.empty()) out += "  // " + std::string(t.member->helpString) + "\n";
    out += "  " + Signature(*t.member, "", t.name) + ";\n";
  }
  return out;
}

std::string WriteCppDefinitions(const dispatch::InterfaceDesc& iface) {
  const std::vector<bus::TypedMethod> typed = bus::TypedMethods(iface);
  std::string out = "// " + std::string(kGeneratedNote) + "\n\n";
  out += "const std::vector<TypedEntry>& Tessel::TypedEntries() {\n";
  out += "  static const std::vector<TypedEntry> entries = {\n";
  for (const bus::TypedMethod& t : typed) {
    out += "      {" + Quoted(t.name) + ", " + Quoted(t.inSignature) + ", " +
           Quoted(t.outSignature) + "},\n";
  }
  out += "  };\n  return entries;\n}\n";

  // The reply holds the result, if any, then the final value of every
  // by-reference parameter; a database path crosses made absolute, and the
  // caller's text is left as given.
  for (size_t k = 0; k < typed.size(); ++k) {
    const dispatch::MemberDesc& m = *typed[k].member;
    out += "\n" + Signature(m, "Tessel::", typed[k].name) + " {\n";
    std::vector<std::string> sent;
    std::vector<std::string> read;
    if (m.result != ValueType::kVoid) {
      out += "  " + CppType(m.result, false, true) + " result{};\n";
      read.push_back("result");
    }
    for (const dispatch::ParamDesc& p : m.params) {
      std::string name(p.name);
      if (server::IsDatabasePath(p)) {
        out += "  std::string sent_" + name + " = AbsoluteDatabasePath(" + name + ");\n";
        name = "sent_" + name;
      }
      sent.push_back(name);
      if (p.byRef) read.push_back(name);
    }
    out += "  CallTyped(TypedEntries()[" + std::to_string(k) + "]";
    for (const std::string& s : sent) out += ", " + s;
    out += ")";
    if (!read.empty()) {
      out += ".Read(";
      for (size_t i = 0; i < read.size(); ++i) out += (i ? ", " : "") + read[i];
      out += ")";
    }
    out += ";\n";
    if (m.result != ValueType::kVoid) out += "  return result;\n";
    out += "}\n";
  }
  return out;
}

std::string WritePythonMembers(const dispatch::InterfaceDesc& iface) {
  std::string out = "# " + std::string(kGeneratedNote) + "\n";
  out += "\"\"\"The names of the class on the bus and its typed entries.\"\"\"\n\n";
  const struct {
    const char* name;
    std::string_view value;
  } names[] = {
      {"PROG_ID", bus::kBusName},
      {"FACTORY_PATH", bus::kFactoryPath},
      {"FACTORY_INTERFACE", bus::kFactoryInterface},
      {"TYPED_INTERFACE", bus::kTypedInterface},
      {"DISPATCH_INTERFACE", bus::kDispatchInterface},
      {"OBJECT_INTERFACE", bus::kObjectInterface},
      {"MEMBER_ERROR_PREFIX", bus::kMemberErrorPrefix},
      {"ERROR_NOT_REGISTERED", client::kErrorNotRegistered},
      {"ERROR_BAD_REPLY", client::kErrorBadReply},
      {"ERROR_SERVER_ENDED", client::kErrorServerEnded},
  };
  for (const auto& n : names) out += std::string(n.name) + " = " + Quoted(n.value) + "\n";
  const struct {
    const char* name;
    dispatch::InvokeKind kind;
  } kinds[] = {{"METHOD", dispatch::InvokeKind::kMethod},
               {"PROPERTY_GET", dispatch::InvokeKind::kPropertyGet},
               {"PROPERTY_PUT", dispatch::InvokeKind::kPropertyPut}};
  out += "\n# Invoke's kinds.\n";
  for (const auto& k : kinds) {
    out += std::string(k.name) + " = " + std::to_string(dispatch::Flag(k.kind)) + "\n";
  }

  out += "\n# In the member table's order: bus method, argument signature, reply\n"
         "# signature, and the positions of the arguments taken by reference (their\n"
         "# final values follow the result in the reply).\n"
         "TYPED_ENTRIES = [\n";
  for (const bus::TypedMethod& t : bus::TypedMethods(iface)) {
    out += "    (" + Quoted(t.name) + ", " + Quoted(t.inSignature) + ", " +
           Quoted(t.outSignature) + ", " +
           PythonPositions(*t.member, [](const dispatch::ParamDesc& p) { return p.byRef; }) +
           "),\n";
  }
  out += "]\n\n# By member name in lower case: the positions of the arguments that are\n"
         "# database paths, which cross made absolute.\n"
         "PATH_ARGUMENTS = {\n";
  for (const dispatch::MemberDesc& m : iface.members) {
    const std::string at = PythonPositions(m, &server::IsDatabasePath);
    if (at != "()") out += "    " + Quoted(Lower(m.name)) + ": " + at + ",\n";
  }
  out += "}\n";
  return out;
}

}  // namespace tessel::clients
