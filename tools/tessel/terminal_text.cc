#include "tools/tessel/terminal_text.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>

#include "tessel/error.hpp"
#include "base/codepage.hpp"

namespace tessel::cli {
namespace {

bool IsControl(unsigned char b) {
  const char32_t cp = Cp1252ToCodePoint(b);
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// Columns each byte takes in ToDisplay's form.
struct ByteWidths {
  unsigned char width[256];
  ByteWidths() {
    for (int b = 0; b < 256; ++b) width[b] = IsControl(static_cast<unsigned char>(b)) ? 4 : 1;
  }
};

}  // namespace

int DisplayWidth(std::string_view cp1252) {
  static const ByteWidths widths;
  int columns = 0;
  for (unsigned char b : cp1252) columns += widths.width[b];
  return columns;
}

void AppendUtf8(std::string& out, std::string_view cp1252) {
  if (std::all_of(cp1252.begin(), cp1252.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.append(cp1252);  // ASCII is the same in both
  } else {
    out += Cp1252ToUtf8(cp1252);
  }
}

std::string ToDisplay(std::string_view cp1252) {
  std::string out;
  size_t plain = 0;  // start of the run not yet converted
  for (size_t i = 0; i < cp1252.size(); ++i) {
    const auto b = static_cast<unsigned char>(cp1252[i]);
    if (!IsControl(b)) continue;
    AppendUtf8(out, cp1252.substr(plain, i - plain));
    out += fmt::format("\\x{:02x}", b);
    plain = i + 1;
  }
  AppendUtf8(out, cp1252.substr(plain));
  return out;
}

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

std::string DisplayList(std::span<const std::string> cp1252) {
  std::string out;
  for (const std::string& name : cp1252) out += (out.empty() ? "" : ", ") + ToDisplay(name);
  return out;
}

}  // namespace tessel::cli
