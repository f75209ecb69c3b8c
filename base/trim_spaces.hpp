// The trim every layer gives a text before it reads it as a number or a
// date, and that a stored text reads back through.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessel {

// The text without its leading and trailing spaces (only 0x20; zero and
// control bytes stay).
inline std::string_view TrimSpaces(std::string_view text) noexcept {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && text[first] == ' ') ++first;
  while (end > first && text[end - 1] == ' ') --end;
  return text.substr(first, end - first);
}

}  // namespace tessel
