/*
 * Counts the calls made through this Env and raises the armed error in place of the chosen one.
 * Each method passes through Step before it forwards to the inner Env, so a call that fails this
 * way leaves the inner files untouched, Close excepted. FailNth starts a new count, and the hook
 * runs ahead of both the count and the failure.
 */
#include "host/fault_env.hpp"

namespace tessel::host {

void FaultEnv::FailNth(int64_t n, RuntimeErrc code, bool persistent) {
  target_ = n;
  code_ = code;
  persistent_ = persistent;
  calls_ = 0;
  fired_ = false;
  failed_operation_.clear();
}

// With target 3, calls 1 and 2 return and call 3 throws. Call 4 returns again, or throws too when
// persistent. A target of 0 or less still counts but never throws.
void FaultEnv::Step(const char* operation) {
  // A hook that calls this same Env would enter Step again, so it should work through another one.
  if (hook_) hook_(operation);
  ++calls_;
  if (target_ <= 0 || calls_ < target_) return;
  if (calls_ > target_ && !persistent_) return;
  // Under a persistent fault the later failures keep the name of the first.
  if (!fired_) failed_operation_ = operation;
  fired_ = true;
  RaiseRuntimeError(code_);
}

Handle FaultEnv::FreeHandle() {
  Step("FreeHandle");
  return inner_.FreeHandle();
}
uint16_t FaultEnv::Attributes(const std::string& path) {
  Step("Attributes");
  return inner_.Attributes(path);
}
void FaultEnv::CreateProbe(Handle h, const std::string& path) {
  Step("CreateProbe");
  inner_.CreateProbe(h, path);
}
void FaultEnv::OpenForWriting(Handle h, const std::string& path) {
  Step("OpenForWriting");
  inner_.OpenForWriting(h, path);
}
void FaultEnv::OpenShared(Handle h, const std::string& path) {
  Step("OpenShared");
  inner_.OpenShared(h, path);
}
void FaultEnv::OpenForReading(Handle h, const std::string& path) {
  Step("OpenForReading");
  inner_.OpenForReading(h, path);
}
void FaultEnv::OpenExclusive(Handle h, const std::string& path) {
  Step("OpenExclusive");
  inner_.OpenExclusive(h, path);
}
size_t FaultEnv::Read(Handle h, std::span<std::byte> out) {
  Step("Read");
  return inner_.Read(h, out);
}
// SeekAndRead is not overridden, so the base form runs it as ReadAt and then Seek: two counted
// calls, each of which can be made to fail.
size_t FaultEnv::ReadAt(Handle h, int64_t pos, std::span<std::byte> out) {
  Step("ReadAt");
  return inner_.ReadAt(h, pos, out);
}
void FaultEnv::Write(Handle h, std::span<const std::byte> in) {
  Step("Write");
  inner_.Write(h, in);
}
void FaultEnv::WriteAt(Handle h, int64_t pos, std::span<const std::byte> in) {
  Step("WriteAt");
  inner_.WriteAt(h, pos, in);
}
int64_t FaultEnv::Append(Handle h, std::span<const std::byte> in) {
  Step("Append");
  return inner_.Append(h, in);
}
int64_t FaultEnv::AppendAbove(Handle h, std::span<const std::byte> in, int64_t floor) {
  Step("AppendAbove");
  return inner_.AppendAbove(h, in, floor);
}
Env::AppendedRecord FaultEnv::AppendRecord(Handle h, std::span<const std::byte> in, int64_t floor) {
  Step("AppendRecord");
  return inner_.AppendRecord(h, in, floor);
}
bool FaultEnv::TakeBack(Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) {
  Step("TakeBack");
  return inner_.TakeBack(h, at, size, ours);
}
void FaultEnv::CopyAccess(Handle from, Handle to) {
  Step("CopyAccess");
  inner_.CopyAccess(from, to);
}
void FaultEnv::Sync(Handle h) {
  Step("Sync");
  inner_.Sync(h);
}
void FaultEnv::Seek(Handle h, int64_t pos) {
  Step("Seek");
  inner_.Seek(h, pos);
}
int64_t FaultEnv::Tell(Handle h) {
  Step("Tell");
  return inner_.Tell(h);
}
int64_t FaultEnv::Length(Handle h) {
  Step("Length");
  return inner_.Length(h);
}
void FaultEnv::Delete(const std::string& path) {
  Step("Delete");
  inner_.Delete(path);
}
void FaultEnv::Truncate(Handle h, int64_t length) {
  Step("Truncate");
  inner_.Truncate(h, length);
}

void FaultEnv::Replace(const std::string& from, const std::string& to, Handle holder) {
  Step("Replace");
  inner_.Replace(from, to, holder);
}

void FaultEnv::Rename(const std::string& from, const std::string& to) {
  Step("Rename");
  inner_.Rename(from, to);
}
void FaultEnv::Close(Handle h) {
  try {
    Step("Close");
  } catch (...) {
    try {
      inner_.Close(h);
    } catch (...) {
    }
    throw;
  }
  inner_.Close(h);
}

}  // namespace tessel::host
