// Shell command lines for the SQL tests: run one, collect its output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tessel::sql::testing {

struct CommandResult {
  int status = -1;
  std::string output;  // standard output only
};

// Runs a shell command line (every part built by the test, no outside
// input) and collects its standard output.
inline CommandResult RunShell(const std::string& command) {
  CommandResult r;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace tessel::sql::testing
