/*
 * Builds D-Bus introspection XML by appending to one string. Both document builders begin with the
 * same doctype, root node and standard interfaces, then add their own part and close the root.
 * Methods with fixed descriptions go through FixedInterfaces; typed entries are written in place
 * because they carry annotations too. Method, argument and child names, types and annotation
 * values pass through XmlEscape, while interface and annotation names go in as they are and so
 * must hold no XML special characters.
 */
#include "automation/bus/introspection.hpp"

#include <cstdio>

#include "automation/bus/names.hpp"
#include "base/codepage.hpp"

namespace tessel::bus {

namespace {

// What sd-bus answers itself on every object; kept in its own spelling.
constexpr const char* kStandardInterfaces =
    " <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "  <method name=\"Ping\"/>\n"
    "  <method name=\"GetMachineId\">\n"
    "   <arg type=\"s\" name=\"machine_uuid\" direction=\"out\"/>\n"
    "  </method>\n"
    " </interface>\n"
    " <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "  <method name=\"Introspect\">\n"
    "   <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
    "  </method>\n"
    " </interface>\n"
    " <interface name=\"org.freedesktop.DBus.Properties\">\n"
    "  <method name=\"Get\">\n"
    "   <arg name=\"interface_name\" direction=\"in\" type=\"s\"/>\n"
    "   <arg name=\"property_name\" direction=\"in\" type=\"s\"/>\n"
    "   <arg name=\"value\" direction=\"out\" type=\"v\"/>\n"
    "  </method>\n"
    "  <method name=\"GetAll\">\n"
    "   <arg name=\"interface_name\" direction=\"in\" type=\"s\"/>\n"
    "   <arg name=\"props\" direction=\"out\" type=\"a{sv}\"/>\n"
    "  </method>\n"
    "  <method name=\"Set\">\n"
    "   <arg name=\"interface_name\" direction=\"in\" type=\"s\"/>\n"
    "   <arg name=\"property_name\" direction=\"in\" type=\"s\"/>\n"
    "   <arg name=\"value\" direction=\"in\" type=\"v\"/>\n"
    "  </method>\n"
    "  <signal name=\"PropertiesChanged\">\n"
    "   <arg type=\"s\" name=\"interface_name\"/>\n"
    "   <arg type=\"a{sv}\" name=\"changed_properties\"/>\n"
    "   <arg type=\"as\" name=\"invalidated_properties\"/>\n"
    "  </signal>\n"
    " </interface>\n";

void Arg(std::string& xml, std::string_view name, std::string_view type, const char* direction) {
  xml += "   <arg name=\"";
  xml += XmlEscape(name);
  xml += "\" type=\"";
  xml += XmlEscape(type);
  xml += "\" direction=\"";
  xml += direction;
  xml += "\"/>\n";
}

void Annotation(std::string& xml, const char* name, std::string_view value) {
  xml += "   <annotation name=\"";
  xml += name;
  xml += "\" value=\"";
  xml += XmlEscape(value);
  xml += "\"/>\n";
}

}  // namespace

std::string FixedMethod::InSignature() const {
  std::string s;
  // A type may be a whole container, so the strings simply join: i, q and a(qv) give iqa(qv).
  for (const FixedArg& a : in) s += a.type;
  return s;
}

std::string FixedMethod::OutSignature() const {
  std::string s;
  for (const FixedArg& a : out) s += a.type;
  return s;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersands of the entities written here are not escaped again.
  // The bytes of multi-byte UTF-8 characters match no case and are copied.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

constexpr const char* kDocumentStart =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node>\n";

void FixedInterfaces(std::string& xml, std::span<const InterfaceXml> fixed) {
  for (const InterfaceXml& iface : fixed) {
    xml += " <interface name=\"";
    xml += iface.name;
    xml += "\">\n";
    for (const FixedMethod& m : iface.methods) {
      // With no arguments there is nothing to nest, so the element closes itself.
      if (m.in.empty() && m.out.empty()) {
        xml += "  <method name=\"" + XmlEscape(m.name) + "\"/>\n";
        continue;
      }
      xml += "  <method name=\"" + XmlEscape(m.name) + "\">\n";
      // Order matters: for each direction, the argument types read in sequence form the method's
      // signature.
      for (const FixedArg& a : m.in) Arg(xml, a.name, a.type, "in");
      for (const FixedArg& a : m.out) Arg(xml, a.name, a.type, "out");
      xml += "  </method>\n";
    }
    xml += " </interface>\n";
  }
}

}  // namespace

std::string InstanceIntrospection(const char* typedInterface, std::span<const TypedMethod> typed,
                                  std::span<const InterfaceXml> fixed) {
  std::string xml = kDocumentStart;
  xml += kStandardInterfaces;

  xml += " <interface name=\"";
  xml += typedInterface;
  xml += "\">\n";
  for (const TypedMethod& t : typed) {
    xml += "  <method name=\"" + XmlEscape(t.name) + "\">\n";
    for (const TypedArg& a : t.in) Arg(xml, a.name, WireSignature(a.type), "in");
    for (const TypedArg& a : t.out) Arg(xml, a.name, WireSignature(a.type), "out");
    // 0x, eight digits and the terminating null take 11 bytes.
    char id[16];
    // The cast shows a negative id as its 32-bit pattern: -5 becomes 0xFFFFFFFB.
    std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(t.member->dispid));
    Annotation(xml, kAnnotationDispId, id);
    // The text is converted because the document travels as a D-Bus string, which must be valid
    // UTF-8. An empty help string gets no annotation.
    if (!t.member->helpString.empty())
      Annotation(xml, kAnnotationHelpString, Cp1252ToUtf8(std::string(t.member->helpString)));
    // Tests presence, not value: a help context of 0 is still written.
    if (t.member->helpContext)
      Annotation(xml, kAnnotationHelpContext, std::to_string(*t.member->helpContext));
    xml += "  </method>\n";
  }
  xml += " </interface>\n";
  FixedInterfaces(xml, fixed);
  xml += "</node>\n";
  return xml;
}

std::string FactoryIntrospection(std::span<const InterfaceXml> fixed,
                                 std::span<const std::string> children) {
  std::string xml = kDocumentStart;
  xml += kStandardInterfaces;
  FixedInterfaces(xml, fixed);
  // Child names are relative to the factory's own path and keep the caller's order; an empty list
  // adds no node elements.
  for (const std::string& child : children) xml += " <node name=\"" + XmlEscape(child) + "\"/>\n";
  xml += "</node>\n";
  return xml;
}

}  // namespace tessel::bus
