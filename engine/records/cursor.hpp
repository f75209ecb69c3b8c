// Cursor: the record cursor of an open database, its moves, and BOF and EOF.
//
// The cursor is the open file's own position, kept by the host; the class
// keeps the two flags and the handle and layout the object opened the file
// with. It reads into the object's record bytes and loads what it reads into
// the edit buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/records/edit_buffer.hpp"
#include "host/env.hpp"

namespace tessel {

class Cursor {
 public:
  Cursor(host::Env& env, std::vector<std::byte>& recordBytes, EditBuffer& buffer) noexcept
      : env_(env), recordBytes_(recordBytes), buffer_(buffer) {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // The moves. REQUIRES for all: a database is open whose layout holds
  // records.
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  // The number of the current record; reading it ends a pending append.
  int32_t Record();
  // Makes record n current. REQUIRES: 1 <= n <= count, the record count.
  void GoTo(int32_t n, int32_t count);
  int16_t bof() const noexcept { return bBOF; }
  int16_t eof() const noexcept { return bEOF; }
  // A database was just opened on handle h, with that layout: the cursor
  // stands on record 1, both flags True.
  void Opened(host::Handle h, int32_t headerLen, int32_t recordLen) noexcept {
    nFileNum = h;
    lHeaderLen = headerLen;
    lRecordLen = recordLen;
    bBOF = bEOF = -1;
  }

  // Puts the cursor back at pos, as a failed write or move must, never
  // raising: a host that refuses even that leaves the first failure the one
  // reported.
  void RestoreCursor(int64_t pos) noexcept;

 private:
  // Reads the record at pos into the edit buffer, one host read then one
  // decoding pass, and leaves the cursor at pos; on failure the cursor goes
  // back to `from` and the buffer is unchanged.
  // A record counted as whole that is short when read (the file was cut in
  // between) raises 62 "Input past end of file" and changes nothing.
  void LoadRecord(int64_t pos, int64_t from);
  void RequireWholeRecord(size_t present, int64_t from);
  // Reads `records` records from pos into recordBytes_ with one host read
  // and leaves the cursor at pos; on failure the cursor is put back at
  // `from`. Returns how many of the bytes lay inside the file.
  size_t ReadRecordAt(int64_t pos, int64_t from, int32_t records = 1);
  // Makes the first record of recordBytes_ the edit buffer's content.
  void DecodeRecord(size_t present) { buffer_.DecodeRecord(recordBytes_, present, lRecordLen); }
  // The read of MoveNext and MovePrevious: the record at pos, and whether it
  // is the last whole one; on failure the cursor goes back to `from`.
  size_t ReadForStep(int64_t pos, int64_t from, bool& last);
  // Their shared end: makes the record at pos current, given the bytes read
  // there and whether it is the last.
  void StepTo(int64_t pos, size_t present, bool last, int64_t from);
  // Puts the cursor at `to`; on failure back at `from`.
  void MoveCursor(int64_t to, int64_t from);

  host::Env& env_;
  std::vector<std::byte>& recordBytes_;
  EditBuffer& buffer_;
  // The open file and its layout, as the object opened them.
  host::Handle nFileNum = 0;
  int32_t lHeaderLen = 0;
  int32_t lRecordLen = 0;

  int16_t bBOF = 0;
  int16_t bEOF = 0;
};

}  // namespace tessel
