// The file layer of one served object: the real file system, and a way to
// stop a long read-only call (a find over a very large file) once nobody
// waits for it any more (its instance released, its client gone). Stopped,
// every read fails with a device error, so the call ends at its next block;
// writes, the taking back of one's own appends and closing go on as before,
// so that nothing a call had begun to write is left half done.
#pragma once

#include <atomic>
#include <memory>

#include "host/env.hpp"

namespace tessel::server {

class StoppableEnv final : public host::Env {
 public:
  explicit StoppableEnv(std::unique_ptr<host::Env> inner) : inner_(std::move(inner)) {}

  // From any thread; the object's own thread sees it at its next read.
  void Stop() noexcept { stopped_.store(true, std::memory_order_relaxed); }

  host::Handle FreeHandle() override { return inner_->FreeHandle(); }
  uint16_t Attributes(const std::string& path) override { return inner_->Attributes(path); }
  void CreateProbe(host::Handle h, const std::string& path) override { inner_->CreateProbe(h, path); }
  void OpenForWriting(host::Handle h, const std::string& path) override {
    inner_->OpenForWriting(h, path);
  }
  void OpenShared(host::Handle h, const std::string& path) override { inner_->OpenShared(h, path); }
  void OpenForReading(host::Handle h, const std::string& path) override {
    inner_->OpenForReading(h, path);
  }
  void OpenExclusive(host::Handle h, const std::string& path) override {
    inner_->OpenExclusive(h, path);
  }
  size_t Read(host::Handle h, std::span<std::byte> out) override;
  size_t ReadAt(host::Handle h, int64_t pos, std::span<std::byte> out) override;
  size_t SeekAndRead(host::Handle h, int64_t pos, std::span<std::byte> out) override;
  void Write(host::Handle h, std::span<const std::byte> in) override { inner_->Write(h, in); }
  void WriteAt(host::Handle h, int64_t pos, std::span<const std::byte> in) override {
    inner_->WriteAt(h, pos, in);
  }
  int64_t Append(host::Handle h, std::span<const std::byte> in) override {
    return inner_->Append(h, in);
  }
  int64_t AppendAbove(host::Handle h, std::span<const std::byte> in, int64_t floor) override {
    return inner_->AppendAbove(h, in, floor);
  }
  AppendedRecord AppendRecord(host::Handle h, std::span<const std::byte> in, int64_t floor) override {
    return inner_->AppendRecord(h, in, floor);
  }
  void Truncate(host::Handle h, int64_t length) override { inner_->Truncate(h, length); }
  bool TakeBack(host::Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) override {
    return inner_->TakeBack(h, at, size, ours);
  }
  void Sync(host::Handle h) override { inner_->Sync(h); }
  void CopyAccess(host::Handle from, host::Handle to) override { inner_->CopyAccess(from, to); }
  void Seek(host::Handle h, int64_t pos) override { inner_->Seek(h, pos); }
  int64_t Tell(host::Handle h) override { return inner_->Tell(h); }
  int64_t Length(host::Handle h) override { return inner_->Length(h); }
  void Delete(const std::string& path) override { inner_->Delete(path); }
  void Replace(const std::string& from, const std::string& to, host::Handle holder) override {
    inner_->Replace(from, to, holder);
  }
  void Rename(const std::string& from, const std::string& to) override { inner_->Rename(from, to); }
  void Close(host::Handle h) override { inner_->Close(h); }

 private:
  void RefuseWhenStopped() const;

  std::unique_ptr<host::Env> inner_;
  std::atomic<bool> stopped_{false};
};

}  // namespace tessel::server
