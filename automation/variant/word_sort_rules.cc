#include "automation/variant/word_sort_rules.hpp"

namespace tessel {
namespace {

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

std::u16string WordSortRules(std::u16string_view localeRules) {
  std::u16string rules;
  rules += u"&[last secondary ignorable] << '-' << ''";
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
