// Count-down fault runs: the Nth host call fails, for N = 1, 2, ... until a
// run completes without the fault firing. After every failed run the file
// must hold only whole, correct records, and the object must be as it was
// before the call (a move) or allow the call to be retried (Update).
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/catalogue/field_def.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/records_test_util.hpp"
#include "host/fault_env.hpp"
#include "host/mem_env.hpp"

// Allocation faults: while armed, the Nth allocation of the process fails
// with std::bad_alloc, as it does when memory runs out.
namespace {
int g_allocationsUntilFailure = 0;  // 0: never fail
}  // namespace

void* operator new(std::size_t size) {
  if (g_allocationsUntilFailure > 0 && --g_allocationsUntilFailure == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::HeaderOf;

const std::string kPath = "t";
const std::string kRecords =
    CityAgeRecord(0, "Paris", 1) + CityAgeRecord(0, "Rome", 2) + CityAgeRecord(0, "Oslo", 3);

// One object on a fault-injecting host, opened on a three-record file.
struct Rig {
  host::MemEnv mem;
  host::FaultEnv fault{mem};
  Tessel db{fault};

  explicit Rig(const std::string& records = kRecords) {
    mem.PutFile(kPath, HeaderOf(CityAge()) + records);
    std::string p = kPath;
    db.OpenDataBase(p);
  }
  std::string File() const { return mem.Contents(kPath).value(); }
  void Set(const char* name, Variant value) { db.put_Field(Variant(name), value); }
  void GoTo(int32_t n) { db.put_Record(n); }
};

// What a client can see of the object, ending with Record (which ends a
// pending append, so it is read last).
struct Seen {
  int16_t bof, eof;
  std::vector<Variant> buffer;
  int32_t record;
  bool operator==(const Seen&) const = default;
};

Seen Look(Tessel& db) {
  Seen s{db.get_BOF(), db.get_EOF(), {}, 0};
  for (int16_t i = 1; i <= 3; ++i) s.buffer.push_back(db.get_Field(Variant(i)));
  s.record = db.get_Record();
  return s;
}

// Record `current` current, an append pending with Bonn/7 in the buffer.
void PendingOn(Rig& r, int32_t current) {
  r.GoTo(current);
  r.db.AddNew();
  r.Set("City", Variant("Bonn"));
  r.Set("Age", Variant(int16_t{7}));
}
void PendingOnRecordTwo(Rig& r) { PendingOn(r, 2); }

// Runs `op` with the Nth call failing; returns whether the fault fired.
bool RunFailing(Rig& r, int64_t n, const std::function<void(Tessel&)>& op) {
  r.fault.FailNth(n);
  try {
    op(r.db);
  } catch (const Error& e) {
    EXPECT_TRUE(r.fault.fired()) << "an error without the fault: " << e.description();
    EXPECT_EQ(e.number(), 57) << "the host's own error reaches the caller";
  }
  const bool fired = r.fault.fired();
  r.fault.FailNth(0);
  return fired;
}

TEST(RecordFaults, AFailedMoveLeavesEverythingAsItWas) {
  const struct {
    const char* what;
    int32_t current;  // the record current before the move
    std::function<void(Tessel&)> op;
  } moves[] = {
      {"MoveFirst", 2, [](Tessel& db) { db.MoveFirst(); }},
      {"MoveLast", 2, [](Tessel& db) { db.MoveLast(); }},
      {"MoveNext", 2, [](Tessel& db) { db.MoveNext(); }},
      {"MoveNext from the last", 3, [](Tessel& db) { db.MoveNext(); }},
      {"MovePrevious", 2, [](Tessel& db) { db.MovePrevious(); }},
      {"MovePrevious from the first", 1, [](Tessel& db) { db.MovePrevious(); }},
      {"Record = 3", 2, [](Tessel& db) { int32_t n = 3; db.put_Record(n); }},
      {"reading Record", 2, [](Tessel& db) { db.get_Record(); }},
  };
  for (const auto& m : moves) {
    Rig clean;
    PendingOn(clean, m.current);
    const Seen before = Look(clean.db);
    m.op(clean.db);
    const Seen after = Look(clean.db);

    bool fired = true;
    for (int64_t n = 1; fired; ++n) {
      Rig r;
      PendingOn(r, m.current);
      fired = RunFailing(r, n, m.op);
      EXPECT_EQ(r.File(), HeaderOf(CityAge()) + kRecords) << m.what << " N=" << n;
      EXPECT_TRUE(Look(r.db) == (fired ? before : after)) << m.what << " N=" << n;

      // The pending append survives a failed move: Update still appends.
      Rig p;
      PendingOn(p, m.current);
      if (RunFailing(p, n, m.op)) {
        p.db.Update();
        EXPECT_EQ(p.File(), HeaderOf(CityAge()) + kRecords + CityAgeRecord(0, "Bonn", 7))
            << m.what << " N=" << n;
      }
      ASSERT_LT(n, 100) << m.what << ": the fault never stops firing";
      if (!fired) {
        EXPECT_GT(n, 1) << m.what << ": no host call was ever failed";
      }
    }
  }
}

// Update makes one write of the whole record. A failure before it leaves
// the file, the buffer and the pending append as they were, so a retry
// writes the record exactly once; a failure after it leaves the record
// written, whole.
TEST(RecordFaults, AFailedUpdateNeverLeavesAPartOrACopyOfTheRecord) {
  const struct {
    const char* what;
    std::string records;
    std::function<void(Rig&)> setUp;
    std::string written;  // the file's records after a successful Update
    int32_t record;       // the record then current
  } cases[] = {
      {"append", kRecords, PendingOnRecordTwo, kRecords + CityAgeRecord(0, "Bonn", 7), 4},
      {"overwrite", kRecords,
       [](Rig& r) {
         r.GoTo(2);
         r.Set("City", Variant("Bonn"));
       },
       CityAgeRecord(0, "Paris", 1) + CityAgeRecord(0, "Bonn", 2) + CityAgeRecord(0, "Oslo", 3), 2},
      {"first record of an empty file", "",
       [](Rig& r) {
         r.Set("Deleted", Variant(int16_t{0}));
         r.Set("City", Variant("Bonn"));
         r.Set("Age", Variant(int16_t{7}));
       },
       CityAgeRecord(0, "Bonn", 7), 1},
  };
  for (const auto& c : cases) {
    const std::string before = HeaderOf(CityAge()) + c.records;
    const std::string after = HeaderOf(CityAge()) + c.written;
    bool fired = true;
    for (int64_t n = 1; fired; ++n) {
      Rig r(c.records);
      c.setUp(r);
      fired = RunFailing(r, n, [](Tessel& db) { db.Update(); });
      const std::string file = r.File();
      if (!fired) {
        EXPECT_EQ(file, after) << c.what;
        EXPECT_EQ(r.db.get_Record(), c.record) << c.what;
      } else if (file == before) {
        r.db.Update();  // the retry writes the record once
        EXPECT_EQ(r.File(), after) << c.what << " N=" << n;
        EXPECT_EQ(r.db.get_Record(), c.record) << c.what << " N=" << n;
      } else {
        EXPECT_EQ(file, after) << c.what << " N=" << n << ": only whole, correct records";
      }
      ASSERT_LT(n, 100) << c.what << ": the fault never stops firing";
      if (!fired) {
        EXPECT_GT(n, 1) << c.what << ": no host call was ever failed";
      }
    }
  }
}

// Field assignment asks ValidateFieldValue, which absorbs every failure of
// its conversions and answers False: out of memory inside it is the
// assignment's 310, never a failure of its own, and the buffer is kept.
TEST(RecordFaults, ValidationThatRunsOutOfMemoryAnswersFalse) {
  Rig r;
  r.GoTo(2);
  // Addressed by index, which allocates nothing; a text long enough that its
  // copy is allocated, and with an outer space, which the buffer keeps as a
  // value of its own rather than as stored bytes.
  const Variant city(int16_t{2});
  Variant value(std::string(23, 'x') + " ");
  g_allocationsUntilFailure = 1;
  const ErrorRecord e = records_testing::ErrorOf([&] { r.db.put_Field(city, value); });
  g_allocationsUntilFailure = 0;
  EXPECT_EQ(e.number, 310);
  EXPECT_EQ(e.description, "Invalid Field Information");
  EXPECT_EQ(e.helpContext, 2310);
  EXPECT_EQ(r.db.get_Field(city), Variant("Rome"));
  // Without the fault the same assignment succeeds.
  r.db.put_Field(city, value);
  EXPECT_EQ(r.db.get_Field(city), value);
}

// A record is read with one host read and written with one host write,
// whatever the number of fields: the moves and Update make as many host
// calls on a table of seven fields as on a table of one.
TEST(RecordHostCalls, DoNotGrowWithTheNumberOfFields) {
  const std::vector<records_testing::TestField> narrow = {{"A", 3}};
  const std::vector<records_testing::TestField> wide = {{"A", 3}, {"B", 10, 30}, {"C", 10, 20}, {"D", 4},
                                                        {"E", 5},  {"F", 7},     {"G", 8}};
  const struct {
    const char* what;
    std::function<void(Tessel&)> op;
  } ops[] = {
      {"MoveFirst", [](Tessel& db) { db.MoveFirst(); }},
      {"MoveNext", [](Tessel& db) { db.MoveNext(); }},
      {"MovePrevious", [](Tessel& db) { db.MovePrevious(); }},
      {"MoveLast", [](Tessel& db) { db.MoveLast(); }},
      {"Record = 2", [](Tessel& db) { int32_t n = 2; db.put_Record(n); }},
      {"Update", [](Tessel& db) { db.Update(); }},
  };
  auto callsFor = [](const std::vector<records_testing::TestField>& fields, const auto& op) {
    host::MemEnv mem;
    host::FaultEnv fault(mem);
    int32_t size = 2;
    for (const auto& f : fields) size += FieldSize(f.type, f.length);
    mem.PutFile(kPath, HeaderOf(fields) + std::string(static_cast<size_t>(size) * 3, '\0'));
    Tessel db(fault);
    std::string p = kPath;
    db.OpenDataBase(p);
    int32_t two = 2;
    db.put_Record(two);
    fault.FailNth(0);  // counts from here
    op(db);
    return fault.calls();
  };
  for (const auto& o : ops) {
    const int64_t calls = callsFor(narrow, o.op);
    EXPECT_GE(calls, 1) << o.what;
    EXPECT_EQ(callsFor(wide, o.op), calls) << o.what;
  }
}

}  // namespace
}  // namespace tessel
