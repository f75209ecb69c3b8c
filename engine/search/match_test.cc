/*
 * Runs MatchValue over a table of value, comparison text, item and expected answer, and checks
 * apart from it the null items that raise instead of answering. The calls go through the overload
 * that takes a text, so keyword recognition, the cutting of heads and tails and the variant
 * comparison are exercised together. A fixture keeps one locale in force during each test, because
 * some rows depend on how numbers and truth values are written as text.
 */
#include "engine/search/match.hpp"

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "automation/variant/locale.hpp"

namespace tessel::search {
namespace {

// Rows fill the members in declaration order. Value and item are both variants, so swapping their
// declarations would still compile but turn every row around: {"Apple", "<", "banana"} would then
// ask whether banana sorts before Apple. A row must have an answer; a null item under a prefix or
// suffix keyword raises and would end the Table test there, so it belongs in the test for
// failures.
struct Case {
  Variant value;
  const char* comparison;
  Variant item;
  bool expected;
};

// Both constants must stay above kCases, whose rows copy them while it is initialised; within one
// source file that happens in order of definition.
const Variant kEmpty = Variant::Empty();
const Variant kNull = Variant::Null();

// Field values as a record read decodes them: texts arrive trimmed.
const Case kCases[] = {
    // Texts: letter case never decides.
    {"Smith", "=", "smith", true},
    {"Smith", "<>", "Smyth", true},
    {"Smith", "<>", "SMITH", false},
    {"Apple", "<", "banana", true},
    {"Apple", "<", "BANANA", true},
    {"apple", ">", "Apple", false},
    {"Smi", "<", "Smith", true},  // a leading part sorts first
    // Accents do decide, next to their base letter (texts are code page 1252).
    {"\xC9lan", "=", "\xE9lan", true},
    {"Elan", "=", "\xC9lan", false},
    {"Elan", "<", "\xC9lan", true},
    {"\xC9lan", "<", "Flan", true},
    // "=<" and "=>" are "<=" and ">=".
    {int16_t{3}, "=<", int16_t{3}, true},
    {int16_t{4}, "=<", int16_t{3}, false},
    {int16_t{3}, "=>", int16_t{3}, true},
    {int16_t{2}, "=>", int16_t{3}, false},
    // Containment, letter case ignored; an empty value holds nothing.
    {"Smith", "HASLIKE", "MIT", true},
    {"Smith", "haslike", "mit", true},
    {"Smith", "HASLIKE", "tim", false},
    {"Smith", "HASLIKE", "", true},
    {"Smith", "HASLIKE", kEmpty, true},
    {"", "HASLIKE", "", false},
    {"", "HASLIKE", kEmpty, false},
    {"Smith", "HASLIKE", kNull, false},
    {"Cr\xE8me Br\xFBl\xE9" "e", "HASLIKE", "BR\xDBL", true},
    {"Cr\xE8me Br\xFBl\xE9" "e", "HASLIKE", "brul", false},
    {"a12b", "HASLIKE", int16_t{12}, true},
    {"a1.5b", "HASLIKE", 1.5, true},
    // Heads and tails, n being the item's length.
    {"Smith", "STARTLIKE", "sm", true},
    {"SMALL", "Startlike", "sm", true},
    {"Smith", "STARTLIKE", "Smithers", false},
    {"Smith", "ENDLIKE", "TH", true},
    {"Smith", "ENDGREATER", "A", true},
    {"Smith", "STARTLESS", "T", true},
    {"Smith", "ENDLESS", "TH", false},
    {"Smith", "STARTGREATER", "sm", false},
    {"Smith", "STARTLIKE", "", true},
    {"Smith", "STARTLIKE", kEmpty, true},
    {"", "STARTLIKE", "", true},
    {"Smith", "ENDLIKE", kEmpty, true},
    {"Smith", "STARTGREATER", "", false},
    {"Smith", "STARTLESS", kEmpty, false},
    {"", "ENDGREATER", kEmpty, false},
    // A number against a text: every text sorts after every number.
    {"Smith", "=", int16_t{12}, false},
    {"12", "=", int16_t{12}, false},
    {"Smith", "<>", int16_t{12}, true},
    {"Smith", ">", 1e300, true},
    {"Smith", "<", int16_t{12}, false},
    {"", ">", int32_t{-5}, true},
    {"Smith", "STARTLIKE", int16_t{12}, false},
    {"12", "ENDLIKE", int16_t{12}, false},
    {"Smith", "STARTGREATER", int16_t{12}, true},
    {"Smith", "ENDGREATER", true, true},
    {"Smith", "STARTLESS", int16_t{12}, false},
    {"Smith", "ENDLESS", 0.5, false},
    // A text against a number.
    {int16_t{42}, "=", "42", false},
    {int16_t{42}, "<", "42", true},
    {int16_t{42}, ">=", "", false},
    // Numbers by value, across subtypes.
    {int16_t{-1}, "=", true, true},
    {int16_t{1}, "=", true, false},
    {int16_t{0}, "=", false, true},
    {0.1f, "=", 0.1, true},
    {0.1, "=", 0.1f, true},
    {0.1f, "=", Variant::Currency(1000), true},
    {Variant::Currency(15000), "=", 1.5, true},
    {Variant::Currency(15000), "<", int16_t{2}, true},
    {int32_t{70000}, ">", int16_t{32767}, true},
    {Variant::Date(2.5), "=", 2.5, true},
    {Variant::Date(2.5), ">", int16_t{2}, true},
    {int16_t{3}, "<", Variant::Date(3.25), true},
    // Null: no relation holds, "<>" included. Empty: 0 or empty text.
    {"Smith", "=", kNull, false},
    {"Smith", "<>", kNull, false},
    {int16_t{5}, "<>", kNull, false},
    {int16_t{0}, "=", kEmpty, true},
    {0.0, "<=", kEmpty, true},
    {int16_t{1}, ">", kEmpty, true},
    {"", "=", kEmpty, true},
    {"x", "=", kEmpty, false},
    {"x", ">", kEmpty, true},
    {"IsTrue", "HASLIKE", true, true},
    {"xFalse", "haslike", false, true},
    {"Smith", "STARTLIKE", true, false},
    {Variant::Currency(1), "=", 0.00014, true},
    {Variant::Currency(1), "=", 0.00016, false},
    {Variant::Currency(15000), "=", 1.5f, true},
    {int16_t{-1}, "<", false, true},
    {1.00000001, "=", 1.0f, true},
    {1.00000001, "=", 1.0, false},
    {Variant::Date(2.5), "<", "x", true},
    {Variant::Date(2.5), "=", Variant::Currency(25000), true},
    {kEmpty, "=", kEmpty, true},
    {"x", "=", Variant::Date(1.0), false},
    {"x", ">", Variant::Date(1.0), true},
    {"th", "ENDLIKE", "Smith", false},
    {"Smith", "ENDLIKE", "smith", true},
    {"Smith", "STARTGREATER", "Smi", false},
    {"Smz", "STARTGREATER", "Smith", true},
    {"12abc", "STARTLIKE", int16_t{12}, false},
    {"Smith", "ENDLESS", "", false},
    {"", "ENDLIKE", "x", false},
    {"", "STARTLESS", "x", true},
    {int32_t{100000}, "=", Variant::Currency(1000000000), true},
    {int16_t{1}, "=", Variant::Currency(10001), false},
    {true, "=", int16_t{-1}, true},
};

class MatchValueTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the locale is set before the body runs and
  // released after it. The rows that look for 1.5 in "a1.5b" and for true in "IsTrue" expect the
  // decimal point and English words of en-US.
  ScopedLocale locale_{EnUsLocale()};
};

// Two rows traced: "Smith" ENDGREATER "A" has n = 1, so the tail "h" is compared and sorts after
// "A", which is true; "Smith" STARTGREATER "Smi" cuts the head to "Smi", which equals the item, so
// it is false although the whole text sorts after it. The currency rows show rounding to
// ten-thousandths: 0.00014 is 1.4 units and equals Currency(1), while 0.00016 is 1.6 and does not.
TEST_F(MatchValueTest, Table) {
  for (const Case& c : kCases) {
    // The message is built only when a row fails. A null item is printed as a fixed word instead
    // of going through ToText; the value has no such branch because no row holds a null value.
    EXPECT_EQ(MatchValue(c.value, c.comparison, c.item), c.expected)
        << "value " << (c.value.isText() ? c.value.text() : c.value.ToText()) << ' '
        << c.comparison << " item "
        << (c.item.isNull() ? std::string("Null") : c.item.isText() ? c.item.text() : c.item.ToText());
  }
}

TEST_F(MatchValueTest, NullItemUnderPrefixOrSuffixFails) {
  for (const char* c : {"STARTLIKE", "ENDLIKE", "STARTGREATER", "ENDGREATER", "STARTLESS", "ENDLESS"}) {
    try {
      // The value is an ordinary text, so the error can come only from the item, whose length
      // these six keywords need before they can cut anything.
      MatchValue(Variant("Smith"), c, kNull);
      // Reached only when the call returns. The failure is not fatal, so the remaining keywords
      // are still tried.
      ADD_FAILURE() << c << " with a null item did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), 94) << c;
      EXPECT_EQ(e.description(), "Invalid use of Null") << c;
    }
  }
}

TEST_F(MatchValueTest, SameInputsSameAnswer) {
  const Variant value("Paris");
  // With n = 3 the head of "Paris" is "Par", equal to the item once letter case is ignored. The
  // same two variants serve all three calls, so a call that altered them or left something behind
  // would show in a later round.
  const Variant item("par");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(MatchValue(value, "STARTLIKE", item));
}

}  // namespace
}  // namespace tessel::search
