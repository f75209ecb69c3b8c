// Field type codes by name, for arguments and listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::cli {

// "integer", "long", "currency", "single", "double", "date", "text"; empty
// for a code outside the table.
std::string_view FieldTypeName(int16_t code);
// A type given by name (any letter case) or by code number.
std::optional<int16_t> ParseFieldType(std::string_view text);

}  // namespace tessel::cli
