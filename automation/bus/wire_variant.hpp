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
//   8    text            s, UTF-8 (code page 1252 inside, converted exactly)
//   11   truth value     b
//
// The tags are the automation subtype numbers (tessel::VarType).
//
// A D-Bus string cannot hold a zero byte, so a text holding one is refused
// when it is written (WireTypeMismatch), never cut; and a received text the
// code page cannot hold is refused (WireTextRefused), never replaced.
#pragma once

#include <systemd/sd-bus.h>

#include <stdexcept>
#include <string>

#include "base/codepage.hpp"
#include "automation/variant/variant.hpp"

namespace tessel::bus {

inline constexpr const char* kWireVariantSignature = "(qv)";

// A (qv) whose tag is outside the table or whose payload has the wrong D-Bus
// type. Answered with TesselServer16.Error.TypeMismatch before anything runs.
class WireTypeMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A received text (s, or the payload of tag 8) with a character outside code
// page 1252. Thrown only once the whole value has been read, so the caller
// may go on reading the values after it.
class WireTextRefused : public std::runtime_error {
 public:
  explicit WireTextRefused(const TextRefusal& why)
      : std::runtime_error("text " + DescribeRefusal(why)), why_(why) {}
  const TextRefusal& why() const noexcept { return why_; }

 private:
  TextRefusal why_;
};

// Appends one (qv). Throws BusFailure when the message refuses it.
void AppendWireVariant(sd_bus_message* m, const Variant& v);
// Reads one (qv) at the message's read position. Throws WireTypeMismatch for
// a value outside the table, WireTextRefused for text the code page cannot
// hold, BusFailure when the message does not hold a (qv) there.
Variant ReadWireVariant(sd_bus_message* m);

// Text crosses as UTF-8 and is held as code page 1252. Appending throws
// WireTypeMismatch for a text holding a zero byte; reading throws
// WireTextRefused as ReadWireVariant does.
void AppendWireText(sd_bus_message* m, const std::string& cp1252);
std::string ReadWireText(sd_bus_message* m);

}  // namespace tessel::bus
