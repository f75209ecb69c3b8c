#include "engine/maintenance/file_layout.hpp"

#include <vector>

#include "automation/error/runtime_error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"

namespace tessel {

FileLayout ReadFileLayout(host::Env& env, host::Handle h) {
  FileLayout layout;
  std::byte count[kCountSize];
  if (env.ReadAt(h, 0, count) != sizeof count) RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
  const int16_t n = DecodeCount(count);
  if (n < 1) RaiseRuntimeError(RuntimeErrc::kSubscriptOutOfRange);
  layout.fields.Reset(n);
  std::vector<std::byte> descriptors(static_cast<size_t>(kDescriptorSize) * static_cast<size_t>(n));
  if (env.ReadAt(h, kCountSize, descriptors) != descriptors.size())
    RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
  const HeaderLayout header = DecodeDescriptors(descriptors, layout.fields);
  layout.headerLen = header.headerLen;
  layout.recordLen = header.recordLen;
  if (layout.recordLen < 1) RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
  for (const FieldDef& f : layout.fields) {
    if (FieldSize(f.Type, f.Length) < 0) RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
  }
  layout.fileLength = env.Length(h);
  if (layout.fileLength < layout.headerLen) RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
  return layout;
}

}  // namespace tessel
