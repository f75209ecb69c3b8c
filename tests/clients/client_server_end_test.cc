// An object whose server has ended (killed, crashed) fails every call with
// ServerEnded: its calls never start a new server, nor reach the instance
// that another object of the same connection holds under the same path in
// the server started after it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "automation/bus/names.hpp"
#include "tessel/client.hpp"
#include "tests/bus/private_bus.hpp"
#include "tests/clients/client_bus.hpp"

namespace tessel::client {
namespace {

using namespace std::chrono_literals;

// An object with a new database of `fields` text fields open.
Tessel OpenedDatabase(const std::shared_ptr<Connection>& connection, const std::string& path,
                      int fields) {
  Tessel db = CreateObject("TesselServer16.tessel", connection);
  db.StartCreate();
  for (int i = 0; i < fields; ++i) {
    std::string name = "F" + std::to_string(i);
    int16_t type = 10, width = 8;
    db.AddField(name, type, width);
  }
  std::string file = path;
  int16_t overwrite = 1;
  db.CreateDataBase(file, overwrite);
  db.OpenDataBase(file);
  return db;
}

void KillServer(const testing::ClientBus& bus) {
  const pid_t server = bus.OwnerPid(bus::kBusName);
  ASSERT_GT(server, 0);
  ASSERT_EQ(::kill(server, SIGKILL), 0);
  ASSERT_TRUE(testing::WaitProcessGone(server, 10s));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (bus.OwnerPid(bus::kBusName) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
}

TEST(ServerEnd, AnObjectOfAnEndedServerSaysSoAndReachesNoOtherInstance) {
  testing::ClientBus bus;
  const auto connection = Connection::Session();
  Tessel old = OpenedDatabase(connection, (bus.folder() / "old.tdb").string(), 1);
  const std::string oldPath = old.path();
  ASSERT_EQ(old.FieldCount(), 2);
  KillServer(bus);

  // The same connection's next object lives in a new server, under the path
  // the old one had there.
  Tessel fresh = OpenedDatabase(connection, (bus.folder() / "new.tdb").string(), 3);
  ASSERT_EQ(fresh.path(), oldPath);
  const pid_t server = bus.OwnerPid(bus::kBusName);

  try {
    const int16_t count = old.FieldCount();
    FAIL() << "the ended server's object answered " << count << " fields";
  } catch (const BusError& e) {
    EXPECT_EQ(e.name(), kErrorServerEnded) << e.what();
    EXPECT_NE(std::string(e.what()).find("has ended"), std::string::npos) << e.what();
  }
  // Releasing it is no failure: the instance went with its server.
  EXPECT_NO_THROW(old.Release());
  EXPECT_EQ(fresh.FieldCount(), 4);
  EXPECT_EQ(bus.OwnerPid(bus::kBusName), server) << "a call of the old object started a server";
}

// A call made just as the server dies, before the bus has seen it go, is
// ServerEnded too, not the bus's "no reply": the bus may answer so a moment
// before it lets the server's name go.
TEST(ServerEnd, ACallAsTheServerDiesIsServerEnded) {
  testing::ClientBus bus;
  const auto connection = Connection::Session();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Tessel db = OpenedDatabase(connection, (bus.folder() / ("r" + std::to_string(round) + ".tdb")).string(), 1);
    const pid_t server = bus.OwnerPid(bus::kBusName);
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    try {
      db.FieldCount();
      FAIL() << "a killed server answered";
    } catch (const BusError& e) {
      EXPECT_EQ(e.name(), kErrorServerEnded) << e.what();
    }
    EXPECT_NO_THROW(db.Release());
    ASSERT_TRUE(testing::WaitProcessGone(server, 10s));
  }
}

}  // namespace
}  // namespace tessel::client
