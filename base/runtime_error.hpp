// The platform's run-time errors: failures of host operations and of value
// conversions. They reach a client with their own number and description and
// no help file.
//
// DO NOT CHANGE THESE NUMBERS: clients test for them.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessel {

enum class RuntimeErrc : int32_t {
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kBadRecordLength = 59,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kInvalidUseOfNull = 94,
};

// The catalogue text of a run-time error ("Overflow", "Type mismatch", ...).
std::string_view RuntimeErrorDescription(RuntimeErrc code);

// The source every error of the object carries, whichever member raised it.
inline constexpr std::string_view kErrorSource = "Tessel.AddField";

// Throws the run-time error as a tessel::Error: its own number and
// description, source kErrorSource, no help file, help context 0.
[[noreturn]] void RaiseRuntimeError(RuntimeErrc code);

}  // namespace tessel
