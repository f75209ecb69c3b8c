// A private session bus for one test: a dbus-daemon started on a
// configuration written into a new folder of the build tree, with the tssl16
// server registered on it the way a user registers it (-RegServer with
// XDG_DATA_HOME pointing into that folder). No system service is needed.
// The daemon, and with it every server it started, ends with the object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "automation/bus/bus.hpp"

namespace tessel::testing {

// What a finished child process left.
struct ProcessResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs `argv` with `env` added to this process's environment (an empty value
// removes the variable) and standard input from /dev/null.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env = {});

// A new empty folder under the build tree; removed by the caller.
std::filesystem::path MakeTestFolder(const std::string& stem);

// The server executable under test.
std::filesystem::path ServerExecutable();

// True when `pid` is gone (or a zombie) before `timeout` passes.
bool WaitProcessGone(pid_t pid, std::chrono::milliseconds timeout);

class PrivateBus {
 public:
  struct Options {
    // The server's idle exit when no instance was ever created.
    std::chrono::milliseconds idleExit{5000};
    // Starts the server through a shell that keeps its standard output and
    // error in serverOutput(), instead of the registered service file.
    bool captureServerOutput = false;
    // The bus starts servers from the service files in this folder (an
    // installed server's) and nothing is registered; when empty, the server
    // under test is registered in dataHome().
    std::filesystem::path serviceDirectory{};
    // Added to the environment of the daemon, and so of every server it
    // starts (the server's settings, for example its limits).
    std::map<std::string, std::string> serverEnvironment{};
    // When not 0, the file-size limit (bytes) of the daemon and its servers.
    uint64_t fileSizeLimit = 0;
  };

  PrivateBus();
  explicit PrivateBus(Options options);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const noexcept { return address_; }
  const std::filesystem::path& folder() const noexcept { return folder_; }
  std::filesystem::path dataHome() const { return folder_ / "data"; }
  std::filesystem::path serverOutput() const { return folder_ / "server.out"; }

  // A new client connection, with a short call timeout so that a hung server
  // fails the test instead of stalling it.
  bus::Bus Connect() const;

  // The process owning `name` on this bus, or 0 when nobody owns it.
  pid_t OwnerPid(const std::string& name) const;

 private:
  std::filesystem::path folder_;
  std::string address_;
  pid_t daemonPid_ = 0;
};

}  // namespace tessel::testing
