/*
 * Crosses comparison texts with field type codes and checks which pairs ValidateComparison
 * accepts, then checks which Keyword value RecogniseKeyword gives for a text. Accepted spellings
 * sit in one table, whose flag marks the keywords limited to text fields; rejected ones are tried
 * on the same list of types. The tests share only constants, so their order does not matter.
 */
#include "engine/search/keywords.hpp"

#include <gtest/gtest.h>

#include "engine/catalogue/field_def.hpp"

namespace tessel::search {
namespace {

constexpr int16_t kTypes[] = {kTypeInteger, kTypeLong, kTypeCurrency, kTypeSingle,
                              kTypeDouble,  kTypeDate, kTypeText};

struct Admission {
  const char* comparison;
  bool text_only;
};

// Every keyword, in the spellings a client may give.
const Admission kKeywords[] = {
    {"=", false},         {"<>", false},       {"<", false},           {">", false},
    {"<=", false},        {"=<", false},       {">=", false},          {"=>", false},
    {"HASLIKE", true},    {"STARTLIKE", true}, {"ENDLIKE", true},      {"STARTGREATER", true},
    {"ENDGREATER", true}, {"STARTLESS", true}, {"ENDLESS", true},      {"hasLike", true},
    {"Startlike", true},  {"endless", true},   {"StartGreater", true},
};

TEST(ValidateComparison, AdmissionByFieldType) {
  for (const Admission& a : kKeywords) {
    for (int16_t type : kTypes) {
      // A relational row expects true on all seven types; a text_only row expects true on
      // kTypeText and false on the other six.
      EXPECT_EQ(ValidateComparison(a.comparison, type), !a.text_only || type == kTypeText)
          << a.comparison << " on type " << type;
    }
  }
}

TEST(ValidateComparison, NothingButLetterCaseIsNormalised) {
  // The type loop includes kTypeText, which admits the text keywords too, so a refusal there can
  // come only from the spelling.
  const char* const rejected[] = {"",        "= ",      " =",     "HASLIKE ", " HASLIKE",
                                  "HAS LIKE", "==",     "!=",     "LIKE",     "STARTSWITH",
                                  "=<=",     "<<",      "\tENDLIKE", "ENDLIKE\n", "GREATER"};
  for (const char* c : rejected) {
    for (int16_t type : kTypes) {
      EXPECT_FALSE(ValidateComparison(c, type)) << '"' << c << "\" on type " << type;
    }
  }
  // A text with an embedded zero byte is not the keyword it starts with.
  EXPECT_FALSE(ValidateComparison(std::string_view("=\0", 2), kTypeText));
}

TEST(RecogniseKeyword, SpellingsOfTheSameKeyword) {
  EXPECT_EQ(RecogniseKeyword("=<"), Keyword::kLessEqual);
  EXPECT_EQ(RecogniseKeyword("<="), Keyword::kLessEqual);
  EXPECT_EQ(RecogniseKeyword("=>"), Keyword::kGreaterEqual);
  EXPECT_EQ(RecogniseKeyword(">="), Keyword::kGreaterEqual);
  EXPECT_EQ(RecogniseKeyword("haslike"), Keyword::kHasLike);
  EXPECT_EQ(RecogniseKeyword("eNdGrEaTeR"), Keyword::kEndGreater);
  EXPECT_EQ(RecogniseKeyword("STARTLESS"), Keyword::kStartLess);
  // One letter short of STARTLESS: a leading part of a keyword is not enough.
  EXPECT_FALSE(RecogniseKeyword("STARTLES").has_value());
}

TEST(ValidateComparison, UnknownTypeCodesAdmitOnlyRelationalKeywords) {
  // Codes outside the known types are treated like a numeric field, not refused outright.
  for (int16_t type : {int16_t{0}, int16_t{9}, int16_t{11}, int16_t{-1}}) {
    EXPECT_TRUE(ValidateComparison("<>", type));
    EXPECT_FALSE(ValidateComparison("HASLIKE", type));
  }
}

}  // namespace
}  // namespace tessel::search
