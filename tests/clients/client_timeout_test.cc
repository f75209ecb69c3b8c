// The C++ client's call timeout: none by default (a long find is waited
// for), and one set on the connection ends a wait that is longer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tessel/client.hpp"
#include "tests/clients/client_bus.hpp"

namespace tessel::client {
namespace {

using namespace std::chrono_literals;

TEST(ClientTimeout, ASetTimeoutEndsTheWaitAndNoneWaitsAsLongAsItTakes) {
  testing::ClientBus bus;
  std::shared_ptr<Connection> connection = Connection::Session();
  // A find over 8 GiB of blank records runs far longer than the timeout.
  Tessel scanning = CreateObject("TesselServer16.tessel", connection);
  scanning.StartCreate();
  std::string city = "City";
  int16_t text = 10, width = 254, overwrite = 0;
  scanning.AddField(city, text, width);
  std::string path = (bus.folder() / "large.tdb").string();
  scanning.CreateDataBase(path, overwrite);
  std::filesystem::resize_file(path, uintmax_t{8} << 30);
  scanning.OpenDataBase(path);

  connection->SetCallTimeout(50ms);
  std::string comparison = "=";
  Variant item("nowhere");
  EXPECT_THROW(scanning.FindFirst(city, comparison, item), BusError);

  // Without a limit a call waits for its reply (here another instance's,
  // which runs beside the find).
  connection->SetCallTimeout(Connection::kNoTimeout);
  Tessel other = CreateObject("TesselServer16.tessel", connection);
  EXPECT_NO_THROW(other.StartCreate());
  // The release of the scanning instance waits behind its find: not here.
  connection->SetCallTimeout(50ms);
}

}  // namespace
}  // namespace tessel::client
