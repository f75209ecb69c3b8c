// The private bus of the server tests (tests/bus), with this process's
// environment pointed at it the way a client program finds a session:
// DBUS_SESSION_BUS_ADDRESS its address, XDG_DATA_HOME the data home where
// tssl16 registered itself.
#pragma once

#include <stdlib.h>

#include "tests/bus/private_bus.hpp"

namespace tessel::testing {

class ClientBus {
 public:
  ClientBus() {
    ::setenv("XDG_DATA_HOME", bus_.dataHome().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
  }
  const std::filesystem::path& folder() const noexcept { return bus_.folder(); }
  // The process owning `name` on the bus, or 0 when nobody owns it.
  pid_t OwnerPid(const std::string& name) const { return bus_.OwnerPid(name); }

 private:
  PrivateBus bus_;
};

}  // namespace tessel::testing
