/*
 * Formats a Guid as braced upper-case text and parses such text back. Both directions treat the
 * three integer parts as numbers written highest digit first, so the text does not depend on the
 * machine's byte order.
 */
#include "base/guid.hpp"

#include <cstdio>

namespace tessel {

std::string ToString(const Guid& g) {
  // 38 characters of text and the terminating zero, which the returned string leaves out.
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.data1), static_cast<unsigned>(g.data2),
                static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return std::string(buf, 38);
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Guid> ParseGuid(std::string_view text) {
  // Braces are accepted only as a pair: a text with just one has 37 characters and fails the
  // length check below.
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  // 32 hex digits, with hyphens exactly at 8, 13, 18 and 23.
  uint8_t bytes[16];
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[++i]);
    if (hi < 0 || lo < 0 || i == 8 || i == 13 || i == 18 || i == 23) return std::nullopt;
    bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
  }
  Guid g;
  // The first pair is the highest byte: CA FE F0 0D gives 0xCAFEF00D. Widening before the shift
  // keeps a high first byte from overflowing int.
  g.data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
            static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  g.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  g.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
  return g;
}

}  // namespace tessel
