/*
 * Reads the server's limits and worker count from environment variables. One table drives both
 * SettingsFromEnvironment and SettingsHelp, so a setting's name, default and help text come from
 * the same row. Each row reaches its value through function pointers into a ServerSettings, which
 * lets one loop fill connection limits and the worker count alike.
 */
#include "server/startup/settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace tessel::server {

namespace {

// The most fields one database holds: its field count is a 16-bit number.
constexpr size_t kMostFieldsOfADatabase = 32767;

size_t DefaultWorkers() {
  // hardware_concurrency may return 0 when the count is unknown; that is taken as one core. One
  // core gives 2, raised to 8; 16 cores give 32; 40 give 80, cut to 64.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<size_t>(2 * cores, 8, 64);
}

// One row of the table below. The functions take the settings object as an argument, so the
// constant table is tied to no instance.
struct Setting {
  const char* variable;
  const char* meaning;
  size_t (*byDefault)();
  // The value's place in the settings, and the limit whose refusal names it.
  size_t& (*place)(ServerSettings&);
  // Returns null for a setting that is not a limit per connection.
  bus::ConnectionLimit* (*limit)(ServerSettings&);
};

// The member pointer is a template argument, so each limit gets a plain function whose address
// fits the table.
template <bus::ConnectionLimit bus::ConnectionLimits::*Field>
size_t& LimitValue(ServerSettings& s) { return (s.limits.*Field).most; }
template <bus::ConnectionLimit bus::ConnectionLimits::*Field>
bus::ConnectionLimit* LimitOf(ServerSettings& s) { return &(s.limits.*Field); }

using L = bus::ConnectionLimits;
// The order of the rows is the order of the help text and of the warnings.
const Setting kSettings[] = {
    {"TESSEL_MAX_INSTANCES", "instances one connection may have at once",
     []() -> size_t { return 1024; }, &LimitValue<&L::instances>, &LimitOf<&L::instances>},
    {"TESSEL_MAX_OPEN_DATABASES", "databases one connection's instances may hold open",
     []() -> size_t { return 256; }, &LimitValue<&L::openDatabases>, &LimitOf<&L::openDatabases>},
    {"TESSEL_MAX_DEFINED_FIELDS",
     "fields one connection's instances may hold in definitions (two of the most a database holds)",
     []() -> size_t { return 2 * kMostFieldsOfADatabase; }, &LimitValue<&L::definedFields>,
     &LimitOf<&L::definedFields>},
    {"TESSEL_MAX_QUEUED_CALLS", "calls of one connection waiting or running",
     []() -> size_t { return 1024; }, &LimitValue<&L::queuedCalls>, &LimitOf<&L::queuedCalls>},
    {"TESSEL_MAX_RUNNING_CALLS", "calls of one connection running at once, on different instances",
     []() -> size_t { return 4; }, &LimitValue<&L::runningCalls>, &LimitOf<&L::runningCalls>},
    {"TESSEL_WORKER_THREADS", "threads running calls, for all connections (default: twice the cores, 8 to 64)",
     &DefaultWorkers, [](ServerSettings& s) -> size_t& { return s.workerThreads; },
     [](ServerSettings&) -> bus::ConnectionLimit* { return nullptr; }},
};

}  // namespace

ServerSettings SettingsFromEnvironment(std::string* warnings) {
  ServerSettings s;
  for (const Setting& setting : kSettings) {
    size_t& value = setting.place(s);
    // The default goes in first, so an unset or rejected variable needs no further handling.
    value = setting.byDefault();
    // Done even when the variable is unset, so that a limit at its default also carries the
    // variable's name.
    if (bus::ConnectionLimit* limit = setting.limit(s)) limit->setting = setting.variable;
    const char* text = std::getenv(setting.variable);
    if (text == nullptr) continue;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    // Rejects text without a number, text after the number as in "12abc", and 0. A leading minus
    // is tested on its own because strtoull accepts it and would turn "-1" into a huge value.
    if (end == text || *end != '\0' || n < 1 || text[0] == '-') {
      if (warnings != nullptr)
        *warnings += std::string(setting.variable) + "=" + text +
                     " is not a whole number of at least 1; the default is used\n";
      continue;
    }
    value = static_cast<size_t>(n);
  }
  return s;
}

// Shows the defaults as computed on this machine, not values set in the environment.
std::string SettingsHelp() {
  std::string out;
  for (const Setting& setting : kSettings) {
    out += "  " + std::string(setting.variable) + " (default " +
           std::to_string(setting.byDefault()) + ")\n      " + setting.meaning + "\n";
  }
  return out;
}

}  // namespace tessel::server
