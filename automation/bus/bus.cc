#include "automation/bus/bus.hpp"

#include <cstdlib>
#include <cstring>

namespace tessel::bus {

BusFailure::BusFailure(const std::string& what, int negative_errno)
    : std::runtime_error(what + ": " + std::strerror(-negative_errno)),
      code_(negative_errno) {}

int Check(int r, const char* what) {
  if (r < 0) throw BusFailure(what, r);
  return r;
}

Bus Bus::OpenAddress(const std::string& address) {
  sd_bus* raw = nullptr;
  Check(sd_bus_new(&raw), "sd_bus_new");
  Bus b(raw);
  Check(sd_bus_set_address(raw, address.c_str()), "sd_bus_set_address");
  Check(sd_bus_set_bus_client(raw, 1), "sd_bus_set_bus_client");
  Check(sd_bus_set_trusted(raw, 1), "sd_bus_set_trusted");
  Check(sd_bus_start(raw), "sd_bus_start");
  return b;
}

Bus Bus::OpenStarter() {
  const char* address = std::getenv("DBUS_STARTER_ADDRESS");
  if (address == nullptr || *address == '\0')
    throw BusFailure("DBUS_STARTER_ADDRESS is not set", -EINVAL);
  return OpenAddress(address);
}

Bus Bus::OpenSession() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0')
    throw BusFailure("DBUS_SESSION_BUS_ADDRESS is not set", -EINVAL);
  return OpenAddress(address);
}

std::string Bus::UniqueName() const {
  const char* name = nullptr;
  Check(sd_bus_get_unique_name(bus_.get(), &name), "sd_bus_get_unique_name");
  return name;
}

void Bus::RequestName(const std::string& name) {
  Check(sd_bus_request_name(bus_.get(), name.c_str(), 0), "sd_bus_request_name");
}

bool Bus::ProcessOne() {
  return Check(sd_bus_process(bus_.get(), nullptr), "sd_bus_process") > 0;
}

void Bus::Wait(std::chrono::microseconds timeout) {
  Check(sd_bus_wait(bus_.get(), static_cast<uint64_t>(timeout.count())), "sd_bus_wait");
}

}  // namespace tessel::bus
