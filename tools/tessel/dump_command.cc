#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <iostream>
#include <strings.h>

#include "automation/error/error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/record_walk.hpp"
#include "tools/tessel/record_writer.hpp"
#include "tools/tessel/schema_info.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
namespace {

struct ListingOptions {
  std::string file;
  std::string format = "table";
  int64_t from = 1;
  int64_t limit = 0;
};

void AddListingOptions(CLI::App* cmd, ListingOptions& o) {
  cmd->add_option("--format", o.format, "Output format")
      ->check(CLI::IsMember({"table", "csv", "json"}))
      ->capture_default_str();
  cmd->add_option("--from", o.from, "First record number to show")->capture_default_str();
  cmd->add_option("--limit", o.limit, "Show at most this many records (0: all)")
      ->capture_default_str();
}

// The search item as a client would pass it: a number for a numeric field
// and a date for a date field when the text reads as one, else the text.
Variant SearchItemFor(const SchemaInfo& schema, const std::string& field, const std::string& text) {
  Variant item(text);
  for (const FieldInfo& f : schema.fields) {
    if (f.name.size() != field.size() || strncasecmp(f.name.c_str(), field.c_str(), field.size())) {
      continue;
    }
    try {
      if (IsNumericType(f.type) && item.IsNumeric()) return Variant(item.ToR8());
      if (f.type == kTypeDate && item.IsDate()) return Variant::Date(item.ToDate());
    } catch (const Error&) {
    }
    break;
  }
  return item;
}

}  // namespace

void AddDumpAndFindCommands(CLI::App& app) {
  {
    auto* cmd = app.add_subcommand("dump", "List the records of a database file");
    auto o = std::make_shared<ListingOptions>();
    cmd->add_option("FILE", o->file, "Database file")->required();
    AddListingOptions(cmd, *o);
    cmd->callback([=] {
      Tessel db;
      OpenExisting(db, o->file, Access::kReading);
      const SchemaInfo schema = ReadSchema(db, o->file);
      RecordWriter writer(std::cout, ParseFormat(o->format), schema, /*lossless=*/false);
      writer.Begin();
      ForEachRecord(db, schema, o->from, o->limit,
                    [&](int64_t n, const std::vector<Variant>& v) { writer.Write(n, v); });
      writer.End();
    });
  }
  {
    auto* cmd = app.add_subcommand(
        "find", "List the records whose FIELD compares with ITEM by KEYWORD (exit status 1 when none)");
    auto o = std::make_shared<ListingOptions>();
    auto field = std::make_shared<std::string>();
    auto keyword = std::make_shared<std::string>();
    auto itemText = std::make_shared<std::string>();
    auto last = std::make_shared<bool>(false);
    auto all = std::make_shared<bool>(false);
    cmd->add_option("FILE", o->file, "Database file")->required();
    cmd->add_option("FIELD", *field, "Field name")->required();
    cmd->add_option("KEYWORD", *keyword,
                    "= <> < > <= =< >= => HASLIKE STARTLIKE ENDLIKE STARTGREATER ENDGREATER "
                    "STARTLESS ENDLESS")
        ->required();
    cmd->add_option("ITEM", *itemText, "Search item")->required();
    cmd->add_flag("--last", *last, "Search from the last record backwards");
    cmd->add_flag("--all", *all, "List every matching record, not only the first");
    AddListingOptions(cmd, *o);
    cmd->callback([=] {
      std::string fieldName = FromTerminal(*field, TextUse::kFieldName);
      std::string comparison = FromTerminal(*keyword, TextUse::kComparison);
      const std::string itemText8 = FromTerminal(*itemText, TextUse::kValue);
      Tessel db;
      OpenExisting(db, o->file, Access::kReading);
      const SchemaInfo schema = ReadSchema(db, o->file);
      Variant item = SearchItemFor(schema, fieldName, itemText8);
      if (*last) {
        db.FindLast(fieldName, comparison, item);
      } else {
        db.FindFirst(fieldName, comparison, item);
      }
      RecordWriter writer(std::cout, ParseFormat(o->format), schema, /*lossless=*/false);
      writer.Begin();
      int64_t shown = 0;
      while (!db.get_NoMatch()) {
        const int32_t n = db.get_Record();
        if (n >= o->from) {
          writer.Write(n, CurrentValues(db, schema));
          ++shown;
        }
        if (!*all || shown == o->limit) break;
        if (*last) {
          db.FindPrevious();
        } else {
          db.FindNext();
        }
      }
      writer.End();
      if (shown == 0) ExitStatus::Set(1);
    });
  }
}

}  // namespace tessel::cli
