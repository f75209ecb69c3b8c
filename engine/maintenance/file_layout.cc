/*
 * Turns an open file's header into a FileLayout, checking record length, field sizes and file
 * length in that order.
 */
#include "engine/maintenance/file_layout.hpp"

#include "base/runtime_error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/records/record_file.hpp"
#include "engine/records/record_limit.hpp"

namespace tessel {

FileLayout ReadFileLayout(host::Env& env, host::Handle h) {
  FileLayout layout;
  env.Seek(h, 0);
  const HeaderLayout header = ReadHeader(env, h, layout.fields);
  layout.headerLen = header.headerLen;
  layout.recordLen = header.recordLen;
  // records() and tailLength() divide by this, so zero must stop here.
  if (layout.recordLen < 1) RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
  RequireRecordWithinLimit(layout.recordLen);
  for (const FieldDef& f : layout.fields) {
    if (FieldSize(f.Type, f.Length) < 0) RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
  }
  layout.fileLength = env.Length(h);
  // A file of only its header passes, with 0 records and no tail.
  if (layout.fileLength < layout.headerLen) RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
  return layout;
}

}  // namespace tessel
