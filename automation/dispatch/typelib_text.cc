/*
 * Turns a TypeLibrary into interface-definition-like text by appending to one string.
 * RenderTypeLibrary writes the library's own attribute block and header, then walks the types in
 * their stored order; each gets its block from Attributes and a body of functions or implemented
 * interfaces. Nothing is sorted here, so the order of the input decides the order of the output.
 * Help texts and the help file go through Quoted, while names are written as they are.
 */
#include "automation/dispatch/typelib_text.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace tessel::dispatch {
namespace {

// The cast keeps a negative id in its two's complement form: -4 gives 0xFFFFFFFC. The result is
// ten characters long, so the buffer has room for it.
std::string Hex(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<uint32_t>(v));
  return buf;
}

// Skips the first character and keeps the next 36, the length of a GUID's 8-4-4-4-12 form, which
// drops the enclosing braces.
std::string Uuid(const Guid& g) {
  const std::string braced = ToString(g);
  return "uuid(" + braced.substr(1, 36) + ")";
}

std::string VersionText(Version v) {
  return "version(" + std::to_string(v.major) + "." + std::to_string(v.minor) + ")";
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// One attribute block, one attribute a line, indented by `indent`.
void Attributes(std::string& out, const std::vector<std::string>& attrs, std::string_view indent) {
  out += indent;
  out += "[\n";
  for (size_t i = 0; i < attrs.size(); ++i) {
    out += indent;
    out += "  ";
    out += attrs[i];
    out += i + 1 < attrs.size() ? ",\n" : "\n";
  }
  out += indent;
  out += "]\n";
}

std::vector<std::string> TypeFlags(uint16_t flags, TypeKind kind) {
  std::vector<std::string> out;
  if (flags & kTypeHidden) out.push_back("hidden");
  if (flags & kTypeDual) out.push_back("dual");
  if (flags & kTypeNonExtensible) out.push_back("nonextensible");
  if (flags & kTypeOleAutomation) out.push_back("oleautomation");
  // The one flag reported by its absence, and for classes only: an interface without
  // kTypeCanCreate is not marked.
  if (kind == TypeKind::kClass && (flags & kTypeCanCreate) == 0) out.push_back("noncreatable");
  return out;
}

void RenderFunc(std::string& out, const TypeLibFunc& f) {
  std::vector<std::string> attrs = {"id(" + Hex(f.dispid) + ")"};
  if (f.kind == InvokeKind::kPropertyGet) attrs.push_back("propget");
  if (f.kind == InvokeKind::kPropertyPut) attrs.push_back("propput");
  if (!f.helpString.empty()) attrs.push_back("helpstring(" + Quoted(f.helpString) + ")");
  // Tests whether a value is present, so a context of 0 is still written; a function without one
  // gets no attribute.
  if (f.helpContext) attrs.push_back("helpcontext(" + std::to_string(*f.helpContext) + ")");

  std::vector<std::string> params;
  for (const TypeLibParam& p : f.params) {
    std::string type(TypeName(p.type));
    params.push_back(std::string(p.byRef ? "[in, out] " : "[in] ") + type + (p.byRef ? "* " : " ") +
                     p.name);
  }
  // The rendered signature returns HRESULT, so a result becomes the last parameter: a kI4 function
  // Count without parameters reads HRESULT Count([out, retval] long* Result);
  if (f.result != ValueType::kVoid) {
    params.push_back("[out, retval] " + std::string(TypeName(f.result)) + "* Result");
  }
  out += "    [" + Join(attrs, ", ") + "]\n";
  out += "    HRESULT " + f.name + "(" + Join(params, ", ") + ");\n";
}

}  // namespace

std::string_view TypeName(ValueType type) {
  switch (type) {
    case ValueType::kVoid: return "void";
    case ValueType::kI2: return "short";
    case ValueType::kI4: return "long";
    case ValueType::kText: return "BSTR";
    case ValueType::kVariant: return "VARIANT";
  }
  // Reached only for a value outside the cases above; leaving out a default label lets compilers
  // warn when a new enumerator is not handled.
  return "?";
}

std::string RenderTypeLibrary(const TypeLibrary& lib) {
  std::string out;
  std::vector<std::string> attrs = {Uuid(lib.guid), VersionText(lib.version)};
  char lcid[16];
  std::snprintf(lcid, sizeof lcid, "lcid(0x%04X)", lib.lcid);
  attrs.push_back(lcid);
  if (!lib.helpString.empty()) attrs.push_back("helpstring(" + Quoted(lib.helpString) + ")");
  if (!lib.helpFile.empty()) attrs.push_back("helpfile(" + Quoted(lib.helpFile) + ")");
  attrs.push_back("helpcontext(" + std::to_string(lib.helpContext) + ")");
  Attributes(out, attrs, "");
  out += "library " + lib.name + "\n{\n";

  for (size_t i = 0; i < lib.types.size(); ++i) {
    const TypeInfo& t = lib.types[i];
    if (i) out += "\n";
    std::vector<std::string> ta = {Uuid(t.guid), VersionText(t.version)};
    if (!t.helpString.empty()) ta.push_back("helpstring(" + Quoted(t.helpString) + ")");
    ta.push_back("helpcontext(" + std::to_string(t.helpContext) + ")");
    if (t.kind == TypeKind::kInterface) {
      for (std::string& f : TypeFlags(t.flags, t.kind)) ta.push_back(std::move(f));
      Attributes(out, ta, "  ");
      out += "  interface " + t.name + (t.base.empty() ? "" : " : " + t.base) + "\n  {\n";
      for (const TypeLibFunc& f : t.funcs) RenderFunc(out, f);
      out += "  };\n";
    } else {
      for (std::string& f : TypeFlags(t.flags, t.kind)) ta.push_back(std::move(f));
      Attributes(out, ta, "  ");
      out += "  coclass " + t.name + "\n  {\n";
      for (const ImplementedInterface& impl : t.implements) {
        // typeIndex refers to this library's own type list; an index past its end prints "?"
        // instead of reading out of bounds.
        const std::string name =
            impl.typeIndex < lib.types.size() ? lib.types[impl.typeIndex].name : "?";
        out += std::string("    ") + ((impl.flags & kImplDefault) ? "[default] " : "") +
               "interface " + name + ";\n";
      }
      out += "  };\n";
    }
  }
  out += "};\n";
  return out;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash must be escaped as well, or a text ending in one would swallow the closing
    // quote.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace tessel::dispatch
