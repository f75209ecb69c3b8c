/*
 * Translates between field type codes and the words used for them on the command line, and parses
 * NAME:TYPE[:WIDTH] into a FieldSpec. One table serves both directions, so a type added there is
 * printed and accepted alike. ParseFieldSpec relies on ParseFieldType to decide which colons
 * belong to the name.
 */
#include "tools/tessel/field_types.hpp"

#include <charconv>
#include <strings.h>

#include <fmt/core.h>

#include <stdexcept>
#include <vector>

#include "engine/catalogue/field_def.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/terminal_text.hpp"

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
    // The lengths must match first: strncasecmp compares only text.size() characters, so "int"
    // would otherwise pass for "integer" and empty text for the first row.
    if (text.size() == row.name.size() &&
        strncasecmp(text.data(), row.name.data(), text.size()) == 0) {
      return row.code;
    }
  }
  // Any 16-bit number is taken as a code, even one absent from the table; trailing characters, as
  // in "4x", give nullopt.
  int16_t code = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (ec == std::errc() && end == text.data() + text.size()) return code;
  return std::nullopt;
}

Variant EmptyValue(int16_t type) {
  if (IsNumericType(type)) return Variant(int16_t{0});
  if (type == kTypeDate) return Variant::Date(0.0);
  return Variant(std::string());
}

FieldSpec ParseFieldSpec(const std::string& text) {
  const auto fail = [&](std::string_view why) {
    return CliFailure(fmt::format("field '{}': {}", text, why), 2);
  };
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
    parts.push_back(text.substr(start, colon - start));
  }
  parts.push_back(text.substr(start));
  if (parts.size() < 2) throw fail("expected NAME:TYPE[:WIDTH]");

  FieldSpec def;
  std::string widthText;
  // NAME:TYPE:WIDTH when the last two parts read so, else NAME:TYPE.
  std::optional<int16_t> type;
  size_t nameParts = parts.size() - 1;
  // "a:b:text:20" gives name "a:b", type text and width 20. In "a:b:3", "b" is no type, so 3 is
  // read as the type code and the name is again "a:b".
  if (parts.size() >= 3 && !parts.back().empty() &&
      parts.back().find_first_not_of("-0123456789") == std::string::npos) {
    type = ParseFieldType(parts[parts.size() - 2]);
    if (type) {
      widthText = parts.back();
      nameParts = parts.size() - 2;
    }
  }
  if (!type) type = ParseFieldType(parts.back());
  if (!type) throw fail("unknown type (use integer, long, currency, single, double, date, text or a code)");
  std::string name = parts[0];
  for (size_t i = 1; i < nameParts; ++i) name += ":" + parts[i];
  def.name = FromTerminal(name, TextUse::kFieldName);
  def.type = *type;
  if (!widthText.empty()) {
    // stoi's invalid_argument and out_of_range both derive from logic_error, so one catch covers
    // them and the throw below. The used count rejects "5-3", where stoi stops after the 5.
    try {
      size_t used = 0;
      const int width = std::stoi(widthText, &used);
      if (used != widthText.size() || width < -32768 || width > 32767) throw std::out_of_range("");
      def.width = static_cast<int16_t>(width);
    } catch (const std::logic_error&) {
      throw fail("the width is not a 16-bit number");
    }
  } else if (def.type == kTypeText) {
    throw fail("a text field needs a width, as NAME:text:WIDTH");
  }
  return def;
}


}  // namespace tessel::cli
