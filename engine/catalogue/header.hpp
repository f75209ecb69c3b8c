// The header codec: one encode/decode pair for a field descriptor and one for
// the header, so the writer (CreateDataBase) and the reader (OpenDataBase)
// share a single definition of the bytes. Layout in field_def.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalogue/catalogue.hpp"
#include "engine/catalogue/field_def.hpp"

namespace tessel {

// A name as the catalogue and the file hold it: its first 25 bytes, filled
// with spaces to 25.
std::string FixedName(std::string_view name);

// Writes one 29-byte descriptor at dst: the fixed name, the type, the length.
void EncodeDescriptor(std::byte* dst, std::string_view name, int16_t type, int16_t length);
// Reads one descriptor into entry: Name loses its leading and trailing spaces
// and is filled to 25 again; Type and Length as stored. Offset and Value are
// left alone.
void DecodeDescriptor(const std::byte* src, FieldDef& entry);

// The header of a new database written from a definition: the count
// N = highest() + 1, the Deleted descriptor, then entries 1 to highest() as
// they are held, unchecked.
// REQUIRES: definition.exists() and highest() + 1 <= 32767.
std::vector<std::byte> EncodeHeader(const Catalogue& definition);

// The descriptor count in the header's first kCountSize bytes.
int16_t DecodeCount(const std::byte* src);

struct HeaderLayout {
  int32_t headerLen = 0;  // 2 + 29 * N: where record 1 starts
  int32_t recordLen = 0;  // the sum of every entry's FieldSize
};

// Decodes defs.highest() descriptors from `descriptors` (the bytes after the
// count) into entries 1..N, setting each Offset to the record length before
// it, and returns the layout. Nothing is validated: any type code and any
// length are taken as stored.
// REQUIRES: descriptors.size() == kDescriptorSize * defs.highest().
HeaderLayout DecodeDescriptors(std::span<const std::byte> descriptors, Catalogue& defs);

}  // namespace tessel
