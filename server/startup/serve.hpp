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

namespace tessel::server {

inline constexpr std::chrono::milliseconds kDefaultIdleExit{30'000};
inline constexpr const char* kIdleExitVariable = "TESSEL_IDLE_EXIT_MS";

// kDefaultIdleExit unless the variable holds a positive number.
std::chrono::milliseconds IdleExitFromEnvironment();

// Serves on `bus` until the exit policy ends it. Throws bus::BusFailure when
// the bus fails.
void Serve(bus::Bus& bus, std::chrono::milliseconds idleExit);

}  // namespace tessel::server
