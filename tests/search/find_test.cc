// The find engine through the object's own members: the walk over matches
// in both directions, the find context and its life, the effects on the
// cursor and the edit buffer, and every error path.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tessel/error.hpp"
#include "automation/variant/locale.hpp"
#include "tessel/tessel.hpp"
#include "host/env.hpp"
#include "host/fault_env.hpp"

namespace tessel {
namespace {

// One (City, Age) row; Deleted stays 0 unless given.
struct Row {
  const char* city;
  int16_t age;
  int16_t deleted = 0;
};

// Gives each test an in-memory file system and a database object that reaches it through a
// fault-injecting layer. Files made by one Create stay in mem_ for the whole test, so a test can
// switch db_ between several databases by name.
class FindTest : public ::testing::Test {
 protected:
  // The initialisers depend on one another: fault_ wraps *mem_ and db_ works through fault_.
  // Members are built in declaration order and destroyed in reverse, so moving these fields would
  // leave db_ or fault_ with a reference to something not yet built or already gone.
  FindTest() : mem_(host::NewMemEnv()), fault_(*mem_), db_(fault_) {}

  // Creates `path` with the fields City (text 30) and Age (16-bit), holding
  // the rows, and leaves it open on db_.
  void Create(const std::string& path, std::initializer_list<Row> rows) {
    // Works on mem_ directly, so building the file makes no calls through fault_ and cannot use up
    // a fault set there.
    Tessel maker(*mem_);
    maker.StartCreate();
    AddField(maker, "City", 10, 30);
    AddField(maker, "Age", 3, 0);
    std::string p = path;
    int16_t overwrite = 0;
    maker.CreateDataBase(p, overwrite);
    maker.OpenDataBase(p);
    for (const Row& r : rows) {
      maker.AddNew();
      Variant city(r.city), age(r.age), deleted(r.deleted);
      maker.put_Field(Variant("City"), city);
      maker.put_Field(Variant("Age"), age);
      maker.put_Field(Variant("Deleted"), deleted);
      maker.Update();
    }
    maker.CloseDataBase();
    // db_ may still have another database open at this point; several tests rely on the open
    // switching it to the new one with the find context kept.
    Open(path);
  }

  void CreateParis() {
    // Paris at records 2, 5 and 7 of ten.
    Create("paris.tdb", {{"Lyon", 30}, {"Paris", 41}, {"Nice", 22}, {"Lille", 35}, {"paris", 52},
                         {"Rome", 19}, {"PARIS", 63}, {"Oslo", 44}, {"Bern", 27}, {"Metz", 38}});
  }

  void Open(const std::string& path) {
    std::string p = path;
    db_.OpenDataBase(p);
  }

  static void AddField(Tessel& t, const char* name, int16_t type, int16_t len) {
    std::string n = name;
    t.AddField(n, type, len);
  }

  void FindFirst(const char* field, const char* comparison, Variant item) {
    std::string f = field, c = comparison;
    db_.FindFirst(f, c, item);
  }
  int16_t FindLast(const char* field, const char* comparison, Variant item) {
    std::string f = field, c = comparison;
    return db_.FindLast(f, c, item);
  }

  std::string City() { return db_.get_Field(Variant("City")).text(); }
  int32_t RecordCount() { return db_.get_RecordCount(); }
  void GoTo(int32_t n) { db_.put_Record(n); }

  // The number of the error the call raised, 0 when it raised none.
  template <typename F>
  static int32_t ErrorOf(F f) {
    // Only Error is turned into a number; an exception of another type passes through and fails
    // the test.
    try {
      f();
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  }

  ScopedLocale locale_{EnUsLocale()};
  std::unique_ptr<host::Env> mem_;
  host::FaultEnv fault_;
  Tessel db_;
};

TEST_F(FindTest, ParisWalkForwards) {
  CreateParis();
  FindFirst("City", "=", Variant("Paris"));
  EXPECT_EQ(db_.get_Record(), 2);
  EXPECT_EQ(db_.get_NoMatch(), 0);
  EXPECT_EQ(City(), "Paris");

  db_.FindNext();
  EXPECT_EQ(db_.get_Record(), 5);
  // The comparison ignores case, but the field reads back as it is stored.
  EXPECT_EQ(City(), "paris");

  db_.FindNext();
  EXPECT_EQ(db_.get_Record(), 7);
  // Record 7 is the last match but not the last of the ten records, and EOF speaks only of the
  // latter.
  EXPECT_EQ(db_.get_EOF(), 0);
  EXPECT_EQ(db_.get_NoMatch(), 0);

  db_.FindNext();
  // Running out of matches sets NoMatch, leaves the cursor on the last match and ends the context.
  // That is why both calls below raise 280, even though FindPrevious would have had record 5 to go
  // to.
  EXPECT_EQ(db_.get_NoMatch(), -1);
  EXPECT_EQ(db_.get_Record(), 7);
  EXPECT_EQ(City(), "PARIS");

  EXPECT_EQ(ErrorOf([&] { db_.FindNext(); }), 280);
  EXPECT_EQ(ErrorOf([&] { db_.FindPrevious(); }), 280);
  EXPECT_EQ(db_.get_NoMatch(), -1);
}

TEST_F(FindTest, ParisWalkBackwards) {
  CreateParis();
  EXPECT_EQ(FindLast("City", "=", Variant("Paris")), 0);
  EXPECT_EQ(db_.get_Record(), 7);

  db_.FindPrevious();
  EXPECT_EQ(db_.get_Record(), 5);
  db_.FindPrevious();
  EXPECT_EQ(db_.get_Record(), 2);
  EXPECT_EQ(db_.get_BOF(), 0);

  db_.FindPrevious();
  EXPECT_EQ(db_.get_NoMatch(), -1);
  EXPECT_EQ(db_.get_Record(), 2);
  EXPECT_EQ(City(), "Paris");
  EXPECT_EQ(ErrorOf([&] { db_.FindNext(); }), 280);

  EXPECT_EQ(FindLast("City", "=", Variant("Madrid")), 0) << "FindLast returns 0 without a match too";
  EXPECT_EQ(db_.get_NoMatch(), -1);
}

TEST_F(FindTest, WalksAcrossReadBlocksBothWays) {
  // The scan reads growing runs of records; matches sit on both sides of
  // where those runs meet, forwards and backwards, and at both ends.
  const std::vector<int32_t> matches = {1,    2,    480,  481,  482,  483,  962,  963, 1442,
                                        1443, 1444, 1445, 3366, 3367, 3368, 3369, 4038, 4039,
                                        4519, 4520, 4521, 4999, 5000};
  {
    Tessel maker(*mem_);
    maker.StartCreate();
    AddField(maker, "City", 10, 30);
    AddField(maker, "Age", 3, 0);
    std::string p = "many.tdb";
    int16_t overwrite = 0;
    maker.CreateDataBase(p, overwrite);
    maker.OpenDataBase(p);
    size_t next = 0;
    for (int32_t n = 1; n <= 5000; ++n) {
      // The list is in ascending order, so one index is enough: n = 1 meets matches[0] and n = 2
      // meets matches[1], then next waits at 2 until n reaches 480. A number out of order would
      // never be met, and nor would those after it.
      const bool hit = next < matches.size() && matches[next] == n;
      if (hit) ++next;
      maker.AddNew();
      Variant city(hit ? "Paris" : "Lyon"), age(static_cast<int16_t>(n % 100));
      maker.put_Field(Variant("City"), city);
      maker.put_Field(Variant("Age"), age);
      maker.Update();
    }
    maker.CloseDataBase();
  }
  Open("many.tdb");

  std::vector<int32_t> forwards;
  // The step that finds nothing sets NoMatch to -1 and ends the loop, so each pass sees a real
  // match.
  for (FindFirst("City", "=", Variant("paris")); db_.get_NoMatch() == 0; db_.FindNext()) {
    forwards.push_back(db_.get_Record());
  }
  EXPECT_EQ(forwards, matches);

  std::vector<int32_t> backwards;
  for (FindLast("City", "=", Variant("PARIS")); db_.get_NoMatch() == 0; db_.FindPrevious()) {
    // Inserting at the front turns the descending walk into ascending order, ready to compare with
    // the same list.
    backwards.insert(backwards.begin(), db_.get_Record());
  }
  EXPECT_EQ(backwards, matches);
  EXPECT_EQ(db_.get_Record(), 1) << "the last FindPrevious matched nothing and stayed on record 1";
}

TEST_F(FindTest, NextContinuesAfterTheLastMatchNotTheCursor) {
  CreateParis();
  FindFirst("City", "=", Variant("Paris"));
  // The cursor goes to record 10, past every match. The search still goes on from the stored match
  // at 2 and reaches 5.
  db_.MoveLast();
  db_.FindNext();
  EXPECT_EQ(db_.get_Record(), 5);
  db_.MoveFirst();
  db_.FindNext();
  EXPECT_EQ(db_.get_Record(), 7);
  db_.MoveFirst();
  // With the cursor on record 1 there is nothing before it to find; 5 can only come from the
  // stored match at 7.
  db_.FindPrevious();
  EXPECT_EQ(db_.get_Record(), 5);
}

TEST_F(FindTest, MatchesAtTheEndsSetBofAndEof) {
  CreateParis();
  FindFirst("City", "HASLIKE", Variant("yon"));
  EXPECT_EQ(db_.get_Record(), 1);
  EXPECT_EQ(db_.get_BOF(), -1);
  EXPECT_EQ(db_.get_EOF(), 0);
  FindFirst("City", "ENDLIKE", Variant("ETZ"));
  EXPECT_EQ(db_.get_Record(), 10);
  EXPECT_EQ(db_.get_BOF(), 0);
  EXPECT_EQ(db_.get_EOF(), -1);
}

TEST_F(FindTest, OneRecordFileMatchIsBothEnds) {
  Create("one.tdb", {{"Paris", 40}});
  FindFirst("City", "HASLIKE", Variant("ari"));
  EXPECT_EQ(db_.get_Record(), 1);
  EXPECT_EQ(db_.get_BOF(), -1);
  EXPECT_EQ(db_.get_EOF(), -1);
}

TEST_F(FindTest, FieldNamesAndTheDeletedField) {
  Create("del.tdb", {{"A", 1}, {"B", 2}, {"C", 3, 1}, {"D", 4, 1}});
  // Field names ignore case but are otherwise taken exactly: a space before or after the name is
  // not trimmed, and "2" is not read as a field number. All three give 240.
  FindFirst("city", "=", Variant("b"));
  EXPECT_EQ(db_.get_Record(), 2);
  EXPECT_EQ(ErrorOf([&] { FindFirst(" City", "=", Variant("b")); }), 240);
  EXPECT_EQ(ErrorOf([&] { FindFirst("2", "=", Variant("b")); }), 240);
  EXPECT_EQ(ErrorOf([&] { FindLast("City ", "=", Variant("b")); }), 240);

  FindFirst("Deleted", "<>", Variant(int16_t{0}));
  EXPECT_EQ(db_.get_Record(), 3) << "a deleted record is found like any other";
  db_.FindNext();
  EXPECT_EQ(db_.get_Record(), 4);
  EXPECT_EQ(ErrorOf([&] { FindFirst("Deleted", "HASLIKE", Variant("1")); }), 260);
}

TEST_F(FindTest, RejectedComparisonLeavesTheEarlierContextUsable) {
  CreateParis();
  FindFirst("City", "=", Variant("Paris"));
  db_.MoveLast();
  // Three refusals: HASLIKE on a numeric field and the unknown keyword LIKE give 260, and an
  // unknown field gives 240. None replaces the stored search.
  EXPECT_EQ(ErrorOf([&] { FindFirst("Age", "HASLIKE", Variant(int16_t{4})); }), 260);
  EXPECT_EQ(ErrorOf([&] { FindLast("City", "LIKE", Variant("P")); }), 260);
  EXPECT_EQ(ErrorOf([&] { FindFirst("Nowhere", "=", Variant("P")); }), 240);
  EXPECT_EQ(db_.get_Record(), 10) << "a failed check leaves the cursor";
  EXPECT_EQ(db_.get_NoMatch(), 0);
  // Continues the first search from record 2, not from the cursor at 10.
  db_.FindNext();
  EXPECT_EQ(db_.get_Record(), 5);
}

TEST_F(FindTest, NoDatabaseOpen) {
  EXPECT_EQ(ErrorOf([&] { db_.get_NoMatch(); }), 220);
  EXPECT_EQ(ErrorOf([&] { FindFirst("City", "=", Variant("x")); }), 220);
  EXPECT_EQ(ErrorOf([&] { FindLast("City", "=", Variant("x")); }), 220);
  EXPECT_EQ(ErrorOf([&] { db_.FindNext(); }), 220);
  EXPECT_EQ(ErrorOf([&] { db_.FindPrevious(); }), 220);

  CreateParis();
  EXPECT_EQ(db_.get_NoMatch(), 0) << "never searched";
  // An open database is not enough: without an earlier successful find there is no context to
  // continue, which is 280 and not the 220 of a closed database.
  EXPECT_EQ(ErrorOf([&] { db_.FindNext(); }), 280);
  db_.CloseDataBase();
  EXPECT_EQ(ErrorOf([&] { db_.get_NoMatch(); }), 220);
}

TEST_F(FindTest, ContextSurvivesCloseAndOpen) {
  CreateParis();
  FindFirst("City", "=", Variant("Paris"));
  db_.CloseDataBase();
  Open("paris.tdb");
  EXPECT_EQ(db_.get_Record(), 1);
  // Opening put the cursor on record 1, from where the next match would be 2. Reaching 5 shows
  // that the object kept both the search and its last match while closed.
  db_.FindNext();
  EXPECT_EQ(db_.get_Record(), 5);
  EXPECT_EQ(db_.get_NoMatch(), 0);
}

TEST_F(FindTest, FileWithoutRecordsSetsNoMatchThenFails210) {
  Create("empty.tdb", {});
  // NoMatch is set before the error is raised, so it reads -1 afterwards, and no context is left
  // for FindNext.
  EXPECT_EQ(ErrorOf([&] { FindFirst("City", "=", Variant("Paris")); }), 210);
  EXPECT_EQ(db_.get_NoMatch(), -1);
  EXPECT_EQ(ErrorOf([&] { db_.FindNext(); }), 280);
  EXPECT_EQ(ErrorOf([&] { FindLast("City", "STARTLIKE", Variant::Null()); }), 210)
      << "no record is tested, so the null item raises nothing";
  EXPECT_EQ(db_.get_Record(), 1);
}

TEST_F(FindTest, FindDiscardsPendingAppendAndFieldAssignments) {
  CreateParis();
  GoTo(3);
  db_.AddNew();
  Variant rome("Rome");
  db_.put_Field(Variant("City"), rome);
  FindFirst("City", "=", Variant("Paris"));
  EXPECT_EQ(City(), "Paris") << "the assignment is lost";
  // The find reloaded the buffer from record 2 and dropped the append begun at record 3, so this
  // writes Paris back over Paris and the count stays at ten.
  db_.Update();
  EXPECT_EQ(RecordCount(), 10) << "Update overwrites the found record rather than appending";
  GoTo(2);
  EXPECT_EQ(City(), "Paris");

  // With no match the current record is read again, also discarding edits.
  Variant oslo("Oslo");
  db_.put_Field(Variant("City"), oslo);
  FindFirst("City", "=", Variant("Madrid"));
  EXPECT_EQ(db_.get_Record(), 2);
  EXPECT_EQ(City(), "Paris");
}

TEST_F(FindTest, FailedChecksKeepThePendingAppendAndTheEdits) {
  CreateParis();
  GoTo(3);
  FindFirst("City", "=", Variant("Madrid"));  // NoMatch -1, no context
  db_.AddNew();
  Variant rome("Rome"), age(int16_t{9});
  db_.put_Field(Variant("City"), rome);
  db_.put_Field(Variant("Age"), age);
  // These four calls fail before any record is read, so neither the buffer nor the pending append
  // is touched and Update below still adds record 11.
  EXPECT_EQ(ErrorOf([&] { FindFirst("Nowhere", "=", Variant("x")); }), 240);
  EXPECT_EQ(ErrorOf([&] { FindLast("Age", "STARTLIKE", Variant("x")); }), 260);
  EXPECT_EQ(ErrorOf([&] { db_.FindNext(); }), 280);
  EXPECT_EQ(ErrorOf([&] { db_.FindPrevious(); }), 280);
  EXPECT_EQ(db_.get_NoMatch(), -1);
  EXPECT_EQ(City(), "Rome") << "the edit buffer is untouched";
  db_.Update();
  EXPECT_EQ(RecordCount(), 11) << "the append was still pending";
  GoTo(11);
  EXPECT_EQ(City(), "Rome");
}

TEST_F(FindTest, ScanErrorEndsThePendingAppend) {
  CreateParis();
  GoTo(3);
  db_.AddNew();
  Variant rome("Rome"), age(int16_t{9});
  db_.put_Field(Variant("City"), rome);
  db_.put_Field(Variant("Age"), age);
  // Error 94 and not 260 shows that this keyword gets past the comparison check and that the null
  // item fails in the scan. By then the pending append has ended, but the buffer still holds Rome,
  // so Update writes it over record 3.
  EXPECT_EQ(ErrorOf([&] { FindFirst("City", "ENDLESS", Variant::Null()); }), 94);
  EXPECT_EQ(db_.get_NoMatch(), 0);
  db_.Update();
  EXPECT_EQ(RecordCount(), 10) << "Update overwrites the current record";
  GoTo(3);
  EXPECT_EQ(City(), "Rome");
}

TEST_F(FindTest, NullItemUnderPrefixFailsAndEndsTheContext) {
  CreateParis();
  FindFirst("City", "=", Variant("Paris"));
  db_.MoveLast();
  try {
    FindFirst("City", "STARTLIKE", Variant::Null());
    FAIL() << "a null item under STARTLIKE must fail";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 94);
  }
  EXPECT_EQ(db_.get_NoMatch(), 0) << "NoMatch is left as it was";
  EXPECT_EQ(db_.get_Record(), 10) << "the cursor stays on the current record";
  EXPECT_EQ(City(), "Metz");
  // Unlike a refused keyword or field name, a failure during the scan does end the earlier
  // context, although NoMatch still reads 0.
  EXPECT_EQ(ErrorOf([&] { db_.FindNext(); }), 280);
  // Relational keywords and HASLIKE simply match nothing.
  FindFirst("City", "<>", Variant::Null());
  EXPECT_EQ(db_.get_NoMatch(), -1);
  FindFirst("City", "HASLIKE", Variant::Null());
  EXPECT_EQ(db_.get_NoMatch(), -1);
}

TEST_F(FindTest, ItemIsCopiedAndArgumentsAreNotChanged) {
  CreateParis();
  std::string field = "City", comparison = "=";
  Variant item("Paris");
  db_.FindFirst(field, comparison, item);
  EXPECT_EQ(field, "City");
  EXPECT_EQ(comparison, "=");
  EXPECT_EQ(item.text(), "Paris");
  // Had the context referred to this variable, FindNext would look for Oslo and stop at record 8.
  item = Variant("Oslo");
  db_.FindNext();
  EXPECT_EQ(db_.get_Record(), 5) << "a later change of the client's variable does not reach the context";
}

TEST_F(FindTest, RecordsAppendedAfterFindFirstAreReachedByFindNext) {
  CreateParis();
  FindLast("City", "=", Variant("Paris"));
  {
    Tessel writer(*mem_);
    std::string p = "paris.tdb";
    writer.OpenDataBase(p);
    writer.AddNew();
    Variant city("Paris"), age(int16_t{70});
    writer.put_Field(Variant("City"), city);
    writer.put_Field(Variant("Age"), age);
    writer.Update();
    writer.CloseDataBase();
  }
  // The stored match is record 7 of what were ten records. The file's length is taken anew for
  // this search, so the eleventh is reached.
  db_.FindNext();
  EXPECT_EQ(db_.get_Record(), 11);
  EXPECT_EQ(db_.get_EOF(), -1);
}

TEST_F(FindTest, FindNextPastANewCountMatchesNothing) {
  CreateParis();
  FindLast("City", "=", Variant("Paris"));  // record 7 of ten
  Create("short.tdb", {{"Paris", 1}, {"Rome", 2}, {"Paris", 3}});
  // The search would start at record 8 of a file with three. It counts as an ordinary miss: the
  // cursor stays on record 1, where the open put it, and the context ends.
  db_.FindNext();
  EXPECT_EQ(db_.get_NoMatch(), -1) << "no record beyond the end of the file is reported";
  EXPECT_EQ(db_.get_Record(), 1);
  EXPECT_EQ(ErrorOf([&] { db_.FindNext(); }), 280);
}

TEST_F(FindTest, StoredRecordBeyondANewCountIsNeverReported) {
  Create("short.tdb", {{"Paris", 1}, {"Rome", 2}, {"Paris", 3}});
  CreateParis();
  FindLast("City", "=", Variant("Paris"));  // record 7 of paris.tdb
  Open("short.tdb");
  // Going back from 7 would start at record 6, which this file does not have. The search starts at
  // record 3 instead and tests that record too, since it is the one reported.
  db_.FindPrevious();
  EXPECT_EQ(db_.get_NoMatch(), 0);
  EXPECT_EQ(db_.get_Record(), 3) << "continues from the last record there is";
  FindLast("City", "=", Variant("Paris"));
  db_.CloseDataBase();
  Open("paris.tdb");
  GoTo(4);
  db_.FindNext();  // from record 4 of paris.tdb on
  EXPECT_EQ(db_.get_Record(), 5);
}

TEST_F(FindTest, FieldIndexAboveTheCatalogueRaises280AndKeepsTheContext) {
  CreateParis();
  FindFirst("Age", ">", Variant(int16_t{40}));  // field 3, record 2
  {
    Tessel maker(*mem_);
    maker.StartCreate();
    AddField(maker, "Name", 10, 10);
    std::string p = "narrow.tdb";
    int16_t overwrite = 0;
    maker.CreateDataBase(p, overwrite);
  }
  Open("narrow.tdb");
  // The stored search is on field 3, while this file has only Deleted and Name. The check comes
  // ahead of the scan, so the context survives, and back in paris.tdb it goes on from record 2 to
  // the next age above 40, the 52 in record 5.
  EXPECT_EQ(ErrorOf([&] { db_.FindNext(); }), 280);
  EXPECT_EQ(ErrorOf([&] { db_.FindPrevious(); }), 280);
  Open("paris.tdb");
  db_.FindNext();
  EXPECT_EQ(db_.get_Record(), 5);
}

TEST_F(FindTest, ReadFailureDuringTheScanLeavesTheCursorOnTheCurrentRecord) {
  CreateParis();
  GoTo(4);
  // Fail each host call of the find in turn until one completes.
  for (int64_t n = 1;; ++n) {
    // Makes the nth host call from here fail; setting 0 after the find turns this off, so the
    // checks below run without faults.
    fault_.FailNth(n);
    const int32_t error = ErrorOf([&] { FindFirst("City", "=", Variant("Oslo")); });
    const bool fired = fault_.fired();
    fault_.FailNth(0);
    if (error == 0) {
      // Either no call failed, or the failed one was superseded and the find
      // completed.
      EXPECT_EQ(db_.get_Record(), 8) << "call " << n;
      EXPECT_EQ(db_.get_NoMatch(), 0) << "call " << n;
      // A find that succeeds without the fault having fired made fewer than n calls, so every one
      // of them has had its turn.
      if (!fired) break;
      GoTo(4);
      continue;
    }
    const int32_t at = db_.get_Record();
    // A failure before the match is reached leaves the cursor on record 4; one that comes later
    // may find it already on Oslo at record 8.
    EXPECT_TRUE(at == 4 || at == 8) << "call " << n << " left the cursor at record " << at;
    // The cursor stands at a record start: the next move reads a whole record.
    GoTo(4);
    EXPECT_EQ(City(), "Lille");
    // Stops the test if the find keeps failing, since the loop itself has no upper limit.
    ASSERT_LT(n, 50);
  }
}

}  // namespace
}  // namespace tessel
