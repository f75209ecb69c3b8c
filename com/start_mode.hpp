// How the process was started, read from its command line. The platform
// adds -Embedding (or /Embedding, -Automation) when it starts the server for
// a client; anything else is a direct start, which the server refuses.
#pragma once

#include <string_view>

namespace tessel::com {

enum class StartMode {
  kDirect,      // started as an ordinary program: refuse with the message
  kServe,       // started by the platform to make objects
  kRegister,    // /RegServer
  kUnregister,  // /UnregServer
  // Test only: behave as a direct start, but write the message box's title,
  // text and style to standard output instead of showing it.
  kReportStartMessage,
};

// The first switch (/ or -, any letter case; server/startup/start_switch.hpp)
// that names a mode decides; other words are ignored.
StartMode ReadStartMode(std::wstring_view commandLine);

}  // namespace tessel::com
