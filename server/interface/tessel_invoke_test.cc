// The `tessel` object driven through Invoke, as a late-bound client drives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/runtime_error.hpp"
#include "host/fault_env.hpp"
#include "host/mem_env.hpp"
#include "server/interface/checked_in_ids_for_tests.hpp"
#include "server/interface/tessel_interface.hpp"

namespace tessel {

// Readable failure messages: subtype and text form.
void PrintTo(const Variant& v, std::ostream* os) {
  *os << "Variant(" << static_cast<int>(v.type()) << ", \"";
  try {
    *os << v.ToText();
  } catch (const Error&) {
    *os << "?";
  }
  *os << "\")";
}

namespace server {
namespace {

using dispatch::DispId;
using dispatch::InvokeResult;
using dispatch::InvokeStatus;


Variant I2(int v) { return Variant(static_cast<int16_t>(v)); }
Variant I4(int v) { return Variant(static_cast<int32_t>(v)); }

// An object on an in-memory host, with the calls a client makes.
class Client {
 public:
  explicit Client(host::Env& env) : object_(env) {}

  InvokeResult Call(DispId id, uint16_t flags, std::vector<Variant>& args) {
    return InvokeTessel(object_, id, flags, args);
  }
  InvokeResult Call(DispId id, uint16_t flags, std::vector<Variant>&& args = {}) {
    return Call(id, flags, args);
  }
  // A call that must succeed; its result.
  Variant Must(DispId id, uint16_t flags, std::vector<Variant> args = {}) {
    const InvokeResult r = Call(id, flags, args);
    EXPECT_TRUE(r.ok()) << std::hex << id << ": status " << static_cast<int>(r.status) << " "
                        << r.error.number << " " << r.error.description;
    return r.result;
  }

  // City text(20), Age 16-bit; records Paris/30, Rome/40, Oslo/50; open.
  void MakeCities() {
    Must(kStartCreate, kM);
    Must(kAddField, kM, {Variant("City"), I2(10), I2(20)});
    Must(kAddField, kM, {Variant("Age"), I2(3), I2(0)});
    Must(kCreateDataBase, kM, {Variant("cities.tdb"), I2(0)});
    Must(kOpenDataBase, kM, {Variant("cities.tdb")});
    for (auto [city, age] : {std::pair{"Paris", 30}, {"Rome", 40}, {"Oslo", 50}}) {
      Must(kAddNew, kM);
      Must(kField, kP, {Variant("City"), Variant(city)});
      Must(kField, kP, {Variant("Age"), I2(age)});
      EXPECT_EQ(Must(kUpdate, kM), I2(0));
    }
  }

  // Everything a client can read of the object's state.
  std::vector<Variant> Snapshot() {
    std::vector<Variant> s;
    for (DispId id : {kBOF, kEOF, kRecordCount, kNoMatch, kRecord}) s.push_back(Must(id, kG));
    s.push_back(Must(kDatabaseName, kM));
    s.push_back(Must(kField, kG, {Variant("City")}));
    s.push_back(Must(kField, kG, {Variant("Age")}));
    return s;
  }

 private:
  Tessel object_;
};

void ExpectCatalogueError(const InvokeResult& r, int32_t number) {
  ASSERT_EQ(r.status, InvokeStatus::kException) << "expected error " << number;
  EXPECT_EQ(r.error.number, number);
  EXPECT_EQ(r.error.source, "Tessel.AddField");
  EXPECT_EQ(r.error.helpFile, "tessel.Hlp");
  EXPECT_EQ(r.error.helpContext, 2000 + number);
}

TEST(TesselInvoke, EveryGuardedEntryRaises220OnANewObject) {
  struct Row {
    const char* entry;
    DispId id;
    uint16_t flags;
    std::vector<Variant> args;
  };
  std::vector<Row> rows = {
      {"BOF", kBOF, kG, {}},
      {"EOF", kEOF, kG, {}},
      {"NoMatch", kNoMatch, kG, {}},
      {"RecordCount", kRecordCount, kG, {}},
      {"Record read", kRecord, kG, {}},
      {"Record assignment", kRecord, kP, {I4(1)}},
      {"DatabaseName", kDatabaseName, kM, {}},
      {"FieldCount", kFieldCount, kM, {}},
      {"FieldName", kFieldName, kM, {I2(99)}},
      {"FieldType", kFieldType, kM, {I2(1)}},
      {"FieldLength", kFieldLength, kM, {I2(0)}},
      {"AddNew", kAddNew, kM, {}},
      {"MoveFirst", kMoveFirst, kM, {}},
      {"MoveNext", kMoveNext, kM, {}},
      {"MovePrevious", kMovePrevious, kM, {}},
      {"MoveLast", kMoveLast, kM, {}},
      {"Field read", kField, kG, {Variant("City")}},
      {"Field assignment", kField, kP, {I2(1), Variant("x")}},
      {"Update", kUpdate, kM, {}},
      {"FindFirst", kFindFirst, kM, {Variant("City"), Variant("="), Variant("Paris")}},
      {"FindNext", kFindNext, kM, {}},
      {"FindPrevious", kFindPrevious, kM, {}},
      {"FindLast", kFindLast, kM, {Variant("Nope"), Variant("bogus"), Variant()}},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.entry);
    host::MemEnv env;
    Client client(env);
    const std::vector<Variant> before = row.args;
    ExpectCatalogueError(client.Call(row.id, row.flags, row.args), 220);
    EXPECT_EQ(client.Call(row.id, row.flags, row.args).error.description, "Database Not Open");
    EXPECT_EQ(row.args, before);
  }
}

TEST(TesselInvoke, AssigningAReadOnlyPropertyIsRefusedAsNoSuchMember) {
  host::MemEnv env;
  Client fresh(env);
  Client open(env);
  open.MakeCities();
  open.Must(kRecord, kP, {I4(2)});
  open.Must(kFindFirst, kM, {Variant("City"), Variant("="), Variant("Nowhere")});
  const std::vector<Variant> before = open.Snapshot();
  for (DispId id : {kBOF, kEOF, kRecordCount, kNoMatch}) {
    for (Client* c : {&fresh, &open}) {
      std::vector<Variant> args = {I2(-1)};
      const InvokeResult r = c->Call(id, kP, args);
      EXPECT_EQ(r.status, InvokeStatus::kMemberNotFound) << std::hex << id;
      EXPECT_EQ(args, std::vector<Variant>{I2(-1)});
    }
  }
  EXPECT_EQ(open.Snapshot(), before);
  // A fresh object stays without a database: the refusal ran nothing.
  ExpectCatalogueError(fresh.Call(kDatabaseName, kM), 220);
}

TEST(TesselInvoke, AnArgumentThatDoesNotConvertRunsNothing) {
  host::MemEnv env;
  Client client(env);
  client.MakeCities();
  client.Must(kRecord, kP, {I4(2)});
  const std::vector<Variant> before = client.Snapshot();

  // OpenDataBase would close the open database first; refused, it does not.
  std::vector<Variant> args = {Variant::Null()};
  InvokeResult r = client.Call(kOpenDataBase, kM, args);
  EXPECT_EQ(r.status, InvokeStatus::kTypeMismatch);
  EXPECT_EQ(r.badArgument, 0);
  args = {Variant("two")};
  EXPECT_EQ(client.Call(kRecord, kP, args).status, InvokeStatus::kTypeMismatch);
  EXPECT_EQ(client.Call(kFindFirst, kM, {Variant("City"), Variant::Null(), Variant("Rome")}).status,
            InvokeStatus::kTypeMismatch);
  EXPECT_EQ(client.Call(kFieldName, kM, {I4(70000)}).status, InvokeStatus::kTypeMismatch);
  EXPECT_EQ(client.Snapshot(), before);

  // A wrong count is refused the same way.
  EXPECT_EQ(client.Call(kCloseDataBase, kM, {I2(1)}).status, InvokeStatus::kBadParamCount);
  EXPECT_EQ(client.Snapshot(), before);
}

TEST(TesselInvoke, ArgumentsConvertToTheDeclaredTypes) {
  host::MemEnv env;
  Client client(env);
  client.MakeCities();
  // Text and 32-bit values for 16-bit and 32-bit parameters.
  std::vector<Variant> args = {Variant("2")};
  EXPECT_EQ(client.Call(kFieldType, kM, args).result, I2(10));
  EXPECT_EQ(args[0], I2(2)) << "a by-reference argument comes back in its declared type";
  client.Must(kRecord, kP, {Variant("3")});
  EXPECT_EQ(client.Must(kRecord, kG), I4(3));
  EXPECT_EQ(client.Must(kFieldCount, kM | kG), I2(3));
}

TEST(TesselInvoke, AddFieldHandsBackTheLengthItKept) {
  struct Row {
    int type;
    Variant lengthIn;
    Variant lengthOut;
  } rows[] = {
      {3, I2(8), I2(0)},
      {4, I2(8), I2(0)},
      {8, I2(8), I2(0)},
      {10, I2(8), I2(8)},
      {10, Variant("12"), I2(12)},
  };
  for (const Row& row : rows) {
    host::MemEnv env;
    Client client(env);
    client.Must(kStartCreate, kM);
    std::vector<Variant> args = {Variant("Name"), I2(row.type), row.lengthIn};
    ASSERT_TRUE(client.Call(kAddField, kM, args).ok()) << row.type;
    EXPECT_EQ(args, (std::vector<Variant>{Variant("Name"), I2(row.type), row.lengthOut})) << row.type;
  }
}

TEST(TesselInvoke, UpdateAndFindLastReturnZero) {
  host::MemEnv env;
  Client client(env);
  client.MakeCities();  // checks Update's result on every append
  EXPECT_EQ(client.Must(kFindLast, kM, {Variant("City"), Variant("="), Variant("Rome")}), I2(0));
  EXPECT_EQ(client.Must(kRecord, kG), I4(2));
  EXPECT_EQ(client.Must(kFindLast, kM, {Variant("City"), Variant("="), Variant("Nowhere")}), I2(0));
  EXPECT_EQ(client.Must(kNoMatch, kG), I2(-1));
}

TEST(TesselInvoke, CatalogueErrorsCarryTheCommonSourceWhicheverMemberRaises) {
  host::MemEnv env;
  Client client(env);
  client.MakeCities();
  struct Row {
    const char* what;
    DispId id;
    uint16_t flags;
    std::vector<Variant> args;
    int32_t number;
  };
  std::vector<Row> rows = {
      {"FieldName above the catalogue", kFieldName, kM, {I2(9)}, 300},
      {"Record 0", kRecord, kP, {I4(0)}, 210},
      {"Record past the count", kRecord, kP, {I4(4)}, 210},
      {"Field of no such name", kField, kG, {Variant("Nope")}, 240},
      {"Field value that does not fit", kField, kP, {Variant("Age"), Variant("old")}, 310},
      {"FindFirst with a bad comparison", kFindFirst, kM, {Variant("City"), Variant("~"), Variant("x")}, 260},
      {"FindNext with no find context", kFindNext, kM, {}, 280},
      {"CreateDataBase over an existing file", kCreateDataBase, kM, {Variant("cities.tdb"), I2(0)}, 160},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.what);
    ExpectCatalogueError(client.Call(row.id, row.flags, row.args), row.number);
  }
}

// A host failure at any step of a member, its inner calls on the object's own
// interface included, reaches the client with the host's own number and
// description and the common source; nothing is added or changed.
TEST(TesselInvoke, HostFailuresPassThroughUnchangedIncludingInnerCalls) {
  struct Row {
    const char* what;
    DispId id;
    std::vector<Variant> args;
  };
  const std::vector<Row> rows = {
      {"MoveNext", kMoveNext, {}},
      {"MovePrevious", kMovePrevious, {}},
      {"FindFirst", kFindFirst, {Variant("City"), Variant("="), Variant("Oslo")}},
      {"FindLast", kFindLast, {Variant("City"), Variant("="), Variant("Paris")}},
      {"FindNext", kFindNext, {}},
  };
  const ErrorRecord host_error{static_cast<int32_t>(RuntimeErrc::kDeviceIoError), "Tessel.AddField",
                               "Device I/O error", "", 0};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int failures = 0;
    for (int64_t n = 1;; ++n) {
      host::MemEnv mem;
      host::FaultEnv env(mem);
      Client client(env);
      client.MakeCities();
      client.Must(kRecord, kP, {I4(2)});
      client.Must(kFindFirst, kM, {Variant("City"), Variant("="), Variant("Rome")});
      env.FailNth(n);
      std::vector<Variant> args = row.args;
      const InvokeResult r = client.Call(row.id, kM, args);
      if (!env.fired()) {
        EXPECT_TRUE(r.ok());
        break;
      }
      // Whether a member absorbs a given failure (the find operations put
      // the cursor back after a scan, and a failure there is repaired by the
      // Record assignment that follows) is the member's own matter; what
      // reaches the client must be the host's record as it was.
      if (r.ok()) continue;
      ++failures;
      ASSERT_EQ(r.status, InvokeStatus::kException) << "failing call " << n << " " << env.failed_operation();
      EXPECT_EQ(r.error, host_error) << "failing call " << n << " " << env.failed_operation();
    }
    EXPECT_GT(failures, 0);
  }
}

// OpenDataBase catches host failures while it reads the file and raises them
// again under its own description; a failure inside its existence test reads
// as a file that does not exist. Either way the source is the common one.
TEST(TesselInvoke, OpenDataBaseFailuresCarryTheCommonSource) {
  int caught = 0;
  for (int64_t n = 1;; ++n) {
    host::MemEnv mem;
    host::FaultEnv env(mem);
    Client maker(env);
    maker.MakeCities();
    Client client(env);
    env.FailNth(n);
    const InvokeResult r = client.Call(kOpenDataBase, kM, {Variant("cities.tdb")});
    if (!env.fired()) {
      EXPECT_TRUE(r.ok());
      break;
    }
    ASSERT_EQ(r.status, InvokeStatus::kException) << "failing call " << n;
    EXPECT_EQ(r.error.source, "Tessel.AddField") << "failing call " << n;
    if (r.error.number == 180) {
      ExpectCatalogueError(r, 180);
    } else {
      ++caught;
      EXPECT_EQ(r.error.number, static_cast<int32_t>(RuntimeErrc::kDeviceIoError)) << n;
      EXPECT_EQ(r.error.description, "Unknown Error Opening Database") << n;
    }
  }
  EXPECT_GT(caught, 0);
}

}  // namespace
}  // namespace server
}  // namespace tessel
