#include "engine/records/field_name.hpp"

#include "engine/records/field_codec.hpp"

namespace tessel {

char UpperCase1252(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  // à..þ map to À..Þ, except ÷ (0xF7), which is no letter.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 0x20);
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);  // š -> Š
    case 0x9C: return static_cast<char>(0x8C);  // œ -> Œ
    case 0x9E: return static_cast<char>(0x8E);  // ž -> Ž
    case 0xFF: return static_cast<char>(0x9F);  // ÿ -> Ÿ
    default: return c;
  }
}

bool FieldNameMatches(std::string_view catalogueName, std::string_view wanted) noexcept {
  const std::string_view name = TrimSpaces(catalogueName);
  if (name.size() != wanted.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (UpperCase1252(name[i]) != UpperCase1252(wanted[i])) return false;
  }
  return true;
}

}  // namespace tessel
