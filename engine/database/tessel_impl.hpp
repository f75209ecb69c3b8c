// TesselImpl: the state of one tessel object and the members that act on
// it. The public tessel::Tessel (include/tessel/tessel.hpp) forwards each
// interface member here; the engine's own readers reach the state through
// TesselImpl::Of. The members keep the contracts the public header gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/variant/variant.hpp"
#include "base/runtime_error.hpp"
#include "engine/catalogue/catalogue.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/records/cursor.hpp"
#include "engine/records/edit_buffer.hpp"
#include "engine/search/finder.hpp"
#include "host/env.hpp"
#include "tessel/tessel.hpp"

namespace tessel {

class RecordBatch;
struct LayoutView;

class TesselImpl {
 public:
  explicit TesselImpl(host::Env& env);
  ~TesselImpl();
  TesselImpl(const TesselImpl&) = delete;
  TesselImpl& operator=(const TesselImpl&) = delete;

  // The state behind a public object.
  static TesselImpl& Of(Tessel& object) noexcept { return *object.impl_; }

  // Definition and creation.
  void StartCreate();
  void AddField(std::string& sFieldName, int16_t& nFieldType, int16_t& nFieldLen);
  void CreateDataBase(std::string& sWhatFile, int16_t& nOverWrite);

  // Opening, closing, schema queries. OpenDataBase asks the host for read
  // and write access, and fails (70) where only reading is allowed.
  void OpenDataBase(std::string& sWhatFile);
  void CloseDataBase();
  std::string DatabaseName();
  int16_t FieldCount();
  std::string FieldName(int16_t& Index);
  int16_t FieldType(int16_t& Index);
  int16_t FieldLength(int16_t& Index);
  int16_t get_RecordCount();

  // Editing. The assignment and AddNew are inline, as a client makes them
  // for every field of every record it writes.
  Variant get_Field(const Variant& whatfield);
  void put_Field(const Variant& whatfield, Variant& value) {
    // Builds only while a database whose records it can hold is open, so
    // the guards below have nothing to refuse.
    if (buffer_.TryBuildField(whatfield, value)) return;
    RequireOpen();
    RequireRecordLayout();
    buffer_.SetField(whatfield, value);
  }
  void AddNew() {
    RequireOpen();
    RequireRecordLayout();
    buffer_.AddNew();
  }
  int16_t Update();

  // Cursor and moves.
  // The moves are the cursor's, after the guards; inline, as a move is the
  // call made most often.
  void MoveFirst() {
    RequireMoves();
    cursor_.MoveFirst();
  }
  void MoveLast() {
    RequireMoves();
    cursor_.MoveLast();
  }
  void MoveNext() {
    RequireMoves();
    cursor_.MoveNext();
  }
  void MovePrevious() {
    RequireMoves();
    cursor_.MovePrevious();
  }
  int32_t get_Record();
  void put_Record(int32_t& n);
  int16_t get_BOF();
  int16_t get_EOF();

  // Finding.
  void FindFirst(std::string& FieldName, std::string& Comparison, Variant& SearchItem);
  int16_t FindLast(std::string& FieldName, std::string& Comparison, Variant& SearchItem);
  void FindNext();
  void FindPrevious();
  int16_t get_NoMatch();

  bool HoldsOpenDatabase() const noexcept { return nFileNum != 0; }
  int32_t DefinitionSize() const noexcept { return nFileNum != 0 ? 0 : FieldDefs.highest(); }

 private:
  // Appends many pending records at once through the object's own checks
  // and encoding (engine/records/record_batch.hpp).
  friend class RecordBatch;
  friend LayoutView ViewLayout(Tessel& object);

 public:
  void OpenDataBaseForReading(const std::string& path);

 private:
  void OpenWith(std::string& sWhatFile, bool reading_only);

  // A failure-absorbing test: it never raises.
  bool FileExists(const std::string& path);

  // CreateDataBase where no file was: false when the name was taken by a
  // file meanwhile, and nothing is written.
  bool CreateNewDataBase(const std::string& path, const std::vector<std::byte>& header);
  // CreateDataBase over an existing file.
  void OverwriteDataBase(const std::string& path, const std::vector<std::byte>& header);

  // REQUIRES: a database is open.
  int32_t CountRecords();

  // Raises 220 when no database is open. The guards are inline: every
  // member runs them, the moves many times a second.
  void RequireOpen() const {
    if (nFileNum == 0) RaiseDbError(DbErrorCode::DatabaseNotOpen);
  }
  // Closes the open database, if any, and sets nFileNum to 0.
  void CloseFile() noexcept;

  // FindFirst (forward) and FindLast: checks, a new context, a whole scan.
  void FindFromEnd(const std::string& FieldName, const std::string& Comparison,
                   const Variant& SearchItem, bool forward);
  // Sets NoMatch and assigns the finder's match, or `saved` when there is
  // none, to Record.
  void FinishFind(int32_t saved);
  // The open file's records, for the finder.
  OpenRecords Records() noexcept;

  // Record operations (engine/records).
  // Raises 59 "Bad record length" when the open layout cannot hold records
  // (a record length below 1, or a field of negative size), so that no record
  // is read or written outside the records.
  // The catalogue of an open database does not change until it is closed,
  // so the answer is the one taken when it was opened.
  void RequireRecordLayout() const {
    if (!layoutHoldsRecords_) RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
  }
  void RequireMoves() const {
    RequireOpen();
    RequireRecordLayout();
  }
  bool LayoutHoldsRecords() const noexcept;

  host::Env& env_;

  // The object state; all 0, empty or absent in a new object.
  int16_t nFileNum = 0;
  int32_t lHeaderLen = 0;
  int32_t lRecordLen = 0;
  int32_t lNextSlot = 0;
  std::string sDatabaseName;
  Catalogue FieldDefs;
  // The values of FieldDefs and the pending append.
  EditBuffer buffer_{FieldDefs};
  // The find context and NoMatch.
  Finder finder_;

  // One record's bytes, reused by every record read and write.
  std::vector<std::byte> recordBytes_;
  // LayoutHoldsRecords() of the open database, taken when it was opened.
  bool layoutHoldsRecords_ = false;
  // Where this object's last append to the open file ended, an offset on
  // its record grid (-1 before the first).
  int64_t gridLanding_ = -1;
  // The record cursor and BOF and EOF, over the file opened last.
  Cursor cursor_{env_, recordBytes_, buffer_};
};

}  // namespace tessel
