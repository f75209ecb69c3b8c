// tessel: create, inspect, query, edit, import and export database files,
// in-process on the engine.
#include <CLI/CLI.hpp>
#include <fmt/core.h>
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include <csignal>
#include <cstdio>

#include "tessel/error.hpp"
#include "engine/records/record_limit.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/terminal_text.hpp"
#include "tools/tessel/version.hpp"

namespace {

// The first argument that is not an option names the command: one the
// application does not know is refused with the list of those it does.
bool RefusedUnknownCommand(CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("-")) {
      // Before the command only the application's own options stand.
      if (app.get_option_no_throw(std::string(arg)) != nullptr) continue;
      fmt::print(stderr, "tessel: unknown option '{}' before the command\n(tessel --help lists the commands)\n",
                 tessel::cli::ToDisplay(arg));
      return true;
    }
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands({})) {
      if (sub->get_name() == arg) return false;
      names.push_back(sub->get_name());
    }
    fmt::print(stderr, "tessel: unknown command '{}'\ncommands: {}\n(tessel COMMAND --help for one)\n",
               tessel::cli::ToDisplay(arg), fmt::join(names, ", "));
    return true;
  }
  return false;
}

// A usage error as the tool's other failures read, naming the command it
// was given to and where its help is.
std::string UsageFailure(const CLI::App* app, const CLI::Error& e) {
  const std::vector<CLI::App*> given = app->get_subcommands();
  const std::string command = given.empty() ? "tessel" : "tessel " + given.front()->get_name();
  return fmt::format("{}: {}\n({} --help describes it)\n", command, e.what(), command);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessel::cli;
  // At the file-size limit a write fails (a full disk) instead of killing us.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"Create, inspect, query, edit, import and export Tessel database files.", "tessel"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Show the help of every command");
  app.failure_message(UsageFailure);
  AddCreateCommand(app);
  AddSchemaCommand(app);
  AddDumpAndFindCommands(app);
  AddAppendAndSetCommands(app);
  AddImportAndExportCommands(app);
  AddCheckCommand(app);
  AddPackCommand(app);
  AddExecutableCommands(app);
  app.add_flag_callback(
      "--version",
      [] {
        fmt::print("{}", VersionText());
        throw CLI::Success();
      },
      "Show the version, the build, and the code page and text order the files use, and exit");

  if (argc == 1) {  // no command: what there is to do, as a usage error
    fmt::print(stderr, "{}", app.help());
    return 2;
  }
  if (RefusedUnknownCommand(app, argc, argv)) return 2;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::Success&) {
    return 0;  // --version, which has printed what it says
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;  // usage errors, as conventional command lines do
  } catch (const tessel::Error& e) {
    fmt::print(stderr, "tessel: error {}: {}\n", e.number(), ToDisplay(e.description()));
    // The error record keeps the catalogue's text, which clients compare;
    // the remedy is the command line's to give.
    if (e.number() == 7 && e.description() == "Unknown Error Opening Database") {
      fmt::print(stderr,
                 "tessel: its records may be longer than this process allows ({} bytes; set "
                 "TESSEL_MAX_RECORD_BYTES to change that)\n",
                 tessel::MaxRecordBytes());
    }
    if (e.number() == 59) {
      fmt::print(stderr,
                 "tessel: a file that ends in part of a record takes no appends: `tessel check "
                 "FILE` reports it and `tessel check --repair FILE` cuts it off\n");
    }
    return 1;
  } catch (const CliFailure& e) {
    fmt::print(stderr, "tessel: {}\n", e.what());
    return e.status();
  }
  return ExitStatus::Get();
}
