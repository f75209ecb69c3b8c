// Text order on Windows: the system's own linguistic comparison of the
// locale, with letter case ignored (accents still decide), so texts sort as
// every other program of the user's system sorts them. Texts are code page
// 1252 and are widened to UTF-16 for the system.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "automation/variant/collation.hpp"
#include "automation/variant/collation_backend.hpp"
#include "base/codepage.hpp"

namespace tessel {
namespace {

std::wstring Widen(std::string_view text) {
  std::u16string u16;
  AppendCp1252AsUtf16(text, u16);
  return std::wstring(u16.begin(), u16.end());
}

int Compare(const std::wstring& locale, const wchar_t* a, size_t na, const wchar_t* b, size_t nb) {
  const int r = CompareStringEx(locale.c_str(), NORM_IGNORECASE, a, static_cast<int>(na), b,
                                static_cast<int>(nb), nullptr, nullptr, 0);
  if (r == 0) {
    // The locale is unknown to the system: its invariant order.
    const int inv = CompareStringEx(LOCALE_NAME_INVARIANT, NORM_IGNORECASE, a, static_cast<int>(na),
                                    b, static_cast<int>(nb), nullptr, nullptr, 0);
    return inv == CSTR_LESS_THAN ? -1 : (inv == CSTR_GREATER_THAN ? 1 : 0);
  }
  return r == CSTR_LESS_THAN ? -1 : (r == CSTR_GREATER_THAN ? 1 : 0);
}

}  // namespace


struct Collation::Backend {
  std::wstring locale;
};

// The name is a Windows locale name ("en-US", "de-DE").
Collation::Collation(const std::string& locale)
    : backend_(std::make_unique<Backend>(Backend{Widen(locale)})) {
  BuildAsciiRanks();
}
Collation::~Collation() = default;

// The fast path's tables read from the system's order, one character and
// two characters at a time, under the same model as the Linux build: every
// ASCII character is ignorable, or weighs only when the letters are equal
// ("special", as the hyphen in a word sort), or has a primary rank. The
// system offers no list of its contractions and expansions, so the tables
// are proven instead: every text of at most two ASCII characters, and a
// fixed sample of longer ones, is sorted by the tables, and the system must
// agree with the tables on each neighbour in that sorted list (equal where
// they say equal, before where they say before). The system's order is a
// total order, so agreement on neighbours is agreement on every pair of
// those texts. Anything the model does not capture (a contraction such as
// "ch", an expansion, an order of special characters it does not follow)
// fails the proof, and every comparison then goes to the system.
void Collation::BuildAsciiRanks() {
  const std::wstring& locale = backend_->locale;
  auto cmp = [&locale](std::u16string_view a, std::u16string_view b) {
    return tessel::Compare(locale, reinterpret_cast<const wchar_t*>(a.data()), a.size(),
                           reinterpret_cast<const wchar_t*>(b.data()), b.size());
  };
  auto one = [](char16_t c) { return std::u16string(1, c); };
  AsciiModel model;
  model.compare = cmp;
  // A special character never decides against a letter: "-b" after "a",
  // "-a" before "b", "ba" against "a-" decided by the letters alone.
  model.special = [&](char16_t c) {
    return cmp(one(c), u"a") != 0 && cmp(one(c) + u"b", u"a") > 0 && cmp(one(c) + u"a", u"b") < 0 &&
           cmp(u"b", u"a" + one(c)) > 0;
  };
  if (!FillAsciiTables(model)) return;

  // The proof.
  std::vector<std::string> texts = {std::string()};
  for (int a = 0; a < 128; ++a) {
    texts.emplace_back(1, static_cast<char>(a));
    for (int b = 0; b < 128; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  const std::string alphabet = "aAbBcCdDeEhHiIlLnNoOsStTzZ09 -'.,_!";
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int k = 0; k < 4000; ++k) {
    std::string t(3 + next() % 6, ' ');
    for (char& c : t) c = alphabet[next() % alphabet.size()];
    texts.push_back(std::move(t));
  }
  std::stable_sort(texts.begin(), texts.end(),
                   [this](const std::string& a, const std::string& b) { return CompareAscii(a, b) < 0; });
  for (size_t i = 1; i < texts.size(); ++i) {
    const std::wstring a = Widen(texts[i - 1]);
    const std::wstring b = Widen(texts[i]);
    const int system = tessel::Compare(locale, a.data(), a.size(), b.data(), b.size());
    if (system != CompareAscii(texts[i - 1], texts[i])) return;
  }
  asciiFastPath_ = true;
}

int Collation::CompareWithoutFastPath(std::string_view a, std::string_view b) const {
  const std::wstring wa = Widen(a);
  const std::wstring wb = Widen(b);
  return tessel::Compare(backend_->locale, wa.data(), wa.size(), wb.data(), wb.size());
}

int Collation::CompareWithoutFastPath(std::string_view a, std::u16string_view b) const {
  const std::wstring wa = Widen(a);
  return tessel::Compare(backend_->locale, wa.data(), wa.size(),
                         reinterpret_cast<const wchar_t*>(b.data()), b.size());
}

}  // namespace tessel
