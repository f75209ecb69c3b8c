// tssl16: the `tessel` automation server. Started by the bus it serves;
// started any other way it shows its refusal and ends.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

#include "automation/bus/registry.hpp"
#include "server/startup/refusal.hpp"
#include "server/startup/registration.hpp"
#include "server/startup/serve.hpp"
#include "server/startup/start_mode.hpp"

namespace {

constexpr const char* kServerHelp =
    "tssl16: the Tessel automation server. The session bus starts it when a\n"
    "client asks for TesselServer16.tessel; started by hand it only shows its\n"
    "refusal.\n"
    "\n"
    "  tssl16 -RegServer     register the server on your session bus\n"
    "  tssl16 -UnregServer   remove that registration\n"
    "  tssl16 --help         this text\n"
    "\n"
    "Settings, read from the environment the bus starts the server with\n"
    "(the limits hold for each client connection; past one, a call is refused\n"
    "with TesselServer16.Error.LimitReached and runs nothing):\n"
    "  TESSEL_IDLE_EXIT_MS (default 30000)\n"
    "      how long a server that never made an instance waits before ending\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace tessel::server;
  // A write that meets the file-size limit then fails with EFBIG, reported
  // as a full disk with the partial record taken back, instead of ending the
  // process and every client's instances with it.
  signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    switch (ReadStartMode(args, std::getenv("DBUS_STARTER_ADDRESS"))) {
      case StartMode::kDirect:
        ShowRefusal(stdout, stdin, isatty(STDIN_FILENO) == 1);
        return 1;
      case StartMode::kRegister:
        RegisterServer(tessel::bus::DataHome(), SelfExecutable());
        return 0;
      case StartMode::kUnregister:
        UnregisterServer(tessel::bus::DataHome());
        return 0;
      case StartMode::kAutomation: {
        std::string warnings;
        const ServerSettings settings = SettingsFromEnvironment(&warnings);
        if (!warnings.empty()) std::fprintf(stderr, "tssl16: %s", warnings.c_str());
        tessel::bus::Bus bus = tessel::bus::Bus::OpenStarter();
        if (Serve(bus, IdleExitFromEnvironment(), settings) == ServeEnd::kCallsLeftRunning) {
          std::fflush(nullptr);
          std::_Exit(0);
        }
        return 0;
      }
      case StartMode::kHelp:
        std::fputs(kServerHelp, stdout);
        std::fputs(SettingsHelp().c_str(), stdout);
        return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tssl16: %s\n", e.what());
  }
  return 1;
}
