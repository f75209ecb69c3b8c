/*
 * Registers `create`, which turns the FIELD arguments into field specs, declares them on a Tessel
 * object and has it write the new file. Specs are parsed and their names compared before
 * StartCreate, and CreateDataBase comes last, once the fields are added. Failures on the way leave
 * the callback as exceptions.
 */
#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "tessel/error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/repeated_name.hpp"
#include "engine/errors/db_error.hpp"
#include "tessel/tessel.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/field_types.hpp"
#include "tools/tessel/schema_info.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
void AddCreateCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand("create", "Create a new database file with the given fields");
  // CLI11 keeps references to these values and runs the callback after this function has returned,
  // so the lambda's copies of the pointers keep them alive.
  auto file = std::make_shared<std::string>();
  auto specs = std::make_shared<std::vector<std::string>>();
  auto overwrite = std::make_shared<bool>(false);
  cmd->add_option("FILE", *file, "Database file to create")->required();
  cmd->add_option("FIELD", *specs,
                  "NAME:TYPE[:WIDTH], TYPE one of integer, long, currency, single, double, "
                  "date, text (or its code); text needs a WIDTH")
      ->required();
  cmd->add_flag("--overwrite", *overwrite, "Replace an existing file");
  cmd->callback([=] {
    std::vector<FieldSpec> fields;
    for (const std::string& s : *specs) fields.push_back(ParseFieldSpec(s));
    std::vector<std::string> names;
    for (const FieldSpec& f : fields) names.push_back(f.name);
    if (const std::optional<std::string> why = RepeatedFieldName(names)) {
      throw CliFailure(ToTerminal(*why), 2);
    }
    Tessel db;
    db.StartCreate();
    for (FieldSpec& f : fields) {
      try {
        db.AddField(f.name, f.type, f.width);
      } catch (const Error&) {
        // The context line goes out first, then the engine's error travels on unchanged, number
        // included.
        fmt::print(stderr, "tessel: in field '{}'\n", ToTerminal(f.name));
        throw;
      }
    }
    std::string path = FromTerminal(*file, TextUse::kFileName);
    int16_t overwriteFlag = *overwrite ? -1 : 0;
    try {
      db.CreateDataBase(path, overwriteFlag);
    } catch (const Error& e) {
      // Only this error gets the --overwrite hint; other engine errors go on as they are unless
      // the explaining call below throws.
      if (e.number() == static_cast<int32_t>(DbErrorCode::DatabaseAlreadyExists)) {
        throw CliFailure(fmt::format("error {}: {} ('{}' is there already: --overwrite replaces it)",
                                     e.number(), ToTerminal(e.description()), *file));
      }
      ExplainPathRefusal(e, *file, host::PathUse::kCreate);
      throw;
    }
  });
}

}  // namespace tessel::cli
