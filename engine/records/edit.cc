// The object's edit members: Field over its edit buffer
// (engine/records/edit_buffer; the assignment and AddNew are inline in the
// object's header), and Update, which writes the buffer's record with one
// host call.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/runtime_error.hpp"
#include "engine/database/tessel_impl.hpp"
#include "engine/records/off_grid.hpp"
#include "engine/records/record_layout.hpp"

namespace tessel {

Variant TesselImpl::get_Field(const Variant& whatfield) {
  RequireOpen();
  RequireRecordLayout();
  return buffer_.Field(whatfield);
}

int16_t TesselImpl::Update() {
  RequireOpen();
  RequireRecordLayout();

  // Every value is checked, and the whole record encoded, before the one
  // write.
  const std::span<const std::byte> record = buffer_.EncodedRecord(recordBytes_, static_cast<size_t>(lRecordLen));

  // An append lands at the true end of the file even while other objects or
  // processes append: one atomic host append of the whole record, never
  // "take the length, then write there", which lets two writers pick the
  // same offset. With no record at the cursor (a file without records) the
  // write lengthens the file, so it is an append too.
  //
  // The length seen beforehand cannot tell a file damaged by a foreign
  // writer (part of a record at its end) from another opener's append in
  // progress, which the file system may show half done, so the append is not
  // refused for it. Where the record landed is exact, though: one that lands
  // off the record grid, after such damage, can never be read back as itself,
  // so it is taken back again (while nothing was appended after it) and the
  // write is reported as failed (59), with the cursor and the pending append
  // as they were: a failed append never grows the file. `tessel check
  // --repair` cuts such a torn tail off.
  //
  // A file cut below its header takes no record (the host refuses it, 62):
  // it would land where the header was.
  //
  // The append is the one host call of a pending append's Update: the
  // cursor is the host's own record of the position, kept in memory, which
  // the append leaves on the record, and the length is not asked.
  //
  // Where the last append of this object ended is on the grid; an append
  // that lands there needs no division to show it.
  const auto append = [this, record] {
    const host::Env::AppendedRecord landed = env_.AppendRecord(nFileNum, record, lHeaderLen);
    const int64_t at = landed.at;
    if (at != gridLanding_ && !OnRecordGrid(lHeaderLen, lRecordLen, at)) {
      TakeBackOffGrid(env_, nFileNum, at, record, lHeaderLen, lRecordLen);
      cursor_.RestoreCursor(landed.before);
      RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
    }
    // Record numbers are 32-bit: a record beyond 2,147,483,647 could never be
    // named, so it is refused (6) and taken back, and a retrying caller adds
    // no copy. Where it landed is the exact count, whatever other appenders
    // do; asking the length first would cost every append a host call.
    if (BeyondLastRecordNumber(lHeaderLen, lRecordLen, at)) {
      try {
        env_.TakeBack(nFileNum, at, lRecordLen, record);
      } catch (...) {
        // Not taken back; the refusal still says why.
      }
      cursor_.RestoreCursor(landed.before);
      RaiseRuntimeError(RuntimeErrc::kOverflow);
    }
    gridLanding_ = at + lRecordLen;
    // The record is in the file and current: the append is made.
    buffer_.EndAppend();
  };
  if (buffer_.AppendPending()) {
    append();
    return 0;
  }
  const int64_t cursor = env_.Tell(nFileNum);
  if (cursor + lRecordLen > env_.Length(nFileNum)) {
    append();
    return 0;
  }
  env_.WriteAt(nFileNum, cursor, record);
  // The record is in the file: whatever follows, nothing is pending.
  buffer_.EndAppend();
  env_.Seek(nFileNum, cursor);
  return 0;
}

}  // namespace tessel
