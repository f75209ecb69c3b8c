/*
 * Turns a DbErrorCode into the Error that clients catch. The raises that take no full description
 * look up the catalogue text and end in the overload that does, the one place that throws. Number,
 * source, help file and help context are therefore put together the same way for every code.
 */
#include "engine/errors/db_error.hpp"

#include <string>

#include "tessel/error.hpp"
#include "base/runtime_error.hpp"

namespace tessel {
namespace {

struct Row {
  DbErrorCode code;
  std::string_view description;
};

// Searched by code, so the order of rows is free, but a code without a row would be raised with an
// empty description.
constexpr Row kCatalogue[] = {
    {DbErrorCode::FieldNameTooLong, "Length of FieldName To Long"},
    {DbErrorCode::InvalidFieldType, "Invalid Field Type"},
    {DbErrorCode::InvalidFieldSize, "Invalid Field Size"},
    {DbErrorCode::InvalidDatabaseName, "Invalid Database Name"},
    {DbErrorCode::DatabaseAlreadyExists, "Database Already Exists"},
    {DbErrorCode::DatabaseDoesNotExist, "Database Does Not Exist"},
    {DbErrorCode::InvalidRecordNumber, "Invalid Record Number"},
    {DbErrorCode::DatabaseNotOpen, "Database Not Open"},
    {DbErrorCode::InvalidFieldName, "Invalid Field Name"},
    {DbErrorCode::InvalidComparisonType, "Invalid Comparison Type"},
    {DbErrorCode::NoFindFirstOrFindLast, "No FindFirst or FindLast"},
    {DbErrorCode::InvalidFieldIndex, "Invalid Field Index"},
    {DbErrorCode::InvalidFieldInformation, "Invalid Field Information"},
};

}  // namespace

std::string_view DbErrorDescription(DbErrorCode code) {
  for (const Row& row : kCatalogue) {
    if (row.code == code) return row.description;
  }
  return {};
}

void RaiseDbError(DbErrorCode code) { RaiseDbError(code, DbErrorDescription(code)); }

void RaiseDbErrorBecause(DbErrorCode code, std::string_view why) {
  std::string description(DbErrorDescription(code));
  description.append(" (").append(why).append(")");
  RaiseDbError(code, description);
}

void RaiseDbError(DbErrorCode code, std::string_view description) {
  const auto number = static_cast<int32_t>(code);
  // The text is copied into the Error, so description need only live until the throw. The help
  // context follows the number: 310 gives 2310.
  throw Error(number, std::string(kErrorSource), std::string(description),
              std::string(kHelpFile), kHelpContextBase + number);
}

}  // namespace tessel
