/*
 * Checks the registration functions at three levels: text formatted and parsed back in memory,
 * files looked up under one data home, and the order of several data directories. RegistryFiles
 * gives each file test its own temporary directory, and Sample() supplies the entry stored there.
 * The search path comes from environment variables, so its tests redirect them through ScopedEnv,
 * while the data home test saves and restores its two by hand. Those changes are process-wide, so
 * such tests must not share a process on parallel threads.
 */
#include "automation/bus/registry.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tessel::bus {
namespace {

namespace fs = std::filesystem;

// The space in the executable path matters: the path is the last field of its line, and a parser
// splitting on every space would cut it to /opt/my.
Registration Sample() {
  return {"TesselServer16.tessel",
          "{4A223F81-8ECE-4D56-AC98-EDFE4B35CE9C}",
          "{EC7C1404-816D-4CF3-B77A-973F3D633760}",
          "1.0",
          "0x0409",
          "{F3A9464F-DF26-4B85-843C-99D6F6719074}",
          "_tessel",
          "/opt/my tools/tssl16"};
}

TEST(Registry, FormatParsesBackWithSpacesInThePath) {
  const Registration r = Sample();
  const std::string text = FormatRegistration(r);
  EXPECT_NE(text.find("progid TesselServer16.tessel /opt/my tools/tssl16\n"), std::string::npos);
  EXPECT_NE(text.find("typelib {EC7C1404-816D-4CF3-B77A-973F3D633760} 1.0 0x0409 "
                      "/opt/my tools/tssl16\n"),
            std::string::npos);
  const auto back = ParseRegistration(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, r);
}

TEST(Registry, MalformedOrIncompleteTextIsRefused) {
  const std::string good = FormatRegistration(Sample());
  // The third text shows that one unknown line spoils a registration that would parse without it;
  // the second has a progid entry with no executable after the identifier.
  const std::string cases[] = {
      "",
      "progid TesselServer16.tessel\n",
      good + "colour blue\n",
      // Every line but the interface.
      good.substr(0, good.find("interface ")),
      // A class id entry that names another server than the progid entry.
      "progid P /a\nclsid {X} P /b\ntypelib {L} 1.0 0x0409 /a\ninterface {I} _t\n",
  };
  for (const std::string& text : cases) EXPECT_FALSE(ParseRegistration(text)) << text;
}

class RegistryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/tessel-registry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(RegistryFiles, FindsByProgIdOrClassIdInAnyCaseWithOrWithoutBraces) {
  const Registration r = Sample();
  // The stream does not create directories. Each temporary stream closes at the end of its
  // statement, so the files are complete before the lookups below.
  fs::create_directories(dir_ / "tessel");
  std::ofstream(RegistrationFile(dir_, r.progId)) << FormatRegistration(r);
  // A file that is not an entry file is skipped, not fatal.
  std::ofstream(dir_ / "tessel" / "junk.reg") << "not an entry\n";

  for (const char* key : {"TesselServer16.tessel", "tesselserver16.TESSEL",
                          "{4A223F81-8ECE-4D56-AC98-EDFE4B35CE9C}",
                          "4a223f81-8ece-4d56-ac98-edfe4b35ce9c"}) {
    const auto found = FindRegistration(dir_, key);
    ASSERT_TRUE(found.has_value()) << key;
    EXPECT_EQ(found->executable, r.executable);
  }
  EXPECT_FALSE(FindRegistration(dir_, "Other.thing"));
  // A directory that does not exist counts as no match, not as an error.
  EXPECT_FALSE(FindRegistration(dir_ / "nowhere", "TesselServer16.tessel"));
}

TEST_F(RegistryFiles, DataHomeFollowsXdgAndDefaultsUnderHome) {
  // The values are copied into strings because a later setenv may invalidate what getenv returned;
  // afterwards the pointers are only tested for null.
  const char* oldXdg = getenv("XDG_DATA_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  const char* oldHome = getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";

  setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  EXPECT_EQ(DataHome(), dir_);
  // A relative value is not a valid base directory.
  setenv("XDG_DATA_HOME", "relative/dir", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(DataHome(), fs::path("/home/someone/.local/share"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DataHome(), fs::path("/home/someone/.local/share"));

  // XDG_DATA_HOME needs no else branch: the unsetenv above already left it unset.
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // A null value unsets the variable. Only the pointer to each name is kept, so the names must
  // outlive the object, as string literals do.
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = getenv(name);
      saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
      if (value != nullptr) setenv(name, value, 1);
      else unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const Saved& s : saved_) {
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST_F(RegistryFiles, SearchPathIsTheDataHomeThenTheAbsoluteSystemDataDirs) {
  struct Case {
    const char* dataDirs;
    std::vector<fs::path> after;
  };
  const Case cases[] = {
      {nullptr, {"/usr/local/share", "/usr/share"}},
      {"", {"/usr/local/share", "/usr/share"}},
      {"/opt/a/share:relative/share::/usr/share", {"/opt/a/share", "/usr/share"}},
  };
  for (const Case& c : cases) {
    ScopedEnv env{{"XDG_DATA_HOME", dir_.c_str()}, {"XDG_DATA_DIRS", c.dataDirs}};
    // In the third case the relative and the empty entries drop out, leaving dir_, /opt/a/share
    // and /usr/share.
    std::vector<fs::path> want{dir_};
    want.insert(want.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(RegistrationSearchPath(), want) << (c.dataDirs ? c.dataDirs : "(unset)");
  }
}

TEST_F(RegistryFiles, AUserRegistrationWinsOverASystemOne) {
  const fs::path home = dir_ / "home", system = dir_ / "system";
  // Both share every identifier and differ only in the executable, which therefore tells which
  // file answered.
  Registration user = Sample(), installed = Sample();
  user.executable = "/home/someone/build/tssl16";
  installed.executable = "/usr/bin/tssl16";
  fs::create_directories(system / "tessel");
  std::ofstream(RegistrationFile(system, installed.progId)) << FormatRegistration(installed);

  // Neither the home nor the first directory listed exists yet, so the search has to pass over
  // both to reach the system one.
  const std::string dirs = (dir_ / "empty").string() + ":" + system.string();
  ScopedEnv env{{"XDG_DATA_HOME", home.c_str()}, {"XDG_DATA_DIRS", dirs.c_str()}};
  // Only the system-wide installation: found there, by either identifier.
  for (const char* key : {"TesselServer16.tessel", "4a223f81-8ece-4d56-ac98-edfe4b35ce9c"}) {
    const auto found = FindRegistrationOnSearchPath(key);
    ASSERT_TRUE(found.has_value()) << key;
    EXPECT_EQ(found->executable, installed.executable);
  }
  EXPECT_FALSE(FindRegistrationOnSearchPath("Other.thing"));

  fs::create_directories(home / "tessel");
  std::ofstream(RegistrationFile(home, user.progId)) << FormatRegistration(user);
  const auto found = FindRegistrationOnSearchPath("TesselServer16.tessel");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->executable, user.executable);
}

}  // namespace
}  // namespace tessel::bus
