// The moves, Record, BOF and EOF through the object.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/records/records_fixture.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::ErrorOf;
using records_testing::TestField;
using records_testing::HeaderOf;
using records_testing::RawHeaderOf;
using records_testing::Rec;

constexpr int16_t T = -1;
constexpr int16_t F = 0;

// A value no record holds: a step that reads nothing leaves it in the buffer.
const char* const kUnread = "-";

struct Step {
  const char* what;
  std::function<void(Tessel&)> action;
  int32_t record;
  int16_t bof;
  int16_t eof;
  const char* city;  // the buffer's City afterwards; kUnread when nothing was read
};

class CursorTest : public records_testing::RecordsFixture {
 protected:
  void Walk(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      Set(Variant("City"), Variant(kUnread));
      s.action(db_);
      EXPECT_EQ(db_.get_BOF(), s.bof) << s.what;
      EXPECT_EQ(db_.get_EOF(), s.eof) << s.what;
      EXPECT_EQ(Get(Variant("City")).text(), s.city) << s.what;
      EXPECT_EQ(db_.get_Record(), s.record) << s.what;
    }
  }
};

void First(Tessel& db) { db.MoveFirst(); }
void Last(Tessel& db) { db.MoveLast(); }
void Next(Tessel& db) { db.MoveNext(); }
void Previous(Tessel& db) { db.MovePrevious(); }
std::function<void(Tessel&)> RecordIs(int32_t n) {
  return [n](Tessel& db) {
    int32_t v = n;
    db.put_Record(v);
  };
}

TEST_F(CursorTest, ThreeRecordWalk) {
  OpenCityAge({Rec("Paris", 1), Rec("Rome", 2), Rec("Oslo", 3)});
  EXPECT_EQ(db_.get_BOF(), T);
  EXPECT_EQ(db_.get_EOF(), T);
  Walk({
      {"MoveFirst", First, 1, T, F, "Paris"},
      {"MoveNext", Next, 2, F, F, "Rome"},
      {"MoveNext to the last", Next, 3, F, T, "Oslo"},
      {"MoveNext past the last", Next, 3, F, T, kUnread},
      {"MovePrevious", Previous, 2, F, F, "Rome"},
      {"MoveLast", Last, 3, F, T, "Oslo"},
      {"MovePrevious", Previous, 2, F, F, "Rome"},
      {"MovePrevious to the first", Previous, 1, T, F, "Paris"},
      {"MovePrevious before the first", Previous, 1, T, F, kUnread},
      {"Record = 3", RecordIs(3), 3, F, T, "Oslo"},
      {"Record = 2", RecordIs(2), 2, F, F, "Rome"},
      {"Record = 1", RecordIs(1), 1, T, F, "Paris"},
  });
}

TEST_F(CursorTest, OneRecord) {
  OpenCityAge({Rec("Paris", 1)});
  EXPECT_EQ(db_.get_Record(), 1);
  db_.MoveLast();  // right after opening: nothing is read, the buffer stays empty
  EXPECT_EQ(db_.get_BOF(), T);
  EXPECT_EQ(db_.get_EOF(), T);
  EXPECT_TRUE(Get(Variant("City")).isEmpty());
  Walk({
      {"MoveFirst", First, 1, T, F, "Paris"},
      {"MoveNext", Next, 1, T, T, kUnread},
      {"MovePrevious", Previous, 1, T, T, kUnread},
      {"MoveLast", Last, 1, T, T, kUnread},
      {"Record = 1", RecordIs(1), 1, T, T, "Paris"},
  });
}

TEST_F(CursorTest, FileWithoutRecords) {
  OpenCityAge();
  EXPECT_EQ(db_.get_Record(), 1);
  EXPECT_EQ(db_.get_BOF(), T);
  EXPECT_EQ(db_.get_EOF(), T);
  Walk({
      {"MoveNext", Next, 1, T, T, kUnread},
      {"MovePrevious", Previous, 1, T, T, kUnread},
      {"MoveLast", Last, 1, T, T, kUnread},
      // MoveFirst reads beyond the end: numbers 0, text empty.
      {"MoveFirst", First, 1, T, T, ""},
  });
  EXPECT_TRUE(Get(Variant("Age")) == Variant(int16_t{0}));
  EXPECT_TRUE(Get(Variant(int16_t{1})) == Variant(int16_t{0}));
  EXPECT_EQ(ErrorOf([&] { GoTo(1); }).number, 210);
  EXPECT_EQ(File(), HeaderOf(CityAge())) << "reading never lengthens the file";
}

TEST_F(CursorTest, RecordOutOfRangeRaises210AndChangesNothing) {
  OpenCityAge({Rec("Paris", 1), Rec("Rome", 2), Rec("Oslo", 3)});
  GoTo(2);
  Set(Variant("City"), Variant(kUnread));
  for (int32_t n : {0, -1, 4, INT32_MIN, INT32_MAX}) {
    const ErrorRecord e = ErrorOf([&] { GoTo(n); });
    EXPECT_EQ(e.number, 210) << n;
    EXPECT_EQ(e.description, "Invalid Record Number");
    EXPECT_EQ(e.helpContext, 2210);
    EXPECT_EQ(db_.get_BOF(), F);
    EXPECT_EQ(db_.get_EOF(), F);
    EXPECT_EQ(Get(Variant("City")).text(), kUnread) << n;
    EXPECT_EQ(db_.get_Record(), 2) << n;
  }
  // A refused Record assignment keeps a pending append too.
  db_.AddNew();
  Set(Variant("City"), Variant("Bonn"));
  Set(Variant("Age"), Variant(int16_t{4}));
  EXPECT_EQ(ErrorOf([&] { GoTo(0); }).number, 210);
  db_.Update();
  EXPECT_EQ(db_.get_Record(), 4);
}

TEST_F(CursorTest, DeletedRecordsAreReachedLikeAnyOther) {
  OpenCityAge({Rec("Paris", 1), Rec("Rome", 2, /*deleted=*/1), Rec("Oslo", 3)});
  db_.MoveFirst();
  db_.MoveNext();
  EXPECT_EQ(Get(Variant("City")).text(), "Rome");
  EXPECT_TRUE(Get(Variant("Deleted")) == Variant(int16_t{1}));
  db_.MoveLast();
  db_.MovePrevious();
  EXPECT_EQ(db_.get_Record(), 2);
  GoTo(2);
  EXPECT_EQ(Get(Variant("City")).text(), "Rome");
}

// Records appended through another object on the same file are reachable
// at once, and the flags follow them.
TEST_F(CursorTest, RecordsAppendedByAnotherOpenerAreReachedAtOnce) {
  OpenCityAge({Rec("Paris", 1), Rec("Rome", 2)});
  Tessel other(env_);
  std::string p = path_;
  other.OpenDataBase(p);
  auto append = [&](const char* city, int16_t age) {
    other.AddNew();
    Variant c(city), a(age), cityName("City"), ageName("Age");
    other.put_Field(cityName, c);
    other.put_Field(ageName, a);
    other.Update();
  };
  db_.MoveLast();
  EXPECT_EQ(db_.get_EOF(), T);
  append("Oslo", 3);
  Walk({
      {"MoveNext onto the new record", Next, 3, F, T, "Oslo"},
      {"MovePrevious", Previous, 2, F, F, "Rome"},
  });
  append("Bonn", 4);
  Walk({
      {"MoveNext: the next record is no longer the last", Next, 3, F, F, "Oslo"},
      {"MoveNext", Next, 4, F, T, "Bonn"},
      {"Record = 4", RecordIs(4), 4, F, T, "Bonn"},
  });
}

// Twenty bytes of a foreign writer's damage after the last whole record.
TEST_F(CursorTest, BytesAfterTheLastWholeRecordAreNeverMovedOnto) {
  const std::string junk(20, 'J');
  OpenCityAge({Rec("Paris", 1), Rec("Rome", 2), Rec("Oslo", 3) + junk});
  Walk({
      {"MoveLast takes the last whole record", Last, 3, F, T, "Oslo"},
      {"MoveNext finds no record", Next, 3, F, T, kUnread},
      {"MovePrevious", Previous, 2, F, F, "Rome"},
      {"MoveNext onto the last whole record", Next, 3, F, T, "Oslo"},
  });
}

TEST_F(CursorTest, OneWholeRecordAndDamageLeavesMoveLastInPlace) {
  OpenCityAge({Rec("Paris", 1) + std::string(20, 'J')});
  Walk({
      {"MoveLast", Last, 1, T, T, kUnread},
      {"MoveFirst", First, 1, T, F, "Paris"},
      {"MoveNext", Next, 1, T, T, kUnread},
  });
}

// An append to a file ending in a torn record (a foreign writer's damage, a
// writer killed mid-append) lands whole after the damage, off the record
// grid, where it can never be read back as itself: Update reports the
// failure (59) instead of a success, takes its bytes back, and leaves the
// cursor where it was. However often it is retried, the file does not grow.
// The moves from there go by record number and never step into the header.
TEST_F(CursorTest, AnAppendAfterATornTailFailsAndTakesItsBytesBack) {
  for (const std::string& records : {std::string(20, 'J'), Rec("Rome", 7) + "xyz"}) {
    SCOPED_TRACE(records.size());
    OpenCityAge({records});
    const std::string before = File();
    for (int attempt = 0; attempt < 3; ++attempt) {
      db_.AddNew();
      Set(Variant("City"), Variant("Oslo"));
      Set(Variant("Age"), Variant(int16_t{3}));
      try {
        db_.Update();
        ADD_FAILURE() << "an append off the record grid was reported as written";
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), 59);
      }
      EXPECT_EQ(File(), before);
    }
    EXPECT_EQ(db_.get_Record(), 1);
  }
  Walk({
      {"MovePrevious finds no record before", Previous, 1, T, T, kUnread},
      {"MoveNext finds no whole record after", Next, 1, T, T, kUnread},
  });
}

// Only the append's own bytes are taken back: when another opener appended
// after it, the file is left as it is (cutting there would cut their record).
TEST_F(CursorTest, ATakeBackNeverCutsWhatAnotherOpenerAppendedAfter) {
  const std::string junk(20, 'J');
  OpenCityAge({junk});
  const std::string header_and_junk = File();
  const int64_t at = static_cast<int64_t>(header_and_junk.size());
  const std::string mine = Rec("Oslo", 3);
  const std::string theirs = Rec("Bern", 4);
  const host::Handle h = env_.FreeHandle();
  env_.OpenShared(h, path_);
  env_.Append(h, std::as_bytes(std::span(mine.data(), mine.size())));
  env_.Append(h, std::as_bytes(std::span(theirs.data(), theirs.size())));
  EXPECT_FALSE(env_.TakeBack(h, at, static_cast<int64_t>(mine.size()), {}));
  EXPECT_EQ(File(), header_and_junk + mine + theirs);
  EXPECT_TRUE(env_.TakeBack(h, at + static_cast<int64_t>(mine.size()), static_cast<int64_t>(theirs.size()), {}));
  EXPECT_EQ(File(), header_and_junk + mine);
  env_.Close(h);
}

// The record count is compared with its full 32 bits: past 32,767 records
// the moves go on without an overflow.
TEST_F(CursorTest, MovesBeyond32767Records) {
  constexpr int32_t kCount = 40000;
  std::string bytes = RawHeaderOf({{"Deleted", 3}});
  for (int32_t i = 1; i <= kCount; ++i) records_testing::AppendLe(bytes, static_cast<uint16_t>(i % 30000), 2);
  Open(bytes);
  GoTo(kCount - 1);
  db_.MoveNext();
  EXPECT_EQ(db_.get_Record(), kCount);
  EXPECT_EQ(db_.get_BOF(), F);
  EXPECT_EQ(db_.get_EOF(), T);
  EXPECT_TRUE(Get(Variant(int16_t{1})) == Variant(int16_t{kCount % 30000}));
  db_.MovePrevious();
  EXPECT_EQ(db_.get_Record(), kCount - 1);
  EXPECT_EQ(db_.get_EOF(), F);
  db_.MoveLast();
  EXPECT_EQ(db_.get_Record(), kCount);
}

// A header the system never writes: a negative text width, or fields that
// take no bytes at all. No record member reads or writes anything then.
TEST_F(CursorTest, ALayoutWithoutRoomForRecordsFailsEveryRecordMember) {
  const std::vector<std::vector<TestField>> headers = {
      {{"Deleted", 3}, {"T", 10, -5}, {"U", 10, 10}},  // record length 7, one field of -5
      {{"T", 10, -5}},                                 // record length -5
      {{"Z", 0}},                                      // record length 0
  };
  const std::vector<std::function<void(Tessel&)>> members = {
      First, Last, Next, Previous, RecordIs(1),
      [](Tessel& db) { db.get_Record(); },
      [](Tessel& db) { db.AddNew(); },
      [](Tessel& db) { db.Update(); },
      [](Tessel& db) { db.get_Field(Variant(int16_t{1})); },
      [](Tessel& db) {
        Variant v(int16_t{0});
        db.put_Field(Variant(int16_t{1}), v);
      },
  };
  for (const auto& header : headers) {
    host::MemEnv env;
    const std::string bytes = RawHeaderOf(header) + std::string(40, 'R');
    env.PutFile("t", bytes);
    Tessel db(env);
    std::string p = "t";
    db.OpenDataBase(p);
    for (size_t i = 0; i < members.size(); ++i) {
      const ErrorRecord e = ErrorOf([&] { members[i](db); });
      EXPECT_EQ(e.number, 59) << "member " << i;
      EXPECT_EQ(e.description, "Bad record length");
    }
    EXPECT_EQ(env.Contents("t").value(), bytes);
  }
}

TEST_F(CursorTest, EveryMemberNeedsAnOpenDatabase) {
  OpenCityAge({Rec("Paris", 1)});
  db_.CloseDataBase();
  const std::vector<std::function<void(Tessel&)>> members = {
      First, Last, Next, Previous, RecordIs(1),
      [](Tessel& db) { db.get_Record(); },
      [](Tessel& db) { db.get_BOF(); },
      [](Tessel& db) { db.get_EOF(); },
      [](Tessel& db) { db.AddNew(); },
      [](Tessel& db) { db.Update(); },
      [](Tessel& db) { db.get_Field(Variant(int16_t{99})); },
      [](Tessel& db) {
        Variant v(int16_t{0});
        db.put_Field(Variant("nosuch"), v);
      },
      [](Tessel& db) {  // an assignment the open file would have taken as it stands
        Variant v(int16_t{3});
        db.put_Field(Variant(int16_t{3}), v);
      },
  };
  for (size_t i = 0; i < members.size(); ++i) {
    const ErrorRecord e = ErrorOf([&] { members[i](db_); });
    EXPECT_EQ(e.number, 220) << "member " << i;
    EXPECT_EQ(e.description, "Database Not Open");
  }
}

}  // namespace
}  // namespace tessel
