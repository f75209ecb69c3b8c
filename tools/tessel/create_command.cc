#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "automation/error/error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/database/tessel.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/field_types.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
namespace {

struct FieldSpec {
  std::string name;  // code page 1252
  int16_t type = 0;
  int16_t width = 0;
};

// NAME:TYPE or NAME:TYPE:WIDTH; the name may itself hold colons.
FieldSpec ParseFieldSpec(const std::string& text) {
  const auto fail = [&](std::string_view why) {
    return CliFailure(fmt::format("field '{}': {}", text, why), 2);
  };
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
    parts.push_back(text.substr(start, colon - start));
  }
  parts.push_back(text.substr(start));
  if (parts.size() < 2) throw fail("expected NAME:TYPE[:WIDTH]");

  FieldSpec def;
  std::string widthText;
  // NAME:TYPE:WIDTH when the last two parts read so, else NAME:TYPE.
  std::optional<int16_t> type;
  size_t nameParts = parts.size() - 1;
  if (parts.size() >= 3 && !parts.back().empty() &&
      parts.back().find_first_not_of("-0123456789") == std::string::npos) {
    type = ParseFieldType(parts[parts.size() - 2]);
    if (type) {
      widthText = parts.back();
      nameParts = parts.size() - 2;
    }
  }
  if (!type) type = ParseFieldType(parts.back());
  if (!type) throw fail("unknown type (use integer, long, currency, single, double, date, text or a code)");
  std::string name = parts[0];
  for (size_t i = 1; i < nameParts; ++i) name += ":" + parts[i];
  def.name = FromTerminal(name, TextUse::kFieldName);
  def.type = *type;
  if (!widthText.empty()) {
    try {
      size_t used = 0;
      const int width = std::stoi(widthText, &used);
      if (used != widthText.size() || width < -32768 || width > 32767) throw std::out_of_range("");
      def.width = static_cast<int16_t>(width);
    } catch (const std::logic_error&) {
      throw fail("the width is not a 16-bit number");
    }
  } else if (def.type == kTypeText) {
    throw fail("a text field needs a width, as NAME:text:WIDTH");
  }
  return def;
}

}  // namespace

void AddCreateCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand("create", "Create a new database file with the given fields");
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
    Tessel db;
    db.StartCreate();
    for (FieldSpec& f : fields) {
      try {
        db.AddField(f.name, f.type, f.width);
      } catch (const Error&) {
        fmt::print(stderr, "tessel: in field '{}'\n", ToTerminal(f.name));
        throw;
      }
    }
    std::string path = FromTerminal(*file, TextUse::kFileName);
    int16_t overwriteFlag = *overwrite ? -1 : 0;
    db.CreateDataBase(path, overwriteFlag);
  });
}

}  // namespace tessel::cli
