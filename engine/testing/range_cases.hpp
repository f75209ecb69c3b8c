// Texts at the bounds of each number and date field, with what the field's
// assignment does with each (under the en-US rules): the values just inside,
// at and just beyond each end, and why each refused one is refused. Every
// layer that takes text for a field runs them, so that all of them take
// what the assignment takes and say the same of what it refuses.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/catalogue/field_def.hpp"
#include "tessel/tessel.hpp"

namespace tessel::testing {

struct RangeCase {
  const char* field;   // a field of the bounds fixture
  int16_t type;        // its type
  const char* text;
  const char* reason;  // nullptr: taken
};

// The bounds fixture: one field of each number type and a date, after Deleted.
struct BoundsField {
  const char* name;
  int16_t type;
};
inline constexpr BoundsField kBoundsFields[] = {
    {"I", kTypeInteger}, {"L", kTypeLong},   {"C", kTypeCurrency},
    {"S", kTypeSingle},  {"D", kTypeDouble}, {"W", kTypeDate},
};


// Creates the bounds fixture at `path` on `db`'s host and opens it there.
inline void CreateBoundsFile(Tessel& db, std::string path) {
  db.StartCreate();
  for (const BoundsField& f : kBoundsFields) {
    std::string name = f.name;
    int16_t type = f.type, length = 0;
    db.AddField(name, type, length);
  }
  int16_t replace = 0;
  db.CreateDataBase(path, replace);
  db.OpenDataBase(path);
}

inline std::span<const RangeCase> RangeCases() {
  static constexpr RangeCase kCases[] = {
      {"I", kTypeInteger, "32767", nullptr},
      {"I", kTypeInteger, "-32768", nullptr},
      {"I", kTypeInteger, "32768", "'32768' is outside the field's range, -32768 to 32767"},
      {"I", kTypeInteger, "-32769", "'-32769' is outside the field's range, -32768 to 32767"},
      {"I", kTypeInteger, "70000", "'70000' is outside the field's range, -32768 to 32767"},
      {"I", kTypeInteger, "1e5", "'1e5' is outside the field's range, -32768 to 32767"},
      // &H text keeps its high bit as the sign: &HFFFF is -1.
      {"I", kTypeInteger, "&HFFFF", nullptr},
      {"I", kTypeInteger, "&H10000", "'&H10000' has more bits than the field's 16"},
      {"I", kTypeInteger, "many", "'many' reads as no number"},

      {"L", kTypeLong, "2147483647", nullptr},
      {"L", kTypeLong, "-2147483648", nullptr},
      {"L", kTypeLong, "2147483648", "'2147483648' is outside the field's range, -2147483648 to 2147483647"},
      {"L", kTypeLong, "-2147483649", "'-2147483649' is outside the field's range, -2147483648 to 2147483647"},
      {"L", kTypeLong, "1e10", "'1e10' is outside the field's range, -2147483648 to 2147483647"},
      {"L", kTypeLong, "&HFFFFFFFF", nullptr},
      {"L", kTypeLong, "&H100000000", "'&H100000000' has more bits than the field's 32"},

      {"C", kTypeCurrency, "922337203685477.5807", nullptr},
      {"C", kTypeCurrency, "-922337203685477.5808", nullptr},
      {"C", kTypeCurrency, "922337203685477.5808",
       "'922337203685477.5808' is outside the field's range, -922337203685477.5808 to 922337203685477.5807"},
      {"C", kTypeCurrency, "-922337203685477.5809",
       "'-922337203685477.5809' is outside the field's range, -922337203685477.5808 to 922337203685477.5807"},
      {"C", kTypeCurrency, "1e15", "'1e15' is outside the field's range, -922337203685477.5808 to 922337203685477.5807"},

      // A text beyond the largest single by less than half its last unit
      // rounds to it, and is taken.
      {"S", kTypeSingle, "3.4028235E+38", nullptr},
      {"S", kTypeSingle, "-3.4028235E+38", nullptr},
      {"S", kTypeSingle, "3.40282356E+38", nullptr},
      {"S", kTypeSingle, "3.4028236E+38", "'3.4028236E+38' is outside the field's range, -3.4028235e+38 to 3.4028235e+38"},
      {"S", kTypeSingle, "1e39", "'1e39' is outside the field's range, -3.4028235e+38 to 3.4028235e+38"},
      {"S", kTypeSingle, "-1e39", "'-1e39' is outside the field's range, -3.4028235e+38 to 3.4028235e+38"},

      // (The largest doubles, from about 1.797693134862315e308, pass the
      // assignment but not Update's check, which reads back their text form
      // of 15 digits, 1.79769313486232E+308, as beyond every double.)
      {"D", kTypeDouble, "1.79769313486231e308", nullptr},
      {"D", kTypeDouble, "-1.79769313486231e308", nullptr},
      {"D", kTypeDouble, "1.8e308",
       "'1.8e308' is outside the field's range, -1.7976931348623157e+308 to 1.7976931348623157e+308"},
      {"D", kTypeDouble, "-1e309",
       "'-1e309' is outside the field's range, -1.7976931348623157e+308 to 1.7976931348623157e+308"},

      {"W", kTypeDate, "12/31/9999", nullptr},
      {"W", kTypeDate, "1/1/100", nullptr},
      {"W", kTypeDate, "1/1/10000",
       "'1/1/10000' is a day of the year 10000, outside the field's range, 0100-01-01 to 9999-12-31"},
      {"W", kTypeDate, "10000-01-01",
       "'10000-01-01' is a day of the year 10000, outside the field's range, 0100-01-01 to 9999-12-31"},
      {"W", kTypeDate, "0099-12-31",
       "'0099-12-31' is a day of the year 99, outside the field's range, 0100-01-01 to 9999-12-31"},
      {"W", kTypeDate, "12/31/099",
       "'12/31/099' is a day of the year 99, outside the field's range, 0100-01-01 to 9999-12-31"},
      {"W", kTypeDate, "2/30/2020", "'2/30/2020' reads as no date"},
      {"W", kTypeDate, "1/1/99999",
       "'1/1/99999' is a day of the year 99999, outside the field's range, 0100-01-01 to 9999-12-31"},
      {"W", kTypeDate, "1/1/1234567", "'1/1/1234567' reads as no date"},  // more digits than any year
  };
  return kCases;
}

}  // namespace tessel::testing
