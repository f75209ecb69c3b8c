// A host that fails under a whole session: every host call in turn fails
// once, or fails for good from then on, with several host errors; and a host
// whose reads come back short, as when the file is cut between two calls.
// Each time the member that met the fault reports the host's error, nothing
// crashes, and the file holds only whole records, each either as it was or
// as the session wrote it.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "base/runtime_error.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/records_test_util.hpp"
#include "host/fault_env.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using records_testing::CityAge;
using records_testing::CityAgeRecord;
using records_testing::HeaderOf;

const std::string kPath = "db";
constexpr size_t kHeaderLen = 89;
constexpr size_t kRecordLen = 34;

const std::vector<std::string> kOriginal = {
    CityAgeRecord(0, "Paris", 1), CityAgeRecord(0, "Rome", 2), CityAgeRecord(0, "Oslo", 3),
    CityAgeRecord(0, "Lima", 4)};
const std::string kChanged = CityAgeRecord(0, "Changed", 2);
const std::string kAppended = CityAgeRecord(0, "Bonn", 5);

std::string OriginalFile() {
  std::string f = HeaderOf(CityAge());
  for (const std::string& r : kOriginal) f += r;
  return f;
}

// The file after the whole session: record 2 changed, record 5 appended.
std::string FinishedFile() {
  std::string f = HeaderOf(CityAge()) + kOriginal[0] + kChanged + kOriginal[2] + kOriginal[3];
  return f + kAppended;
}

void Set(Tessel& db, const char* name, Variant v) { db.put_Field(Variant(name), v); }

// The session, step by step: opening, every move, an overwrite, an append,
// the four finds, reads of the buffer, closing.
std::vector<std::function<void(Tessel&)>> Session() {
  return {
      [](Tessel& db) {
        std::string p = kPath;
        db.OpenDataBase(p);
      },
      [](Tessel& db) { db.MoveFirst(); },
      [](Tessel& db) { db.MoveNext(); },
      [](Tessel& db) { db.MoveLast(); },
      [](Tessel& db) { db.MovePrevious(); },
      [](Tessel& db) {
        int32_t two = 2;
        db.put_Record(two);
      },
      [](Tessel& db) { Set(db, "City", Variant("Changed")); },
      [](Tessel& db) { db.Update(); },
      [](Tessel& db) { db.AddNew(); },
      [](Tessel& db) {
        Set(db, "City", Variant("Bonn"));
        Set(db, "Age", Variant(int16_t{5}));
      },
      [](Tessel& db) { db.Update(); },
      [](Tessel& db) {
        std::string f = "City", c = "=";
        Variant item("Oslo");
        db.FindFirst(f, c, item);
      },
      [](Tessel& db) { db.FindNext(); },
      [](Tessel& db) {
        std::string f = "Age", c = ">";
        Variant item(int16_t{1});
        db.FindLast(f, c, item);
      },
      [](Tessel& db) { db.FindPrevious(); },
      [](Tessel& db) { (void)db.get_Field(Variant("City")); },
      [](Tessel& db) { (void)db.get_RecordCount(); },
      [](Tessel& db) { db.CloseDataBase(); },
  };
}

// Header unchanged, whole records only, each one as it was or as the session
// wrote it.
void ExpectSoundFile(const std::string& file) {
  ASSERT_GE(file.size(), kHeaderLen);
  EXPECT_EQ(file.substr(0, kHeaderLen), HeaderOf(CityAge()));
  ASSERT_EQ((file.size() - kHeaderLen) % kRecordLen, 0u) << "part of a record";
  const size_t records = (file.size() - kHeaderLen) / kRecordLen;
  ASSERT_TRUE(records == 4 || records == 5) << records;
  for (size_t i = 0; i < records; ++i) {
    const std::string r = file.substr(kHeaderLen + i * kRecordLen, kRecordLen);
    if (i == 4) {
      EXPECT_EQ(r, kAppended);
    } else if (i == 1) {
      EXPECT_TRUE(r == kOriginal[1] || r == kChanged) << records_testing::Hex(r);
    } else {
      EXPECT_EQ(r, kOriginal[i]) << "record " << i + 1;
    }
  }
}

struct FaultCase {
  const char* name;
  RuntimeErrc code;
  bool persistent;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SessionFaultRun : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SessionFaultRun, EveryFailingHostCallIsReportedAndLeavesASoundFile) {
  const FaultCase& fc = GetParam();
  const auto steps = Session();
  bool completed = false;
  for (int64_t n = 1; !completed && n < 2000; ++n) {
    SCOPED_TRACE("host call " + std::to_string(n));
    host::MemEnv mem;
    mem.PutFile(kPath, OriginalFile());
    host::FaultEnv fault(mem);
    std::optional<ErrorRecord> error;
    size_t failedStep = 0;
    {
      Tessel db(fault);
      fault.FailNth(n, fc.code, fc.persistent);
      for (size_t s = 0; s < steps.size() && !error; ++s) {
        try {
          steps[s](db);
        } catch (const Error& e) {
          error = e.record();
          failedStep = s;
        }
      }
      completed = !fault.fired();
      if (error) {
        EXPECT_TRUE(fault.fired()) << error->number << " " << error->description;
        // Opening finds a file it cannot probe missing; everything else
        // reports the host's own error.
        const bool probe = failedStep == 0 && error->number == 180;
        EXPECT_TRUE(error->number == static_cast<int32_t>(fc.code) || probe)
            << "step " << failedStep << " (" << fault.failed_operation() << "): "
            << error->number << " " << error->description;
      }
    }  // the object goes, closing what it holds, on a host that may still fail
    const std::string file = mem.Contents(kPath).value();
    ExpectSoundFile(file);
    if (!error) {
      // A fault that no caller saw was one a member may absorb (putting the
      // cursor back after a find, closing): the session did all it meant to.
      EXPECT_EQ(file, FinishedFile()) << "a fault in " << fault.failed_operation()
                                      << " was swallowed and work was lost";
    }
    EXPECT_EQ(mem.OpenCount(), 0u) << "a handle left open";
  }
  EXPECT_TRUE(completed) << "the session never ran to its end";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SessionFaultRun,
    ::testing::Values(FaultCase{"DeviceIoError", RuntimeErrc::kDeviceIoError, false},
                      FaultCase{"DiskFull", RuntimeErrc::kDiskFull, false},
                      FaultCase{"PermissionDenied", RuntimeErrc::kPermissionDenied, false},
                      FaultCase{"DeviceGoneForGood", RuntimeErrc::kDeviceIoError, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads that come back short: the host returns only the first `keep` bytes
// that lie in the file and zeros for the rest, as a file cut short between
// the record count and the read gives them.
class ShortReadEnv final : public host::Env {
 public:
  explicit ShortReadEnv(host::Env& inner) : inner_(inner) {}
  void CutReadsTo(std::optional<size_t> keep) { keep_ = keep; }

  host::Handle FreeHandle() override { return inner_.FreeHandle(); }
  uint16_t Attributes(const std::string& p) override { return inner_.Attributes(p); }
  void CreateProbe(host::Handle h, const std::string& p) override { inner_.CreateProbe(h, p); }
  void OpenForWriting(host::Handle h, const std::string& p) override { inner_.OpenForWriting(h, p); }
  void OpenShared(host::Handle h, const std::string& p) override { inner_.OpenShared(h, p); }
  size_t Read(host::Handle h, std::span<std::byte> out) override {
    return Cut(out, inner_.Read(h, out));
  }
  size_t ReadAt(host::Handle h, int64_t pos, std::span<std::byte> out) override {
    return Cut(out, inner_.ReadAt(h, pos, out));
  }
  void Write(host::Handle h, std::span<const std::byte> in) override { inner_.Write(h, in); }
  void WriteAt(host::Handle h, int64_t pos, std::span<const std::byte> in) override {
    inner_.WriteAt(h, pos, in);
  }
  int64_t Append(host::Handle h, std::span<const std::byte> in) override {
    return inner_.Append(h, in);
  }
  void OpenForReading(host::Handle h, const std::string& p) override { inner_.OpenForReading(h, p); }
  void OpenExclusive(host::Handle h, const std::string& p) override { inner_.OpenExclusive(h, p); }
  bool TakeBack(host::Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) override {
    return inner_.TakeBack(h, at, size, ours);
  }
  void Sync(host::Handle h) override { inner_.Sync(h); }
  void Replace(const std::string& from, const std::string& to, host::Handle holder) override {
    inner_.Replace(from, to, holder);
  }
  void Rename(const std::string& from, const std::string& to) override { inner_.Rename(from, to); }
  void Seek(host::Handle h, int64_t pos) override { inner_.Seek(h, pos); }
  int64_t Tell(host::Handle h) override { return inner_.Tell(h); }
  int64_t Length(host::Handle h) override { return inner_.Length(h); }
  void Truncate(host::Handle h, int64_t length) override { inner_.Truncate(h, length); }
  void Delete(const std::string& p) override { inner_.Delete(p); }
  void Close(host::Handle h) override { inner_.Close(h); }

 private:
  size_t Cut(std::span<std::byte> out, size_t present) {
    if (!keep_ || present <= *keep_) return present;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(*keep_), out.end(), std::byte{0});
    return *keep_;
  }

  host::Env& inner_;
  std::optional<size_t> keep_;
};

// Whatever a short read makes of a record, the read-only members never write,
// every failure is the object's own error, and a session on the same object
// goes on soundly once reads are whole again.
TEST(ShortReads, NoMemberWritesOrCrashesAndTheObjectRecovers) {
  for (size_t keep : {size_t{0}, size_t{1}, size_t{2}, size_t{17}, size_t{33}, size_t{35}}) {
    SCOPED_TRACE("reads keep " + std::to_string(keep) + " bytes");
    host::MemEnv mem;
    mem.PutFile(kPath, OriginalFile());
    ShortReadEnv env(mem);
    Tessel db(env);
    std::string p = kPath;
    db.OpenDataBase(p);
    env.CutReadsTo(keep);
    const std::vector<std::function<void(Tessel&)>> reads = {
        [](Tessel& d) { d.MoveFirst(); },
        [](Tessel& d) { d.MoveNext(); },
        [](Tessel& d) { d.MoveLast(); },
        [](Tessel& d) { d.MovePrevious(); },
        [](Tessel& d) {
          int32_t three = 3;
          d.put_Record(three);
        },
        [](Tessel& d) {
          std::string f = "City", c = "STARTLIKE";
          Variant item("O");
          d.FindFirst(f, c, item);
        },
        [](Tessel& d) { d.FindNext(); },
        [](Tessel& d) {
          std::string f = "Age", c = "<";
          Variant item(int16_t{3});
          d.FindLast(f, c, item);
        },
        [](Tessel& d) { d.FindPrevious(); },
    };
    for (const auto& read : reads) {
      try {
        read(db);
        const int32_t record = db.get_Record();
        EXPECT_GE(record, 1);
        EXPECT_LE(record, 4);
      } catch (const Error& e) {
        EXPECT_NE(e.number(), 0);
      }
    }
    EXPECT_EQ(mem.Contents(kPath).value(), OriginalFile()) << "a read-only member wrote";

    env.CutReadsTo(std::nullopt);
    int32_t three = 3;
    db.put_Record(three);
    EXPECT_EQ(db.get_Field(Variant("City")).text(), "Oslo");
    std::string f = "City", c = "=";
    Variant item("Lima");
    db.FindFirst(f, c, item);
    EXPECT_EQ(db.get_NoMatch(), 0);
    EXPECT_EQ(db.get_Record(), 4);
  }
}

// A record that was counted (or, for MovePrevious, lies before the current
// one) but comes back short is an error, never zeros and empty text shown as
// if someone had written them: the cursor, the flags and the buffer stay as
// they were. (MoveNext learns from the read itself whether a record follows,
// so a short read there is the end of the file.)
TEST(ShortReads, ACountedRecordThatIsNotAllThereIsAnError) {
  const std::vector<std::function<void(Tessel&)>> loads = {
      [](Tessel& d) { d.MoveFirst(); },
      [](Tessel& d) { d.MoveLast(); },
      [](Tessel& d) { d.MovePrevious(); },
      [](Tessel& d) {
        int32_t three = 3;
        d.put_Record(three);
      },
  };
  for (size_t which = 0; which < loads.size(); ++which) {
    SCOPED_TRACE("load " + std::to_string(which));
    host::MemEnv mem;
    mem.PutFile(kPath, OriginalFile());
    ShortReadEnv env(mem);
    Tessel db(env);
    std::string p = kPath;
    db.OpenDataBase(p);
    int32_t two = 2;
    db.put_Record(two);
    const Variant city = db.get_Field(Variant("City"));
    const int16_t bof = db.get_BOF(), eof = db.get_EOF();
    env.CutReadsTo(5);
    try {
      loads[which](db);
      ADD_FAILURE() << "a short record loaded without an error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), 62);
    }
    env.CutReadsTo(std::nullopt);
    EXPECT_EQ(db.get_Record(), 2);
    EXPECT_EQ(db.get_Field(Variant("City")), city);
    EXPECT_EQ(db.get_BOF(), bof);
    EXPECT_EQ(db.get_EOF(), eof);
  }
}

}  // namespace
}  // namespace tessel
