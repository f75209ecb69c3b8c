// The record cursor and the moves.
//
// The cursor is the open file's own position; nothing else is kept for it. Between calls it stands at the start of a record, or at H in
// a file without records. Only whole records count: bytes after the last
// whole record (damage by a foreign writer) are never moved onto.
//
// Every move checks and reads before it changes anything: when a host call
// fails, the cursor, the flags, the buffer and the pending append are left as
// they were before the call.
#include "engine/records/cursor.hpp"

#include "base/runtime_error.hpp"
#include "engine/records/record_layout.hpp"

namespace tessel {
namespace {

constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;
constexpr int16_t Flag(bool b) { return b ? kTrue : kFalse; }

}  // namespace

void Cursor::MoveCursor(int64_t to, int64_t from) {
  try {
    env_.Seek(nFileNum, to);
  } catch (...) {
    RestoreCursor(from);
    throw;
  }
}

void Cursor::RestoreCursor(int64_t pos) noexcept {
  try {
    env_.Seek(nFileNum, pos);
  } catch (...) {
    // The host refuses even the seek back; the first failure is the one that
    // reaches the caller.
  }
}

size_t Cursor::ReadRecordAt(int64_t pos, int64_t from, int32_t records) {
  recordBytes_.resize(static_cast<size_t>(lRecordLen) * static_cast<size_t>(records));
  try {
    return env_.SeekAndRead(nFileNum, pos, recordBytes_);
  } catch (...) {
    RestoreCursor(from);
    throw;
  }
}

void Cursor::LoadRecord(int64_t pos, int64_t from) {
  const size_t present = ReadRecordAt(pos, from);
  RequireWholeRecord(present, from);
  DecodeRecord(present);
}

// A record that was counted as whole is no longer all there when another
// process cut the file between the count and the read: loading the zeros in
// its place would show the client a record nobody wrote.
void Cursor::RequireWholeRecord(size_t present, int64_t from) {
  if (present >= static_cast<size_t>(lRecordLen)) return;
  RestoreCursor(from);
  RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
}

void Cursor::MoveFirst() {
  const int64_t from = env_.Tell(nFileNum);
  const bool none = WholeRecords(lHeaderLen, lRecordLen, env_.Length(nFileNum)) < 1;
  if (none) {
    // A file without records: the read finds no bytes, the buffer gets 0
    // and empty text, and the cursor stays at H, the end of the file.
    DecodeRecord(ReadRecordAt(lHeaderLen, from));
  } else {
    LoadRecord(lHeaderLen, from);
  }
  bBOF = kTrue;
  bEOF = Flag(none);
}

void Cursor::MoveLast() {
  const int64_t from = env_.Tell(nFileNum);
  const int64_t count = WholeRecords(lHeaderLen, lRecordLen, env_.Length(nFileNum));
  if (count <= 1) {
    // One record or none: nothing is read, even a record not read yet.
    bBOF = kTrue;
    bEOF = kTrue;
    return;
  }
  LoadRecord(RecordStart(lHeaderLen, lRecordLen, count), from);
  bBOF = kFalse;
  bEOF = kTrue;
}

// MoveNext and MovePrevious read the record they go to together with the one
// after it, in one host read: the first tells whether a whole record is
// there to go to, the second whether the record gone to is the last one.
// That is the full 32-bit record count's answer at the moment of the read,
// so files of more than 32,767 records move like any other, and the count
// needs no host call of its own. A record longer than kLookAheadBytes is
// read alone and the file's length answers the second question: one more
// host call, cheap beside reading such a record, and memory never holds two
// large records at once.
constexpr int64_t kLookAheadBytes = 4096;

size_t Cursor::ReadForStep(int64_t pos, int64_t from, bool& last) {
  const auto R = static_cast<int64_t>(lRecordLen);
  if (R <= kLookAheadBytes) {
    const size_t present = ReadRecordAt(pos, from, 2);
    last = static_cast<int64_t>(present) < 2 * R;
    return present;
  }
  const size_t present = ReadRecordAt(pos, from, 1);
  try {
    last = env_.Length(nFileNum) < pos + 2 * R;
  } catch (...) {
    RestoreCursor(from);
    throw;
  }
  return present;
}

// The neighbours are found by record number, never by stepping bytes: an
// append to a file damaged by a foreign writer lands off the record grid, and
// a step of R bytes back from there could reach into the header.
void Cursor::MoveNext() {
  const int64_t c = env_.Tell(nFileNum);
  const int64_t n = RecordNumberAt(lHeaderLen, lRecordLen, c);
  bool last = false;
  const size_t present = ReadForStep(RecordStart(lHeaderLen, lRecordLen, n + 1), c, last);
  if (present < static_cast<size_t>(lRecordLen)) {
    // No whole record follows: the cursor stays and nothing is loaded.
    MoveCursor(c, c);
    bEOF = kTrue;
    bBOF = Flag(n == 1);
    return;
  }
  StepTo(RecordStart(lHeaderLen, lRecordLen, n + 1), present, last, c);
}

void Cursor::MovePrevious() {
  const int64_t c = env_.Tell(nFileNum);
  const int64_t n = RecordNumberAt(lHeaderLen, lRecordLen, c);
  if (n <= 1) {
    const int64_t count = WholeRecords(lHeaderLen, lRecordLen, env_.Length(nFileNum));
    bBOF = kTrue;
    bEOF = Flag(n >= count);
    return;
  }
  bool last = false;
  const int64_t to = RecordStart(lHeaderLen, lRecordLen, n - 1);
  const size_t present = ReadForStep(to, c, last);
  StepTo(to, present, last, c);
}

// The cursor already stands on the new record, at pos. Its number is the
// one Record gives, and as reading Record does, the move ends a pending
// append; that and the flags change only once nothing more can fail.
void Cursor::StepTo(int64_t pos, size_t present, bool last, int64_t from) {
  RequireWholeRecord(present, from);
  const int64_t record = RecordNumberAt(lHeaderLen, lRecordLen, pos);
  try {
    if (record > INT32_MAX) RaiseRuntimeError(RuntimeErrc::kOverflow);
    DecodeRecord(present);
  } catch (...) {
    RestoreCursor(from);
    throw;
  }
  buffer_.EndAppend();
  bBOF = Flag(record == 1);
  bEOF = Flag(last);
}

int32_t Cursor::Record() {
  const int64_t record = RecordNumberAt(lHeaderLen, lRecordLen, env_.Tell(nFileNum));
  if (record > INT32_MAX) RaiseRuntimeError(RuntimeErrc::kOverflow);
  buffer_.EndAppend();  // reading Record ends a pending append
  return static_cast<int32_t>(record);
}

void Cursor::GoTo(int32_t n, int32_t count) {
  const int64_t from = env_.Tell(nFileNum);
  LoadRecord(RecordStart(lHeaderLen, lRecordLen, n), from);
  bBOF = Flag(n == 1);
  bEOF = Flag(n == count);
}

}  // namespace tessel
