// The in-process table: the engine's object for everything a table does,
// and for reading records the engine's bulk reader of the same file, which
// decodes each field as a move would load it into the edit buffer, in blocks
// of many records a host read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/object_backend.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/record_batch.hpp"
#include "engine/records/record_file.hpp"
#include "engine/records/temporary_spill.hpp"
#include "engine/search/predicate.hpp"

namespace tessel::api {

class EngineBackend final : public ObjectBackend<Tessel> {
 public:
  using ObjectBackend<Tessel>::ObjectBackend;

  // Opens `path` on `object` for reading only (Tessel::OpenDataBaseForReading).
  static std::unique_ptr<EngineBackend> OpenForReading(std::unique_ptr<Tessel> object,
                                                       std::string_view path);

  // Refuses a file the object opened whose header describes no database (a
  // stray CSV file, a damaged header), whose fields and records would be
  // noise: the object's failed-open error 62, with the reasons.
  void RequireDatabase();
  // Why the file at `path` (UTF-8) is no database, as the end of an open
  // failure's description ("'x.csv' is not a database: ..."); empty when its
  // header describes one or it cannot be read.
  static std::string NotADatabase(std::string_view path);

  // From the file's length, as the object counts; no 16-bit limit.
  int32_t Count() override;
  // Raises 210 "Invalid Record Number" for a `first` outside the file, as a
  // move there would.
  int32_t ReadRecords(int32_t first, int32_t limit, std::vector<Value>& out) override;
  // The object's FindFirst, with its checks and its first match; the
  // matches after it are found by the same compiled test over the file's
  // records in blocks, the values decoded from the bytes the test saw.
  int32_t FindFirst(std::string_view field, std::string_view comparison,
                    const Value& item) override;
  // On from the last match the way FindNext goes, to the records in the
  // file when it reaches them (records appended since the find began
  // included).
  int32_t FindNext() override;
  // The same scan begun after record `after`.
  int32_t FindAfter(std::string_view field, std::string_view comparison, const Value& item,
                    int32_t after) override;
  std::vector<Value> CurrentValues() override;
  // Each record kept checked and encoded as Update would (RecordBatch): a
  // run in memory, the full runs in a temporary file; AppendKept appends
  // them a run at a time, all or none.
  void Keep(std::span<const NamedValue> values) override;
  int32_t AppendKept() override;
  void DropKept() noexcept override;
  void Close() override;

 private:
  RecordFile& File();
  void Decode(const std::byte* record, std::vector<Value>& out);
  // A find's scan of the records from `from` on, for a field and comparison
  // the object has accepted.
  void StartScan(std::string_view field, std::string_view comparison, const Value& item, int64_t from);

  // A find going on through the file.
  struct Scan {
    search::Predicate test;
    int32_t offset;        // the field's place in a record
    int64_t next;          // the first record not yet tested
    int64_t end = 0;       // the count `blocks` reads to
    std::optional<RecordBlocks> blocks;
    RecordBlocks::Block block{};
    size_t at = 0;         // the next record of `block` to test
    std::vector<Value> match;  // the values of the last match
  };

  // The records Keep kept, until AppendKept or DropKept.
  struct Kept {
    static constexpr size_t kRunBytes = size_t{1} << 20;
    explicit Kept(Tessel& db) : batch(db, spill, kRunBytes) {}
    TemporarySpill spill;
    RecordBatch batch;
  };
  std::unique_ptr<Kept> kept_;
  std::unique_ptr<RecordFile> file_;  // opened on the first read
  std::optional<Scan> scan_;
};

}  // namespace tessel::api
