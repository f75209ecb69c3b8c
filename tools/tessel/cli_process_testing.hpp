// The command line run as a process of its own, for the tests that need a
// real one (signals, resource limits): started in a folder with its standard
// error kept there, and its end read back.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tessel::cli_testing {

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Ran {
  int status = -1;  // exit status; -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  std::string err;
};

// Starts `tessel args...` in `dir`, as a shell starts a command, its
// standard error going to dir/.stderr; `prepare` runs in the child first
// (signals, limits, the environment) and returns false to end it (127).
inline pid_t StartCli(const std::filesystem::path& dir, const std::vector<std::string>& args,
                      const std::function<bool()>& prepare) {
  const std::filesystem::path err = dir / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (freopen(err.c_str(), "wb", stderr) == nullptr) _exit(127);
    if (!prepare()) _exit(127);
    std::vector<char*> argv{const_cast<char*>(TESSEL_CLI_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TESSEL_CLI_PATH, argv.data());
    _exit(127);
  }
  return pid;
}

// Waits for the process StartCli made in `dir`.
inline Ran WaitCli(pid_t pid, const std::filesystem::path& dir) {
  int status = 0;
  waitpid(pid, &status, 0);
  Ran r;
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.err = ReadFile(dir / ".stderr");
  return r;
}

}  // namespace tessel::cli_testing
