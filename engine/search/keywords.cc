/*
 * Turns the text of a comparison into its Keyword and decides whether a field's type may use it.
 * Both public functions rely on one table, searched with letter case ignored. A find validates its
 * comparison first and recognises the stored text again when it scans, so both steps accept the
 * same spellings.
 */
#include "engine/search/keywords.hpp"

#include "engine/catalogue/field_def.hpp"

namespace tessel::search {
namespace {

struct Spelling {
  std::string_view text;
  Keyword keyword;
};

constexpr Spelling kSpellings[] = {
    {"=", Keyword::kEqual},
    {"<>", Keyword::kNotEqual},
    {"<", Keyword::kLess},
    {">", Keyword::kGreater},
    {"<=", Keyword::kLessEqual},
    {"=<", Keyword::kLessEqual},
    {">=", Keyword::kGreaterEqual},
    {"=>", Keyword::kGreaterEqual},
    {"HASLIKE", Keyword::kHasLike},
    {"STARTLIKE", Keyword::kStartLike},
    {"ENDLIKE", Keyword::kEndLike},
    {"STARTGREATER", Keyword::kStartGreater},
    {"ENDGREATER", Keyword::kEndGreater},
    {"STARTLESS", Keyword::kStartLess},
    {"ENDLESS", Keyword::kEndLess},
};

// ASCII case only: every keyword is ASCII, so a byte outside a-z can never
// fold onto one of its letters.
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualsIgnoringCase(std::string_view given, std::string_view keyword) {
  // Only whole spellings match: "<" is not taken for "<=", and "= " with a trailing space is
  // refused.
  if (given.size() != keyword.size()) return false;
  for (size_t i = 0; i < given.size(); ++i) {
    // Only the given text is folded, so table entries must be in upper case.
    if (AsciiUpper(given[i]) != keyword[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<Keyword> RecogniseKeyword(std::string_view comparison) {
  for (const Spelling& s : kSpellings) {
    if (EqualsIgnoringCase(comparison, s.text)) return s.keyword;
  }
  return std::nullopt;
}

bool ValidateComparison(std::string_view comparison, int16_t typeCode) {
  const std::optional<Keyword> k = RecogniseKeyword(comparison);
  if (!k) return false;
  return IsRelational(*k) || typeCode == kTypeText;
}

}  // namespace tessel::search
