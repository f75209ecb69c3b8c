// The primary classes read from the text order: what the equality shortcut
// may rely on, in locales with and without contractions and expansions.
#include "automation/variant/primary_classes.hpp"

#include <gtest/gtest.h>

#include "automation/variant/collation.hpp"

namespace tessel {
namespace {

uint16_t ClassOf(const PrimaryClasses& c, char byte) { return c.of[static_cast<unsigned char>(byte)]; }

TEST(PrimaryClasses, LettersDifferingInCaseOrAccentShareAClassOthersDoNot) {
  const Collation order("en_US");
  const PrimaryClasses& c = order.primaryClasses();
  EXPECT_EQ(&c, &order.primaryClasses()) << "built once per order";
  const struct {
    char a, b;
    bool same;
  } rows[] = {
      {'a', 'A', true},      {'e', '\xE9', true},  // é
      {'E', '\xC9', true},                         // É
      {'a', 'b', false},     {'o', '\xF6', true},  // ö
      {'1', '\xB9', true},                         // superscript one
      {'a', '1', false},
  };
  for (const auto& r : rows) {
    ASSERT_NE(ClassOf(c, r.a), PrimaryClasses::kUnsafe) << r.a;
    ASSERT_NE(ClassOf(c, r.b), PrimaryClasses::kUnsafe) << r.b;
    EXPECT_EQ(ClassOf(c, r.a) == ClassOf(c, r.b), r.same) << r.a << " " << r.b;
  }
  // Ignorable at primary strength: a control and the soft hyphen.
  EXPECT_EQ(ClassOf(c, '\x01'), PrimaryClasses::kNoPrimary);
  EXPECT_EQ(ClassOf(c, '\xAD'), PrimaryClasses::kNoPrimary);
  // Several primary weights: ß (ss) and æ (ae) give no quick verdict.
  EXPECT_EQ(ClassOf(c, '\xDF'), PrimaryClasses::kUnsafe);
  EXPECT_EQ(ClassOf(c, '\xE6'), PrimaryClasses::kUnsafe);
}

TEST(PrimaryClasses, ContractionsOfTheOrderAreKnown) {
  const Collation czechOrder("cs");
  const PrimaryClasses& czech = czechOrder.primaryClasses();
  EXPECT_TRUE(czech.starts_contraction.test('c'));
  EXPECT_TRUE(czech.continued_by['c'].test('h'));
  EXPECT_FALSE(czech.continued_by['c'].test('a'));
  const Collation englishOrder("en_US");
  EXPECT_FALSE(englishOrder.primaryClasses().starts_contraction.test('c'));
}

}  // namespace
}  // namespace tessel
