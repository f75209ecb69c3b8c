// The Python client on python3-dbus against the real server: its example
// session, and its own tests, each run on this test's private bus.
#include <gtest/gtest.h>

#include <string>

#include "tests/clients/private_bus.hpp"

namespace tessel::client {
namespace {

class PythonClient : public ::testing::Test {
 protected:
  PythonClient() : bus_(TESSEL_TSSL16_PATH) {
    ::setenv("PYTHONPATH", TESSEL_PYTHON_CLIENT_DIR, 1);
    ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
  }
  testing::PrivateBus bus_;
};

TEST_F(PythonClient, ExampleRunsAWholeSession) {
  std::string out;
  const std::string db = (bus_.dir() / "cities.tdb").string();
  ASSERT_EQ(testing::PrivateBus::Run(
                {TESSEL_PYTHON, TESSEL_PYTHON_CLIENT_DIR "/examples/session.py", db}, &out),
            0)
      << out;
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
  std::string out;
  EXPECT_EQ(testing::PrivateBus::Run({TESSEL_PYTHON, TESSEL_PYTHON_TESTS}, &out), 0) << out;
}

}  // namespace
}  // namespace tessel::client
