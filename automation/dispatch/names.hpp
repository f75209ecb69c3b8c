// Name look-up: member and parameter names to dispatch ids, compared without
// regard to letter case.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "automation/dispatch/member.hpp"

namespace tessel::dispatch {

// The id given for a name that is not known.
inline constexpr DispId kUnknownDispId = -1;

struct NameLookup {
  // ids[0] the member's dispatch id; ids[i] for i > 0 the declared index of
  // the parameter names[i]; kUnknownDispId where a name is not known.
  std::vector<DispId> ids;
  int firstUnknown = -1;  // index into names of the first unknown one, or -1

  bool ok() const noexcept { return firstUnknown < 0; }
};

// names[0] a member name, further names its parameters. Entries that share a
// name (a property's read and assignment) share one id; parameter names are
// looked for in each such entry, in table order. An empty `names` yields an
// empty, ok lookup.
NameLookup GetIDsOfNames(const InterfaceDesc& iface, std::span<const std::string> names);

// ASCII letters compare without case; other bytes as they are.
bool NamesEqual(std::string_view a, std::string_view b) noexcept;

}  // namespace tessel::dispatch
