/*
 * Keeps one process-wide byte limit in an atomic that takes its first value from the environment
 * on first use. Reads, changes and the check of a record length all go through that one atomic.
 */
#include "engine/records/record_limit.hpp"

#include <atomic>
#include <cstdlib>
#include <string>

#include "base/runtime_error.hpp"

namespace tessel {
namespace {

int64_t FromEnvironment() {
  const char* text = std::getenv("TESSEL_MAX_RECORD_BYTES");
  if (text == nullptr || *text == '\0') return kDefaultMaxRecordBytes;
  char* end = nullptr;
  const long long bytes = std::strtoll(text, &end, 10);
  // "64k" stops the parse at the k and "abc" at its start, so both give the default, as do 0 and
  // negative counts.
  return (*end == '\0' && bytes >= 1) ? bytes : kDefaultMaxRecordBytes;
}

std::atomic<int64_t>& Limit() {
  static std::atomic<int64_t> limit{FromEnvironment()};
  return limit;
}

}  // namespace

int64_t MaxRecordBytes() { return Limit().load(std::memory_order_relaxed); }

void SetMaxRecordBytes(int64_t bytes) { Limit().store(bytes, std::memory_order_relaxed); }

void RequireRecordWithinLimit(int64_t recordLen) {
  if (recordLen > MaxRecordBytes()) RaiseRuntimeError(RuntimeErrc::kOutOfMemory);
}

}  // namespace tessel
