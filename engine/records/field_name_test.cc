#include "engine/records/field_name.hpp"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(FieldName, MatchesIgnoringCaseAfterTrimmingTheCatalogueName) {
  const char* stored = "City                     ";  // 25 bytes, as the catalogue keeps it
  EXPECT_TRUE(FieldNameMatches(stored, "City"));
  EXPECT_TRUE(FieldNameMatches(stored, "city"));
  EXPECT_TRUE(FieldNameMatches(stored, "CITY"));
  EXPECT_FALSE(FieldNameMatches(stored, " City"));
  EXPECT_FALSE(FieldNameMatches(stored, "City "));
  EXPECT_FALSE(FieldNameMatches(stored, "Cit"));
  EXPECT_FALSE(FieldNameMatches(stored, "Citys"));
}

TEST(FieldName, UpperCaseFollowsTheCodePage) {
  EXPECT_EQ(UpperCase1252('a'), 'A');
  EXPECT_EQ(UpperCase1252('Z'), 'Z');
  EXPECT_EQ(UpperCase1252('1'), '1');
  EXPECT_EQ(UpperCase1252('\xE9'), '\xC9');  // é -> É
  EXPECT_EQ(UpperCase1252('\xF7'), '\xF7');  // ÷ is no letter
  EXPECT_EQ(UpperCase1252('\x9A'), '\x8A');  // š -> Š
  EXPECT_EQ(UpperCase1252('\xFF'), '\x9F');  // ÿ -> Ÿ
  EXPECT_EQ(UpperCase1252('\xDF'), '\xDF');  // ß has no capital here
  EXPECT_TRUE(FieldNameMatches("Caf\xE9", "CAF\xC9"));
}

}  // namespace
}  // namespace tessel
