#include "automation/variant/word_sort_rules.hpp"

namespace tessel {
namespace {

// ASCII in the order word sorting gives it. Each other symbol of the code
// page stands after the ASCII one of its family: quotation marks after '"',
// currency signs after '$', the per-mille sign after '%', daggers after '*',
// dashes where the hyphen's code stands (the hyphen itself is nearly
// ignored), the ellipsis and the dots after '.', the inverted marks after
// '!' and '?', spacing accents after '^' and '`', the broken bar after '|';
// the signs of section, paragraph, copyright, trade mark and degree between
// '~' and the mathematical signs, which close the symbols.
constexpr std::u16string_view kSymbols[] = {
    u" \u00A0",  // the no-break space is a space
    u"!", u"\u00A1",
    u"\"", u"\u201C", u"\u201D", u"\u201E", u"\u00AB", u"\u00BB", u"\u2018", u"\u2019", u"\u201A",
    u"\u2039", u"\u203A",
    u"#",
    u"$", u"\u00A2", u"\u00A3", u"\u00A4", u"\u00A5", u"\u20AC",
    u"%", u"\u2030",
    u"&", u"(", u")",
    u"*", u"\u2020", u"\u2021",
    u",", u"\u2013", u"\u2014",
    u".", u"\u2026", u"\u00B7", u"\u2022",
    u"/", u":", u";",
    u"?", u"\u00BF",
    u"@", u"[", u"\\", u"]",
    u"^", u"\u02C6",
    u"_",
    u"`", u"\u00B4", u"\u00A8", u"\u00AF", u"\u00B8", u"\u02DC",
    u"{", u"|", u"\u00A6", u"}", u"~",
    u"\u00A7", u"\u00B6", u"\u00A9", u"\u00AE", u"\u2122", u"\u00B0",
    u"+", u"\u00B1", u"<", u"=", u">", u"\u00D7", u"\u00F7", u"\u00AC",
};

struct Expansion {
  char16_t letter;
  std::u16string_view spelled;  // in the letter's case
};

// Each letter with its other case, where code page 1252 has one.
constexpr Expansion kExpansions[] = {
    {u'\u00DF', u"ss"}, {u'\u00E6', u"ae"}, {u'\u00C6', u"AE"}, {u'\u0153', u"oe"},
    {u'\u0152', u"OE"}, {u'\u00FE', u"th"}, {u'\u00DE', u"TH"},
};

// Whether two spellings are the same ASCII letters in either case.
bool SameLetters(std::u16string_view a, std::u16string_view b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Characters as one literal of the rule syntax: quoted, an apostrophe
// inside doubled.
void AppendLiteral(std::u16string& out, std::u16string_view text) {
  out.push_back(u'\'');
  for (char16_t c : text) {
    if (c == u'\'') out.push_back(c);
    out.push_back(c);
  }
  out.push_back(u'\'');
}

}  // namespace

std::span<const std::u16string_view> SymbolOrder() { return kSymbols; }

std::u16string WordSortRules(std::u16string_view localeRules) {
  std::u16string rules;
  // The symbols, in one run just before the first digit.
  rules += u"&[before 1]0";
  for (std::u16string_view entry : SymbolOrder()) {
    for (size_t i = 0; i < entry.size(); ++i) {
      rules += i == 0 ? u" < " : u" <<< ";
      AppendLiteral(rules, entry.substr(i, 1));
    }
  }
  rules += u" &[last secondary ignorable] << '-' << ''";
  for (const Expansion& e : kExpansions) {
    // A locale that places the letter (in either case) keeps its place.
    bool placed = false;
    for (const Expansion& other : kExpansions) {
      placed = placed || (SameLetters(other.spelled, e.spelled) &&
                          localeRules.find(other.letter) != std::u16string_view::npos);
    }
    if (placed) continue;
    rules += u" &";
    AppendLiteral(rules, e.spelled);
    rules += u" = ";
    AppendLiteral(rules, std::u16string_view(&e.letter, 1));
  }
  return rules;
}

}  // namespace tessel
