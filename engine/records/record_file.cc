#include "engine/records/record_file.hpp"

#include <span>
#include <vector>

#include "base/runtime_error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/records/record_layout.hpp"
#include "engine/records/record_limit.hpp"

namespace tessel {
namespace {

// Reads exactly out.size() bytes at the current position. A header shorter
// than its own count announces is input past the end of the file: reported,
// never read as zeros.
void ReadHeaderBytes(host::Env& env, host::Handle h, std::span<std::byte> out) {
  if (env.Read(h, out) != out.size()) RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
}

}  // namespace

HeaderLayout ReadHeader(host::Env& env, host::Handle file, Catalogue& defs) {
  std::byte count[kCountSize];
  ReadHeaderBytes(env, file, count);
  const int16_t n = DecodeCount(count);
  if (n < 1) RaiseRuntimeError(RuntimeErrc::kSubscriptOutOfRange);
  defs.Reset(n);
  std::vector<std::byte> descriptors(static_cast<size_t>(kDescriptorSize) * n);
  ReadHeaderBytes(env, file, descriptors);
  return DecodeDescriptors(descriptors, defs);
}

RecordFile::RecordFile(host::Env& env, const std::string& path) : env_(env) {
  const host::Handle h = env_.FreeHandle();
  // Reading asks for no write access: a file one may only read is read.
  env_.OpenForReading(h, path);
  file_ = h;
  try {
    layout_ = ReadHeader(env_, file_, fields_);
    RequireRecordWithinLimit(layout_.recordLen);
  } catch (...) {
    env_.Close(file_);
    throw;
  }
  readable_ = layout_.recordLen >= 1;
  for (const FieldDef& f : fields_) {
    if (FieldSize(f.Type, f.Length) < 0) readable_ = false;
  }
}

RecordFile::~RecordFile() {
  try {
    env_.Close(file_);
  } catch (...) {
    // Nothing was written through this handle: there is nothing to lose.
  }
}

int64_t RecordFile::CountRecords() const {
  if (!readable_) return 0;
  const int64_t whole = WholeRecords(layout_.headerLen, layout_.recordLen, env_.Length(file_));
  return whole > 0 ? whole : 0;
}

RecordBlocks RecordFile::Blocks(int64_t lo, int64_t hi, bool forward, RecordBlocks::Window window,
                                RecordBlocks::Sizes sizes) const {
  if (!readable_) RaiseRuntimeError(RuntimeErrc::kBadRecordLength);
  return RecordBlocks(env_, file_, layout_.headerLen, layout_.recordLen, lo, hi, forward, window,
                      sizes);
}

Variant RecordFile::Value(const std::byte* record, int32_t index) const {
  const FieldDef& f = fields_[index];
  if (!HasStoredForm(f.Type)) return f.Value;  // takes no bytes: empty, as in a new object
  return DecodeField(f.Type, f.Length, record + f.Offset, static_cast<size_t>(FieldSize(f.Type, f.Length)));
}

}  // namespace tessel
