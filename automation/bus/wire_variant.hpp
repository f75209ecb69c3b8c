// The variant on the wire: a struct (qv) of the subtype tag and a payload
// whose D-Bus type the tag fixes.
//
//   tag  subtype         payload
//   0    empty           any value; written as the byte 0
//   1    null            any value; written as the byte 0
//   2    16-bit integer  n
//   3    32-bit integer  i
//   4    single          d, the single's value exactly
//   5    double          d
//   6    currency        x, the value times 10,000
//   7    date            d, days from 30 December 1899
//   8    text            s, UTF-8 (code page 1252 inside; "?" for the rest)
//   11   truth value     b
//
// The tags are the automation subtype numbers (tessel::VarType).
#pragma once

#include <systemd/sd-bus.h>

#include <stdexcept>
#include <string>

#include "automation/variant/variant.hpp"

namespace tessel::bus {

inline constexpr const char* kWireVariantSignature = "(qv)";

// A (qv) whose tag is outside the table or whose payload has the wrong D-Bus
// type. Answered with TesselServer16.Error.TypeMismatch before anything runs.
class WireTypeMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends one (qv). Throws BusFailure when the message refuses it.
void AppendWireVariant(sd_bus_message* m, const Variant& v);
// Reads one (qv) at the message's read position. Throws WireTypeMismatch for
// a value outside the table, BusFailure when the message does not hold a
// (qv) there.
Variant ReadWireVariant(sd_bus_message* m);

// Text crosses as UTF-8 and is held as code page 1252.
void AppendWireText(sd_bus_message* m, const std::string& cp1252);
std::string ReadWireText(sd_bus_message* m);

}  // namespace tessel::bus
