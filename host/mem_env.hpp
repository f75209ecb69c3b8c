// An Env that keeps files and folders in memory, for tests that need no
// disk. It follows the same rules as the real file system: the same handle
// numbering, share modes (a file being created admits no other writer; a
// delete of a file that is open is refused), zero-filled reads past the end,
// and the same run-time errors.
//
// Paths are plain strings: "a/b" lies in folder "a", and a name without a
// folder lies in the current folder, which always exists, as does "/".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/env.hpp"
#include "host/handle_table.hpp"

namespace tessel::host {

class MemEnv final : public Env {
 public:
  MemEnv();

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
  bool TakeBack(Handle h, int64_t at, int64_t size, std::span<const std::byte> ours) override;
  void Sync(Handle h) override;
  void Seek(Handle h, int64_t pos) override;
  int64_t Tell(Handle h) override;
  int64_t Length(Handle h) override;
  void Truncate(Handle h, int64_t length) override;
  void Delete(const std::string& path) override;
  void Replace(const std::string& from, const std::string& to, Handle holder) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Close(Handle h) override;

  // Test set-up and inspection.
  void MakeFolder(const std::string& path);
  // A read-only file cannot be opened for writing (its attribute word
  // carries the read-only bit), only for reading; as on the real file system
  // it can still be deleted.
  void SetReadOnly(const std::string& path, bool read_only);
  // Creates or replaces a file with these bytes. REQUIRES: it is not open.
  void PutFile(const std::string& path, std::string_view bytes);
  // The file's bytes, or nothing when no file has that path.
  std::optional<std::string> Contents(const std::string& path) const;
  // How many handles are open.
  size_t OpenCount() const;

 private:
  struct File {
    std::vector<std::byte> data;
    bool read_only = false;
    int openers = 0;
    int writers = 0;
    int deny_writers = 0;
    bool exclusive = false;
  };
  struct OpenFile {
    std::shared_ptr<File> file;
    int64_t pos = 0;
    bool deny_write = false;
    bool writable = true;
  };
  enum class Mode { kShared, kDenyWrite, kReadOnly, kExclusive };

  // The open file of h, refused with 70 when h was opened for reading only.
  OpenFile& Writable(Handle h);

  void Open(Handle h, const std::string& path, bool create, bool exclusive, Mode mode);
  bool FolderExists(const std::string& path) const;

  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<File>> files_;
  std::set<std::string> folders_;
  HandleTable<OpenFile> handles_;
};

}  // namespace tessel::host
