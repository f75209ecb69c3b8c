/*
 * Folds letter case byte by byte through a 256-entry table and searches text with it. The table is
 * computed once, by taking each byte to Unicode, folding it and going back; both FoldCase
 * overloads and the finder read it. The finder folds its item at construction and the searched
 * text only as it is compared, so no folded copy of the text is made.
 */
#include "automation/variant/case_fold.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/uchar.h>
#endif

#include "base/codepage.hpp"

namespace tessel {
namespace {

char32_t SimpleCaseFold(char32_t cp) {
#ifdef _WIN32
  // The Windows build has no ICU: the system's invariant lower-casing agrees
  // with simple case folding for every character of code page 1252.
  wchar_t in = static_cast<wchar_t>(cp);
  wchar_t out = in;
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, &in, 1, &out, 1, nullptr, nullptr, 0) != 1) {
    return cp;
  }
  return static_cast<char32_t>(out);
#else
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
#endif
}

}  // namespace

const std::array<unsigned char, 256>& CaseFoldTable() {
  // Initialised on the first call, and once even if threads race, as the language guarantees for a
  // local static.
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const char32_t cp = Cp1252ToCodePoint(static_cast<unsigned char>(b));
      const char32_t folded = SimpleCaseFold(cp);
      // A folding that leaves the code page leaves the byte as it is.
      const std::optional<unsigned char> back = Cp1252ByteOf(folded);
      t[b] = back ? *back : static_cast<unsigned char>(b);
    }
    return t;
  }();
  return table;
}

std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  return out;
}

CaseInsensitiveFinder::CaseInsensitiveFinder(std::string_view item) : folded_(FoldCase(item)) {}

bool CaseInsensitiveFinder::FoundIn(std::string_view text) const {
  if (text.empty()) return false;
  // Must precede the subtraction for last, which is unsigned and would wrap for an item longer
  // than the text.
  if (folded_.size() > text.size()) return false;
  const auto& table = CaseFoldTable();
  const size_t n = folded_.size();
  const size_t last = text.size() - n;
  // Without this, folded_[0] would be the terminator and the empty item would be searched for as a
  // zero byte.
  if (n == 0) return true;
  const auto first = static_cast<unsigned char>(folded_[0]);
  for (size_t p = 0; p <= last; ++p) {
    if (table[static_cast<unsigned char>(text[p])] != first) continue;
    size_t k = 1;
    while (k < n && table[static_cast<unsigned char>(text[p + k])] ==
                        static_cast<unsigned char>(folded_[k])) {
      ++k;
    }
    if (k == n) return true;
  }
  return false;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view item) {
  return CaseInsensitiveFinder(item).FoundIn(text);
}

}  // namespace tessel
