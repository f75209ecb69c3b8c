// A small database of every field type for the SQL tests: accents and
// punctuation in text, each type's extremes, dates before 1900 (negative
// serials with a time of day among them) and a deleted record. Pop is a
// different number in every record, so rows can be matched across engines.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>
#include <limits>
#include <string>

#include "base/codepage.hpp"
#include "automation/variant/date_serial.hpp"
#include "automation/variant/variant.hpp"
#include "engine/catalogue/field_def.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/field_codec.hpp"

namespace tessel::sql::testing {

struct FixtureRow {
  int16_t deleted;
  const char* city;  // UTF-8
  int16_t age;
  int32_t pop;
  int64_t pay;  // ten-thousandths
  float ratio;
  double big;
  double born;  // serial
};

inline double Serial(int y, int m, int d, int seconds = 0) {
  return SerialFromDayAndSeconds(DayNumberFromCivil(y, m, d), seconds);
}

inline const FixtureRow kFixtureRows[] = {
    {0, "Paris", 42, 2148000, 12345678, 0.1f, 1.5, Serial(1980, 5, 1, 45000)},
    {0, "Z\xc3\xbcrich", -32768, std::numeric_limits<int32_t>::min(), std::numeric_limits<int64_t>::min(),
     -3.4e38f, -1.7976931348623157e308, Serial(1850, 2, 3, 36000)},
    {0, "S\xc3\xa3o Paulo", 32767, std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::max(),
     3.4e38f, 1.7976931348623157e308, Serial(9999, 12, 31, 86399)},
    {0, "\xc3\x86r\xc3\xb8sk\xc3\xb8" "bing", 0, 0, 0, 0.0f, 0.0, Serial(100, 1, 1)},
    {0, "paris", 7, 7, 1, 1e-45f, 5e-324, 0.0},
    {0, "\xc5\x92uvre \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac", 1, -1, -1, -0.5f, -0.0, -1.75},
    {1, "", 100, 100, 10000000, 2.5f, 1e300, Serial(1899, 12, 31)},
    {0, "a\tb,c\\d\"e'f", -7, 123456, -99990000, 1.0f, -2.25, Serial(2000, 2, 29, 3723)},
};

// Creates `path` (replacing it) with the fields Deleted, City (text 24),
// Age, Pop, Pay, Ratio, Big, Born and the rows above.
inline void WriteEveryTypeFixture(const std::string& path) {
  Tessel db;
  db.StartCreate();
  const auto add = [&](const char* name, int16_t type, int16_t length) {
    std::string n = name;
    db.AddField(n, type, length);
  };
  add("City", 10, 24);
  add("Age", 3, 0);
  add("Pop", 4, 0);
  add("Pay", 5, 0);
  add("Ratio", 6, 0);
  add("Big", 7, 0);
  add("Born", 8, 0);
  std::string file = path;
  int16_t overwrite = 1;
  db.CreateDataBase(file, overwrite);
  db.CloseDataBase();
  // The records are encoded as the engine encodes them and appended as they
  // are: a field assignment would refuse the largest reals, whose text form
  // reads back beyond the range.
  const int16_t types[] = {3, 10, 3, 4, 5, 6, 7, 8};
  const int16_t lengths[] = {0, 24, 0, 0, 0, 0, 0, 0};
  std::ofstream out(path, std::ios::binary | std::ios::app);
  for (const FixtureRow& r : kFixtureRows) {
    const Variant values[] = {Variant(r.deleted),          Variant(*Utf8ToCp1252Exact(r.city)),
                              Variant(r.age),              Variant(r.pop),
                              Variant::Currency(r.pay),    Variant(r.ratio),
                              Variant(r.big),              Variant::Date(r.born)};
    std::vector<std::byte> record;
    for (size_t i = 0; i < std::size(types); ++i) {
      const size_t at = record.size();
      record.resize(at + static_cast<size_t>(FieldSize(types[i], lengths[i])));
      EncodeField(types[i], lengths[i], values[i], record.data() + at);
    }
    out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  }
}

}  // namespace tessel::sql::testing
