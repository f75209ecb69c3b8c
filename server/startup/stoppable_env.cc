/*
 * Checks the stop flag before each of the three reading calls, then passes the call to the wrapped
 * layer.
 */
#include "server/startup/stoppable_env.hpp"

#include "base/runtime_error.hpp"

namespace tessel::server {

// Relaxed order suffices because the flag publishes no other data. A read already inside inner_
// runs to its end.
void StoppableEnv::RefuseWhenStopped() const {
  if (stopped_.load(std::memory_order_relaxed)) RaiseRuntimeError(RuntimeErrc::kDeviceIoError);
}

size_t StoppableEnv::Read(host::Handle h, std::span<std::byte> out) {
  RefuseWhenStopped();
  return inner_->Read(h, out);
}

size_t StoppableEnv::ReadAt(host::Handle h, int64_t pos, std::span<std::byte> out) {
  RefuseWhenStopped();
  return inner_->ReadAt(h, pos, out);
}

size_t StoppableEnv::SeekAndRead(host::Handle h, int64_t pos, std::span<std::byte> out) {
  RefuseWhenStopped();
  return inner_->SeekAndRead(h, pos, out);
}

}  // namespace tessel::server
