// The guard and the index checks of the schema queries.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"
#include "engine/testing/expect_error.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using testing::CatalogueError;
using testing::RecordOf;

// Puts the schema queries and the record count behind one call shape, so that a single loop can
// check the same rule on each. The tests cover an object never opened, one closed again, and an
// open one given indexes outside its three fields. Queries without an index ignore the argument.
struct Query {
  const char* name;
  std::function<void(Tessel&, int16_t&)> call;
};

// The order matters: the index test picks entries 2, 3 and 4 by position as the queries that take
// an index, so a new entry belongs at the end.
const Query kGuarded[] = {
    {"DatabaseName", [](Tessel& t, int16_t&) { t.DatabaseName(); }},
    {"FieldCount", [](Tessel& t, int16_t&) { t.FieldCount(); }},
    {"FieldName", [](Tessel& t, int16_t& i) { t.FieldName(i); }},
    {"FieldType", [](Tessel& t, int16_t& i) { t.FieldType(i); }},
    {"FieldLength", [](Tessel& t, int16_t& i) { t.FieldLength(i); }},
    {"RecordCount", [](Tessel& t, int16_t&) { t.get_RecordCount(); }},
};

class QueriesTest : public ::testing::Test {
 protected:
  // Only stores the file; each test decides whether and when to open it.
  void SetUp() override { env_.PutFile("db", testing::CityAgeHeader()); }
  void Open() {
    std::string path = "db";
    db_.OpenDataBase(path);
  }
  host::MemEnv env_;
  Tessel db_{env_};
};

TEST_F(QueriesTest, EveryQueryOnANewObjectIsDatabaseNotOpen) {
  for (const Query& q : kGuarded) {
    for (int16_t index : {int16_t{1}, int16_t{0}, int16_t{-1}, int16_t{99}}) {
      // The guard comes first: an index out of range still gives 220.
      EXPECT_EQ(RecordOf([&] { q.call(db_, index); }), CatalogueError(220, "Database Not Open"))
          << q.name << "(" << index << ")";
    }
  }
}

TEST_F(QueriesTest, EveryQueryAfterCloseIsDatabaseNotOpen) {
  Open();
  db_.CloseDataBase();
  for (const Query& q : kGuarded) {
    int16_t index = 2;
    EXPECT_EQ(RecordOf([&] { q.call(db_, index); }), CatalogueError(220, "Database Not Open"))
        << q.name;
  }
  // The failures changed nothing: the file opens as before.
  Open();
  EXPECT_EQ(db_.FieldCount(), 3);
}

TEST_F(QueriesTest, FieldIndexOutsideTheCatalogueIsInvalidFieldIndex) {
  Open();
  for (const Query& q : {kGuarded[2], kGuarded[3], kGuarded[4]}) {
    // With three fields, 4 is the first index too high and 0 the first too low; the 16-bit
    // extremes check that neither comparison wraps.
    for (int16_t index : {int16_t{0}, int16_t{-1}, int16_t{4}, int16_t{-32768}, int16_t{32767}}) {
      // The query receives index by reference and could change it, so the value is kept for the
      // comparison after the failure.
      const int16_t given = index;
      EXPECT_EQ(RecordOf([&] { q.call(db_, index); }), CatalogueError(300, "Invalid Field Index"))
          << q.name << "(" << given << ")";
      EXPECT_EQ(index, given);
    }
  }
  // The highest valid index must still be accepted, which pins the upper bound as inclusive.
  int16_t last = 3;
  EXPECT_EQ(db_.FieldName(last), "Age" + std::string(22, ' '));
}

}  // namespace
}  // namespace tessel
