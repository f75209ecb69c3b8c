// The Python client on python3-dbus against the real server: its example
// session, and its own tests, each run on this test's private bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/clients/client_bus.hpp"

namespace tessel::client {
namespace {

class PythonClient : public ::testing::Test {
 protected:
  // Runs Debian's python3 (which has python3-dbus) with the client on its path.
  static testing::ProcessResult Python(std::vector<std::string> args) {
    args.insert(args.begin(), TESSEL_PYTHON);
    return testing::RunProcess(args, {{"PYTHONPATH", TESSEL_PYTHON_CLIENT_DIR},
                                      {"PYTHONDONTWRITEBYTECODE", "1"}});
  }
  testing::ClientBus bus_;
};

TEST_F(PythonClient, ExampleRunsAWholeSession) {
  const std::string db = (bus_.folder() / "cities.tdb").string();
  const testing::ProcessResult run = Python({TESSEL_PYTHON_CLIENT_DIR "/examples/session.py", db});
  const std::string& out = run.output;
  ASSERT_EQ(run.exitCode, 0) << out;
  for (const char* line : {
           "defined City (text, 20) and People (32-bit integer, length 0)\n",
           "added 4 records\n",
           "  record 2: Berlin, 3645000 people\n",
           "found Paris at record 1\n",
           "found Parma at record 3\n",
           "last city of more than a million: Berlin\n",
           "late-bound: 4 records, field 2 is City\n",
           "after closing: error 220 'Database Not Open' from Tessel.AddField (help tessel.Hlp, "
           "context 2220)\n",
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "in:\n" << out;
  }
  EXPECT_EQ(out.find("found Berlin"), std::string::npos) << out;
}

TEST_F(PythonClient, OwnTestsPass) {
  const testing::ProcessResult run = Python({TESSEL_PYTHON_TESTS});
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
}  // namespace tessel::client
