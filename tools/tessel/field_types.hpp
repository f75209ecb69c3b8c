// Field type codes by name, for arguments and listings, and the empty value
// of each type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/variant/variant.hpp"

namespace tessel::cli {

// "integer", "long", "currency", "single", "double", "date", "text"; empty
// for a code outside the table.
std::string_view FieldTypeName(int16_t code);
// A type given by name (any letter case) or by code number.
std::optional<int16_t> ParseFieldType(std::string_view text);

// The value an empty cell, or a field no argument or column names, gives a
// field of this type: 0, the empty text or the date 0.
Variant EmptyValue(int16_t type);

struct FieldSpec {
  std::string name;  // code page 1252
  int16_t type = 0;
  int16_t width = 0;
};

// NAME:TYPE or NAME:TYPE:WIDTH, as `create` and `import --types` take a
// field; the name may itself hold colons. Throws CliFailure (usage, 2).
FieldSpec ParseFieldSpec(const std::string& text);

}  // namespace tessel::cli
