// The rename that never replaces, on file systems that lack the no-replace
// rename, or links too, and on one whose folder cannot be synced.
#include "host/rename_no_replace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "host/env.hpp"

namespace tessel::host {
namespace {

namespace fs = std::filesystem;

int Lacking(const char*, const char*) {
  errno = EINVAL;
  return -1;
}
int NoLinks(const char*, const char*) {
  errno = EPERM;
  return -1;
}
int FolderSyncFails(const char*) {
  errno = EIO;
  return -1;
}

RenameCalls With(int (*renameNoReplace)(const char*, const char*), int (*link)(const char*, const char*)) {
  RenameCalls calls = SystemRenameCalls();
  if (renameNoReplace) calls.renameNoReplace = renameNoReplace;
  if (link) calls.link = link;
  return calls;
}

class RenameNoReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-rename-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  void Put(const char* name, const char* text) const { std::ofstream(Path(name)) << text; }
  std::optional<std::string> Contents(const char* name) const {
    if (!fs::exists(fs::symlink_status(Path(name)))) return std::nullopt;
    std::ifstream in(Path(name));
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  static int ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  }

  fs::path dir_;
};

// Each kind of file system gives the free name, and refuses a taken one
// (a file, or a link to nothing) with 75, leaving both as they were.
TEST_F(RenameNoReplaceTest, EveryFallbackGivesAFreeNameAndRefusesATakenOne) {
  const struct {
    const char* fileSystem;
    RenameCalls calls;
  } kCases[] = {
      {"with the no-replace rename", SystemRenameCalls()},
      {"with links only", With(Lacking, nullptr)},
      {"with neither", With(Lacking, NoLinks)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fileSystem);
    Put("new", "ours");
    RenameNoReplace(Path("new"), Path("free"), c.calls);
    EXPECT_EQ(Contents("free"), "ours");
    EXPECT_EQ(Contents("new"), std::nullopt);

    Put("new", "ours");
    Put("taken", "theirs");
    EXPECT_EQ(ErrorOf([&] { RenameNoReplace(Path("new"), Path("taken"), c.calls); }), 75);
    EXPECT_EQ(Contents("taken"), "theirs");
    EXPECT_EQ(Contents("new"), "ours");

    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("link").c_str()), 0);
    EXPECT_EQ(ErrorOf([&] { RenameNoReplace(Path("new"), Path("link"), c.calls); }), 75);
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_EQ(Contents("new"), "ours");
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
}

// Once the name is given, a folder that cannot be synced is no refusal:
// the file has its name, and the failure says so by its type.
TEST_F(RenameNoReplaceTest, AFolderSyncThatFailsAfterTheRenameSaysTheNameIsGiven) {
  RenameCalls calls = SystemRenameCalls();
  calls.syncFolderOf = FolderSyncFails;
  Put("new", "ours");
  try {
    RenameNoReplace(Path("new"), Path("free"), calls);
    ADD_FAILURE() << "the failed sync was not reported";
  } catch (const RenamedNotDurable& e) {
    EXPECT_EQ(e.number(), 57);
  }
  EXPECT_EQ(Contents("free"), "ours");
  EXPECT_EQ(Contents("new"), std::nullopt);
  // A rename refused (the name taken) is no RenamedNotDurable.
  Put("new", "ours");
  try {
    RenameNoReplace(Path("new"), Path("free"), calls);
    ADD_FAILURE() << "a taken name was given";
  } catch (const RenamedNotDurable&) {
    ADD_FAILURE() << "a refusal read as a rename done";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 75);
  }
}

}  // namespace
}  // namespace tessel::host
