// Count-down fault runs: the 1st host call of CreateDataBase or OpenDataBase
// fails, then the 2nd, and so on until a run completes. Every failed run must
// end in the right error with no database open and no handle left behind,
// and must never lose or garble a file: an overwrite leaves the old database
// whole until the new one replaces it.
#include <string>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"
#include "engine/testing/expect_error.hpp"
#include "host/fault_env.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using testing::CatalogueError;
using testing::CityAgeHeader;
using testing::HeaderOf;
using testing::HostError;

// A transient fault fails one call; a persistent one every call from there
// on, the clean-up included.
struct Fault {
  RuntimeErrc code;
  const char* description;
  bool persistent;
};
constexpr Fault kFaults[] = {{RuntimeErrc::kDiskFull, "Disk full", false},
                             {RuntimeErrc::kPermissionDenied, "Permission denied", false},
                             {RuntimeErrc::kDeviceIoError, "Device I/O error", true}};

struct CreateScenario {
  const char* name;
  bool existing;     // a database already has the target path
  bool other_open;   // the object has another database open
  friend void PrintTo(const CreateScenario& s, std::ostream* os) { *os << s.name; }
};

class CreateFaultRun : public ::testing::TestWithParam<CreateScenario> {};

TEST_P(CreateFaultRun, EveryFailingHostCallEndsCleanly) {
  const CreateScenario s = GetParam();
  const std::string old = HeaderOf({{"Old", 4, 0}}) + std::string(4 * 6, 'r');
  // With another database open the definition is that database's own
  // catalogue, Deleted field included, written after a second Deleted.
  const std::string want =
      s.other_open ? HeaderOf({{"Deleted", 3, 0}, {"Old", 4, 0}}) : CityAgeHeader();
  for (const Fault& fault : kFaults) {
    bool completed = false;
    for (int64_t n = 1; !completed; ++n) {
      ASSERT_LT(n, 100) << "the run never completes";
      host::MemEnv mem;
      if (s.existing) mem.PutFile("db", old);
      mem.PutFile("other", old);
      host::FaultEnv env(mem);
      Tessel db(env);
      if (s.other_open) {
        std::string other = "other";
        db.OpenDataBase(other);
      } else {
        db.StartCreate();
        std::string city = "City", age = "Age";
        int16_t text = 10, width = 30, integer = 3, zero = 0;
        db.AddField(city, text, width);
        db.AddField(age, integer, zero);
      }
      env.FailNth(n, fault.code, fault.persistent);
      std::string path = "db";
      int16_t overwrite = 1;
      ErrorRecord got;
      try {
        db.CreateDataBase(path, overwrite);
      } catch (const Error& e) {
        got = e.record();
      }
      const std::string where = std::string(s.name) + ", call " + std::to_string(n) + " (" +
                                env.failed_operation() + (fault.persistent ? ", on)" : ")");
      completed = !env.fired();
      env.FailNth(0);  // the checks below use the host too
      EXPECT_FALSE(testing::IsOpen(db)) << where;
      EXPECT_EQ(mem.OpenCount(), 0u) << where;
      const auto file = mem.Contents("db");
      if (got.number == 0) {
        EXPECT_EQ(file, want) << where;
      } else if (got.number == 140) {
        // The name test absorbed the failure: raised before anything was
        // deleted or written.
        EXPECT_EQ(got, CatalogueError(140, "Invalid Database Name")) << where;
        EXPECT_EQ(file, s.existing ? std::optional(old) : std::nullopt) << where;
      } else {
        // Any other failure reaches the caller as the host raised it.
        EXPECT_EQ(got, HostError(static_cast<int32_t>(fault.code), fault.description)) << where;
        if (s.existing) {
          // The new file is built beside the old one and renamed over it:
          // the old database is there, whole, until the new one is (a close
          // failing after the rename is still reported).
          EXPECT_TRUE(file == old || file == want) << where;
          if (file == want) EXPECT_NE(where.find("(Close"), std::string::npos) << where;
        } else if (file) {
          // A new file's header cut short, never anything else.
          EXPECT_EQ(want.substr(0, file->size()), *file) << where;
        }
      }
      // The file built beside is removed again, unless the host refused
      // even that.
      if (!fault.persistent) EXPECT_EQ(mem.Contents("db.tessel-new"), std::nullopt) << where;
      EXPECT_EQ(mem.Contents("other"), old) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CreateFaultRun,
                         ::testing::Values(CreateScenario{"new file", false, false},
                                           CreateScenario{"over a file", true, false},
                                           CreateScenario{"while open", true, true}),
                         [](const auto& info) {
                           return std::string(info.index == 0   ? "NewFile"
                                              : info.index == 1 ? "OverAFile"
                                                                : "WhileOpen");
                         });

class OpenFaultRun : public ::testing::TestWithParam<bool> {};

TEST_P(OpenFaultRun, EveryFailingHostCallEndsCleanly) {
  const bool other_open = GetParam();
  for (const Fault& fault : kFaults) {
    bool completed = false;
    for (int64_t n = 1; !completed; ++n) {
      ASSERT_LT(n, 100) << "the run never completes";
      host::MemEnv mem;
      mem.PutFile("db", CityAgeHeader() + std::string(2 * 34, 'r'));
      mem.PutFile("other", HeaderOf({{"X", 4, 0}}));
      host::FaultEnv env(mem);
      Tessel db(env);
      if (other_open) {
        std::string other = "other";
        db.OpenDataBase(other);
      }
      env.FailNth(n, fault.code, fault.persistent);
      std::string path = "db";
      ErrorRecord got;
      try {
        db.OpenDataBase(path);
      } catch (const Error& e) {
        got = e.record();
      }
      const std::string where = "call " + std::to_string(n) + " (" + env.failed_operation() +
                                (fault.persistent ? ", on)" : ")");
      completed = !env.fired();
      env.FailNth(0);  // the checks below use the host too
      if (got.number == 0) {
        EXPECT_EQ(db.FieldCount(), 3) << where;
        EXPECT_EQ(db.get_RecordCount(), 2) << where;
        EXPECT_EQ(mem.OpenCount(), 1u) << where;
        continue;
      }
      if (got.number == 180) {
        // FileExists absorbed the failure.
        EXPECT_EQ(got, CatalogueError(180, "Database Does Not Exist")) << where;
      } else {
        EXPECT_EQ(got, HostError(static_cast<int32_t>(fault.code), "Unknown Error Opening Database"))
            << where;
      }
      EXPECT_FALSE(testing::IsOpen(db)) << where;
      EXPECT_EQ(mem.OpenCount(), 0u) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, OpenFaultRun, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "WhileAnotherIsOpen" : "FromClosed");
});

}  // namespace
}  // namespace tessel
