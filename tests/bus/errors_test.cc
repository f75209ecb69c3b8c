// Every error as a client nobody here wrote sees it: a python3-dbus client
// reads the D-Bus error and then the five fields from GetErrorInfo().
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "base/runtime_error.hpp"
#include "engine/errors/db_error.hpp"
#include "tests/bus/private_bus.hpp"

namespace tessel::testing {
namespace {

// An empty field between tabs is kept, but one after a final tab is not: "a\t\t0" gives three
// fields, "a\t" only one. An empty help file therefore still counts, because the context follows
// it.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) out.push_back(field);
  return out;
}

// The bus error name and the record are held separately because the client gets them by separate
// routes, and each is checked by itself.
struct Expected {
  const char* error;  // the D-Bus error name
  DbErrorCode code;   // the record GetErrorInfo() returns
};

// The refusals that run no member leave the record of a new object.
struct Refusal {
  // No code here: the record is expected to hold number 0 and empty texts, whatever the refusal.
  const char* error;
};

// The script runs as a separate process on the private bus and prints one line per case: case
// name, error name, message, then number, source, description, help file and help context. Each
// line is looked up by its case name, so the order of the cases does not matter.
TEST(ErrorsFromPython, EveryErrorArrivesWithItsFiveFields) {
  PrivateBus bus;
  const ProcessResult r = RunProcess(
      {TESSEL_PYTHON, std::string(TESSEL_BUS_TEST_SCRIPTS) + "/errors_client.py", bus.address(),
       bus.folder().string()});
  // Fatal, because the output of a script that broke off is not worth comparing; its text is shown
  // instead.
  ASSERT_EQ(r.exitCode, 0) << r.output;

  const std::map<std::string, Expected> members = {
      {"new_typed", {"TesselServer16.Error.N220", DbErrorCode::DatabaseNotOpen}},
      {"new_invoke", {"TesselServer16.Error.N220", DbErrorCode::DatabaseNotOpen}},
      {"invoke_field_index", {"TesselServer16.Error.N300", DbErrorCode::InvalidFieldIndex}},
      {"name_too_long", {"TesselServer16.Error.N100", DbErrorCode::FieldNameTooLong}},
      {"numeric_name", {"TesselServer16.Error.N240", DbErrorCode::InvalidFieldName}},
      {"bad_type", {"TesselServer16.Error.N110", DbErrorCode::InvalidFieldType}},
      {"bad_size", {"TesselServer16.Error.N120", DbErrorCode::InvalidFieldSize}},
      {"bad_database_name", {"TesselServer16.Error.N140", DbErrorCode::InvalidDatabaseName}},
      {"already_exists", {"TesselServer16.Error.N160", DbErrorCode::DatabaseAlreadyExists}},
      {"does_not_exist", {"TesselServer16.Error.N180", DbErrorCode::DatabaseDoesNotExist}},
      {"field_index", {"TesselServer16.Error.N300", DbErrorCode::InvalidFieldIndex}},
      {"record_number", {"TesselServer16.Error.N210", DbErrorCode::InvalidRecordNumber}},
      {"field_name", {"TesselServer16.Error.N240", DbErrorCode::InvalidFieldName}},
      {"comparison", {"TesselServer16.Error.N260", DbErrorCode::InvalidComparisonType}},
      {"no_find", {"TesselServer16.Error.N280", DbErrorCode::NoFindFirstOrFindLast}},
      {"field_information", {"TesselServer16.Error.N310", DbErrorCode::InvalidFieldInformation}},
  };
  const std::map<std::string, Refusal> refusals = {
      {"type_mismatch", {"TesselServer16.Error.TypeMismatch"}},
      {"unknown_name", {"TesselServer16.Error.UnknownName"}},
      {"access_denied", {"org.freedesktop.DBus.Error.AccessDenied"}},
  };

  std::istringstream lines(r.output);
  std::string line;
  size_t seen = 0;
  while (std::getline(lines, line)) {
    const auto f = SplitTabs(line);
    ASSERT_GE(f.size(), 2u) << line;
    const std::string& name = f[0];
    // Everything up to f[7] is indexed below, so a line of another length must stop the test here.
    ASSERT_EQ(f.size(), 8u) << line;
    ++seen;
    if (auto m = members.find(name); m != members.end()) {
      const int32_t n = static_cast<int32_t>(m->second.code);
      const std::string description(DbErrorDescription(m->second.code));
      EXPECT_EQ(f[1], m->second.error) << name;
      EXPECT_EQ(f[2], description) << name << ": the message is the description";
      EXPECT_EQ(f[3], std::to_string(n)) << name;
      // The source is the same text for each of these cases, including those that have nothing to
      // do with adding a field.
      EXPECT_EQ(f[4], "Tessel.AddField") << name;
      EXPECT_EQ(f[5], description) << name;
      EXPECT_EQ(f[6], "tessel.Hlp") << name;
      // The help context is 2000 plus the number, so error 220 arrives with "2220".
      EXPECT_EQ(f[7], std::to_string(2000 + n)) << name;
    } else if (name == "open_failure") {
      // A host failure inside the open: the host's number, the open's own
      // description, and no help file or context.
      const int32_t n = static_cast<int32_t>(RuntimeErrc::kInputPastEndOfFile);
      // The number comes from the runtime's error codes, not from DbErrorCode, so this case cannot
      // sit in the table above.
      EXPECT_EQ(f[1], "TesselServer16.Error.N" + std::to_string(n));
      EXPECT_EQ(f[2], "Unknown Error Opening Database");
      EXPECT_EQ(f[3], std::to_string(n));
      EXPECT_EQ(f[4], "Tessel.AddField");
      EXPECT_EQ(f[5], "Unknown Error Opening Database");
      EXPECT_EQ(f[6], "");
      EXPECT_EQ(f[7], "0");
    } else if (auto x = refusals.find(name); x != refusals.end()) {
      EXPECT_EQ(f[1], x->second.error) << name;
      // Nothing of the object ran: its record is still the empty one.
      EXPECT_EQ(f[3], "0") << name;
      EXPECT_EQ(f[5], "") << name;
      EXPECT_EQ(f[7], "0") << name;
    } else {
      // Not fatal, so the remaining lines are still checked.
      ADD_FAILURE() << "unexpected case " << line;
    }
  }
  // 16 members, 3 refusals and open_failure make 20 lines. Without this count, a script that left
  // out a case would pass.
  EXPECT_EQ(seen, members.size() + refusals.size() + 1) << r.output;
}

}  // namespace
}  // namespace tessel::testing
