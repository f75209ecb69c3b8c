// How this process was started, read from its command line and environment.
//
// The bus starts the server through its service file with the marker
// -Automation; the start is an automation start only when the marker is
// present and the bus has set DBUS_STARTER_ADDRESS, the bus to serve on.
// -RegServer and -UnregServer ask for registration and its removal. Any
// other start is a direct start, which is refused.
//
// Switches are read as both builds read them (start_switch.hpp): '-' or '/'
// and the name in any letter case. The first switch asking for help or
// registration decides, so a registration switch wins over the marker.
#pragma once

#include <span>
#include <string_view>

namespace tessel::server {

enum class StartMode {
  kDirect,
  kAutomation,
  kRegister,
  kUnregister,
  kHelp,  // --help, -h, -help or /?: what the server is and its settings
};

// `args` without the program name; `starterAddress` null when unset.
StartMode ReadStartMode(std::span<const std::string_view> args, const char* starterAddress);

}  // namespace tessel::server
