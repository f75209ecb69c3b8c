// A relative database path given to the C++ client names a file in the
// client's current folder, never in the server's: the client sends it
// absolute, and leaves the caller's text as given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tessel/client.hpp"
#include "tests/clients/client_bus.hpp"

namespace tessel::client {
namespace {

namespace fs = std::filesystem;

TEST(ClientPaths, RelativePathsResolveInTheCallersFolder) {
  testing::ClientBus bus;
  const fs::path here = bus.folder() / "work";
  fs::create_directories(here);
  const fs::path before = fs::current_path();
  fs::current_path(here);

  Tessel db = CreateObject("TesselServer16.tessel");
  db.StartCreate();
  std::string name = "City";
  int16_t type = 10, width = 12;
  db.AddField(name, type, width);
  std::string path = "typed.tdb";
  int16_t overwrite = 0;
  db.CreateDataBase(path, overwrite);
  EXPECT_EQ(path, "typed.tdb") << "the caller's text was changed";
  EXPECT_TRUE(fs::exists(here / "typed.tdb"));
  db.OpenDataBase(path);
  EXPECT_EQ(db.DatabaseName(), (here / "typed.tdb").string());

  // Late-bound, by name, the same.
  db.StartCreate();
  db.AddField(name, type, width);
  std::vector<Variant> args{Variant("late.tdb"), Variant(int16_t{0})};
  db.Invoke("CreateDataBase", kMethod, args);
  EXPECT_EQ(args[0].text(), "late.tdb");
  EXPECT_TRUE(fs::exists(here / "late.tdb"));

  EXPECT_EQ(AbsoluteDatabasePath("/abs/x.tdb"), "/abs/x.tdb");
  EXPECT_EQ(AbsoluteDatabasePath(""), "");
  fs::current_path(before);
}

}  // namespace
}  // namespace tessel::client
