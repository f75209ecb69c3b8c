#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <charconv>
#include <optional>

#include "tessel/error.hpp"
#include "automation/variant/iso_date.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/errors/inexact_text.hpp"
#include "engine/errors/refused_value.hpp"
#include "engine/errors/text_width.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/records/field_name.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/field_types.hpp"
#include "tools/tessel/schema_info.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
namespace {

struct Assignment {
  std::string field;  // a name, or a number addressing the field by index
  std::string value;  // code page 1252
};

std::vector<Assignment> ParseAssignments(const std::vector<std::string>& args) {
  std::vector<Assignment> out;
  for (const std::string& arg : args) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      throw CliFailure(fmt::format("'{}': expected FIELD=VALUE", arg), 2);
    }
    out.push_back({FromTerminal(arg.substr(0, eq), TextUse::kFieldName),
                   FromTerminal(arg.substr(eq + 1), TextUse::kValue)});
  }
  return out;
}

// The field an assignment names (by name, or by its number), or null when
// it names none (the assignment then reports it).
const FieldInfo* FieldOf(const SchemaInfo& schema, const std::string& field) {
  int16_t index = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), index);
  const bool byIndex = ec == std::errc() && end == field.data() + field.size();
  for (const FieldInfo& f : schema.fields) {
    if (byIndex ? f.index == index : FieldNameMatches(f.name, field)) return &f;
  }
  return nullptr;
}

// Assigns each value as a client's Field assignment would: the text is
// converted to the field's type, or the assignment fails. A date may also
// be given in ISO 8601, as export writes it and import reads it. A number
// the assignment would read as another one ("1,5" as 15, "2.5" into an
// integer as 2) is refused instead, and a refusal says why.
void AssignAll(Tessel& db, const SchemaInfo& schema, const std::vector<Assignment>& assignments) {
  for (const Assignment& a : assignments) {
    try {
      Variant value(a.value);
      const FieldInfo* field = FieldOf(schema, a.field);
      const int16_t type = field != nullptr ? field->type : 0;
      if (type == kTypeDate) {
        const IsoDate iso = ReadIsoDate(a.value);
        const std::string refusal = IsoDateRefusal(iso, a.value);
        if (!refusal.empty()) RaiseDbErrorBecause(DbErrorCode::InvalidFieldInformation, refusal);
        if (iso.serial) value = Variant::Date(*iso.serial);
      }
      const std::string inexact = InexactNumberTextReason(type, a.value, CurrentLocale());
      if (!inexact.empty()) RaiseDbErrorBecause(DbErrorCode::InvalidFieldInformation, inexact);
      try {
        db.put_Field(Variant(a.field), value);
      } catch (const Error& e) {
        // Why the field refused the text: no number or date in it, one
        // beyond the field's range, or more characters than a text field's.
        if (e.number() == static_cast<int32_t>(DbErrorCode::InvalidFieldName)) {
          RaiseDbErrorBecause(DbErrorCode::InvalidFieldName, schema.NoSuchField(a.field));
        }
        if (e.number() != static_cast<int32_t>(DbErrorCode::InvalidFieldInformation) || field == nullptr) throw;
        const std::string why =
            type == kTypeText ? TextWidthReason(field->length, a.value) : RefusedValueReason(type, value);
        if (why.empty()) throw;
        RaiseDbErrorBecause(DbErrorCode::InvalidFieldInformation, why);
      }
    } catch (...) {
      fmt::print(stderr, "tessel: in {}={}\n", ToDisplay(a.field), ToDisplay(a.value));
      throw;
    }
  }
}

}  // namespace

void AddAppendAndSetCommands(CLI::App& app) {
  {
    auto* cmd = app.add_subcommand(
        "append", "Append one record; fields not named take their empty value (0, empty text, the date 0)");
    auto file = std::make_shared<std::string>();
    auto args = std::make_shared<std::vector<std::string>>();
    cmd->add_option("FILE", *file, "Database file")->required();
    cmd->add_option("FIELD=VALUE", *args, "Field (name or index) and its value as text");
    cmd->callback([=] {
      const auto assignments = ParseAssignments(*args);
      Tessel db;
      OpenExisting(db, *file);
      const SchemaInfo schema = ReadSchema(db);
      db.AddNew();
      for (const FieldInfo& f : schema.fields) {
        if (!HasStoredForm(f.type)) continue;
        Variant empty = EmptyValue(f.type);
        db.put_Field(Variant(f.index), empty);
      }
      AssignAll(db, schema, assignments);
      db.Update();
      fmt::print("{}\n", db.get_Record());
    });
  }
  {
    auto* cmd = app.add_subcommand("set", "Change fields of one record");
    auto file = std::make_shared<std::string>();
    auto record = std::make_shared<int32_t>(0);
    auto args = std::make_shared<std::vector<std::string>>();
    cmd->add_option("FILE", *file, "Database file")->required();
    cmd->add_option("RECORD", *record, "Record number, from 1")->required();
    cmd->add_option("FIELD=VALUE", *args, "Field (name or index) and its value as text")
        ->required();
    cmd->callback([=] {
      const auto assignments = ParseAssignments(*args);
      Tessel db;
      OpenExisting(db, *file);
      const SchemaInfo schema = ReadSchema(db);
      int32_t n = *record;
      try {
        db.put_Record(n);
      } catch (const Error& e) {
        if (e.number() != static_cast<int32_t>(DbErrorCode::InvalidRecordNumber)) throw;
        RaiseDbErrorBecause(DbErrorCode::InvalidRecordNumber,
                            schema.recordCount == 0
                                ? std::string("the file has no records")
                                : fmt::format("the file's records are numbered 1 to {}", schema.recordCount));
      }
      AssignAll(db, schema, assignments);
      db.Update();
    });
  }
}

}  // namespace tessel::cli
