// The D-Bus error names a client of the server sees, and the one place that
// turns an error record into a reply.
//
// DO NOT CHANGE THESE NAMES: clients match on them.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

#include "tessel/error.hpp"

namespace tessel::bus {

// Refusals of the late-bound and typed entries: nothing of the object ran.
inline constexpr const char* kErrorTypeMismatch = "TesselServer16.Error.TypeMismatch";
inline constexpr const char* kErrorBadParamCount = "TesselServer16.Error.BadParamCount";
inline constexpr const char* kErrorMemberNotFound = "TesselServer16.Error.MemberNotFound";
inline constexpr const char* kErrorUnknownName = "TesselServer16.Error.UnknownName";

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
