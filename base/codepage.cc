/*
 * Converts text between code page 1252, UTF-8 and UTF-16, one character at a time, with a Unicode
 * code point as the middle step. Text coming in is decoded to a code point and then looked up by
 * Cp1252ByteOf; text going out starts from Cp1252ToCodePoint. Both lookups read the same table, so
 * the two directions cannot drift apart. The exact forms stop at the first character without a
 * byte, while the lossy form writes "?" and goes on. No state is kept between calls.
 */
#include "base/codepage.hpp"

#include <cstdio>

namespace tessel {
namespace {

// Bytes 0x80-0x9F; every other byte equals its code point.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// One UTF-8 character starting at utf8[i]: its code point, or kMalformedText;
// `i` moves past the bytes taken (at least one).
char32_t DecodeUtf8(std::string_view utf8, size_t& i) {
  // The caller must make sure that i is inside the text, since the lead byte is read unchecked.
  const auto b0 = static_cast<unsigned char>(utf8[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // The lead byte gives the length, its own payload bits and the smallest value that needs that
  // length. A stray continuation byte or one from 0xF8 up leaves len at 0, so it is taken alone as
  // malformed.
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  size_t got = 1;
  if (len != 0) {
    // Stops before the first byte that is not a continuation, so a broken sequence never swallows
    // the character after it: in C3 28 only C3 is taken.
    while (got < static_cast<size_t>(len) && i + got < utf8.size() &&
           (static_cast<unsigned char>(utf8[i + got]) & 0xC0) == 0x80) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + got]) & 0x3F);
      ++got;
    }
  }
  i += got;
  // The minimum catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes
  // require.
  const bool ok = len != 0 && got == static_cast<size_t>(len) && cp >= min && cp <= 0x10FFFF &&
                  !IsSurrogate(cp);
  return ok ? cp : kMalformedText;
}

}  // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) noexcept {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

std::optional<unsigned char> Cp1252ByteOf(char32_t cp) noexcept {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  // U+0080 is not found here and gets nullopt, because byte 0x80 stands for U+20AC; U+0081 is
  // found and gives 0x81.
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

std::optional<std::string> Utf8ToCp1252Exact(std::string_view utf8, TextRefusal* why) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    // ASCII is its own code page 1252 byte: a run of it is copied at once.
    const size_t ascii = i;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
    out.append(utf8.data() + ascii, i - ascii);
    // DecodeUtf8 needs at least one byte left, so a text that ends in ASCII has to leave here.
    if (i == utf8.size()) break;
    // Kept because decoding moves i past the character, and a refusal reports where it starts.
    const size_t start = i;
    const char32_t cp = DecodeUtf8(utf8, i);
    const std::optional<unsigned char> byte =
        cp == kMalformedText ? std::nullopt : Cp1252ByteOf(cp);
    if (!byte) {
      if (why != nullptr) *why = TextRefusal{cp, start};
      return std::nullopt;
    }
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

std::optional<std::string> Utf16ToCp1252Exact(std::u16string_view utf16, TextRefusal* why) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (IsSurrogate(cp)) {
      const bool pair = cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
                        utf16[i + 1] <= 0xDFFF;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The index need not skip the low half:
      // a code point this high has no byte, so the function returns below.
      cp = pair ? 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00) : kMalformedText;
    }
    const std::optional<unsigned char> byte =
        cp == kMalformedText ? std::nullopt : Cp1252ByteOf(cp);
    if (!byte) {
      if (why != nullptr) *why = TextRefusal{cp, i};
      return std::nullopt;
    }
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

std::string DescribeRefusal(const TextRefusal& why, bool utf16) {
  const std::string where =
      (utf16 ? " at code unit " : " at byte ") + std::to_string(why.offset);
  if (why.codePoint == kMalformedText)
    return utf16 ? "a lone surrogate" + where : "malformed UTF-8" + where;
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(why.codePoint));
  return std::string("the character ") + hex + where + " has no code page 1252 form";
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // Enough for pure ASCII; other bytes take two or three each, and the string then grows.
  out.reserve(text.size());
  for (char c : text) {
    const char32_t cp = Cp1252ToCodePoint(static_cast<unsigned char>(c));
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Three bytes are the longest form needed, as the table's highest value is 0x2122. For
      // example, 0x20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

void AppendCp1252AsUtf16(std::string_view text, std::u16string& out) {
  for (char c : text) {
    out.push_back(static_cast<char16_t>(Cp1252ToCodePoint(static_cast<unsigned char>(c))));
  }
}

std::string Utf8ToCp1252Lossy(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    // A malformed sequence yields one "?" for all the bytes DecodeUtf8 took, and at least one is
    // taken, so the loop ends.
    const char32_t cp = DecodeUtf8(utf8, i);
    const std::optional<unsigned char> byte =
        cp == kMalformedText ? std::nullopt : Cp1252ByteOf(cp);
    out.push_back(static_cast<char>(byte.value_or('?')));
  }
  return out;
}

}  // namespace tessel
