// The C++ client's call timeout: none by default (a long find is waited
// for), and one set on the connection ends a wait that is longer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "clients/cpp/tessel_client.hpp"
#include "tests/clients/client_bus.hpp"

namespace tessel::client {
namespace {

TEST(ClientTimeout, ASetTimeoutEndsTheWaitAndNoneWaitsAsLongAsItTakes) {
  testing::ClientBus bus;
  std::shared_ptr<Connection> connection = Connection::Session();
  Tessel db = CreateObject("TesselServer16.tessel", connection);
  db.StartCreate();
  connection->SetCallTimeout(std::chrono::microseconds(1));
  EXPECT_THROW(db.StartCreate(), BusError);
  connection->SetCallTimeout(Connection::kNoTimeout);
  EXPECT_NO_THROW(db.StartCreate());
}

}  // namespace
}  // namespace tessel::client
