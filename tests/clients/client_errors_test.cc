// The errors a client sees: a member's error as tessel::Error with the whole
// record (the same whether raised through a typed entry or through Invoke),
// the dispatch layer's refusals and the bus's own as BusError.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tessel/client.hpp"
#include "engine/errors/db_error.hpp"
#include "tests/clients/client_bus.hpp"

namespace tessel::client {
namespace {

// Googletest builds a new fixture for each test, so each has a bus and folder of its own, and the
// environment already points there when the test body creates its first object.
class ClientErrors : public ::testing::Test {
 protected:
  

  // An object with the one-field database `name` open.
  Tessel OpenedDatabase(const std::string& name) {
    Tessel db = CreateObject("TesselServer16.tessel");
    db.StartCreate();
    // The arguments are named variables because the typed members can write back through them, as
    // AddField does with a width.
    std::string field = "City";
    int16_t type = 10, width = 20, overwrite = 0;
    db.AddField(field, type, width);
    std::string path = (bus_.folder() / name).string();
    db.CreateDataBase(path, overwrite);
    db.OpenDataBase(path);
    return db;
  }

  // Being a fixture member, the bus outlives the proxies that are local to a test body, so they
  // can still release their instances through it.
  testing::ClientBus bus_;
};

// The source is "Tessel.AddField" whichever member failed, and the help context follows from the
// number: 220 gives 2220.
ErrorRecord Expected(DbErrorCode code) {
  const auto number = static_cast<int32_t>(code);
  return {number, "Tessel.AddField", std::string(DbErrorDescription(code)), "tessel.Hlp",
          2000 + number};
}

// The two callables must make the same call with the same values, since both are checked against
// the one record built from `code`.
struct MemberErrorCase {
  const char* what;
  DbErrorCode code;
  bool open;  // on an object with a database open
  std::function<void(Tessel&)> typed;
  std::function<void(Tessel&)> late_bound;
};

const MemberErrorCase kMemberErrors[] = {
    {"DatabaseName with nothing open", DbErrorCode::DatabaseNotOpen, false,
     [](Tessel& db) { db.DatabaseName(); },
     [](Tessel& db) {
       std::vector<Variant> none;
       db.Invoke("DatabaseName", kMethod, none);
     }},
    {"OpenDataBase of a missing file", DbErrorCode::DatabaseDoesNotExist, false,
     [](Tessel& db) {
       // An absolute path, which the client sends as it stands, so the current folder has no part
       // in the result.
       std::string path = "/nonexistent/tessel/missing.tdb";
       db.OpenDataBase(path);
     },
     [](Tessel& db) {
       std::vector<Variant> args{Variant("/nonexistent/tessel/missing.tdb")};
       db.Invoke("OpenDataBase", kMethod, args);
     }},
    {"Record beyond the last", DbErrorCode::InvalidRecordNumber, true,
     [](Tessel& db) {
       // OpenedDatabase adds no records, so 99 lies beyond the end.
       int32_t n = 99;
       db.put_Record(n);
     },
     [](Tessel& db) {
       std::vector<Variant> args{Variant(int32_t{99})};
       db.Invoke("Record", kPropertyPut, args);
     }},
    {"FieldName of an unknown index", DbErrorCode::InvalidFieldIndex, true,
     [](Tessel& db) {
       // The open database has two fields, the built-in Deleted at 1 and City at 2, so 9 names
       // none.
       int16_t index = 9;
       db.FieldName(index);
     },
     [](Tessel& db) {
       std::vector<Variant> args{Variant(int16_t{9})};
       db.Invoke("FieldName", kMethod, args);
     }},
};

TEST_F(ClientErrors, MemberErrorsCarryTheWholeRecordBothWays) {
  // Numbers the database files. Only cases with an open database use it up, so the two such cases,
  // run both ways, make e0.tdb to e3.tdb and none meets an existing file with overwrite at 0.
  int n = 0;
  for (const MemberErrorCase& c : kMemberErrors) {
    for (const auto* call : {&c.typed, &c.late_bound}) {
      // A new object for every call: a record left by the previous call could otherwise satisfy
      // the GetErrorInfo check below.
      Tessel db = c.open ? OpenedDatabase("e" + std::to_string(n++) + ".tdb")
                         : CreateObject("TesselServer16.tessel");
      try {
        (*call)(db);
        // ADD_FAILURE records the failure and carries on with the remaining cases, where FAIL
        // would leave the test.
        ADD_FAILURE() << c.what << ": no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.record(), Expected(c.code)) << c.what;
        EXPECT_EQ(db.GetErrorInfo(), e.record()) << c.what;  // still the instance's record
      }
    }
  }
}

// Literal values are used here because Expected takes its description from DbErrorDescription: a
// changed text would change both sides of the test above and go unnoticed there.
TEST_F(ClientErrors, TheRecordPinsTheCatalogueTexts) {
  Tessel db = CreateObject("TesselServer16.tessel");
  EXPECT_EQ(db.GetErrorInfo(), ErrorRecord{});  // nothing raised yet
  try {
    db.FieldCount();
    FAIL() << "FieldCount with nothing open";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 220);
    EXPECT_EQ(e.source(), "Tessel.AddField");
    EXPECT_EQ(e.description(), "Database Not Open");
    EXPECT_EQ(e.helpFile(), "tessel.Hlp");
    EXPECT_EQ(e.helpContext(), 2220);
  }
}

// Holds a call the dispatch layer must turn down and, in `error`, the D-Bus error name it must
// answer with.
struct RefusalCase {
  const char* what;
  const char* member;
  uint16_t kind;
  std::vector<Variant> args;
  const char* error;
};

TEST_F(ClientErrors, DispatchRefusalsAreBusErrorsAndRunNothing) {
  const RefusalCase cases[] = {
      {"unknown name", "NoSuchMember", kMethod, {}, "TesselServer16.Error.UnknownName"},
      {"too few arguments", "FieldName", kMethod, {}, "TesselServer16.Error.BadParamCount"},
      {"argument that does not convert", "FieldName", kMethod, {Variant("twelve")},
       "TesselServer16.Error.TypeMismatch"},
      {"assignment of a read-only property", "RecordCount", kPropertyPut,
       {Variant(int16_t{5})}, "TesselServer16.Error.MemberNotFound"},
  };
  Tessel db = CreateObject("TesselServer16.tessel");
  for (const RefusalCase& c : cases) {
    // Invoke takes the vector by reference and may write to it, so it gets a copy and c.args stays
    // as the reference for the comparison below.
    std::vector<Variant> args = c.args;
    try {
      db.Invoke(c.member, c.kind, args);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const BusError& e) {
      EXPECT_EQ(e.name(), c.error) << c.what;
    }
    EXPECT_EQ(args, c.args) << c.what;                    // nothing written back
    EXPECT_EQ(db.GetErrorInfo(), ErrorRecord{}) << c.what;  // no member ran
  }
}

TEST_F(ClientErrors, AnotherConnectionIsDeniedTheInstance) {
  Tessel mine = CreateObject("TesselServer16.tessel");
  // Built directly from the path of `mine` but over another connection, so only the caller
  // differs, not the object addressed.
  Tessel theirs(Connection::Session(), "TesselServer16.tessel", mine.path());
  try {
    theirs.FieldCount();
    FAIL() << "a second connection reached the instance";
  } catch (const BusError& e) {
    EXPECT_EQ(e.name(), "org.freedesktop.DBus.Error.AccessDenied");
  }
  // The member's own error 220, rather than a BusError, shows that the owner's call still reaches
  // the instance after the refused one.
  try {
    mine.FieldCount();  // still ours, still with nothing open
    FAIL() << "FieldCount with nothing open";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 220);
  }
}

TEST_F(ClientErrors, TheInstanceIsReleasedWithItsProxy) {
  auto connection = Connection::Session();
  // Keeps the server process alive, so the released path is not reused by
  // a fresh process.
  Tessel keeper = CreateObject("TesselServer16.tessel", connection);
  // Declared outside the block, since the path is needed after the proxy that knew it is gone.
  std::string path;
  {
    Tessel db = CreateObject("TesselServer16.tessel", connection);
    path = db.path();
    // Shows that the instance answers before its release, so the later UnknownObject comes from
    // the release.
    db.StartCreate();
  }
  // Uses the connection that owned the instance; with another one the answer could be AccessDenied
  // and prove nothing about the release.
  Tessel stale(connection, "TesselServer16.tessel", path);
  try {
    stale.StartCreate();
    FAIL() << "the released instance still answers";
  } catch (const BusError& e) {
    EXPECT_EQ(e.name(), "org.freedesktop.DBus.Error.UnknownObject");
  }
  keeper.StartCreate();  // the other instance is untouched
}

}  // namespace
}  // namespace tessel::client
