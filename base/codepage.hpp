// Code page 1252 <-> Unicode. Text inside the system is 8-bit code page 1252;
// UTF-8 (bus, command line, people-facing APIs) and UTF-16 (Windows, collation)
// exist only at the edges, and every crossing goes through these functions.
//
// Outside text enters exactly or not at all: a character the code page cannot
// hold is refused, never replaced, so what is stored is what was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// The Unicode code point of a code page 1252 byte. The five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// of the same value, so every byte survives a round trip.
char32_t Cp1252ToCodePoint(unsigned char byte) noexcept;

// The code page 1252 byte of a code point; nullopt when the code page has
// none (the inverse of Cp1252ToCodePoint, and the only table).
std::optional<unsigned char> Cp1252ByteOf(char32_t cp) noexcept;

// Why a text has no exact code page 1252 form.
struct TextRefusal {
  // The first character refused, or kMalformedText.
  char32_t codePoint = 0;
  // Where it starts in the input: a byte offset for UTF-8, a code unit offset
  // for UTF-16.
  size_t offset = 0;
};
// A malformed UTF-8 sequence (bad lead byte, truncated, overlong, beyond
// U+10FFFF, an encoded surrogate) or a lone UTF-16 surrogate.
inline constexpr char32_t kMalformedText = 0xFFFFFFFF;

// Whether every byte is below 0x80: ASCII, the same text in UTF-8 and in the
// code page.
inline bool IsAscii(std::string_view text) noexcept {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Exact UTF-8 to code page 1252. The text converted when every character has
// a byte in the code page; otherwise nullopt, and *why (when given) names the
// first character refused. A zero byte is a character like any other.
std::optional<std::string> Utf8ToCp1252Exact(std::string_view utf8, TextRefusal* why = nullptr);

// Exact UTF-16 to code page 1252, with the same contract. A surrogate pair is
// one character (always outside the code page); a lone surrogate is malformed.
std::optional<std::string> Utf16ToCp1252Exact(std::u16string_view utf16,
                                              TextRefusal* why = nullptr);

// A short English sentence for people, e.g. "the character U+0141 at byte 0
// has no code page 1252 form" (ASCII, so it is valid in either encoding).
std::string DescribeRefusal(const TextRefusal& why, bool utf16 = false);

// Code page 1252 to UTF-8; never fails.
std::string Cp1252ToUtf8(std::string_view text);

// Code page 1252 to UTF-16, appended to out; never fails.
void AppendCp1252AsUtf16(std::string_view text, std::u16string& out);

// UTF-8 to code page 1252 with "?" for each character the code page lacks.
// Only for texts the system shows and never stores: the locale's own names
// (a month name of a language the code page cannot spell). Outside text that
// may be stored goes through the exact forms above.
std::string Utf8ToCp1252Lossy(std::string_view utf8);

}  // namespace tessel
