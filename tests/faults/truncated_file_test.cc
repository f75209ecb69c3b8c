// Another process cuts the database file short between two calls of an
// object that has it open: to fewer whole records, inside a record, inside
// the header, or to nothing. Every member then either works on what is left
// or reports an error; none crashes, none changes a byte of what is left,
// and a record it writes lands whole.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/records_test_util.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::HeaderOf;

constexpr off_t kHeaderLen = 89;
constexpr off_t kRecordLen = 34;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void CutInAnotherProcess(const std::string& path, off_t length) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(truncate(path.c_str(), length) == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct Call {
  const char* name;
  std::function<void(Tessel&)> run;
};

void Set(Tessel& db, const char* name, Variant v) { db.put_Field(Variant(name), v); }

const std::vector<Call>& Calls() {
  static const std::vector<Call> calls = {
      {"MoveNext", [](Tessel& db) { db.MoveNext(); }},
      {"MovePrevious", [](Tessel& db) { db.MovePrevious(); }},
      {"MoveFirst", [](Tessel& db) { db.MoveFirst(); }},
      {"MoveLast", [](Tessel& db) { db.MoveLast(); }},
      {"RecordAssignment", [](Tessel& db) { int32_t four = 4; db.put_Record(four); }},
      {"RecordRead", [](Tessel& db) { (void)db.get_Record(); }},
      {"RecordCount", [](Tessel& db) { (void)db.get_RecordCount(); }},
      {"FieldRead", [](Tessel& db) { (void)db.get_Field(Variant("City")); }},
      {"FindFirst",
       [](Tessel& db) {
         std::string f = "City", c = "STARTLIKE";
         Variant item("c");
         db.FindFirst(f, c, item);
       }},
      {"FindNext", [](Tessel& db) { db.FindNext(); }},
      {"FindPrevious", [](Tessel& db) { db.FindPrevious(); }},
      {"Overwrite",
       [](Tessel& db) {
         Set(db, "City", Variant("rewritten"));
         db.Update();
       }},
      {"Append",
       [](Tessel& db) {
         db.AddNew();
         Set(db, "City", Variant("appended"));
         db.Update();
       }},
  };
  return calls;
}

struct Cut {
  const char* name;
  off_t length;
};

const Cut kCuts[] = {
    {"TwoWholeRecords", kHeaderLen + 2 * kRecordLen},
    {"InsideRecordThree", kHeaderLen + 2 * kRecordLen + 17},
    {"InsideTheHeader", 50},
    {"Empty", 0},
};

TEST(TruncatedByAnotherProcess, EveryMemberWorksOnWhatIsLeftOrReportsAnError) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tessel_cut_" + std::to_string(getpid()) + ".tdb"))
                               .string();
  std::string original = HeaderOf(CityAge());
  for (int i = 1; i <= 5; ++i) original += CityAgeRecord(0, "city " + std::to_string(i), i);

  for (const Cut& cut : kCuts) {
    for (const Call& call : Calls()) {
      SCOPED_TRACE(std::string(cut.name) + " then " + call.name);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
      std::optional<Tessel> db;
      db.emplace();
      std::string p = path;
      db->OpenDataBase(p);
      // A find context and the cursor on record 5, the last one.
      std::string f = "City", c = "STARTLIKE";
      Variant item("city");
      db->FindFirst(f, c, item);
      int32_t five = 5;
      db->put_Record(five);

      CutInAnotherProcess(path, cut.length);
      try {
        call.run(*db);
        // What the object says after a call that worked stays in range.
        const int32_t record = db->get_Record();
        EXPECT_GE(record, 1);
      } catch (const Error& e) {
        EXPECT_NE(e.number(), 0) << e.description();
      }
      db.reset();

      const std::string after = ReadFile(path);
      ASSERT_GE(after.size(), static_cast<size_t>(cut.length));
      EXPECT_EQ(after.substr(0, cut.length), original.substr(0, cut.length))
          << "a byte of what was left changed";
      // A file cut below its header is no database: nothing is written
      // where the header was. Otherwise a record written after the cut lands
      // whole at the end.
      if (cut.length < kHeaderLen) {
        EXPECT_EQ(after.size(), static_cast<size_t>(cut.length)) << "a record where the header was";
      }
      ASSERT_TRUE(after.size() == static_cast<size_t>(cut.length) ||
                  after.size() == static_cast<size_t>(cut.length + kRecordLen))
          << after.size();
      if (after.size() > static_cast<size_t>(cut.length)) {
        const std::string written = after.substr(cut.length);
        EXPECT_TRUE(written == CityAgeRecord(0, "rewritten", 5) ||
                    written == CityAgeRecord(0, "appended", 0))
            << records_testing::Hex(written);
      }
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tessel
