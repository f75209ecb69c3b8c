// Text order on Windows: the system's own linguistic comparison of the
// locale, with letter case ignored (accents still decide), so texts sort as
// every other program of the user's system sorts them. Texts are code page
// 1252 and are widened to UTF-16 for the system.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/codepage.hpp"
#include "automation/variant/collation.hpp"
#include "automation/variant/locale.hpp"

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

bool IsAscii(std::string_view text) noexcept {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// The name is a Windows locale name ("en-US", "de-DE").
Collation::Collation(const std::string& locale) : windowsLocale_(Widen(locale)) { BuildAsciiRanks(); }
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
  auto cmp = [this](std::u16string_view a, std::u16string_view b) {
    return tessel::Compare(windowsLocale_, reinterpret_cast<const wchar_t*>(a.data()), a.size(),
                           reinterpret_cast<const wchar_t*>(b.data()), b.size());
  };
  auto one = [](char16_t c) { return std::u16string(1, c); };

  std::vector<char16_t> normal;
  std::vector<char16_t> special;
  for (char16_t c = 0; c < 128; ++c) {
    if (cmp(one(c), u"") == 0) continue;  // ignorable: rank 0, secondary 0
    // A special character never decides against a letter: "-b" after "a",
    // "-a" before "b", "ba" against "a-" decided by the letters alone.
    const bool is_special = cmp(one(c), u"a") != 0 && cmp(one(c) + u"b", u"a") > 0 &&
                            cmp(one(c) + u"a", u"b") < 0 && cmp(u"b", u"a" + one(c)) > 0;
    (is_special ? special : normal).push_back(c);
  }
  if (normal.empty()) return;

  std::stable_sort(normal.begin(), normal.end(),
                   [&](char16_t a, char16_t b) { return cmp(one(a), one(b)) < 0; });
  uint8_t rank = 0;
  for (size_t i = 0; i < normal.size(); ++i) {
    if (i == 0 || cmp(one(normal[i - 1]), one(normal[i])) != 0) ++rank;
    asciiRank_[normal[i]] = rank;
  }
  if (!special.empty()) {
    const char16_t common = normal.front();
    std::vector<char16_t> weights = special;
    weights.push_back(common);
    auto order = [&](char16_t u, char16_t v) { return cmp(one(u) + v, one(v) + u); };
    std::stable_sort(weights.begin(), weights.end(), [&](char16_t u, char16_t v) { return order(u, v) < 0; });
    uint8_t weight = 0;
    uint8_t commonWeight = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
      if (i == 0 || order(weights[i - 1], weights[i]) != 0) ++weight;
      if (weights[i] == common) commonWeight = weight;
      else asciiSecondary_[weights[i]] = weight;
    }
    for (char16_t c : normal) asciiSecondary_[c] = commonWeight;
    hasSecondaryOnly_ = true;
  }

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
    const int system = tessel::Compare(windowsLocale_, a.data(), a.size(), b.data(), b.size());
    if (system != CompareAscii(texts[i - 1], texts[i])) return;
  }
  asciiFastPath_ = true;
}

int Collation::CompareWithIcu(std::string_view a, std::string_view b) const {
  const std::wstring wa = Widen(a);
  const std::wstring wb = Widen(b);
  return tessel::Compare(windowsLocale_, wa.data(), wa.size(), wb.data(), wb.size());
}

int Collation::CompareWithIcu(std::string_view a, std::u16string_view b) const {
  const std::wstring wa = Widen(a);
  return tessel::Compare(windowsLocale_, wa.data(), wa.size(),
                         reinterpret_cast<const wchar_t*>(b.data()), b.size());
}

int Collation::Compare(std::string_view a, std::string_view b) const {
  if (asciiFastPath_ && IsAscii(a) && IsAscii(b)) return CompareAscii(a, b);
  return CompareWithIcu(a, b);
}

int CompareText(std::string_view a, std::string_view b) {
  return CurrentLocale().collation().Compare(a, b);
}

TextComparer::TextComparer(std::string item)
    : collation_(&CurrentLocale().collation()), item_(std::move(item)), itemAscii_(IsAscii(item_)) {
  AppendCp1252AsUtf16(item_, itemUtf16_);
}

int TextComparer::Compare(std::string_view value) const {
  if (itemAscii_ && collation_->hasAsciiFastPath() && IsAscii(value)) {
    return collation_->CompareAscii(value, item_);
  }
  return collation_->CompareWithIcu(value, itemUtf16_);
}

}  // namespace tessel
