#include "tests/bus/private_bus.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "automation/bus/names.hpp"

extern char** environ;

namespace tessel::testing {

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv = *e;
    const size_t eq = kv.find('=');
    if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v.empty()) all.erase(k);
    else all[k] = v;
  }
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : all) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  ProcessResult result;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) result.output.append(buf, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

fs::path MakeTestFolder(const std::string& stem) {
  std::string tmpl = std::string(TESSEL_TEST_TMP) + "/" + stem + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp " + tmpl);
  return tmpl;
}

fs::path ServerExecutable() { return TESSEL_TSSL16; }

bool WaitProcessGone(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A zombie has ended; its parent (the daemon's helper) reaps it.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
      return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PrivateBus::PrivateBus() : PrivateBus(Options{}) {}

PrivateBus::PrivateBus(Options options) : folder_(MakeTestFolder("bus")) {
  const fs::path services = !options.serviceDirectory.empty() ? options.serviceDirectory
                            : options.captureServerOutput ? folder_ / "services"
                                                          : dataHome() / "dbus-1" / "services";
  fs::create_directories(services);
  if (!options.serviceDirectory.empty()) {
    // Served as installed.
  } else if (options.captureServerOutput) {
    std::ofstream(services / (std::string(bus::kBusName) + ".service"))
        << "[D-BUS Service]\nName=" << bus::kBusName << "\nExec=/bin/sh -c 'exec "
        << ServerExecutable().string() << " -Automation >" << serverOutput().string()
        << " 2>&1'\n";
  } else {
    const ProcessResult reg = RunProcess({ServerExecutable().string(), "-RegServer"},
                                         {{"XDG_DATA_HOME", dataHome().string()}});
    if (reg.exitCode != 0) throw std::runtime_error("-RegServer failed: " + reg.output);
  }

  std::ofstream(folder_ / "bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:tmpdir="
      << folder_.string() << "</listen>\n  <servicedir>" << services.string()
      << "</servicedir>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";

  const fs::path addr = folder_ / "address", pid = folder_ / "pid";
  const std::string limit =
      options.fileSizeLimit == 0 ? ""
                                 : "prlimit --fsize=" + std::to_string(options.fileSizeLimit) + " ";
  const std::string cmd = "exec " + limit + "dbus-daemon --config-file=" + (folder_ / "bus.conf").string() +
                          " --fork --print-address=3 --print-pid=4 3>" + addr.string() + " 4>" +
                          pid.string();
  std::map<std::string, std::string> env = options.serverEnvironment;
  env["TESSEL_IDLE_EXIT_MS"] = std::to_string(options.idleExit.count());
  const ProcessResult started = RunProcess({"/bin/sh", "-c", cmd}, env);
  address_ = Trim(ReadAll(addr));
  const std::string pidText = Trim(ReadAll(pid));
  if (started.exitCode != 0 || address_.empty() || pidText.empty())
    throw std::runtime_error("dbus-daemon did not start: " + started.output);
  daemonPid_ = static_cast<pid_t>(std::stol(pidText));
}

PrivateBus::~PrivateBus() {
  if (daemonPid_ > 0) {
    kill(daemonPid_, SIGTERM);
    WaitProcessGone(daemonPid_, std::chrono::seconds(5));
  }
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

bus::Bus PrivateBus::Connect() const {
  bus::Bus b = bus::Bus::OpenAddress(address_);
  sd_bus_set_method_call_timeout(b.get(), 10'000'000);
  return b;
}

pid_t PrivateBus::OwnerPid(const std::string& name) const {
  bus::Bus b = Connect();
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(b.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID", &e,
                                   &reply, "s", name.c_str());
  sd_bus_error_free(&e);
  if (r < 0) return 0;
  bus::MessagePtr hold(reply);
  uint32_t pid = 0;
  if (sd_bus_message_read(reply, "u", &pid) < 0) return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace tessel::testing
