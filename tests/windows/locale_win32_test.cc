// The Windows locale backend in process: settings read through the system's
// national-language functions, and the text order of its collation.
//   locale_win32_test.exe
// The last line is "<n> passed, <m> failed".
#include <cstdio>
#include <string>

#include "automation/variant/collation.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/variant.hpp"
#include "automation/variant/word_sort_rules.hpp"

namespace {

using tessel::DateOrder;

int passed = 0;
int failed = 0;

void Check(bool ok, const std::string& what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL %s\n", what.c_str());
  }
}

void Settings() {
  // Padding is checked only where every system agrees on it (Wine's German
  // and Japanese short dates are unpadded, Windows' are padded).
  enum Pad { kUnpadded, kPadded, kEither };
  const struct {
    const char* name;
    char decimal;
    char thousands;
    DateOrder order;
    char dateSeparator;
    Pad pad;
    bool twelveHour;
    const char* january;
  } rows[] = {
      {"en-US", '.', ',', DateOrder::kMonthDayYear, '/', kUnpadded, true, "January"},
      {"en_US.UTF-8", '.', ',', DateOrder::kMonthDayYear, '/', kUnpadded, true, "January"},
      {"de-DE", ',', '.', DateOrder::kDayMonthYear, '.', kEither, false, "Januar"},
      {"de_DE.UTF-8", ',', '.', DateOrder::kDayMonthYear, '.', kEither, false, "Januar"},
      // The narrow no-break space of the French grouping has no place in
      // code page 1252: it becomes the no-break space.
      {"fr-FR", ',', '\xA0', DateOrder::kDayMonthYear, '/', kPadded, false, "janvier"},
      {"ja-JP", '.', ',', DateOrder::kYearMonthDay, '/', kEither, false, nullptr},
  };
  for (const auto& r : rows) {
    const std::string n = r.name;
    const auto loc = tessel::LoadLocale(r.name);
    Check(loc != nullptr, n + " is known");
    if (loc == nullptr) continue;
    Check(loc->decimalSeparator == r.decimal, n + ": decimal separator");
    Check(loc->thousandsSeparator == r.thousands, n + ": thousands separator");
    Check(loc->dateOrder == r.order, n + ": date order");
    Check(loc->dateSeparator == r.dateSeparator, n + ": date separator");
    if (r.pad != kEither) Check(loc->padDayAndMonth == (r.pad == kPadded), n + ": day and month padding");
    Check(loc->twelveHourClock == r.twelveHour, n + ": clock");
    if (r.january != nullptr) Check(loc->monthNames[0] == r.january, n + ": the first month's name");
  }
  Check(tessel::LoadLocale("") == tessel::EnUsLocale() && tessel::LoadLocale("C") == tessel::EnUsLocale(),
        "the empty name and C are the built-in en-US");
  Check(tessel::LoadLocale("qq-ZZ") == nullptr, "an unknown name is not a locale");
}

void Conversions() {
  tessel::ScopedLocale german("de-DE");
  Check(tessel::Variant("2,5").ToR8() == 2.5, "de-DE reads the decimal comma");
  Check(tessel::Variant(2.5).ToText() == "2,5", "de-DE writes the decimal comma");
  Check(tessel::Variant("13.02.1990").IsDate(), "de-DE reads day before month");
  tessel::ScopedLocale american("en-US");
  Check(tessel::Variant("2.5").ToR8() == 2.5, "en-US reads the decimal point");
  Check(tessel::Variant(2.5).ToText() == "2.5", "en-US writes the decimal point");
}

void TextOrder() {
  tessel::ScopedLocale german("de-DE");
  Check(tessel::CompareText("\xC4pfel", "B") < 0, "an umlaut sorts with its base letter");
  Check(tessel::CompareText("abc", "ABC") == 0, "letter case is ignored");
  Check(tessel::CompareText("\xE9", "e") != 0, "accents decide");
  Check(tessel::CompareText("", "a") < 0 && tessel::CompareText("b", "a") > 0, "plain order");
  tessel::TextComparer item("Berlin");
  Check(item.Compare("berlin") == 0 && item.Compare("Bern") > 0 && item.Compare("\xC4") < 0,
        "one item against many texts, the same order");
}

// The system's order keeps the word-sort rules the Linux build adds to ICU:
// the letters written as two, the recorded symbol pairs, and the whole order
// of the ASCII symbols in the shared table (the other symbols of the code
// page the system places otherwise; com/README.md says where).
void WordSort() {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } rows[] = {
      {"Stra\xDF" "e", "STRASSE", 0}, {"\xE6", "AE", 0}, {"\x9C" "uvre", "OEUVRE", 0},
      {"\xFE" "orn", "THORN", 0},      {"#", ".", -1},     {"_", ".", 1},
      {"@", "#", 1},                   {":", ";", -1},     {"%", "&", -1},
      {"^", "_", -1},                  {"~", "+", -1},     {"co-op", "coop", 1},
      {"co-op", "cop", -1},            {"`o", "-m", -1},   {"EndDialog", "_Property", 1},
  };
  std::string ascii;
  for (std::u16string_view entry : tessel::SymbolOrder()) {
    if (entry[0] < 0x80) ascii.push_back(static_cast<char>(entry[0]));
  }
  for (const char* locale : {"en-US", "de-DE"}) {
    tessel::ScopedLocale in_force(locale);
    for (const auto& r : rows) {
      Check(tessel::CompareText(r.a, r.b) == r.expected,
            std::string(locale) + ": \"" + r.a + "\" against \"" + r.b + "\"");
    }
    for (size_t i = 0; i + 1 < ascii.size(); ++i) {
      Check(tessel::CompareText(ascii.substr(i, 1), ascii.substr(i + 1, 1)) < 0,
            std::string(locale) + ": " + ascii.substr(i, 1) + " before " + ascii.substr(i + 1, 1));
    }
  }
}

// The ASCII fast path gives the system's own answer: random ASCII texts
// (letters of both cases, digits, spaces, punctuation, the hyphen and the
// apostrophe) compared both ways.
void AsciiFastPath() {
  const std::string alphabet = "aAbBcCdDeEfFhHlLnNoOsSzZ019 -'.,;!_~\x7F\x01";
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const char* name : {"en-US", "de-DE", "fr-FR"}) {
    const tessel::Collation collation(name);
    Check(collation.hasAsciiFastPath(), std::string(name) + ": the ASCII fast path is proven");
    if (!collation.hasAsciiFastPath()) continue;
    int disagreements = 0;
    for (int k = 0; k < 20000; ++k) {
      std::string a(next() % 7, ' ');
      std::string b(next() % 7, ' ');
      for (char& c : a) c = alphabet[next() % alphabet.size()];
      // Often the same text with one character changed, where the later
      // weights decide.
      if (k % 2 == 0 && !a.empty()) {
        b = a;
        b[next() % b.size()] = alphabet[next() % alphabet.size()];
      } else {
        for (char& c : b) c = alphabet[next() % alphabet.size()];
      }
      if (collation.Compare(a, b) != collation.CompareWithoutFastPath(a, b) && ++disagreements <= 3) {
        std::printf("  %s: \"%s\" against \"%s\"\n", name, a.c_str(), b.c_str());
      }
    }
    Check(disagreements == 0, std::string(name) + ": the fast path agrees with the system");
  }
}

}  // namespace

int main() {
  Settings();
  Conversions();
  TextOrder();
  WordSort();
  AsciiFastPath();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
