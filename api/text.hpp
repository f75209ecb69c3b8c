// Text between the API (UTF-8) and the object (code page 1252): converted
// exactly, or refused with the error the kind of text calls for. Never a
// replacement character.
#pragma once

#include <string>
#include <string_view>

namespace tessel::api {

enum class TextRole {
  kValue,       // a field's value: 310 "Invalid Field Information"
  kFieldName,   // names no field: 240 "Invalid Field Name"
  kPath,        // names no file: 64 "Bad file name"
  kComparison,  // 260 "Invalid Comparison Type"
  kSearchItem,  // 13 "Type mismatch"
};

std::string ToCodePage(std::string_view utf8, TextRole role);
std::string ToUtf8(std::string_view cp1252);

}  // namespace tessel::api
