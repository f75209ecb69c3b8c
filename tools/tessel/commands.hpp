// The subcommands of the tessel command line. Each Add*Command registers one
// or two subcommands on the application; the callbacks throw tessel::Error
// for engine failures and CliFailure for the tool's own, and main() prints
// them.
#pragma once

#include <stdexcept>
#include <string>

namespace CLI {
class App;
}

namespace tessel::cli {

// A failure of the tool itself (bad argument value, unreadable input file).
class CliFailure : public std::runtime_error {
 public:
  explicit CliFailure(const std::string& what, int status = 1)
      : std::runtime_error(what), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

// `check` reports problems and exits 1 without an error message of its own.
class ExitStatus {
 public:
  static void Set(int status) { status_ = status; }
  static int Get() { return status_; }

 private:
  static inline int status_ = 0;
};

void AddCreateCommand(CLI::App& app);
void AddSchemaCommand(CLI::App& app);
void AddDumpAndFindCommands(CLI::App& app);
void AddAppendAndSetCommands(CLI::App& app);
void AddImportAndExportCommands(CLI::App& app);
void AddCheckCommand(CLI::App& app);
void AddPackCommand(CLI::App& app);
void AddExecutableCommands(CLI::App& app);

}  // namespace tessel::cli
