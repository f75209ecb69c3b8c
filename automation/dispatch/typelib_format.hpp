// The compact binary form of a type library (layout in typelib_format.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "automation/dispatch/typelib.hpp"
#include "base/bytes.hpp"

namespace tessel::dispatch {

// The form's version; a loader refuses any other.
inline constexpr uint16_t kTypeLibFormatVersion = 1;

// Why a byte string is not a type library, and where the loader found out.
class TypeLibraryError : public std::runtime_error {
 public:
  TypeLibraryError(const std::string& reason, size_t offset);
  size_t offset() const noexcept { return offset_; }

 private:
  size_t offset_;
};

// The binary form. Deterministic: the same library gives the same bytes.
// Throws TypeLibraryError if `lib` cannot be written (a count or string too
// long for the form, a class referring to a type that is not an interface).
Bytes SerializeTypeLibrary(const TypeLibrary& lib);

// Reads the binary form back, checking every length, offset, count and code
// against the input before use, and the checksum over the whole. Throws
// TypeLibraryError for anything that is not exactly a well-formed library.
TypeLibrary LoadTypeLibrary(ByteView bytes);

// The checksum the form carries (CRC-32, reflected, polynomial 0xEDB88320)
// and its position, for tools that patch bytes on purpose.
uint32_t TypeLibChecksum(ByteView bytes);
inline constexpr size_t kTypeLibChecksumOffset = 12;

}  // namespace tessel::dispatch
