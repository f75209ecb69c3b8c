#include "com/start_mode.hpp"

#include <cwctype>

#include "server/startup/start_switch.hpp"

namespace tessel::com {

using server::StartSwitch;

StartMode ReadStartMode(std::wstring_view line) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::iswspace(line[i])) ++i;
    size_t end = i;
    while (end < line.size() && !std::iswspace(line[end])) ++end;
    const std::wstring_view word = line.substr(i, end - i);
    i = end;
    switch (server::ReadStartSwitch(word)) {
      case StartSwitch::kEmbedding:
      case StartSwitch::kAutomation: return StartMode::kServe;
      case StartSwitch::kRegServer: return StartMode::kRegister;
      case StartSwitch::kUnregServer: return StartMode::kUnregister;
      case StartSwitch::kReportStartMessage: return StartMode::kReportStartMessage;
      // Help is no mode of this server: such a start is a direct one,
      // refused with the message.
      case StartSwitch::kHelp:
      case StartSwitch::kNone: break;
    }
  }
  return StartMode::kDirect;
}

}  // namespace tessel::com
