// The switches a start-up command line may carry, read the same way by the
// bus server and the Windows server: a word that is '-' or '/' followed by a
// switch name, in any letter case ("-RegServer", "/regserver"). What each
// switch means, and which one wins, is each build's own start-mode policy
// (server/startup/start_mode.hpp, com/start_mode.hpp).
#pragma once

#include <string_view>

namespace tessel::server {

enum class StartSwitch {
  kNone,                // not a switch, or none of these
  kAutomation,          // -Automation: started for a client
  kEmbedding,           // -Embedding: started for a client (Windows)
  kRegServer,           // -RegServer
  kUnregServer,         // -UnregServer
  kHelp,                // -Help
  kReportStartMessage,  // -ReportStartMessage (Windows, tests only)
};

StartSwitch ReadStartSwitch(std::string_view word);
StartSwitch ReadStartSwitch(std::wstring_view word);

}  // namespace tessel::server
