#include "server/startup/start_mode.hpp"

#include "server/startup/start_switch.hpp"

namespace tessel::server {

StartMode ReadStartMode(std::span<const std::string_view> args, const char* starterAddress) {
  bool marker = false;
  for (std::string_view a : args) {
    // The usual spellings of a request for help, besides the -Help switch.
    if (a == "--help" || a == "-h" || a == "/?") return StartMode::kHelp;
    switch (ReadStartSwitch(a)) {
      case StartSwitch::kHelp: return StartMode::kHelp;
      case StartSwitch::kRegServer: return StartMode::kRegister;
      case StartSwitch::kUnregServer: return StartMode::kUnregister;
      case StartSwitch::kAutomation: marker = true; break;
      // The bus never passes these; here they are words like any other.
      case StartSwitch::kEmbedding:
      case StartSwitch::kReportStartMessage:
      case StartSwitch::kNone: break;
    }
  }
  const bool startedByBus = starterAddress != nullptr && *starterAddress != '\0';
  return marker && startedByBus ? StartMode::kAutomation : StartMode::kDirect;
}

}  // namespace tessel::server
