/*
 * Builds and reads the resource blob. The writer collects items through Add, and Finish lays them
 * out as header, directory and data in the order of adding. ParseResourceSection walks the same
 * layout and turns each directory entry into a view, so both sides depend on the same size
 * constants and must change together. FindResourceInSection parses the whole blob on each call, so
 * one malformed entry makes every lookup fail.
 */
#include "server/resources/resource_section.hpp"

#include <algorithm>

namespace tessel::resources {

void ResourceSectionWriter::Add(std::string_view type, uint32_t id, Bytes bytes) {
  // A name of 16 characters would leave no room for its NUL, and an inner NUL would cut the name
  // short when parsed.
  if (type.empty() || type.size() >= kTypeNameSize ||
      type.find('\0') != std::string_view::npos) {
    throw ResourceError("resource type name \"" + std::string(type) + "\" does not fit");
  }
  // A lookup stops at the first match, so a second item with the same type and id could not be
  // reached.
  for (const Item& item : items_) {
    if (item.type == type && item.id == id) {
      throw ResourceError("resource " + std::string(type) + " " + std::to_string(id) +
                          " added twice");
    }
  }
  items_.push_back({std::string(type), id, std::move(bytes)});
}

Bytes ResourceSectionWriter::Finish() const {
  Bytes out;
  PutBytes(out, ToBytes(kMagic));
  PutU32(out, kFormatVersion);
  PutU32(out, static_cast<uint32_t>(items_.size()));
  // Offsets are computed before any data is written, so the rounding in this loop must match
  // PadTo4 below. Three entries give 16 + 96 = 112; 3 bytes there end at 115, and the next item
  // starts at 116.
  uint64_t offset = kHeaderSize + kEntrySize * items_.size();
  for (const Item& item : items_) {
    offset = (offset + 3) / 4 * 4;
    Bytes name = ToBytes(item.type);
    name.resize(kTypeNameSize, std::byte{0});
    PutBytes(out, name);
    PutU32(out, item.id);
    PutU32(out, static_cast<uint32_t>(offset));
    PutU32(out, static_cast<uint32_t>(item.bytes.size()));
    PutU32(out, 0);
    offset += item.bytes.size();
  }
  // Offsets and sizes were narrowed to 32 bits above; the 64-bit sum tells whether one of them
  // lost bits, and throwing discards the blob.
  if (offset > UINT32_MAX) throw ResourceError("resource section too large");
  for (const Item& item : items_) {
    PadTo4(out);
    PutBytes(out, item.bytes);
  }
  return out;
}

std::vector<ResourceEntry> ParseResourceSection(ByteView blob) {
  const ByteView magic = Slice(blob, 0, kMagic.size(), "resource section header");
  if (!std::equal(magic.begin(), magic.end(), ToBytes(kMagic).begin())) {
    throw ResourceError("resource section has a bad magic");
  }
  const uint32_t version = ReadU32(blob, 8, "resource section header");
  if (version != kFormatVersion) {
    throw ResourceError("resource section format " + std::to_string(version) +
                        " is not supported");
  }
  const uint64_t count = ReadU32(blob, 12, "resource section header");
  const uint64_t directory_end = kHeaderSize + kEntrySize * count;  // no wrap: count < 2^32
  // Comes before the reserve, so that a count of 0xFFFFFFFF in a short blob is refused here and
  // not turned into a huge allocation.
  Slice(blob, kHeaderSize, kEntrySize * count, "resource directory");

  std::vector<ResourceEntry> entries;
  entries.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = kHeaderSize + kEntrySize * i;
    const ByteView name = Slice(blob, at, kTypeNameSize, "resource directory");
    const auto nul = std::find(name.begin(), name.end(), std::byte{0});
    if (nul == name.begin() || nul == name.end()) {
      throw ResourceError("resource " + std::to_string(i) + " has a bad type name");
    }
    ResourceEntry entry;
    for (auto c = name.begin(); c != nul; ++c) entry.type.push_back(static_cast<char>(*c));
    entry.id = ReadU32(blob, at + 16, "resource directory");
    const uint32_t offset = ReadU32(blob, at + 20, "resource directory");
    const uint32_t size = ReadU32(blob, at + 24, "resource directory");
    if (offset < directory_end) {
      throw ResourceError("resource " + entry.type + " overlaps the directory");
    }
    entry.bytes = Slice(blob, offset, size, ("resource " + entry.type).c_str());
    entries.push_back(std::move(entry));
  }
  return entries;
}

ByteView FindResourceInSection(ByteView blob, std::string_view type, uint32_t id) {
  // The vector lives only as long as the loop, but entry.bytes points into blob and stays valid
  // after it.
  for (const ResourceEntry& entry : ParseResourceSection(blob)) {
    if (entry.type == type && entry.id == id) return entry.bytes;
  }
  throw ResourceError("no resource " + std::string(type) + " " + std::to_string(id));
}

}  // namespace tessel::resources
