// Why a text field refuses a text: more characters than its width. The text
// is counted in code page 1252, a byte a character, spaces at its ends
// included, as the assignment counts them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

// Empty when the text fits the width.
inline std::string TextWidthReason(int16_t width, std::string_view text) {
  if (width >= 0 && text.size() <= static_cast<size_t>(width)) return {};
  return std::to_string(text.size()) + " characters, more than the field's " + std::to_string(width);
}

}  // namespace tessel
