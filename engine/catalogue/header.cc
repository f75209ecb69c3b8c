/*
 * Turns a field definition into the bytes at the start of a database file, and those bytes back
 * into a catalogue. Encoding sizes one buffer from the entry count, then writes the count, the
 * Deleted descriptor and the definition's entries in order. Decoding takes two steps: the caller
 * reads the count, resets a catalogue to that many entries, and passes the bytes after the count,
 * from which the entries and their record offsets are filled in.
 */
#include "engine/catalogue/header.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

#include "base/coding.hpp"

namespace tessel {
namespace {

constexpr int32_t kTypeAt = kNameSize;
constexpr int32_t kLengthAt = kNameSize + 2;

}  // namespace

std::string FixedName(std::string_view name) {
  std::string fixed(name.substr(0, kNameSize));
  fixed.resize(kNameSize, ' ');
  return fixed;
}

void EncodeDescriptor(std::byte* dst, std::string_view name, int16_t type, int16_t length) {
  const std::string fixed = FixedName(name);
  std::transform(fixed.begin(), fixed.end(), dst, [](char c) { return static_cast<std::byte>(c); });
  EncodeFixed16(dst + kTypeAt, type);
  EncodeFixed16(dst + kLengthAt, length);
}

void DecodeDescriptor(const std::byte* src, FieldDef& entry) {
  std::string_view stored(reinterpret_cast<const char*>(src), kNameSize);
  const auto first = stored.find_first_not_of(' ');
  stored = first == std::string_view::npos ? std::string_view{} : stored.substr(first);
  // For an all-space name find_last_not_of returns npos, and adding 1 wraps it to 0, which leaves
  // an empty string for FixedName to fill.
  stored = stored.substr(0, stored.find_last_not_of(' ') + 1);
  entry.Name = FixedName(stored);
  entry.Type = DecodeFixed16(src + kTypeAt);
  entry.Length = DecodeFixed16(src + kLengthAt);
}

std::vector<std::byte> EncodeHeader(const Catalogue& definition) {
  assert(definition.exists());
  const int32_t n = definition.highest() + 1;
  assert(n <= std::numeric_limits<int16_t>::max());
  std::vector<std::byte> bytes(static_cast<size_t>(HeaderLength(n)));
  EncodeFixed16(bytes.data(), static_cast<int16_t>(n));
  std::byte* at = bytes.data() + kCountSize;
  EncodeDescriptor(at, kDeletedName, kTypeInteger, 0);
  for (const FieldDef& entry : definition) {
    // Moving on before each write steps past the Deleted descriptor the first time round.
    at += kDescriptorSize;
    EncodeDescriptor(at, entry.Name, entry.Type, entry.Length);
  }
  return bytes;
}

int16_t DecodeCount(const std::byte* src) { return DecodeFixed16(src); }

HeaderLayout DecodeDescriptors(std::span<const std::byte> descriptors, Catalogue& defs) {
  assert(descriptors.size() == static_cast<size_t>(kDescriptorSize) * defs.highest());
  HeaderLayout layout{kCountSize, 0};
  const std::byte* at = descriptors.data();
  for (FieldDef& entry : defs) {
    DecodeDescriptor(at, entry);
    at += kDescriptorSize;
    layout.headerLen += kDescriptorSize;
    // The offset is taken before this field's own size is added: sizes 2, 30 and 2 give offsets 0,
    // 2 and 32 and a record of 34 bytes.
    entry.Offset = layout.recordLen;
    layout.recordLen += FieldSize(entry.Type, entry.Length);
  }
  return layout;
}

}  // namespace tessel
