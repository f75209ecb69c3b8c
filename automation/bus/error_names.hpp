// The D-Bus error names a client of the server sees, and the one place that
// turns an error record into a reply.
//
// DO NOT CHANGE THESE NAMES: clients match on them.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

#include "automation/bus/names.hpp"
#include "automation/error/error.hpp"

namespace tessel::bus {

namespace names_detail {
inline constexpr std::string_view kTypeMismatch = "TypeMismatch", kBadParamCount = "BadParamCount",
                                  kMemberNotFound = "MemberNotFound", kUnknownName = "UnknownName",
                                  kNumberMark = "N";
}  // namespace names_detail

// Refusals of the late-bound and typed entries: nothing of the object ran.
// "TesselServer16.Error.TypeMismatch", and so on.
inline constexpr const char* kErrorTypeMismatch =
    names_detail::kErrorName<names_detail::kTypeMismatch>;
inline constexpr const char* kErrorBadParamCount =
    names_detail::kErrorName<names_detail::kBadParamCount>;
inline constexpr const char* kErrorMemberNotFound =
    names_detail::kErrorName<names_detail::kMemberNotFound>;
inline constexpr const char* kErrorUnknownName =
    names_detail::kErrorName<names_detail::kUnknownName>;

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
