/*
 * Resolves a member name and its parameter names to ids by linear scans of the interface's table.
 * The first entry matching names[0] fixes the member; later names are then sought in the
 * parameters of entries sharing its id and name.
 */
#include "automation/dispatch/names.hpp"

namespace tessel::dispatch {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

NameLookup GetIDsOfNames(const InterfaceDesc& iface, std::span<const std::string> names) {
  NameLookup out;
  if (names.empty()) return out;
  out.ids.assign(names.size(), kUnknownDispId);
  auto note_unknown = [&out](size_t i) {
    if (out.firstUnknown < 0) out.firstUnknown = static_cast<int>(i);
  };

  const MemberDesc* first = nullptr;
  for (const MemberDesc& m : iface.members) {
    if (NamesEqual(m.name, names[0])) {
      first = &m;
      break;
    }
  }
  // Without a member there are no parameters to search, so every name stays unknown and
  // firstUnknown becomes 0.
  if (first == nullptr) {
    for (size_t i = 0; i < names.size(); ++i) note_unknown(i);
    return out;
  }
  out.ids[0] = first->dispid;

  for (size_t i = 1; i < names.size(); ++i) {
    for (const MemberDesc& m : iface.members) {
      if (m.dispid != first->dispid || !NamesEqual(m.name, first->name)) continue;
      for (size_t p = 0; p < m.params.size(); ++p) {
        if (NamesEqual(m.params[p].name, names[i])) {
          out.ids[i] = static_cast<DispId>(p);
          break;
        }
      }
      // The earliest entry that declares the parameter wins, since another entry may place the
      // same name at a different index.
      if (out.ids[i] != kUnknownDispId) break;
    }
    if (out.ids[i] == kUnknownDispId) note_unknown(i);
  }
  return out;
}

}  // namespace tessel::dispatch
