#include "api/engine_backend.hpp"

#include <algorithm>
#include <limits>

#include "base/runtime_error.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/errors/outside_text.hpp"

namespace tessel::api {

std::unique_ptr<EngineBackend> EngineBackend::OpenForReading(std::unique_ptr<Tessel> object,
                                                             std::string_view path) {
  object->OpenDataBaseForReading(ExactText(path, TextUse::kFileName));
  return std::make_unique<EngineBackend>(std::move(object));
}

RecordFile& EngineBackend::File() {
  // Closed, the file is not opened again: reads raise 220 as the object's members do.
  if (Closed()) RaiseDbError(DbErrorCode::DatabaseNotOpen);
  if (!file_) file_ = std::make_unique<RecordFile>(host::DefaultEnv(), object().DatabaseName());
  return *file_;
}

int32_t EngineBackend::Count() {
  const int64_t count = File().CountRecords();
  if (count > std::numeric_limits<int32_t>::max()) RaiseRuntimeError(RuntimeErrc::kOverflow);
  return static_cast<int32_t>(count);
}

int32_t EngineBackend::ReadRecords(int32_t first, int32_t limit, std::vector<Value>& out) {
  RecordFile& file = File();
  const int64_t count = file.CountRecords();
  if (first < 1 || first > count) RaiseDbError(DbErrorCode::InvalidRecordNumber);
  if (limit < 1) return 0;
  const int64_t last = std::min<int64_t>(count, int64_t{first} + limit - 1);
  const int32_t fields = file.fields().highest();
  RecordBlocks blocks = file.Blocks(first, last, /*forward=*/true, {}, RecordBlocks::kBulk);
  RecordBlocks::Block block;
  int32_t read = 0;
  while (blocks.Next(block)) {
    for (int64_t i = 0; i < block.count; ++i) {
      const std::byte* record = block.data + i * block.stride;
      for (int32_t f = 1; f <= fields; ++f) out.push_back(FromVariant(file.Value(record, f)));
      ++read;
    }
  }
  return read;
}

void EngineBackend::Close() {
  file_.reset();
  ObjectBackend<Tessel>::Close();
}

}  // namespace tessel::api
