/*
 * Registers the check subcommand, which reads a database and prints one line for each problem it
 * finds. When asked, it first repairs the file, then opens it for reading and tests the field
 * definitions, the file length, the decoded values of the records and any leftover files beside
 * it. The findings go through one reporting lambda whose count decides the closing summary and the
 * exit status. The repair must come before the open, because it is refused while another opener
 * holds the file.
 */
#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <cmath>

#include "tessel/error.hpp"
#include "automation/variant/date_serial.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/maintenance/repair.hpp"
#include "host/env.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/field_types.hpp"
#include "tools/tessel/progress.hpp"
#include "tools/tessel/record_walk.hpp"
#include "tools/tessel/schema_info.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
namespace {

// What is wrong with one decoded value, or empty when it is sound.
std::string ValueProblem(const Variant& v) {
  switch (v.type()) {
    case VarType::kR4:
      return std::isfinite(v.r4()) ? "" : "a single that is not a finite number";
    case VarType::kR8:
      return std::isfinite(v.r8()) ? "" : "a double that is not a finite number";
    case VarType::kDate:
      // This test comes first so that a NaN or an infinity gets its own message and the range test
      // sees finite serials alone.
      if (!std::isfinite(v.date())) return "a date that is not a finite number";
      // The variant's own range: what a client can assign, dump prints.
      if (!IsValidDateSerial(v.date())) {
        return fmt::format("a date serial {} outside 1 January 100 to 31 December 9999", v.date());
      }
      return "";
    // Values of the other types are not examined and count as sound.
    default:
      return "";
  }
}

// Repairs the file and prints what was cut, removed or left in place; a failure leaves by
// exception, so the check after it does not run.
void RunRepair(const std::string& file) {
  Repair repair;
  try {
    repair = RepairFile(host::DefaultEnv(), CheckedDatabaseName(file));
  } catch (const Error& e) {
    // Only error 70 is reworded. ExplainPathRefusal gets the first chance to give a reason found
    // in the path; if it returns, the refusal is put down to another program.
    if (e.number() != 70) throw;
    ExplainPathRefusal(e, file, host::PathUse::kWriteBeside);
    throw CliFailure(fmt::format("{}: another program has the file open; close it, then repair",
                                 file));
  }
  const TornTail& cut = repair.tail;
  if (cut.length > 0) {
    fmt::print("cut a torn tail of {} bytes after record {}, saved as {}\n", cut.length,
               cut.records, ToTerminal(cut.savedAs));
  }
  for (const std::string& name : repair.leftovers.removed) {
    fmt::print("removed {}, left by an overwrite or pack that did not finish\n", ToTerminal(name));
  }
  // A leftover that is held open does not fail the repair; it is named and stays where it is.
  for (const std::string& name : repair.leftovers.held) {
    fmt::print("left {}: another program has it open\n", ToTerminal(name));
  }
}

}  // namespace

void AddCheckCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "check", "Read every record and report what does not decode (exit status 1 when any)");
  // The callback runs during parsing, after this function has returned, so the option values live
  // in shared pointers that the lambda copies.
  auto file = std::make_shared<std::string>();
  auto repair = std::make_shared<bool>(false);
  cmd->add_option("FILE", *file, "Database file")->required();
  cmd->add_flag("--repair", *repair,
                "First cut a torn tail (part of a record after the last whole one) off, saving "
                "the cut bytes beside the file as FILE.torn-OFFSET, and remove the FILE.tessel-new "
                "files an overwrite or pack that did not finish left; refused while another opener "
                "holds the file");
  cmd->callback([=] {
    if (*repair) RunRepair(*file);
    Tessel db;
    OpenExisting(db, *file, Access::kReading);
    const SchemaInfo schema = ReadSchema(db);
    int64_t problems = 0;
    const auto report = [&](const std::string& what) {
      fmt::print("{}\n", what);
      ++problems;
    };
    for (const FieldInfo& f : schema.fields) {
      // A field with an unknown type code gets this one report; its length is not judged as well.
      if (FieldTypeName(f.type).empty()) {
        report(fmt::format("field {} ({}): type code {} is no field type", f.index,
                           ToDisplay(f.name), f.type));
      } else if (f.type == kTypeText && f.length < 1) {
        report(fmt::format("field {} ({}): text of length {}", f.index, ToDisplay(f.name), f.length));
      }
    }
    if (schema.fileLength < schema.headerLength) {
      report(fmt::format("the file ({} bytes) is shorter than its header ({} bytes)",
                         schema.fileLength, schema.headerLength));
    }
    // The walk and the torn tail test both depend on a usable record length, so both are skipped
    // here.
    if (!schema.recordsReadable) {
      report(fmt::format("record length {}: the records cannot be read", schema.recordLength));
    } else {
      Progress progress("check", schema.recordCount);
      ForEachRecord(db, schema, 1, 0, [&](int64_t n, const std::vector<Variant>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
          const std::string problem = ValueProblem(values[i]);
          if (!problem.empty()) {
            // values and schema.fields run in the same order, so position i gives the field's
            // number and name.
            report(fmt::format("record {} field {} ({}): {}", n, schema.fields[i].index,
                               ToDisplay(schema.fields[i].name), problem));
          }
        }
        progress.Update(n);
      });
      // With records of 34 bytes (Deleted 2, a text of 30, an integer of 2), 3 trailing bytes are
      // reported as 31 short.
      if (schema.trailingBytes > 0) {
        report(fmt::format(
            "torn tail: {} bytes after record {}, {} short of a whole record; appends fail (59) "
            "until `tessel check --repair` cuts it off",
            schema.trailingBytes, schema.recordCount, schema.recordLength - schema.trailingBytes));
      }
    }
    // The database is whole beside them; they only take room, and may be
    // mistaken for a copy of it.
    for (const std::string& name : NewFileLeftovers(host::DefaultEnv(), CheckedDatabaseName(*file))) {
      // A leftover counts as a problem, so even a sound database then ends with status 1.
      report(fmt::format("{} lies beside the file, left by an overwrite or pack that did not "
                         "finish (or one under way); `tessel check --repair` removes it",
                         ToTerminal(name)));
    }
    if (problems == 0) {
      fmt::print("{}: {} records, no problems\n", *file, schema.recordCount);
    } else {
      fmt::print("{}: {} problem{}\n", *file, problems, problems == 1 ? "" : "s");
      ExitStatus::Set(1);
    }
  });
}

}  // namespace tessel::cli
