/*
 * Runs registration against a temporary data home, so the user's own is not touched, and compares
 * the files with literal values. The identifiers are spelled out here and not taken from the
 * server's constants, so a change to one of them, which clients would notice, fails the test.
 */
#include "server/startup/registration.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "automation/bus/registry.hpp"

namespace tessel::server {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so a comparison with the expected contents
// fails.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> RegularFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) files.push_back(e.path());
  return files;
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/tessel-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
  }
  void TearDown() override { fs::remove_all(home_); }
  fs::path home_;
};

TEST_F(Registration, WritesServiceFileAndEntriesAndRemovesExactlyThem) {
  // Someone else's service file in the same folder stays.
  fs::create_directories(home_ / "dbus-1" / "services");
  std::ofstream(home_ / "dbus-1" / "services" / "other.service") << "[D-BUS Service]\n";

  const fs::path exe = "/usr/lib/tessel/tssl16";
  // The second round meets the files of the first and must replace them without an error.
  for (int round = 0; round < 2; ++round) RegisterServer(home_, exe);

  EXPECT_EQ(Read(ServiceFile(home_)),
            "[D-BUS Service]\nName=TesselServer16.tessel\nExec=/usr/lib/tessel/tssl16 -Automation\n");
  const auto r = bus::FindRegistration(home_, "{4A223F81-8ECE-4D56-AC98-EDFE4B35CE9C}");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->progId, "TesselServer16.tessel");
  EXPECT_EQ(r->executable, exe.string());
  EXPECT_EQ(r->libid, "{EC7C1404-816D-4CF3-B77A-973F3D633760}");
  EXPECT_EQ(r->libVersion, "1.0");
  EXPECT_EQ(r->libLocale, "0x0409");
  EXPECT_EQ(r->iid, "{F3A9464F-DF26-4B85-843C-99D6F6719074}");
  EXPECT_EQ(r->interfaceName, "_tessel");
  // The other service file and the two just written; a temporary file left behind would make it
  // more.
  EXPECT_EQ(RegularFiles(home_).size(), 3u);

  // The second round finds nothing to remove and must not throw.
  for (int round = 0; round < 2; ++round) UnregisterServer(home_);
  const auto left = RegularFiles(home_);
  // Stops the test here on a wrong count, since left[0] is read next.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].filename(), "other.service");
}

// Covers both a space, which would split the word, and a single quote, which would end the quoting
// early.
TEST_F(Registration, ExecQuotesAPathThatAShellWouldSplit) {
  EXPECT_EQ(ServiceFileText("/opt/my tools/it's/tssl16"),
            "[D-BUS Service]\nName=TesselServer16.tessel\n"
            "Exec='/opt/my tools/it'\\''s/tssl16' -Automation\n");
}

TEST(SelfExecutable, IsAnAbsolutePathToThisProgram) {
  const fs::path self = SelfExecutable();
  EXPECT_TRUE(self.is_absolute());
  EXPECT_TRUE(fs::exists(self));
}

}  // namespace
}  // namespace tessel::server
