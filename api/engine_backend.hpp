// The in-process table: the engine's object for everything a table does,
// and for reading records the engine's bulk reader of the same file, which
// decodes each field as a move would load it into the edit buffer, in blocks
// of many records a host read.
#pragma once

#include <memory>

#include "api/object_backend.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/record_file.hpp"

namespace tessel::api {

class EngineBackend final : public ObjectBackend<Tessel> {
 public:
  using ObjectBackend<Tessel>::ObjectBackend;

  // Opens `path` on `object` for reading only (Tessel::OpenDataBaseForReading).
  static std::unique_ptr<EngineBackend> OpenForReading(std::unique_ptr<Tessel> object,
                                                       std::string_view path);

  // From the file's length, as the object counts; no 16-bit limit.
  int32_t Count() override;
  // Raises 210 "Invalid Record Number" for a `first` outside the file, as a
  // move there would.
  int32_t ReadRecords(int32_t first, int32_t limit, std::vector<Value>& out) override;
  void Close() override;

 private:
  RecordFile& File();

  std::unique_ptr<RecordFile> file_;  // opened on the first read
};

}  // namespace tessel::api
