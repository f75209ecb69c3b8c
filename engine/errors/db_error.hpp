// The object's own error catalogue and its one raise.
//
// DO NOT CHANGE THESE NUMBERS OR TEXTS: clients test for them. The help
// context is always 2000 + number, never stored.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessel {

enum class DbErrorCode : int32_t {
  FieldNameTooLong = 100,
  InvalidFieldType = 110,
  InvalidFieldSize = 120,
  InvalidDatabaseName = 140,
  DatabaseAlreadyExists = 160,
  DatabaseDoesNotExist = 180,
  InvalidRecordNumber = 210,
  DatabaseNotOpen = 220,
  InvalidFieldName = 240,
  InvalidComparisonType = 260,
  NoFindFirstOrFindLast = 280,
  InvalidFieldIndex = 300,
  InvalidFieldInformation = 310,
};

inline constexpr std::string_view kHelpFile = "tessel.Hlp";
inline constexpr int32_t kHelpContextBase = 2000;

// The catalogue text of a code.
std::string_view DbErrorDescription(DbErrorCode code);

// Raises the catalogue error: number, source "Tessel.AddField", the catalogue
// description, help file "tessel.Hlp", help context 2000 + number.
[[noreturn]] void RaiseDbError(DbErrorCode code);
// The same with a composed description (Update's error 310).
[[noreturn]] void RaiseDbError(DbErrorCode code, std::string_view description);
// The catalogue error with why a layer above the object refused what it was
// given (the command line, the SQL table): the description reads
// "Invalid Field Information (why)".
[[noreturn]] void RaiseDbErrorBecause(DbErrorCode code, std::string_view why);

}  // namespace tessel
