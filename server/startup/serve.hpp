// The serving state: the class factory of `tessel` on the bus that started
// the process, until the process is no longer needed.
//
// Exit policy: the server ends when its last instance is released, and after
// an idle time (30 s by default) when no instance was ever created. The idle
// time can be shortened for tests with the environment variable
// TESSEL_IDLE_EXIT_MS (milliseconds). Files that instances left open are
// closed by the end of the process.
#pragma once

#include <chrono>

#include "automation/bus/bus.hpp"
#include "server/startup/settings.hpp"

namespace tessel::server {

inline constexpr std::chrono::milliseconds kDefaultIdleExit{30'000};
inline constexpr const char* kIdleExitVariable = "TESSEL_IDLE_EXIT_MS";

// kDefaultIdleExit unless the variable holds a positive number.
std::chrono::milliseconds IdleExitFromEnvironment();

enum class ServeEnd {
  kDone,
  // Calls of released instances still ran on workers, which were left
  // running: the process must end at once (std::_Exit), without running the
  // destructors of what those calls use.
  kCallsLeftRunning,
};

// Serves on `bus` until the exit policy ends it, or until the bus goes away.
// Throws bus::BusFailure when the bus fails otherwise.
ServeEnd Serve(bus::Bus& bus, std::chrono::milliseconds idleExit, const ServerSettings& settings);

}  // namespace tessel::server
