/*
 * Registers the pack subcommand, whose callback checks the file's header, runs Pack and prints the
 * counts it returns. Pack reports how far it is through a lambda that feeds a progress display,
 * and two of its error numbers become messages saying what to do next. Other errors pass through
 * unchanged.
 */
#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "tessel/error.hpp"
#include "engine/maintenance/pack.hpp"
#include "host/env.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/progress.hpp"
#include "tools/tessel/schema_info.hpp"

namespace tessel::cli {

void AddPackCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "pack",
      "Remove every record whose Deleted field is not 0, keeping the order of the others. The "
      "packed file is written beside the old one, made durable and renamed over it, so a crash "
      "leaves the old file or the new one, whole. Refused while another opener holds the file.");
  // Held by shared pointers because the parser fills these values and runs the callback after this
  // function has returned; the callback's copies keep them alive.
  auto file = std::make_shared<std::string>();
  auto dry_run = std::make_shared<bool>(false);
  cmd->add_option("FILE", *file, "Database file")->required();
  cmd->add_flag("--dry-run", *dry_run, "Only say how many records would be removed");
  cmd->callback([=] {
    std::unique_ptr<Progress> progress;
    PackCount count;
    try {
      count = Pack(host::DefaultEnv(), CheckedDatabaseName(*file), *dry_run, [&](int64_t done) {
        // Created at the first report, so a file refused before that has no display. The total of
        // 0 makes it a bare count.
        if (!progress) progress = std::make_unique<Progress>("pack", 0);
        progress->Update(done);
      });
    } catch (const Error& e) {
      if (e.number() == 70) {
        // Throws its own failure when the path itself explains the refusal; only if it returns is
        // another opener blamed.
        ExplainPathRefusal(e, *file, host::PathUse::kWriteBeside);
        throw CliFailure(fmt::format("{}: another program has the file open; close it, then pack",
                                     *file));
      }
      if (e.number() == 59) {
        throw CliFailure(fmt::format(
            "{}: the file ends in part of a record; `tessel check --repair {}` cuts it off first",
            *file, *file));
      }
      throw;
    }
    // Clears the progress line before the result is printed, since both may share one terminal.
    progress.reset();
    if (*dry_run) {
      fmt::print("{}: would remove {} record{}, keep {}\n", *file, count.removed,
                 count.removed == 1 ? "" : "s", count.kept);
    } else {
      fmt::print("{}: removed {} record{}, kept {}\n", *file, count.removed,
                 count.removed == 1 ? "" : "s", count.kept);
    }
  });
}

}  // namespace tessel::cli
