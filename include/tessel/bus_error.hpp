// tessel::client::BusError: a failure of a call on the bus that carries no
// error record of the object.
#pragma once

#include <stdexcept>
#include <string>

namespace tessel::client {

// A call that failed without a record of the object: the bus refused it, the
// server is absent, the dispatch layer refused the arguments
// ("TesselServer16.Error.TypeMismatch" ...), or the class is not registered.
class BusError : public std::runtime_error {
 public:
  BusError(std::string name, const std::string& message);
  // The D-Bus error name, or one of the kError* names below.
  const std::string& name() const noexcept { return name_; }

 private:
  std::string name_;
};

// Failures of this library itself.
inline constexpr const char* kErrorNotRegistered = "TesselServer16.Client.NotRegistered";
inline constexpr const char* kErrorBadReply = "TesselServer16.Client.BadReply";
inline constexpr const char* kErrorNoBus = "TesselServer16.Client.NoBus";

}  // namespace tessel::client
