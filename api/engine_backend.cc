/*
 * Splits a table's work between the object, which opens, writes and starts finds, and a RecordFile
 * on the same path, which counts, reads and scans records in blocks. FindFirst takes the first
 * match from the object and sets up scan_; FindNext then advances that scan and CurrentValues
 * returns its match. Without a scan both fall back to the object's cursor. Kept records gather in
 * kept_ until they are flushed or dropped.
 */
#include "api/engine_backend.hpp"

#include <algorithm>
#include <limits>

#include "base/codepage.hpp"
#include "base/runtime_error.hpp"
#include "engine/catalogue/header_check.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/errors/outside_text.hpp"
#include "engine/records/field_name.hpp"
#include "engine/search/keywords.hpp"

namespace tessel::api {

std::unique_ptr<EngineBackend> EngineBackend::OpenForReading(std::unique_ptr<Tessel> object,
                                                             std::string_view path) {
  object->OpenDataBaseForReading(ExactText(path, TextUse::kFileName));
  return std::make_unique<EngineBackend>(std::move(object));
}

void EngineBackend::RequireDatabase() {
  const std::string why = NotADatabase(Cp1252ToUtf8(object().DatabaseName()));
  if (why.empty()) return;
  // Closing comes before the throw, so the refused file is not left open on the object.
  Close();
  throw Error(static_cast<int32_t>(RuntimeErrc::kInputPastEndOfFile), std::string(kErrorSource),
              "Unknown Error Opening Database: " + why);
}

std::string EngineBackend::NotADatabase(std::string_view path) {
  std::vector<std::string> problems;
  try {
    problems = FileHeaderProblems(host::DefaultEnv(), ExactText(path, TextUse::kFileName));
  } catch (const Error&) {
    return {};  // unreadable: the open's own error says enough
  }
  if (problems.empty()) return {};
  return "'" + std::string(path) + "' is not a database: " + JoinHeaderProblems(problems);
}

RecordFile& EngineBackend::File() {
  // Closed, the file is not opened again: reads raise 220 as the object's members do.
  if (Closed()) RaiseDbError(DbErrorCode::DatabaseNotOpen);
  if (!file_) file_ = std::make_unique<RecordFile>(host::DefaultEnv(), object().DatabaseName());
  return *file_;
}

int32_t EngineBackend::Count() {
  const int64_t count = File().CountRecords();
  // The file's count is 64-bit; one above 2,147,483,647 raises an overflow instead of wrapping to
  // a negative number.
  if (count > std::numeric_limits<int32_t>::max()) RaiseRuntimeError(RuntimeErrc::kOverflow);
  return static_cast<int32_t>(count);
}

int32_t EngineBackend::ReadRecords(int32_t first, int32_t limit, std::vector<Value>& out) {
  RecordFile& file = File();
  const int64_t count = file.CountRecords();
  // AllRecords in api/table.cc takes this error as its end: with exactly 1024 records its second
  // batch starts at 1025 and is refused here.
  if (first < 1 || first > count) RaiseDbError(DbErrorCode::InvalidRecordNumber);
  if (limit < 1) return 0;
  // First 5 with limit 3 ends at record 7, or at the count if that is lower. The sum is 64-bit so
  // that a large limit cannot overflow it.
  const int64_t last = std::min<int64_t>(count, int64_t{first} + limit - 1);
  RecordBlocks blocks = file.Blocks(first, last, /*forward=*/true, {}, RecordBlocks::kBulk);
  RecordBlocks::Block block;
  int32_t read = 0;
  while (blocks.Next(block)) {
    for (int64_t i = 0; i < block.count; ++i) {
      Decode(block.data + i * block.stride, out);
      ++read;
    }
  }
  return read;
}

void EngineBackend::Decode(const std::byte* record, std::vector<Value>& out) {
  // Uses file_ directly, so File() must have run before. Values are appended to `out`, never
  // replacing what it holds.
  const RecordFile& file = *file_;
  const int32_t fields = file.fields().highest();
  for (int32_t f = 1; f <= fields; ++f) out.push_back(FromVariant(file.Value(record, f)));
}

int32_t EngineBackend::FindFirst(std::string_view field, std::string_view comparison,
                                 const Value& item) {
  // Dropped before the object searches: if the find throws or matches nothing, no older scan is
  // left to answer FindNext or CurrentValues.
  scan_.reset();
  const int32_t first = ObjectBackend<Tessel>::FindFirst(field, comparison, item);
  if (first == 0) return 0;
  // The object accepted the name and the comparison: both are the ones it found with.
  StartScan(field, comparison, item, int64_t{first} + 1);
  RecordFile& file = File();
  // CurrentValues reads from the scan once there is one, so the first match's values are decoded
  // into it here.
  RecordBlocks one = file.Blocks(first, first);
  RecordBlocks::Block b;
  one.Next(b);
  Decode(b.data, scan_->match);
  return first;
}

void EngineBackend::StartScan(std::string_view field, std::string_view comparison, const Value& item,
                              int64_t from) {
  const std::string name = ExactText(field, TextUse::kFieldName);
  RecordFile& file = File();
  // Field indexes start at 1; a search without a match stops at highest() + 1.
  int32_t index = 1;
  while (index <= file.fields().highest() && !FieldNameMatches(file.fields()[index].Name, name)) ++index;
  if (index > file.fields().highest()) RaiseDbError(DbErrorCode::InvalidFieldName);
  const FieldDef& def = file.fields()[index];
  // The braces fill Scan's members in the order they are declared, so a change to that order must
  // be made here too. The keyword is dereferenced untested because the object's own find has
  // already accepted the comparison.
  scan_.emplace(Scan{search::Predicate(def.Type, def.Length,
                                       *search::RecogniseKeyword(ExactText(comparison, TextUse::kComparison)),
                                       ToVariant(item)),
                     def.Offset, from, 0, std::nullopt, {}, 0, {}});
}

int32_t EngineBackend::FindAfter(std::string_view field, std::string_view comparison, const Value& item,
                                 int32_t after) {
  // The find passed the object's checks when it began: its scan starts again
  // just after its last match, with no record before it tested or decoded
  // again, so finds that take turns cost what each costs alone.
  StartScan(field, comparison, item, int64_t{after} + 1);
  return FindNext();
}

int32_t EngineBackend::FindNext() {
  if (!scan_) return ObjectBackend<Tessel>::FindNext();
  Scan& s = *scan_;
  RecordFile& file = File();
  for (;;) {
    // When a block is used up the next one is fetched; when the range ends, the file is counted
    // again. If 100 records were scanned and 103 are there now, a new range covers 101 to 103. A
    // return of 0 keeps the scan, so a later call counts once more.
    if (!s.blocks || s.at == static_cast<size_t>(s.block.count)) {
      if (!s.blocks || !s.blocks->Next(s.block)) {
        s.blocks.reset();
        const int64_t count = file.CountRecords();
        if (s.next > count) return 0;
        s.blocks.emplace(file.Blocks(s.next, count));
        s.end = count;
        continue;
      }
      s.at = 0;
    }
    const auto n = static_cast<size_t>(s.block.count);
    // FirstMatch counts from the record at s.at, so a result of 2 with s.at at 3 is record 5 of
    // the block, counted from 0.
    const size_t hit =
        s.at + s.test.FirstMatch(s.block.data + s.at * s.block.stride + s.offset, s.block.stride, n - s.at);
    if (hit >= n) {
      s.at = n;
      s.next = s.block.first + s.block.count;
      continue;
    }
    s.at = hit + 1;
    // With a block starting at record 101 and a hit at 4, the match is record 105 and the scan
    // goes on from 106.
    s.next = s.block.first + static_cast<int64_t>(hit) + 1;
    s.match.clear();
    Decode(s.block.data + hit * s.block.stride, s.match);
    return static_cast<int32_t>(s.next - 1);
  }
}

std::vector<Value> EngineBackend::CurrentValues() {
  if (!scan_) return ObjectBackend<Tessel>::CurrentValues();
  return scan_->match;
}

void EngineBackend::Keep(std::span<const NamedValue> values) {
  if (!kept_) kept_ = std::make_unique<Kept>(object());
  AssignNew(values);
  try {
    // Add takes no values: they are in the object's new record, left pending by AssignNew.
    // AssignNew ends that record itself when it fails; the handler below does so when Add fails.
    kept_->batch.Add();
  } catch (...) {
    EndPendingAppend();
    throw;
  }
}

int32_t EngineBackend::AppendKept() {
  if (!kept_ || kept_->batch.pending() == 0) return 0;
  // A failure leaves nothing kept: the caller's rows are gone either way.
  const std::unique_ptr<Kept> kept = std::move(kept_);
  kept->batch.Flush();
  return object().get_Record();
}

void EngineBackend::DropKept() noexcept { kept_.reset(); }

void EngineBackend::Close() {
  kept_.reset();
  // The scan's blocks were made by file_, so the scan goes first. Records kept but not yet
  // appended are discarded by a close.
  scan_.reset();
  file_.reset();
  ObjectBackend<Tessel>::Close();
}

}  // namespace tessel::api
