// A PostgreSQL server of the machine's own packages, started for one test
// in a temporary folder: initdb, then pg_ctl on a private socket folder with
// no TCP port. As root the server runs as the postgres user, which
// PostgreSQL requires. Stopped and removed when the object goes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "sqlite/shell_command.hpp"

namespace tessel::sql::testing {

class PostgresServer {
 public:
  PostgresServer() {
    namespace fs = std::filesystem;
    for (const auto& version : {"17", "16", "15", "14", "13"}) {
      const fs::path bin = fs::path("/usr/lib/postgresql") / version / "bin";
      if (fs::exists(bin / "initdb")) {
        bin_ = bin;
        break;
      }
    }
    if (bin_.empty()) {
      why_ = "no PostgreSQL server is installed (apt-get install postgresql)";
      return;
    }
    char dir[] = "/tmp/tessel_pg_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      why_ = "cannot make a temporary folder";
      return;
    }
    dir_ = dir;
    if (geteuid() == 0) {
      as_ = "runuser -u postgres -- ";
      if (RunShell("chown postgres: " + ShellQuote(dir_.string())).status != 0) {
        why_ = "cannot hand the folder to the postgres user";
        return;
      }
    }
    const std::string data = ShellQuote((dir_ / "data").string());
    const CommandResult init = RunShell(as_ + ShellQuote((bin_ / "initdb").string()) + " -D " + data +
                                        " -A trust -U tessel -E UTF8 --locale=C --no-sync >/dev/null 2>&1");
    if (init.status != 0) {
      why_ = "initdb failed";
      return;
    }
    const std::string options = "-c listen_addresses='' -k " + dir_.string() + " -F";
    const CommandResult start =
        RunShell(as_ + ShellQuote((bin_ / "pg_ctl").string()) + " -D " + data + " -o " + ShellQuote(options) +
                 " -l " + ShellQuote((dir_ / "log").string()) + " -w -t 60 start >/dev/null 2>&1");
    if (start.status != 0) {
      why_ = "the server did not start (see " + (dir_ / "log").string() + ")";
      return;
    }
    running_ = true;
  }
  ~PostgresServer() {
    if (running_) {
      RunShell(as_ + ShellQuote((bin_ / "pg_ctl").string()) + " -D " + ShellQuote((dir_ / "data").string()) +
               " -m immediate -w stop >/dev/null 2>&1");
    }
    if (!dir_.empty() && running_) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool running() const { return running_; }
  const std::string& why() const { return why_; }

  // psql on the server's socket, stopping at the first error, with the
  // given input (a shell redirection or pipe) and arguments.
  std::string Psql(const std::string& arguments) const {
    return ShellQuote((bin_ / "psql").string()) +
           " -X -q -v ON_ERROR_STOP=1 -h " + ShellQuote(dir_.string()) + " -U tessel -d postgres " + arguments;
  }
  // Rows of a query, fields separated by |, one row a line.
  CommandResult Query(const std::string& sql) const {
    return RunShell(Psql("-A -t -F '|' -c " + ShellQuote(sql)));
  }

 private:
  std::filesystem::path bin_;
  std::filesystem::path dir_;
  std::string as_;
  std::string why_;
  bool running_ = false;
};

}  // namespace tessel::sql::testing
