// A small sd-bus client of the tests' own: raw calls on the server, the
// typed entries and Invoke driven from one description of a step, so that a
// session can be run both ways and compared.
#pragma once

#include <string>
#include <vector>

#include "automation/bus/bus.hpp"
#include "automation/dispatch/member.hpp"
#include "automation/variant/variant.hpp"

namespace tessel::testing {

struct Reply {
  std::string errorName;  // empty on success
  std::string errorMessage;
  bus::MessagePtr message;

  bool ok() const noexcept { return errorName.empty(); }
};

// One method call to the server's bus name; `types` and the values as
// sd_bus_message_append takes them.
template <typename... A>
Reply Call(const bus::Bus& b, const std::string& path, const char* iface, const char* member,
           const char* types = nullptr, A... args);

// CreateInstance on the class factory; throws when it fails.
std::string CreateInstance(const bus::Bus& b);

// What one member call returned: its result and the final values of its
// by-reference arguments, or the error.
struct Outcome {
  std::string errorName;
  std::string errorMessage;
  Variant result;
  std::vector<Variant> byRef;
};

// The call of one member entry: by name and kind, arguments in declared
// order (the assigned value last).
struct Step {
  std::string name;
  dispatch::InvokeKind kind = dispatch::InvokeKind::kMethod;
  std::vector<Variant> args;
  // The texts among args are UTF-8, sent as they are: the way to reach the
  // server with text that code page 1252 cannot hold.
  bool utf8 = false;
};

// The call of the step's typed entry, not sent.
bus::MessagePtr TypedCallMessage(const bus::Bus& b, const std::string& path, const Step& step);
// Through the typed entry of the step's member.
Outcome CallTyped(const bus::Bus& b, const std::string& path, const Step& step);
// Through GetIDsOfNames and Invoke.
Outcome CallInvoke(const bus::Bus& b, const std::string& path, const Step& step);

// A readable line for a transcript: "FieldCount -> 3", "get_Field -> 'Paris'",
// "DatabaseName !TesselServer16.Error.N220 Database Not Open".
std::string Describe(const Step& step, const Outcome& outcome);

// ---------------------------------------------------------------------------

template <typename... A>
Reply Call(const bus::Bus& b, const std::string& path, const char* iface, const char* member,
           const char* types, A... args) {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(b.get(), "TesselServer16.tessel", path.c_str(), iface, member,
                                   &e, &reply, types, args...);
  Reply out;
  out.message.reset(reply);
  if (r < 0) {
    out.errorName = e.name ? e.name : "errno";
    out.errorMessage = e.message ? e.message : "";
  }
  sd_bus_error_free(&e);
  return out;
}

}  // namespace tessel::testing
