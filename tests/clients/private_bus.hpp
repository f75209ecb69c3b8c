// A private session bus for one test process: a dbus-daemon of its own with
// a configuration in a new temporary directory, tssl16 registered under that
// directory's data home (so the daemon starts it by name), and the process
// environment pointed at both. Nothing of the user's session is touched.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessel::testing {

class PrivateBus {
 public:
  // Registers `server` (with -RegServer) and starts the daemon. Throws
  // std::runtime_error when either fails.
  explicit PrivateBus(const std::filesystem::path& server);
  ~PrivateBus();  // stops the daemon and removes the directory
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const noexcept { return address_; }
  const std::filesystem::path& dir() const noexcept { return dir_; }
  std::filesystem::path dataHome() const { return dir_ / "data"; }

  // Runs `argv` with the bus's environment and returns its exit status;
  // its standard output and error go to `out` when given.
  static int Run(const std::vector<std::string>& argv, std::string* out = nullptr);

 private:
  std::filesystem::path dir_;
  std::string address_;
  pid_t daemon_ = -1;
};

}  // namespace tessel::testing
