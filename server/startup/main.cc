// tssl16: the `tessel` automation server. Started by the bus it serves;
// started any other way it shows its refusal and ends.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "automation/bus/registry.hpp"
#include "server/startup/refusal.hpp"
#include "server/startup/registration.hpp"
#include "server/startup/serve.hpp"
#include "server/startup/start_mode.hpp"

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
        tessel::bus::Bus bus = tessel::bus::Bus::OpenStarter();
        try {
          Serve(bus, IdleExitFromEnvironment());
        } catch (const tessel::bus::BusFailure& e) {
          // The bus itself went away: there is nobody left to serve.
          if (e.code() == -ECONNRESET || e.code() == -ENOTCONN) return 0;
          throw;
        }
        return 0;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tssl16: %s\n", e.what());
  }
  return 1;
}
