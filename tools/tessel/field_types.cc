#include "tools/tessel/field_types.hpp"

#include <charconv>
#include <strings.h>

#include "engine/catalogue/field_def.hpp"

namespace tessel::cli {
namespace {

struct Row {
  int16_t code;
  std::string_view name;
};

constexpr Row kTypes[] = {
    {kTypeInteger, "integer"}, {kTypeLong, "long"},     {kTypeCurrency, "currency"},
    {kTypeSingle, "single"},   {kTypeDouble, "double"}, {kTypeDate, "date"},
    {kTypeText, "text"},
};

}  // namespace

std::string_view FieldTypeName(int16_t code) {
  for (const Row& row : kTypes) {
    if (row.code == code) return row.name;
  }
  return {};
}

std::optional<int16_t> ParseFieldType(std::string_view text) {
  for (const Row& row : kTypes) {
    if (text.size() == row.name.size() &&
        strncasecmp(text.data(), row.name.data(), text.size()) == 0) {
      return row.code;
    }
  }
  int16_t code = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (ec == std::errc() && end == text.data() + text.size()) return code;
  return std::nullopt;
}

}  // namespace tessel::cli
