// A new file's field names that no one could tell apart: names match in any
// letter case, without the spaces around them (as FindFieldIndex matches
// them), and the lower index always wins, so a field named like an earlier
// one, or like Deleted (field 1 of every file), could never be given a
// value or found by its name.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/trim_spaces.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/records/field_name.hpp"

namespace tessel {

// Why the fields `names` (code page 1252, Deleted not among them) cannot all
// be told apart, naming the first name that repeats another; nothing when
// every name is its own.
inline std::optional<std::string> RepeatedFieldName(std::span<const std::string> names) {
  const auto key = [](std::string_view name) {
    std::string upper(TrimSpaces(name));
    for (char& c : upper) c = UpperCase1252(c);
    return upper;
  };
  std::unordered_map<std::string, size_t> seen{{key(kDeletedName), names.size()}};
  for (size_t i = 0; i < names.size(); ++i) {
    const auto [at, added] = seen.emplace(key(names[i]), i);
    if (added) continue;
    if (at->second == names.size()) {
      return "'" + names[i] + "' names the Deleted field, which every file has first";
    }
    return "'" + names[i] + "' names the field '" + names[at->second] +
           "' again (names match in any letter case), so it could never be given a value";
  }
  return std::nullopt;
}

}  // namespace tessel
