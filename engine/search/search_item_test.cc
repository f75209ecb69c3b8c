// A text search item as the people-facing finds read it, for each kind of
// field: the number or date it names, the text for a text field, refused
// with why where the object would compare the text by its own rule.
#include "engine/search/search_item.hpp"

#include <gtest/gtest.h>

#include "automation/variant/date_serial.hpp"
#include "automation/variant/locale.hpp"
#include "engine/catalogue/field_def.hpp"

namespace tessel {
namespace {

TEST(SearchItemTest, ATextIsTheNumberOrDateItNamesForSuchAField) {
  const ScopedLocale enUs(EnUsLocale());
  const double born = SerialFromDayAndSeconds(DayNumberFromCivil(1931, 1, 1), 0);
  const struct {
    int16_t type;
    const char* text;
    VarType held;
    double value;  // of a number or a date
  } read[] = {
      {kTypeInteger, "42", VarType::kR8, 42},
      {kTypeLong, "7.5", VarType::kR8, 7.5},  // a find compares; it stores nothing
      {kTypeCurrency, "1,500", VarType::kR8, 1500},
      {kTypeDouble, "-2e3", VarType::kR8, -2000},
      {kTypeDate, "1931-01-01", VarType::kDate, born},
      {kTypeDate, "1931-01-01T06:00", VarType::kDate, born + 0.25},
      {kTypeDate, "1/1/1931", VarType::kDate, born},
  };
  for (const auto& r : read) {
    const SearchItem item = ReadSearchItem(r.type, r.text);
    EXPECT_EQ(item.refusal, "") << r.text;
    ASSERT_EQ(item.item.type(), r.held) << r.text;
    EXPECT_EQ(r.held == VarType::kR8 ? item.item.r8() : item.item.date(), r.value) << r.text;
  }
  // A text field, or a code outside the table of types, takes the text as it is.
  for (const int16_t type : {kTypeText, int16_t{42}}) {
    const SearchItem item = ReadSearchItem(type, " 42 ");
    EXPECT_EQ(item.refusal, "");
    ASSERT_EQ(item.item.type(), VarType::kText);
    EXPECT_EQ(item.item.text(), " 42 ");
  }
}

TEST(SearchItemTest, ATextThatNamesNoSuchValueIsRefusedWithWhy) {
  const ScopedLocale enUs(EnUsLocale());
  const struct {
    int16_t type;
    const char* text;
    const char* field;
    const char* refusal;
  } refused[] = {
      {kTypeInteger, "old", "", "'old' is no number, and the field holds numbers"},
      {kTypeDouble, "abc", "Pay", "'abc' is no number, and the field Pay holds numbers"},
      {kTypeDate, "soon", "When", "'soon' is no date, and the field When holds dates"},
      {kTypeDouble, "1e999", "",
       "'1e999' is outside the range of a double, -1.7976931348623157e+308 to 1.7976931348623157e+308"},
      {kTypeDate, "1/1/10000", "",
       "'1/1/10000' is a day of the year 10000, outside the dates a field holds, 0100-01-01 to 9999-12-31"},
      // The locale's grouping reads it as 15.
      {kTypeLong, "1,5", "", "'1,5' has a thousands separator ','"},
      // The locale's date forms read it as a day of 2002.
      {kTypeDate, "0012-01-02", "", "'0012-01-02' is a day of the year 12, outside the dates a field holds, 0100-01-01 to 9999-12-31"},
      {kTypeDate, "2024-01-01T10:00Z", "", "'2024-01-01T10:00Z' carries a time zone"},
  };
  for (const auto& r : refused) {
    const SearchItem item = ReadSearchItem(r.type, r.text, r.field);
    EXPECT_EQ(item.refusal.find(r.refusal), 0u) << r.text << ": " << item.refusal;
  }
}

}  // namespace
}  // namespace tessel
