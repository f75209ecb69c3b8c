/*
 * Gives a test process its own dbus-daemon and removes it afterwards. The constructor makes a
 * temporary folder, registers the server under its data home, writes a configuration whose service
 * folder lies there, and starts the daemon, which reports its address through a pipe. Each step
 * relies on the one before it. Child processes start in Spawn and are reaped by Wait, and both
 * environment variables are set for the whole process.
 */
#include "tests/clients/private_bus.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace tessel::testing {
namespace {

// Reads until all write ends of the pipe are closed. An interrupted read is retried; another error
// ends the text at what has arrived.
std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

// Forks and execs `argv`; its standard output and error go to `out_fd` when >= 0,
// and `extra_fd` is handed to it as descriptor 3 when >= 0.
pid_t Spawn(const std::vector<std::string>& argv, int out_fd, int extra_fd) {
  // The pointers borrow from `argv`, and execvp needs a null pointer at the end.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (out_fd >= 0) {
      dup2(out_fd, STDOUT_FILENO);
      dup2(out_fd, STDERR_FILENO);
    }
    if (extra_fd >= 0) dup2(extra_fd, 3);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    execvp(args[0], args.data());
    // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  return pid;
}

// A child ended by a signal gives 128 plus its number: SIGTERM, 15, gives 143.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int PrivateBus::Run(const std::vector<std::string>& argv, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = Spawn(argv, out ? fds[1] : -1, -1);
  // Without this the parent itself would hold a write end and ReadAll would never see the end.
  close(fds[1]);
  // Read before waiting, as a child blocked on a full pipe would never exit.
  std::string text = ReadAll(fds[0]);
  close(fds[0]);
  if (out) *out = std::move(text);
  return Wait(pid);
}

PrivateBus::PrivateBus(const std::filesystem::path& server) {
  std::string templ = (std::filesystem::temp_directory_path() / "tessel-bus-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;
  // Set before Run, because the registering child inherits it.
  setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
  if (Run({server.string(), "-RegServer"}) != 0) {
    throw std::runtime_error("tssl16 -RegServer failed");
  }

  const std::filesystem::path conf = dir_ / "bus.conf";
  // The temporary stream closes with this statement, so the file is complete before the daemon
  // reads it.
  std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>session</type>\n"
                         "  <listen>unix:tmpdir=" << dir_.string() << "</listen>\n"
                         "  <servicedir>" << (dataHome() / "dbus-1" / "services").string()
                      << "</servicedir>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n";

  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  daemon_ = Spawn({"dbus-daemon", "--config-file=" + conf.string(), "--nofork",
                   "--print-address=3"},
                  -1, fds[1]);
  // If the daemon exits early, the read below now ends with an empty line instead of hanging.
  close(fds[1]);
  // The daemon prints its address once it listens; read up to the newline.
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(fds[0]);
  if (line.empty()) throw std::runtime_error("dbus-daemon did not start");
  address_ = line;
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateBus::~PrivateBus() {
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
    // The daemon is gone before its folder is removed.
    Wait(daemon_);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace tessel::testing
