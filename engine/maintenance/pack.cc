#include "engine/maintenance/pack.hpp"

#include <algorithm>
#include <vector>

#include "tessel/error.hpp"
#include "base/runtime_error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/maintenance/file_layout.hpp"
#include "engine/maintenance/held_file.hpp"
#include "engine/maintenance/replace_file.hpp"
#include "engine/records/field_codec.hpp"

namespace tessel {
namespace {

// Records are read and written in blocks of about this many bytes (at least
// one record).
constexpr int64_t kBlockBytes = int64_t{1} << 20;

// Walks the whole records in blocks, giving each block's kept records to
// `keep` (null for a count only).
PackCount Sweep(host::Env& env, host::Handle h, const FileLayout& layout,
                const std::function<void(std::span<const std::byte>)>& keep,
                const std::function<void(int64_t)>& progress) {
  const FieldDef& deleted = layout.fields[1];
  const auto R = static_cast<int64_t>(layout.recordLen);
  const int64_t per_block = std::max<int64_t>(1, kBlockBytes / R);
  std::vector<std::byte> block(static_cast<size_t>(per_block * R));
  PackCount count;
  const int64_t total = layout.records();
  for (int64_t first = 0; first < total; first += per_block) {
    const int64_t n = std::min(per_block, total - first);
    const std::span<std::byte> bytes(block.data(), static_cast<size_t>(n * R));
    if (env.ReadAt(h, layout.headerLen + first * R, bytes) != bytes.size())
      RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
    // Kept records are moved down over removed ones inside the block, so
    // the block goes out in one write.
    size_t out = 0;
    for (int64_t i = 0; i < n; ++i) {
      const std::byte* record = bytes.data() + i * R;
      const Variant mark = DecodeField(deleted.Type, deleted.Length, record + deleted.Offset,
                                       static_cast<size_t>(R - deleted.Offset));
      if (mark.ToR8() != 0.0) {  // NaN too
        ++count.removed;
        continue;
      }
      ++count.kept;
      if (keep && bytes.data() + out != record)
        std::copy_n(record, R, bytes.data() + out);
      out += static_cast<size_t>(R);
    }
    if (keep && out > 0) keep(bytes.first(out));
    if (progress) progress(first + n);
  }
  return count;
}

}  // namespace

PackCount Pack(host::Env& env, const std::string& path, bool dry_run,
               const std::function<void(int64_t)>& progress) {
  const host::Handle h = env.FreeHandle();
  if (dry_run) {
    env.OpenForReading(h, path);
  } else {
    env.OpenExclusive(h, path);
  }
  HeldFile file(env, h);
  const FileLayout layout = ReadFileLayout(env, h);
  if (!IsNumericType(layout.fields[1].Type)) {
    throw Error(static_cast<int32_t>(RuntimeErrc::kTypeMismatch), std::string(kErrorSource),
                "The first field is not a number, so it marks no record deleted");
  }
  if (layout.tailLength() != 0) RaiseRuntimeError(RuntimeErrc::kBadRecordLength);

  PackCount count;
  if (dry_run) {
    count = Sweep(env, h, layout, nullptr, progress);
  } else {
    // Nothing to remove is found out without writing anything.
    count = Sweep(env, h, layout, nullptr, {});
    if (count.removed > 0) {
      ReplaceWithNewFile(env, path, h, [&](host::Handle out) {
        // The packed file is the same database to everyone who uses it.
        env.CopyAccess(h, out);
        std::vector<std::byte> header(static_cast<size_t>(layout.headerLen));
        if (env.ReadAt(h, 0, header) != header.size())
          RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
        env.Write(out, header);
        count = Sweep(env, h, layout, [&](std::span<const std::byte> kept) { env.Write(out, kept); },
                      progress);
      });
    } else if (progress) {
      progress(layout.records());
    }
  }
  file.Close();
  return count;
}

}  // namespace tessel
