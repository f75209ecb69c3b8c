// tessel::Table on real files: every field type through its C++ value,
// iteration, finds, the 32-bit counts, UTF-8 text and the object's errors.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ranges>
#include <string>
#include <vector>

#include "engine/testing/range_cases.hpp"
#include "tessel/table.hpp"
#include "tessel/tessel.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class TableTest : public ::testing::Test {
 protected:
  TableTest() {
    folder_ = fs::temp_directory_path() /
              ("tessel-api-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~TableTest() override { fs::remove_all(folder_); }
  std::string File(const std::string& name) const { return (folder_ / name).string(); }

  static Table EveryType(const std::string& path) {
    return Table::Create(path, {{"Small", FieldType::kInteger},
                                {"Big", FieldType::kLong},
                                {"Price", FieldType::kCurrency},
                                {"Ratio", FieldType::kSingle},
                                {"Exact", FieldType::kDouble},
                                {"When", FieldType::kDate},
                                {"Name", FieldType::kText, 12}});
  }

  fs::path folder_;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int ErrorNumberOf(const auto& f) {
  try {
    f();
  } catch (const Error& e) {
    EXPECT_EQ(e.source(), "Tessel.AddField");
    return e.number();
  }
  return 0;
}

TEST_F(TableTest, EveryTypeRoundTripsThroughItsCppValue) {
  const sys_seconds when = sys_days{2021y / March / 14} + 15h + 9min + 26s;
  const Currency price = Currency::Parse("-1234.5678");
  {
    Table t = EveryType(File("all.tdb"));
    EXPECT_EQ(t.Append({{"Small", int16_t{-32768}},
                        {"Big", int32_t{2147483647}},
                        {"Price", price},
                        {"Ratio", 0.1f},
                        {"Exact", 0.1},
                        {"When", Date::FromTime(when)},
                        {"Name", "Zürich"}}),
              1);
  }
  Table t = Table::Open(File("all.tdb"));
  const std::vector<Field> expected{{"Deleted", FieldType::kInteger, 0},
                                    {"Small", FieldType::kInteger, 0},
                                    {"Big", FieldType::kLong, 0},
                                    {"Price", FieldType::kCurrency, 0},
                                    {"Ratio", FieldType::kSingle, 0},
                                    {"Exact", FieldType::kDouble, 0},
                                    {"When", FieldType::kDate, 0},
                                    {"Name", FieldType::kText, 12}};
  EXPECT_EQ(t.fields(), expected);
  ASSERT_EQ(t.size(), 1);
  const Record r = t.Read(1);
  EXPECT_EQ(r.number(), 1);
  EXPECT_EQ(r.get<int16_t>("Deleted"), 0);
  EXPECT_EQ(r.get<int16_t>("small"), -32768);  // names match in any letter case
  EXPECT_EQ(r.get<int32_t>("Big"), 2147483647);
  EXPECT_EQ(r.get<Currency>("Price"), price);
  EXPECT_EQ(r.get<Currency>("Price").ToString(), "-1234.5678");
  EXPECT_EQ(r.get<float>("Ratio"), 0.1f);
  EXPECT_EQ(r.get<double>("Exact"), 0.1);
  EXPECT_EQ(r.get<Date>("When").ToTime(), when);
  EXPECT_EQ(r.get<std::string>("Name"), "Zürich");  // UTF-8 in, UTF-8 out, no fill
  EXPECT_EQ(r[7], Value(std::string("Zürich")));
  EXPECT_EQ(ErrorNumberOf([&] { r.get<int32_t>("Small"); }), 13);
  EXPECT_EQ(ErrorNumberOf([&] { r["Nope"]; }), 240);
  EXPECT_EQ(ErrorNumberOf([&] { r[8]; }), 300);
}

TEST_F(TableTest, ValuesConvertByTheFieldAssignmentsRules) {
  Table t = Table::Create(File("convert.tdb"), {{"Small", FieldType::kInteger},
                                                {"Big", FieldType::kLong},
                                                {"Price", FieldType::kCurrency},
                                                {"Name", FieldType::kText, 5}});
  // A double becomes currency and a whole real an integer; text reads as a
  // number.
  t.Append({{"Price", 2.0001}, {"Big", "42"}, {"Small", 7.0}});
  const Record r = t.Read(1);
  EXPECT_EQ(r.get<Currency>("Price").ToString(), "2.0001");
  EXPECT_EQ(r.get<int32_t>("Big"), 42);
  EXPECT_EQ(r.get<int16_t>("Small"), 7);
  EXPECT_EQ(r.get<std::string>("Name"), "");  // a text field not given stays empty
  // The object's own refusals, and nothing appended: out of range,
  // text too long for its field, a number not given.
  const std::vector<std::vector<NamedValue>> refused{
      {{"Small", int32_t{40000}}, {"Big", 1}, {"Price", 1}},
      {{"Small", 1}, {"Big", 1}, {"Price", 1}, {"Name", "Zürich"}},
      {{"Small", 1}, {"Big", 1}},
  };
  for (const auto& values : refused) {
    EXPECT_EQ(ErrorNumberOf([&] { t.Append(values); }), 310);
  }
  EXPECT_EQ(t.size(), 1);
}

// A real that a whole-number or currency field would round is refused with
// the field and why, where the object's Field assignment would store
// another number; a real those fields hold as given is stored.
TEST_F(TableTest, RealsAFieldWouldRoundAreRefusedNotRounded) {
  Table t = Table::Create(File("reals.tdb"), {{"Small", FieldType::kInteger},
                                              {"Big", FieldType::kLong},
                                              {"Price", FieldType::kCurrency}});
  const struct {
    NamedValue value;
    const char* stored;  // as read back, or nullptr when refused
    const char* reason;
  } cases[] = {
      {{"Small", 2.0}, "2", ""},
      {{"Small", -32768.0}, "-32768", ""},
      {{"Small", 1.5}, nullptr, "1.5 is not a whole number; the field holds whole numbers only"},
      {{"Small", -0.5}, nullptr, "-0.5 is not a whole number; the field holds whole numbers only"},
      {{"Small", 2.5f}, nullptr, "2.5 is not a whole number; the field holds whole numbers only"},
      {{"Big", 2147483647.0}, "2147483647", ""},
      {{"Big", 3.0000000000000004}, nullptr,
       "3.0000000000000004 is not a whole number; the field holds whole numbers only"},
      {{"Price", 0.1}, "0.1", ""},
      {{"Price", 19.99}, "19.99", ""},
      {{"Price", 0.1 + 0.2}, "0.3", ""},  // off 0.3 in the last bit only
      {{"Price", 0.1f}, "0.1", ""},
      {{"Price", -1234.5678}, "-1234.5678", ""},
      {{"Price", 900000000000.0001}, "900000000000.0001", ""},
      {{"Price", 0.12345}, nullptr,
       "0.12345 has more than four decimal places; the field holds ten-thousandths"},
      {{"Price", 2.00005}, nullptr,
       "2.00005 has more than four decimal places; the field holds ten-thousandths"},
      {{"Price", 1e-20}, nullptr,
       "1e-20 has more than four decimal places; the field holds ten-thousandths"},
      {{"Price", 0.1234f + 0.00001f}, nullptr,
       "0.12341 has more than four decimal places; the field holds ten-thousandths"},
  };
  for (const auto& c : cases) {
    const std::string field(c.value.first);
    const std::vector<NamedValue> values{{"Small", int16_t{1}}, {"Big", 1}, {"Price", 1}, c.value};
    if (c.stored != nullptr) {
      const int32_t n = t.Append(values);
      const Record r = t.Read(n);
      const std::string read = field == "Price" ? r.get<Currency>(field).ToString()
                               : field == "Big" ? std::to_string(r.get<int32_t>(field))
                                                : std::to_string(r.get<int16_t>(field));
      EXPECT_EQ(read, c.stored) << c.reason;
      continue;
    }
    const int32_t before = t.size();
    for (const bool append : {true, false}) {
      try {
        if (append) t.Append(values);
        else t.Update(1, {c.value});
        ADD_FAILURE() << c.reason << (append ? " appended" : " updated");
      } catch (const FieldError& e) {
        EXPECT_EQ(e.number(), 310);
        EXPECT_EQ(e.field(), field);
        EXPECT_EQ(e.reason(), c.reason);
      }
    }
    EXPECT_EQ(t.size(), before) << c.reason;
  }
  // The refused updates left record 1 as it was.
  const Record first = t.Read(1);
  EXPECT_EQ(first.get<int16_t>("Small"), 2);
  EXPECT_EQ(first.get<int32_t>("Big"), 1);
  EXPECT_EQ(first.get<Currency>("Price").ToString(), "1");
}

TEST_F(TableTest, TextOutsideTheCodePageIsRefusedAndNothingWritten) {
  Table t = Table::Create(File("names.tdb"), {{"Name", FieldType::kText, 20}});
  t.Append({{"Name", "Ærøskøbing €"}});  // all inside code page 1252
  const uintmax_t before = fs::file_size(File("names.tdb"));
  for (const char* text : {"Łukasz", "İstanbul", "Москва", "日本", "🙂", "\xED\xA0\x80", "\xFF"}) {
    EXPECT_EQ(ErrorNumberOf([&] { t.Append({{"Name", text}}); }), 310) << text;
    EXPECT_EQ(ErrorNumberOf([&] { t.Update(1, {{"Name", text}}); }), 310) << text;
    EXPECT_EQ(ErrorNumberOf([&] { t.Find("Name", "=", text); }), 0) << "a find starts lazily";
    EXPECT_EQ(ErrorNumberOf([&] {
                for (const Record& r : t.Find("Name", "=", text)) (void)r;
              }),
              310)
        << text;
  }
  EXPECT_EQ(ErrorNumberOf([&] { t.Append({{"Nåme✓", "x"}}); }), 240);
  EXPECT_EQ(fs::file_size(File("names.tdb")), before);
  EXPECT_EQ(t.Read(1).get<std::string>("Name"), "Ærøskøbing €");
  EXPECT_EQ(ErrorNumberOf([&] { Table::Open(File("日本.tdb")); }), 64);
  EXPECT_EQ(ErrorNumberOf([&] { Table::Create(File("日本.tdb"), {{"A", FieldType::kLong}}); }), 64);
  EXPECT_FALSE(fs::exists(File("日本.tdb")));
}

TEST_F(TableTest, UpdateChangesOnlyTheNamedFieldsAndAFailedAppendLeavesNoneBehind) {
  Table t = Table::Create(File("u.tdb"), {{"City", FieldType::kText, 10}, {"Age", FieldType::kInteger}});
  t.Append({{"City", "Paris"}, {"Age", int16_t{40}}});
  t.Append({{"City", "Oslo"}, {"Age", int16_t{30}}});
  // A failed append must not leave the object appending: the update after
  // it changes record 1 in place.
  EXPECT_EQ(ErrorNumberOf([&] { t.Append({{"City", "Parma"}, {"Age", "old"}}); }), 310);
  t.Update(1, {{"Age", int16_t{41}}});
  EXPECT_EQ(t.size(), 2);
  EXPECT_EQ(t.Read(1).get<std::string>("City"), "Paris");
  EXPECT_EQ(t.Read(1).get<int16_t>("Age"), 41);
  EXPECT_EQ(ErrorNumberOf([&] { t.Read(3); }), 210);
  EXPECT_EQ(ErrorNumberOf([&] { t.Update(0, {{"Age", int16_t{1}}}); }), 210);
}

// Records kept are checked as Append checks them and written only by
// AppendKept, all together, as the same Appends would have written them; a
// refused one is not kept and leaves no append pending; dropped or closed,
// none are written.
TEST_F(TableTest, KeptRecordsAreAppendedTogetherOrNotAtAll) {
  const std::vector<Field> fields = {{"City", FieldType::kText, 5}, {"Age", FieldType::kInteger}};
  const std::vector<std::vector<NamedValue>> rows = {
      {{"City", "Paris"}, {"Age", int16_t{40}}}, {{"city", "Oslo"}, {"Age", "31"}}, {{"Age", 7.0}}};
  {
    Table appended = Table::Create(File("a.tdb"), fields);
    for (const auto& row : rows) appended.Append(row);
  }
  Table t = Table::Create(File("k.tdb"), fields);
  EXPECT_EQ(t.AppendKept(), 0);
  for (const auto& row : rows) t.Keep(row);
  EXPECT_EQ(t.size(), 0);
  const auto refusedAs = [&](std::vector<NamedValue> row) {
    try {
      t.Keep(row);
    } catch (const FieldError& e) {
      return e.field() + ": " + e.reason();
    }
    return std::string("kept");
  };
  EXPECT_EQ(refusedAs({{"City", "Bordeaux"}, {"Age", int16_t{1}}}), "City: 8 characters, more than the field's 5");
  EXPECT_EQ(refusedAs({{"City", "Nice"}, {"Age", 1.5}}), "Age: 1.5 is not a whole number; the field holds whole numbers only");
  EXPECT_EQ(refusedAs({{"City", "Nice"}}), "Age: not given: a number or date field has no empty value, so an append names it");
  EXPECT_EQ(t.size(), 0);
  EXPECT_EQ(t.AppendKept(), 3);
  EXPECT_EQ(t.AppendKept(), 0);  // nothing kept any more
  EXPECT_EQ(t.size(), 3);
  t.Close();
  EXPECT_EQ(ReadBytes(File("k.tdb")), ReadBytes(File("a.tdb")));

  t = Table::Open(File("k.tdb"));
  t.Keep(rows[0]);
  t.DropKept();
  EXPECT_EQ(t.AppendKept(), 0);
  t.Keep(rows[0]);
  t.Close();  // drops them too
  const std::string before = ReadBytes(File("k.tdb"));
  t = Table::Open(File("k.tdb"));
  EXPECT_EQ(t.size(), 3);
  // A refused record left no append pending: this changes record 1.
  EXPECT_THROW(t.Keep({{"City", "Nice"}, {"Age", "old"}}), FieldError);
  t.Update(1, {{"Age", int16_t{41}}});
  EXPECT_EQ(t.AppendKept(), 0);
  EXPECT_EQ(t.size(), 3);
  EXPECT_EQ(t.Read(1).get<int16_t>("Age"), 41);
  t.Close();

  Table readOnly = Table::Open(File("k.tdb"), Table::Access::kReadOnly);
  const std::string unchanged = ReadBytes(File("k.tdb"));
  EXPECT_EQ(ErrorNumberOf([&] {
              readOnly.Keep(rows[0]);
              readOnly.AppendKept();
            }),
            70);
  EXPECT_EQ(ReadBytes(File("k.tdb")), unchanged);
  EXPECT_NE(before, unchanged);  // the update above was written
}

// Past a run of 1 MiB the records kept wait in a temporary file in TMPDIR:
// they are appended as the same appends write them; where the temporary
// file has no room, the Keep that needed it throws, naming the folder and
// TMPDIR, and the file is left as it was.
TEST_F(TableTest, KeptRecordsPastARunWaitInATemporaryFile) {
  constexpr int kRecords = 50000;  // 2 + 30 + 4 bytes each: 1.7 MiB
  const std::vector<Field> fields = {{"City", FieldType::kText, 30}, {"N", FieldType::kLong}};
  const auto row = [](int i) {
    return std::vector<NamedValue>{{"City", "city " + std::to_string(i)}, {"N", int32_t{i}}};
  };
  {
    Table appended = Table::Create(File("a.tdb"), fields);
    for (int i = 0; i < kRecords; ++i) appended.Append(row(i));
  }
  Table t = Table::Create(File("k.tdb"), fields);
  for (int i = 0; i < kRecords; ++i) t.Keep(row(i));
  EXPECT_EQ(t.size(), 0);
  EXPECT_EQ(t.AppendKept(), kRecords);
  t.Close();
  EXPECT_EQ(ReadBytes(File("k.tdb")), ReadBytes(File("a.tdb")));

  const std::string before = ReadBytes(File("k.tdb"));
  // A file-size limit below a run refuses the temporary file's first write,
  // as a full disk would.
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit small{512 * 1024, limit.rlim_max};
  const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  t = Table::Open(File("k.tdb"));
  int kept = 0;
  try {
    for (; kept < kRecords; ++kept) t.Keep(row(kept));
    ADD_FAILURE() << "every record was kept";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 61);
    EXPECT_NE(e.description().find("cannot keep the checked records in a temporary file in "), std::string::npos)
        << e.description();
    EXPECT_NE(e.description().find("give TMPDIR a folder with more room"), std::string::npos) << e.description();
  }
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, signalBefore);
  EXPECT_GT(kept, 1000);
  EXPECT_LT(kept, kRecords);
  t.DropKept();
  t.Close();
  EXPECT_EQ(ReadBytes(File("k.tdb")), before);
}

// Text fields left out of an append stay empty; a number or date field left
// out is named, where the object's Update only said "Not Date".
TEST_F(TableTest, AnAppendNamesTheNumberOrDateFieldItLeftOut) {
  Table t = Table::Create(File("left.tdb"), {{"Name", FieldType::kText, 10},
                                             {"Born", FieldType::kDate},
                                             {"Amount", FieldType::kDouble}});
  const Record whole = t.Read(t.Append({{"Amount", 1.5}, {"Born", Date::FromSerial(0.0)}}));
  EXPECT_EQ(whole.get<std::string>("Name"), "");
  const struct { std::vector<NamedValue> values; const char* field; } cases[] = {
      {{{"Name", "Ana"}}, "Born"},
      {{{"Name", "Ana"}, {"Born", Date::FromSerial(1.0)}}, "Amount"},
      {{{"amount", 2.0}}, "Born"},
  };
  for (const auto& c : cases) {
    try {
      t.Append(c.values);
      ADD_FAILURE() << c.field << " left out, and appended";
    } catch (const FieldError& e) {
      EXPECT_EQ(e.number(), 310);
      EXPECT_EQ(e.field(), c.field);
      EXPECT_EQ(e.reason(), "not given: a number or date field has no empty value, so an append names it");
    }
  }
  EXPECT_EQ(t.size(), 1);
  // The refusals left no append pending: this changes record 1.
  t.Update(1, {{"Name", "Bo"}});
  EXPECT_EQ(t.size(), 1);
  EXPECT_EQ(t.Read(1).get<std::string>("Name"), "Bo");
}

// Text for a number or date field: a date as export writes it (ISO 8601
// with a T) is taken; one that reads as no number or date says so.
TEST_F(TableTest, TextForANumberOrDateFieldIsReadOrRefusedWithWhy) {
  Table t = Table::Create(File("t.tdb"), {{"N", FieldType::kLong}, {"Born", FieldType::kDate}});
  const Record r = t.Read(t.Append({{"N", "12"}, {"Born", "2020-01-02T13:45:00"}}));
  EXPECT_EQ(r.get<Date>("Born").serial(), Date::FromTime(std::chrono::sys_days{std::chrono::year{2020} / 1 / 2} +
                                                          std::chrono::hours{13} + std::chrono::minutes{45})
                                               .serial());
  EXPECT_EQ(r.get<int32_t>("N"), 12);
  const struct { NamedValue value; const char* reason; } refused[] = {
      {{"N", ""}, "'' reads as no number"},
      {{"N", "twelve"}, "'twelve' reads as no number"},
      {{"Born", "soon"}, "'soon' reads as no date"},
      // The locale's reading took it for 1 December 2002.
      {{"Born", "0012-01-02"}, "'0012-01-02' is a day of the year 12, outside the field's range, 0100-01-01 to 9999-12-31"},
      {{"Born", "2020-01-02T10:00Z"},
       "'2020-01-02T10:00Z' carries a time zone, which a date field cannot keep: give the local date and time"},
  };
  for (const auto& c : refused) {
    try {
      t.Append({{"N", 1}, {"Born", "2020-01-02"}, c.value});
      ADD_FAILURE() << c.reason;
    } catch (const FieldError& e) {
      EXPECT_EQ(e.number(), 310);
      EXPECT_EQ(e.field(), c.value.first);
      EXPECT_EQ(e.reason(), c.reason);
    }
  }
  EXPECT_EQ(t.size(), 1);
  std::vector<int32_t> found;
  for (const Record& m : t.Find("Born", ">", std::string("2020-01-02T13:44:59"))) found.push_back(m.number());
  EXPECT_EQ(found, std::vector<int32_t>{1});
}

// Appends a record of the bounds fixture with `value` in its field: empty when
// it is taken, else why the field refused it (with 310, naming the field).
std::string RefusalOf(Table& t, const NamedValue& value) {
  std::vector<NamedValue> values{{"I", int16_t{0}}, {"L", int32_t{0}}, {"C", Currency::FromScaled(0)},
                                 {"S", 0.0f},       {"D", 0.0},        {"W", "2000-01-01"}};
  for (NamedValue& v : values) {
    if (v.first == value.first) v.second = value.second;
  }
  try {
    t.Append(values);
    return {};
  } catch (const FieldError& e) {
    EXPECT_EQ(e.number(), 310);
    EXPECT_EQ(e.field(), value.first);
    EXPECT_FALSE(e.reason().empty());
    return e.reason();
  }
}

// Text at the bounds of each number and date field is taken as the field's
// assignment takes it, or refused with why: beyond the range, which is given.
TEST_F(TableTest, TextAtEachBoundIsTakenOrRefusedWithTheRange) {
  {
    Tessel db;
    testing::CreateBoundsFile(db, File("bounds.tdb"));
  }
  Table t = Table::Open(File("bounds.tdb"));
  int32_t taken = 0;
  for (const testing::RangeCase& c : testing::RangeCases()) {
    EXPECT_EQ(RefusalOf(t, {c.field, std::string(c.text)}), c.reason ? c.reason : "") << c.field << "=" << c.text;
    taken += c.reason == nullptr;
  }
  EXPECT_EQ(t.size(), taken);
}

// The same for numbers given as C++ values, at the bounds of the fields.
TEST_F(TableTest, NumbersAtEachBoundAreTakenOrRefusedWithTheRange) {
  {
    Tessel db;
    testing::CreateBoundsFile(db, File("bounds.tdb"));
  }
  Table t = Table::Open(File("bounds.tdb"));
  const struct {
    NamedValue value;
    const char* reason;  // nullptr: taken
  } cases[] = {
      {{"I", int32_t{-32768}}, nullptr},
      {{"I", int32_t{-32769}}, "-32769 is outside the field's range, -32768 to 32767"},
      {{"L", 2147483647.0}, nullptr},
      {{"L", 2147483648.0}, "2147483648 is outside the field's range, -2147483648 to 2147483647"},
      {{"C", 922337203685477.0}, nullptr},
      {{"C", 1e16}, "1e+16 is outside the field's range, -922337203685477.5808 to 922337203685477.5807"},
      {{"S", std::numeric_limits<float>::max()}, nullptr},
      {{"S", -3.5e38}, "-3.5e+38 is outside the field's range, -3.4028235e+38 to 3.4028235e+38"},
      {{"W", 45000.0}, "45000 is a number, and the field holds dates: give a date or its text"},
      {{"W", int16_t{2}}, "2 is a number, and the field holds dates: give a date or its text"},
      // A number field takes no date, whatever its serial.
      {{"I", Date::FromSerial(2.0)}, "1900-01-01 is a date, and the field holds numbers: give a number or its text"},
      {{"I", Date::FromSerial(43831.0)},
       "2020-01-01 is a date, and the field holds numbers: give a number or its text"},
      {{"L", Date::FromSerial(100.0)}, "1900-04-09 is a date, and the field holds numbers: give a number or its text"},
      {{"L", Date::FromSerial(2958465.0)},
       "9999-12-31 is a date, and the field holds numbers: give a number or its text"},
      {{"C", Date::FromSerial(2.0)}, "1900-01-01 is a date, and the field holds numbers: give a number or its text"},
      {{"C", Date::FromSerial(43831.5)},
       "2020-01-01T12:00:00 is a date, and the field holds numbers: give a number or its text"},
      {{"S", Date::FromSerial(2.0)}, "1900-01-01 is a date, and the field holds numbers: give a number or its text"},
      {{"S", Date::FromSerial(43831.0)},
       "2020-01-01 is a date, and the field holds numbers: give a number or its text"},
      {{"D", Date::FromSerial(2.0)}, "1900-01-01 is a date, and the field holds numbers: give a number or its text"},
      {{"D", Date::FromSerial(2958465.75)},
       "9999-12-31T18:00:00 is a date, and the field holds numbers: give a number or its text"},
  };
  int32_t taken = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(RefusalOf(t, c.value), c.reason ? c.reason : "") << c.value.first;
    taken += c.reason == nullptr;
  }
  EXPECT_EQ(t.size(), taken);
}

// A text search item for a number or date field is compared as the number
// or date it reads as (the object compared the text by a rule of its own:
// "40" found no age, and every record was before "1931-01-01"); text that
// reads as neither, or as another number, is refused with why.
TEST_F(TableTest, ATextSearchItemIsTheNumberOrDateItReadsAs) {
  Table t = Table::Create(File("f.tdb"), {{"City", FieldType::kText, 10}, {"Age", FieldType::kInteger},
                                          {"Born", FieldType::kDate}});
  t.Append({{"City", "Paris"}, {"Age", int16_t{40}}, {"Born", Date::FromDay(std::chrono::year{1930} / 5 / 1)}});
  t.Append({{"City", "Oslo"}, {"Age", int16_t{7}}, {"Born", Date::FromDay(std::chrono::year{2001} / 1 / 2)}});
  t.Append({{"City", "40"}, {"Age", int16_t{1500}}, {"Born", Date::FromDay(std::chrono::year{1999} / 12 / 31)}});
  const struct { const char* field; const char* how; const char* item; std::vector<int32_t> matches; } finds[] = {
      {"Age", "=", "40", {1}},
      {"age", ">", "7.5", {1, 3}},
      {"Age", "=", "1,500", {3}},
      {"Born", "<", "1931-01-01", {1}},
      {"Born", ">=", "12/31/1999", {2, 3}},
      {"City", "=", "40", {3}},  // text compared as text
  };
  for (const auto& f : finds) {
    std::vector<int32_t> found;
    for (const Record& r : t.Find(f.field, f.how, std::string(f.item))) found.push_back(r.number());
    EXPECT_EQ(found, f.matches) << f.field << ' ' << f.how << ' ' << f.item;
  }
  const struct { const char* field; const char* item; const char* reason; } refused[] = {
      {"Age", "old", "the search item 'old' is no number, and the field holds numbers"},
      {"Age", "1,5", "the search item '1,5' has a thousands separator ','"},
      {"Born", "soon", "the search item 'soon' is no date, and the field holds dates"},
      {"Born", "0012-01-02", "the search item '0012-01-02' is a day of the year 12, outside the dates a field holds, 0100-01-01 to 9999-12-31"},
  };
  for (const auto& r : refused) {
    try {
      for (const Record& match : t.Find(r.field, "=", std::string(r.item))) (void)match;
      ADD_FAILURE() << r.item << " was searched for";
    } catch (const FieldError& e) {
      EXPECT_EQ(e.number(), 13);
      EXPECT_EQ(e.field(), r.field);
      EXPECT_EQ(e.reason().find(r.reason), 0u) << e.reason();
    }
  }
}

TEST_F(TableTest, IterationReachesTheLastRecordPast32767) {
  Table t = Table::Create(File("many.tdb"), {{"N", FieldType::kLong}});
  // Batches of 1024 records end exactly at 32 * 1024 = 32768, one past
  // 16-bit counts.
  for (const int32_t count : {0, 1, 1024, 32768, 40001}) {
    while (t.size() < count) t.Append({{"N", int32_t{t.size() + 1}}});
    ASSERT_EQ(t.size(), count);
    int32_t seen = 0;
    bool inOrder = true;
    for (const Record& r : t) {
      ++seen;
      inOrder = inOrder && r.number() == seen && r.get<int32_t>("N") == seen;
    }
    EXPECT_EQ(seen, count);
    EXPECT_TRUE(inOrder);
  }
  EXPECT_EQ(t.Read(40001).get<int32_t>("N"), 40001);
}

TEST_F(TableTest, RangesWorkWithStdRangesAndFindsYieldEveryMatch) {
  Table t = Table::Create(File("cities.tdb"), {{"City", FieldType::kText, 12}, {"People", FieldType::kLong}});
  for (const auto& [city, people] : std::vector<std::pair<const char*, int32_t>>{
           {"Paris", 2148000}, {"Berlin", 3645000}, {"Parma", 198000}, {"Oslo", 709000}}) {
    t.Append({{"City", city}, {"People", people}});
  }
  static_assert(std::ranges::input_range<RecordRange>);
  EXPECT_EQ(std::ranges::count_if(t.Records(), [](const Record& r) {
              return r.get<int32_t>("People") > 1000000;
            }),
            2);

  std::vector<std::string> found;
  for (const Record& r : t.Find("City", "STARTLIKE", "pa")) {
    found.push_back(r.get<std::string>("City") + "@" + std::to_string(r.number()));
    // Reading other records between steps does not disturb the find.
    (void)t.Read(4);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"Paris@1", "Parma@3"}));
  int matches = 0;
  for (const Record& r : t.Find("People", "<", int32_t{0})) matches += r.number();
  EXPECT_EQ(matches, 0);
  EXPECT_EQ(ErrorNumberOf([&] {
              for (const Record& r : t.Find("City", "SOUNDS", "x")) (void)r;
            }),
            260);
}

TEST_F(TableTest, ReadOnlyTablesReadAndRefuseEveryWrite) {
  {
    Table t = Table::Create(File("ro.tdb"), {{"City", FieldType::kText, 10}, {"Age", FieldType::kInteger}});
    t.Append({{"City", "Paris"}, {"Age", int16_t{40}}});
    t.Append({{"City", "Oslo"}, {"Age", int16_t{30}}});
  }
  const uintmax_t before = fs::file_size(File("ro.tdb"));
  Table t = Table::Open(File("ro.tdb"), Table::Access::kReadOnly);
  EXPECT_EQ(t.size(), 2);
  EXPECT_EQ(t.Read(2).get<std::string>("City"), "Oslo");
  int seen = 0;
  for (const Record& r : t.Find("Age", ">", int16_t{35})) seen += r.number();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(ErrorNumberOf([&] { t.Append({{"City", "Lyon"}, {"Age", int16_t{1}}}); }), 70);
  EXPECT_EQ(ErrorNumberOf([&] { t.Update(1, {{"Age", int16_t{41}}}); }), 70);
  EXPECT_EQ(fs::file_size(File("ro.tdb")), before);
  EXPECT_EQ(t.Read(1).get<int16_t>("Age"), 40);
  EXPECT_EQ(ErrorNumberOf([&] { Table::Open(File("none.tdb"), Table::Access::kReadOnly); }), 180);
}

TEST_F(TableTest, ErrorsCarryTheWholeRecord) {
  try {
    Table::Open(File("missing.tdb"));
    FAIL() << "opened a missing file";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 180);
    EXPECT_EQ(e.source(), "Tessel.AddField");
    EXPECT_FALSE(e.description().empty());
    EXPECT_EQ(e.helpFile(), "tessel.Hlp");
    EXPECT_EQ(e.helpContext(), 2180);
  }
  Table t = Table::Create(File("c.tdb"), {{"A", FieldType::kLong}});
  EXPECT_EQ(ErrorNumberOf([&] { Table::Create(File("c.tdb"), {{"A", FieldType::kLong}}); }), 160);
  EXPECT_EQ(ErrorNumberOf([&] { Table::Create(File("d.tdb"), {{"A", FieldType::kText, 0}}); }), 120);
  t.Close();
  EXPECT_EQ(ErrorNumberOf([&] { t.size(); }), 220);
}

TEST_F(TableTest, RangesKeepTheirFileOpenAndEndWhenTheTableCloses) {
  {
    Table t = Table::Create(File("r.tdb"), {{"N", FieldType::kLong}});
    for (int32_t n = 1; n <= 3; ++n) t.Append({{"N", n}});
  }
  // The table here is a temporary that is gone before the loop's first step.
  int32_t sum = 0;
  for (const Record& r : Table::Open(File("r.tdb")).Records()) sum += r.get<int32_t>("N");
  EXPECT_EQ(sum, 6);
  RecordRange orphan = Table::Open(File("r.tdb")).Find("N", ">", int32_t{1});
  sum = 0;
  for (const Record& r : orphan) sum += r.number();
  EXPECT_EQ(sum, 5);

  // Closed, a range hands out nothing more, not even records it read before.
  Table t = Table::Open(File("r.tdb"));
  RecordRange all = t.Records();
  auto it = all.begin();
  EXPECT_EQ(it->number(), 1);
  RecordRange matches = t.Find("N", ">", int32_t{0});
  t.Close();
  EXPECT_EQ(ErrorNumberOf([&] { ++it; }), 220);
  EXPECT_EQ(ErrorNumberOf([&] { (void)matches.begin(); }), 220);
  EXPECT_EQ(ErrorNumberOf([&] { (void)t.Records(); }), 220);
  EXPECT_EQ(ErrorNumberOf([&] { (void)t.Find("N", ">", int32_t{0}); }), 220);
}

// The object's own FindFirst and FindNext, match by match.
std::vector<int32_t> ObjectMatches(const std::string& path, std::string field, std::string comparison,
                                   Variant item) {
  Tessel db;
  std::string file = path;
  db.OpenDataBase(file);
  std::vector<int32_t> found;
  db.FindFirst(field, comparison, item);
  while (!db.get_NoMatch()) {
    found.push_back(db.get_Record());
    db.FindNext();
  }
  return found;
}

// Finds over several blocks of records give the object's matches, in order,
// each with the values a read of the record gives; records appended while a
// find goes on are reached as FindNext reaches them.
TEST_F(TableTest, FindsGiveTheObjectsMatchesWithTheirValues) {
  const std::string path = File("many.tdb");
  {
    Table t = Table::Create(path, {{"City", FieldType::kText, 12},
                                   {"People", FieldType::kLong},
                                   {"Score", FieldType::kDouble},
                                   {"Price", FieldType::kCurrency}});
    const char* cities[] = {"Paris", "Z\xc3\xbcrich", "Parma", "", "zurich", "Malm\xc3\xb6"};
    for (int32_t n = 0; n < 5000; ++n) {
      t.Append({{"City", cities[n % 6]}, {"People", n * 7 % 1001}, {"Score", n / 3.0},
                {"Price", Currency::FromScaled(n * 12345)}});
    }
  }
  const struct {
    const char* field;
    const char* comparison;
    Value item;
  } cases[] = {
      {"City", "=", std::string("z\xc3\xbcrich")},
      {"city", "STARTLIKE", std::string("pa")},
      {"City", "HASLIKE", std::string("r")},
      {"City", "<>", std::string("Paris")},
      {"City", "=", std::string("")},
      {"People", ">", int32_t{990}},
      {"People", "=", 700.0},  // what a text item "700" is compared as
      {"Score", "<=", 10.5},
      {"Price", ">=", Currency::Parse("6000")},
      {"People", "<", int16_t{0}},
  };
  Table t = Table::Open(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.comparison + " " + ToString(c.item));
    std::vector<int32_t> numbers;
    for (const Record& r : t.Find(c.field, c.comparison, c.item)) {
      numbers.push_back(r.number());
      ASSERT_EQ(r.values(), t.Read(r.number()).values());
    }
    Variant item;
    switch (c.item.index()) {
      case 0: item = Variant(std::get<int16_t>(c.item)); break;
      case 1: item = Variant(std::get<int32_t>(c.item)); break;
      case 3: item = Variant(std::get<double>(c.item)); break;
      case 4: item = Variant::Currency(std::get<Currency>(c.item).scaled()); break;
      default: item = Variant(std::get<std::string>(c.item) == "z\xc3\xbcrich" ? std::string("z\xfcrich")
                                                                              : std::get<std::string>(c.item));
    }
    EXPECT_EQ(numbers, ObjectMatches(path, c.field, c.comparison, item));
  }

  RecordRange growing = t.Find("People", "=", int32_t{994});
  std::vector<int32_t> numbers;
  for (const Record& r : growing) {
    if (numbers.empty()) t.Append({{"City", "Oslo"}, {"People", int32_t{994}}, {"Score", 0.0}, {"Price", Currency()}});
    numbers.push_back(r.number());
  }
  ASSERT_GT(numbers.size(), 1u);
  EXPECT_EQ(numbers.back(), 5001);
  EXPECT_EQ(numbers, ObjectMatches(path, "People", "=", Variant(int32_t{994})));
}

// Finds taking turns each give their own matches, as each alone gives them:
// the object has one find going on, so an interrupted one starts again after
// its last match, where it went on with the other's.
TEST_F(TableTest, FindsTakingTurnsEachGiveTheirOwnMatches) {
  Table t = Table::Create(File("turns.tdb"), {{"N", FieldType::kLong}, {"City", FieldType::kText, 8}});
  for (int32_t i = 0; i < 3000; ++i) t.Append({{"N", i % 10}, {"City", i % 7 == 0 ? "Paris" : "Lyon"}});
  const struct { const char* field; const char* comparison; Value item; } finds[] = {
      {"N", "<", int32_t{2}}, {"N", "=", int32_t{3}}, {"City", "HASLIKE", "ari"}, {"N", ">=", int32_t{9}}};
  std::vector<std::vector<int32_t>> alone, turns(std::size(finds));
  for (const auto& f : finds) {
    alone.emplace_back();
    for (const Record& r : t.Find(f.field, f.comparison, f.item)) alone.back().push_back(r.number());
  }
  std::vector<RecordRange> ranges;
  std::vector<RecordRange::Iterator> at;
  for (const auto& f : finds) ranges.push_back(t.Find(f.field, f.comparison, f.item));
  for (RecordRange& r : ranges) at.push_back(r.begin());
  for (bool any = true; any;) {
    any = false;
    for (size_t i = 0; i < ranges.size(); ++i) {
      // Two steps of one, then the next: each step of another interrupts it.
      for (int step = 0; step < 2 && at[i] != std::default_sentinel; ++step, ++at[i]) {
        turns[i].push_back(at[i]->number());
        any = true;
      }
    }
  }
  for (size_t i = 0; i < std::size(finds); ++i) {
    EXPECT_FALSE(alone[i].empty());
    EXPECT_EQ(turns[i], alone[i]) << finds[i].field << ' ' << finds[i].comparison;
  }
}

// A value a field refuses names the field and, where it is known, why (a
// number beyond its range or no finite number, which Update's check refused
// naming no field); the error record stays the object's.
// Each value goes to the field its name names, whatever its place in the
// list and the name's letter case, however the appends before named theirs.
TEST_F(TableTest, ValuesGoToTheFieldTheyNameInAnyOrder) {
  Table t = Table::Create(File("o.tdb"), {{"A", FieldType::kLong}, {"B", FieldType::kLong}});
  const std::vector<std::vector<NamedValue>> appends = {
      {{"A", 1}, {"B", 2}}, {{"B", 3}, {"A", 4}}, {{"b", 5}, {"a", 6}}, {{"A", 7}, {"B", 8}}, {{"B", 9}}};
  for (const auto& values : appends) {
    try {
      t.Append(values);
    } catch (const FieldError& e) {
      EXPECT_EQ(values.size(), 1u) << e.what();  // only the last, which leaves A out, is refused
      EXPECT_EQ(e.field(), "A");
    }
  }
  t.Update(2, {{"B", 30}});
  std::vector<std::pair<int32_t, int32_t>> stored;
  for (const Record& r : t) stored.emplace_back(r.get<int32_t>("A"), r.get<int32_t>("B"));
  EXPECT_EQ(stored, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {4, 30}, {6, 5}, {7, 8}}));
}

TEST_F(TableTest, ARefusedValueNamesItsField) {
  Table t = Table::Create(File("f.tdb"), {{"City", FieldType::kText, 6}, {"Age", FieldType::kInteger}});
  const struct {
    NamedValue value;
    int32_t number;
    const char* what;
  } cases[] = {
      {{"City", std::string("\xc5\x81\xc3\xb3""d\xc5\xba")}, 310,
       "City: Invalid Field Information (the character U+0141 at byte 0 has no code page 1252 form)"},
      {{"city", std::string("  Besan\xc3\xa7on ")}, 310,
       "city: Invalid Field Information (11 characters, more than the field's 6)"},
      {{"Age", int32_t{40000}}, 310,
       "Age: Invalid Field Information (40000 is outside the field's range, -32768 to 32767)"},
      {{"Age", -1e10}, 310,
       "Age: Invalid Field Information (-1e+10 is outside the field's range, -32768 to 32767)"},
      {{"Age", std::nan("")}, 310, "Age: Invalid Field Information (nan is not a finite number; no number field holds it)"},
      {{"Age", -HUGE_VALF}, 310, "Age: Invalid Field Information (-inf is not a finite number; no number field holds it)"},
      {{"Town", std::string("Lyon")}, 240, "Town: Invalid Field Name"},
  };
  for (const auto& c : cases) {
    try {
      t.Append({{"Age", int16_t{1}}, c.value});
      ADD_FAILURE() << c.what;
    } catch (const FieldError& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(e.field(), c.value.first);
      EXPECT_STREQ(e.what(), c.what);
      EXPECT_EQ(e.source(), "Tessel.AddField");
      EXPECT_EQ(e.what(), e.field() + ": " + e.description() +
                              (e.reason().empty() ? "" : " (" + e.reason() + ")"));
    }
  }
  EXPECT_EQ(t.size(), 0);
  t.Append({{"Age", int16_t{1}}, {"City", "Zürich"}});
  const Record r = t.Read(1);
  EXPECT_EQ(r.get<std::string>("City"), "Zürich");
  try {
    (void)r.get<int32_t>("age");
    ADD_FAILURE() << "an int16_t field read as int32_t";
  } catch (const FieldError& e) {
    EXPECT_EQ(e.number(), 13);
    EXPECT_STREQ(e.what(), "age: Type mismatch (the field holds int16_t)");
  }
}

// A file the object would open but whose header describes no database is
// refused with its reasons, however it is opened.
TEST_F(TableTest, OpenRefusesAFileThatIsNoDatabase) {
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } files[] = {
      {"cities.csv", "City,Age\nParis,42\nLyon,7\n", "is not a database: "},
      // A count of 2 and a second field of type code 0, as a definition of no
      // fields would write it.
      {"typeless.tdb",
       std::string("\x02\x00" "Deleted                  \x03\x00\x00\x00", 31) +
           std::string(25, ' ') + std::string(4, '\0'),
       "type code 0"},
      // Long enough to hold the thousands of noise fields its first bytes
      // count: the reasons stop after a few.
      {"people.csv", [] {
         std::string text = "City,Age\n";
         while (text.size() < 800'000) text += "Paris,42\n";
         return text;
       }(),
       " more problems"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::ofstream(File(f.name), std::ios::binary) << f.bytes;
    for (const Table::Access access : {Table::Access::kReadWrite, Table::Access::kReadOnly}) {
      try {
        Table::Open(File(f.name), access);
        ADD_FAILURE() << "opened";
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), 62);
        EXPECT_NE(e.description().find(f.reason), std::string::npos) << e.description();
        EXPECT_NE(e.description().find(f.name), std::string::npos) << e.description();
        EXPECT_LT(e.description().size(), 1000u);
      }
    }
    EXPECT_EQ(fs::file_size(File(f.name)), f.bytes.size());
  }
}

}  // namespace
}  // namespace tessel
