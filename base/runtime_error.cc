/*
 * Maps run-time error codes to their texts and throws them as Error. RaiseRuntimeError looks up
 * the description through RuntimeErrorDescription, so a raised error carries the same text that a
 * caller can ask for.
 */
#include "base/runtime_error.hpp"

#include <string>

#include "tessel/error.hpp"

namespace tessel {
namespace {

struct Row {
  RuntimeErrc code;
  std::string_view description;
};

// A code added to the enum needs a row here too; without one it still raises, but with the general
// text.
constexpr Row kRows[] = {
    {RuntimeErrc::kOverflow, "Overflow"},
    {RuntimeErrc::kOutOfMemory, "Out of memory"},
    {RuntimeErrc::kSubscriptOutOfRange, "Subscript out of range"},
    {RuntimeErrc::kDivisionByZero, "Division by zero"},
    {RuntimeErrc::kTypeMismatch, "Type mismatch"},
    {RuntimeErrc::kBadFileNameOrNumber, "Bad file name or number"},
    {RuntimeErrc::kFileNotFound, "File not found"},
    {RuntimeErrc::kFileAlreadyOpen, "File already open"},
    {RuntimeErrc::kDeviceIoError, "Device I/O error"},
    {RuntimeErrc::kBadRecordLength, "Bad record length"},
    {RuntimeErrc::kDiskFull, "Disk full"},
    {RuntimeErrc::kInputPastEndOfFile, "Input past end of file"},
    {RuntimeErrc::kBadFileName, "Bad file name"},
    {RuntimeErrc::kTooManyFiles, "Too many files"},
    {RuntimeErrc::kPermissionDenied, "Permission denied"},
    {RuntimeErrc::kPathFileAccessError, "Path/File access error"},
    {RuntimeErrc::kPathNotFound, "Path not found"},
    {RuntimeErrc::kInvalidUseOfNull, "Invalid use of Null"},
};

}  // namespace

std::string_view RuntimeErrorDescription(RuntimeErrc code) {
  // The views returned point into string literals, so they stay valid for the whole run of the
  // program.
  for (const Row& row : kRows) {
    if (row.code == code) return row.description;
  }
  return "Application-defined or object-defined error";
}

void RaiseRuntimeError(RuntimeErrc code) {
  // The enum value itself becomes the error number, so kTypeMismatch reaches the client as 13.
  throw Error(static_cast<int32_t>(code), std::string(kErrorSource),
              std::string(RuntimeErrorDescription(code)));
}

}  // namespace tessel
