// Code page 1252 <-> Unicode. Text inside the system is 8-bit code page 1252;
// UTF-8 (bus, command line) and UTF-16 (collation) exist only at the edges,
// and every crossing goes through these functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

// The Unicode code point of a code page 1252 byte. The five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// of the same value, so every byte survives a round trip.
char32_t Cp1252ToCodePoint(unsigned char byte) noexcept;

// The code page 1252 byte of a code point, or '?' when it has none.
unsigned char CodePointToCp1252(char32_t cp) noexcept;

// UTF-8 to code page 1252: each character outside the code page, and each
// malformed UTF-8 sequence, becomes "?".
std::string Utf8ToCp1252(std::string_view utf8);

// Code page 1252 to UTF-8; never fails.
std::string Cp1252ToUtf8(std::string_view text);

// Code page 1252 to UTF-16, appended to out.
void AppendCp1252AsUtf16(std::string_view text, std::u16string& out);

}  // namespace tessel
