// The introspection document of an instance, written by us rather than by
// sd-bus because sd-bus cannot publish the annotations of the typed entries
// (dispatch id, help string, help context). It lists what sd-bus itself
// answers (Peer, Introspectable, Properties) and every interface the
// instance's vtables carry, generated from the same descriptions as those
// vtables.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "automation/bus/typed_methods.hpp"

namespace tessel::bus {

// A bus method that is not an entry of the member table (Dispatch, Object,
// ClassFactory).
struct FixedArg {
  const char* name;
  const char* type;
};
struct FixedMethod {
  const char* name;
  std::vector<FixedArg> in;
  std::vector<FixedArg> out;

  std::string InSignature() const;
  std::string OutSignature() const;
};

struct InterfaceXml {
  const char* name;
  std::span<const FixedMethod> methods;
};

// The whole document: the standard interfaces, the typed interface with one
// method per entry and its annotations, then `fixed` in order.
std::string InstanceIntrospection(const char* typedInterface,
                                  std::span<const TypedMethod> typed,
                                  std::span<const InterfaceXml> fixed);

// The class factory's document: the standard interfaces, `fixed`, and the
// child nodes named in `children` (the caller's own instances: the numbers
// of other connections' instances are theirs alone).
std::string FactoryIntrospection(std::span<const InterfaceXml> fixed,
                                 std::span<const std::string> children);

// Text escaped for an XML attribute value.
std::string XmlEscape(std::string_view text);

}  // namespace tessel::bus
