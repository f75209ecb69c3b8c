// The server's settings: environment variables read once at start, each
// with a default that suits a desktop session. The table in settings.cc is
// the one description of them: it drives the reading, `tssl16 --help` and
// the names the refusals quote.
#pragma once

#include <cstddef>
#include <string>

#include "automation/bus/object_server.hpp"

namespace tessel::server {

struct ServerSettings {
  bus::ConnectionLimits limits;  // per connection
  size_t workerThreads = 0;      // threads that run members' calls
};

// The defaults, replaced by each variable that holds a whole number of at
// least 1; a variable that does not is named on `warnings` and ignored.
ServerSettings SettingsFromEnvironment(std::string* warnings = nullptr);

// One line per setting: the variable, its default, what it limits.
std::string SettingsHelp();

}  // namespace tessel::server
