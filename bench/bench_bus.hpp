// The private bus the bus benchmarks run on: a dbus-daemon on a
// configuration in a new temporary folder, tssl16 registered there (found
// beside the benchmark in the build tree, or named by TESSEL_TSSL16), and a
// bare sd-bus echo server to compare with. The environment of the process
// is pointed at it (DBUS_SESSION_BUS_ADDRESS, XDG_DATA_HOME).
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "automation/bus/bus.hpp"

namespace tessel_bench {

namespace fs = std::filesystem;

constexpr const char* kEchoName = "TesselBench.Echo";
constexpr const char* kEchoPath = "/TesselBench/Echo";
constexpr const char* kEchoInterface = "TesselBench.Echo";

inline int RunShell(const std::string& command) { return std::system(command.c_str()); }

inline std::string ReadLine(const fs::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

inline fs::path ServerExecutable() {
  if (const char* named = std::getenv("TESSEL_TSSL16")) return named;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "server" / "startup" /
         "tssl16";
}

// The echo server: replies to Echo(n) with the same n until it is killed.
[[noreturn]] inline void ServeEcho(const std::string& address) {
  static const sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Echo", "n", "n",
                    [](sd_bus_message* m, void*, sd_bus_error*) -> int {
                      int16_t v = 0;
                      const int r = sd_bus_message_read_basic(m, 'n', &v);
                      if (r < 0) return r;
                      return sd_bus_reply_method_return(m, "n", v);
                    },
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};
  try {
    tessel::bus::Bus bus = tessel::bus::Bus::OpenAddress(address);
    sd_bus_slot* slot = nullptr;
    tessel::bus::Check(
        sd_bus_add_object_vtable(bus.get(), &slot, kEchoPath, kEchoInterface, kVtable, nullptr),
        "add echo object");
    bus.RequestName(kEchoName);
    for (;;) {
      if (!bus.ProcessOne()) bus.Wait(std::chrono::seconds(10));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "echo server: %s\n", e.what());
  }
  _exit(1);
}

// The daemon, the registration, the echo server; torn down in reverse.
class BenchBus {
 public:
  BenchBus() {
    std::string templ = (fs::temp_directory_path() / "tessel-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = templ;
    const fs::path data = folder_ / "data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    if (RunShell("'" + ServerExecutable().string() + "' -RegServer") != 0) {
      throw std::runtime_error("cannot register " + ServerExecutable().string());
    }
    std::ofstream(folder_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:tmpdir="
        << folder_.string() << "</listen><servicedir>" << (data / "dbus-1" / "services").string()
        << "</servicedir><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    if (RunShell("dbus-daemon --config-file='" + (folder_ / "bus.conf").string() +
                 "' --fork --print-address=3 --print-pid=4 3>'" + (folder_ / "address").string() +
                 "' 4>'" + (folder_ / "pid").string() + "' 2>/dev/null") != 0) {
      throw std::runtime_error("dbus-daemon did not start");
    }
    address_ = ReadLine(folder_ / "address");
    daemon_ = static_cast<pid_t>(std::stol(ReadLine(folder_ / "pid")));
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    echo_ = fork();
    if (echo_ == 0) ServeEcho(address_);
  }
  ~BenchBus() {
    if (echo_ > 0) {
      kill(echo_, SIGTERM);
      waitpid(echo_, nullptr, 0);
    }
    if (daemon_ > 0 && kill(daemon_, SIGTERM) == 0) {
      // Not our child: wait for it to go, so its socket is gone before the folder.
      for (int i = 0; i < 200 && kill(daemon_, 0) == 0; ++i) usleep(10'000);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
  std::string address_;
  pid_t daemon_ = -1;
  pid_t echo_ = -1;
};

}  // namespace tessel_bench
