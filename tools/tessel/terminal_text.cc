#include "tools/tessel/terminal_text.hpp"

#include <fmt/core.h>

#include <cstdio>

#include "automation/error/error.hpp"
#include "automation/variant/codepage.hpp"

namespace tessel::cli {

std::string ToTerminal(std::string_view cp1252) { return Cp1252ToUtf8(cp1252); }

std::string FromTerminal(std::string_view utf8, TextUse use) {
  TextRefusal why;
  try {
    return ExactText(utf8, use, &why);
  } catch (const Error&) {
    // The text as given when it is valid UTF-8; its escaped bytes otherwise,
    // so the terminal shows exactly what was refused.
    std::string shown;
    if (why.codePoint != kMalformedText) {
      shown = std::string(utf8);
    } else {
      for (unsigned char c : utf8)
        shown += c < 0x80 ? std::string(1, static_cast<char>(c)) : fmt::format("\\x{:02X}", c);
    }
    fmt::print(stderr, "tessel: '{}': {}\n", shown, DescribeRefusal(why));
    throw;
  }
}

}  // namespace tessel::cli
