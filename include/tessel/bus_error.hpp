// tessel::client::BusError: a failure of a call on the bus that carries no
// error record of the object.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tessel/class_identity.hpp"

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

// Failures of this library itself: "TesselServer16.Client.<Word>".
template <const std::string_view& Word>
inline constexpr const char* kClientError = identity::kErrorName<identity::kClientErrors, Word>;
namespace error_words {
inline constexpr std::string_view kNotRegistered = "NotRegistered", kBadReply = "BadReply",
                                  kNoBus = "NoBus", kNoFolder = "NoFolder", kZeroByte = "ZeroByte",
                                  kServerEnded = "ServerEnded";
}  // namespace error_words
inline constexpr const char* kErrorNotRegistered = kClientError<error_words::kNotRegistered>;
inline constexpr const char* kErrorBadReply = kClientError<error_words::kBadReply>;
inline constexpr const char* kErrorNoBus = kClientError<error_words::kNoBus>;
// The server that held an object has ended (stopped, killed, crashed): the
// object went with it, and a call on it reaches no other server's instance.
inline constexpr const char* kErrorServerEnded = kClientError<error_words::kServerEnded>;

}  // namespace tessel::client
