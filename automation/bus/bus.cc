/*
 * Opens sd-bus connections, takes names on them and waits for and runs their work, with negative
 * sd-bus results turned into BusFailure by Check. The two openers that read the environment hand
 * their address to OpenAddress, which sets up and starts the connection. Wait only blocks and
 * dispatches nothing, so a loop calls ProcessOne until it returns false and then Wait.
 */
#include "automation/bus/bus.hpp"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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
  // Owned from here on, so a Check that throws below still releases the connection.
  Bus b(raw);
  // The address and both modes must be set before sd_bus_start, since sd-bus refuses to change
  // them on a started connection.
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

void Bus::Wait(std::chrono::microseconds timeout, int alsoFd) {
  if (alsoFd < 0) {
    Check(sd_bus_wait(bus_.get(), static_cast<uint64_t>(timeout.count())), "sd_bus_wait");
    return;
  }
  sd_bus* b = bus_.get();
  pollfd fds[2] = {{Check(sd_bus_get_fd(b), "sd_bus_get_fd"),
                    static_cast<short>(Check(sd_bus_get_events(b), "sd_bus_get_events")), 0},
                   {alsoFd, POLLIN, 0}};
  // The bus may want to be called back by a deadline of its own (an
  // absolute time on the monotonic clock), earlier than ours.
  uint64_t until = 0;
  Check(sd_bus_get_timeout(b, &until), "sd_bus_get_timeout");
  // For poll, -1 means no limit. Other timeouts go up to the next millisecond, 1500 us to 2 ms, so
  // the wait does not end just short of the deadline and spin.
  int ms = -1;
  if (timeout != std::chrono::microseconds::max())
    ms = static_cast<int>(std::min<int64_t>(timeout.count() / 1000 + 1, INT32_MAX));
  // UINT64_MAX is sd-bus's way of saying it has no deadline.
  if (until != UINT64_MAX) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowUs = uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
    const int busMs = until <= nowUs ? 0 : static_cast<int>(std::min<uint64_t>((until - nowUs) / 1000 + 1, INT32_MAX));
    // The -1 has to be handled apart, as min would choose it over any real deadline.
    ms = ms < 0 ? busMs : std::min(ms, busMs);
  }
  // A signal counts as an ordinary early return, so callers must not take a return from Wait as
  // proof that something is ready.
  if (poll(fds, 2, ms) < 0 && errno != EINTR) throw BusFailure("poll", -errno);
}

}  // namespace tessel::bus
