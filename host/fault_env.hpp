// An Env that delegates every call to another and can make one chosen call
// fail, for count-down fault runs: arm it to fail the 1st call, run the
// operation, check what it left; then the 2nd, and so on until a run
// completes without the fault firing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/runtime_error.hpp"
#include "host/env.hpp"

namespace tessel::host {

class FaultEnv final : public Env {
 public:
  explicit FaultEnv(Env& inner) : inner_(inner) {}

  // The n-th call from now on (counting from 1) fails with `code` instead of
  // reaching the inner Env; when persistent, every later call fails too (a
  // host that has gone away for good). n = 0 disarms. Resets calls() and
  // fired().
  void FailNth(int64_t n, RuntimeErrc code = RuntimeErrc::kDeviceIoError,
               bool persistent = false);
  // Runs `hook` with the operation's name before each call reaches the inner
  // Env (and before the armed failure), so a test can play another opener's
  // doings between the calls of the code under test. An empty hook runs
  // nothing.
  void BeforeEachCall(std::function<void(std::string_view operation)> hook) { hook_ = std::move(hook); }
  // Calls seen since the last FailNth.
  int64_t calls() const noexcept { return calls_; }
  // Whether the armed call has been reached and failed.
  bool fired() const noexcept { return fired_; }
  // The name of the first operation that failed ("Read", "OpenShared", ...).
  const std::string& failed_operation() const noexcept { return failed_operation_; }

  Handle FreeHandle() override;
  uint16_t Attributes(const std::string& path) override;
  void CreateProbe(Handle h, const std::string& path) override;
  void OpenForWriting(Handle h, const std::string& path) override;
  void OpenShared(Handle h, const std::string& path) override;
  void OpenForReading(Handle h, const std::string& path) override;
  void OpenExclusive(Handle h, const std::string& path) override;
  size_t Read(Handle h, std::span<std::byte> out) override;
  size_t ReadAt(Handle h, int64_t pos, std::span<std::byte> out) override;
  void Write(Handle h, std::span<const std::byte> in) override;
  void WriteAt(Handle h, int64_t pos, std::span<const std::byte> in) override;
  int64_t Append(Handle h, std::span<const std::byte> in) override;
  int64_t AppendAbove(Handle h, std::span<const std::byte> in, int64_t floor) override;
  // One call, as a host that keeps the position makes it.
  AppendedRecord AppendRecord(Handle h, std::span<const std::byte> in, int64_t floor) override;
  bool TakeBack(Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) override;
  void Sync(Handle h) override;
  void CopyAccess(Handle from, Handle to) override;
  void Seek(Handle h, int64_t pos) override;
  int64_t Tell(Handle h) override;
  int64_t Length(Handle h) override;
  void Truncate(Handle h, int64_t length) override;
  void Delete(const std::string& path) override;
  void Replace(const std::string& from, const std::string& to, Handle holder) override;
  void Rename(const std::string& from, const std::string& to) override;
  // A failing Close still closes the inner file first, as close(2) releases
  // the descriptor even when it reports an error.
  void Close(Handle h) override;

 private:
  // Counts one call; throws when it is the armed one.
  void Step(const char* operation);

  Env& inner_;
  int64_t target_ = 0;
  int64_t calls_ = 0;
  bool persistent_ = false;
  bool fired_ = false;
  RuntimeErrc code_ = RuntimeErrc::kDeviceIoError;
  std::string failed_operation_;
  std::function<void(std::string_view)> hook_;
};

}  // namespace tessel::host
