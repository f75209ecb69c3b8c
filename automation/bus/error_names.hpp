// The D-Bus error names a client of the server sees, and the one place that
// turns an error record into a reply.
//
// DO NOT CHANGE THESE NAMES: clients match on them.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "tessel/class_identity.hpp"
#include "tessel/error.hpp"

namespace tessel::bus {

// "TesselServer16.Error.<Word>": a refusal of the server.
template <const std::string_view& Word>
inline constexpr const char* kServerError = identity::kErrorName<identity::kServerErrors, Word>;

namespace error_words {
inline constexpr std::string_view kTypeMismatch = "TypeMismatch", kBadParamCount = "BadParamCount",
                                  kMemberNotFound = "MemberNotFound", kUnknownName = "UnknownName",
                                  kNumbered = "N";
}  // namespace error_words

// Refusals of the late-bound and typed entries: nothing of the object ran.
inline constexpr const char* kErrorTypeMismatch = kServerError<error_words::kTypeMismatch>;
inline constexpr const char* kErrorBadParamCount = kServerError<error_words::kBadParamCount>;
inline constexpr const char* kErrorMemberNotFound = kServerError<error_words::kMemberNotFound>;
inline constexpr const char* kErrorUnknownName = kServerError<error_words::kUnknownName>;

// What the name of an error raised by a member starts with.
inline constexpr std::string_view kMemberErrorPrefix = kServerError<error_words::kNumbered>;

// The name of an error raised by a member: "TesselServer16.Error.N220", and
// for a negative number "TesselServer16.Error.NM5".
std::string ErrorNameForNumber(int32_t number);
// The number back from such a name; false when the name is not one.
bool ParseErrorName(const std::string& name, int32_t& number);

// Fills `error` with the record's error name and its description (held in
// code page 1252, sent as UTF-8) as the message; returns the negative value
// an sd-bus handler returns for it.
int SetRecordError(sd_bus_error* error, const ErrorRecord& record);

}  // namespace tessel::bus
