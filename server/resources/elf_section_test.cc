/*
 * Exercises the section lookup on a tiny ELF file built in memory and on the running test binary.
 * The builder lays out a valid file in either class, and the tests search it as it is, cut it
 * short at each length, or overwrite chosen header fields of the 64-bit form. The overwrites use
 * fixed offsets, so they depend on the builder's exact layout; changing the names, the payload or
 * their order means recomputing those constants.
 */
#include "server/resources/elf_section.hpp"

#include <gtest/gtest.h>

#include "server/resources/resource_reader.hpp"

namespace tessel::resources {
namespace {

// A minimal ELF file: the header, then the section name table, then one
// payload section ".payload" holding "hello", then the section header table
// (null, .shstrtab, .payload). 32- or 64-bit.
struct TinyElf {
  Bytes bytes;
  size_t shoff = 0;
  size_t shentsize = 0;
  size_t payload_offset = 0;
};

// In the 64-bit form the names start at 64, the payload at 84 and ends at 89, and the headers
// start at 96. In the 32-bit form these are 52, 72, 77 and 80.
TinyElf MakeTinyElf(bool wide) {
  const size_t ehsize = wide ? 64 : 52;
  const size_t shentsize = wide ? 64 : 40;
  // The length is given because the text contains NULs, and construction from a plain C string
  // would stop at the first. The names start at offsets 1 and 11, which the headers below use.
  const std::string names("\0.shstrtab\0.payload\0", 20);
  const std::string payload = "hello";
  Bytes out(ehsize, std::byte{0});
  const size_t names_at = out.size();
  PutBytes(out, ToBytes(names));
  const size_t payload_at = out.size();
  PutBytes(out, ToBytes(payload));
  while (out.size() % 8) out.push_back(std::byte{0});
  const size_t shoff = out.size();

  auto header = [&](uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
    const size_t at = out.size();
    out.resize(at + shentsize, std::byte{0});
    // Taken after the resize, which may move the buffer.
    std::byte* h = out.data() + at;
    EncodeFixed32(h + 0, static_cast<int32_t>(name));
    EncodeFixed32(h + 4, static_cast<int32_t>(type));
    if (wide) {
      EncodeFixed64(h + 24, static_cast<int64_t>(offset));
      EncodeFixed64(h + 32, static_cast<int64_t>(size));
    } else {
      EncodeFixed32(h + 16, static_cast<int32_t>(offset));
      EncodeFixed32(h + 20, static_cast<int32_t>(size));
    }
  };
  header(0, 0, 0, 0);
  header(1, 3, names_at, names.size());         // SHT_STRTAB
  header(11, 1, payload_at, payload.size());    // SHT_PROGBITS

  // The file header is filled in last, when the table offset is known and no further append can
  // move the buffer.
  std::byte* e = out.data();
  e[0] = std::byte{0x7F};
  e[1] = std::byte{'E'};
  e[2] = std::byte{'L'};
  e[3] = std::byte{'F'};
  e[4] = std::byte{static_cast<unsigned char>(wide ? 2 : 1)};
  e[5] = std::byte{1};  // little-endian
  e[6] = std::byte{1};
  const size_t counts = wide ? 0x3A : 0x2E;
  if (wide) {
    EncodeFixed64(e + 0x28, static_cast<int64_t>(shoff));
  } else {
    EncodeFixed32(e + 0x20, static_cast<int32_t>(shoff));
  }
  EncodeFixed16(e + counts, static_cast<int16_t>(shentsize));
  // Three section headers, with the name table at index 1.
  EncodeFixed16(e + counts + 2, 3);
  EncodeFixed16(e + counts + 4, 1);
  return {out, shoff, shentsize, payload_at};
}

std::string AsText(ByteView v) {
  std::string s;
  for (std::byte b : v) s.push_back(static_cast<char>(b));
  return s;
}

TEST(ElfSection, FindsANamedSectionInBothClasses) {
  for (bool wide : {false, true}) {
    const TinyElf elf = MakeTinyElf(wide);
    EXPECT_EQ(AsText(FindElfSection(elf.bytes, ".payload")), "hello") << wide;
    // The four characters match the start of .payload, but the next byte is 'l' rather than NUL.
    EXPECT_THROW(FindElfSection(elf.bytes, ".pay"), ResourceError);     // a prefix only
    // Only 9 bytes remain from name offset 11 in the 20-byte table, too few for 9 characters and a
    // NUL.
    EXPECT_THROW(FindElfSection(elf.bytes, ".payloadX"), ResourceError);
    EXPECT_THROW(FindElfSection(elf.bytes, ".absent"), ResourceError);
  }
}

// Covers a file produced by a real linker, with many more sections than the tiny one. Relies on
// the Linux /proc file system.
TEST(ElfSection, FindsSectionsOfARealExecutable) {
  const Bytes self = ReadExecutableFile("/proc/self/exe");
  EXPECT_FALSE(FindElfSection(self, ".text").empty());
  EXPECT_THROW(FindElfSection(self, ".no.such.section"), ResourceError);
}

// Holds for every length because the header table comes last in the file: even losing the final
// byte leaves the table partly outside.
TEST(ElfSection, EveryTruncationIsRefused) {
  const TinyElf elf = MakeTinyElf(true);
  for (size_t n = 0; n < elf.bytes.size(); ++n) {
    EXPECT_THROW(FindElfSection(ByteView(elf.bytes).first(n), ".payload"), ResourceError)
        << "length " << n;
  }
}

// Little-endian `value` of `width` bytes written at `offset` of the 64-bit
// tiny file; width 0 writes nothing.
struct Write {
  size_t offset = 0;
  int width = 0;
  uint64_t value = 0;
};

// One damaged file: up to two writes, the second for cases that must first send the reader to
// section header 0.
struct ElfCorruption {
  const char* what;
  Write first;
  Write second;
};

// Offsets of the 64-bit tiny file's section headers (shoff is 0x40 + 20 + 5
// rounded up to 8 = 0x60).
constexpr size_t kSh0 = 0x60, kSh1 = kSh0 + 64, kSh2 = kSh1 + 64;

// Each entry breaks one rule of the reader. Index 3 is the first past the three headers, and 400
// headers of 64 bytes exceed the 288-byte file. The all-ones sizes check that the bounds
// arithmetic does not wrap: name table offset 64 plus that size would come to 63.
const ElfCorruption kElfCorruptions[] = {
    {"magic", {1, 1, 'X'}, {}},
    {"class", {4, 1, 3}, {}},
    {"big-endian", {5, 1, 2}, {}},
    {"no section headers", {0x28, 8, 0}, {}},
    {"section headers beyond the end", {0x28, 8, 0xFFFFFFFFFFFFFF00}, {}},
    {"section header size too small", {0x3A, 2, 16}, {}},
    {"section count beyond the end", {0x3C, 2, 400}, {}},
    {"name table index out of range", {0x3E, 2, 3}, {}},
    {"extended count that wraps", {0x3C, 2, 0}, {kSh0 + 32, 8, 0xFFFFFFFFFFFFFFFF}},
    {"extended name table index out of range", {0x3E, 2, 0xFFFF}, {kSh0 + 40, 4, 7}},
    {"name table beyond the end", {kSh1 + 24, 8, 0x7FFFFFFFFFFFFFFF}, {}},
    {"name table size beyond the end", {kSh1 + 32, 8, 0xFFFFFFFFFFFFFFFF}, {}},
    {"name offset beyond the table", {kSh2, 4, 1000}, {}},
    {"payload beyond the end", {kSh2 + 24, 8, 4096}, {}},
    {"payload with no file bytes", {kSh2 + 4, 4, 8}, {}},  // SHT_NOBITS
};

void Put(Bytes& b, const Write& w) {
  // Low byte first: 400 with width 2 is stored as 0x90, 0x01.
  for (int i = 0; i < w.width; ++i) b[w.offset + i] = static_cast<std::byte>(w.value >> (8 * i));
}

TEST(ElfSection, CorruptedHeadersAreRefused) {
  const TinyElf base = MakeTinyElf(true);
  // Stops the test if the builder's layout no longer agrees with the fixed offsets in the table.
  ASSERT_EQ(base.shoff, kSh0);
  for (const ElfCorruption& c : kElfCorruptions) {
    // A fresh copy each time, so that one corruption cannot hide the effect of the next.
    Bytes b = base.bytes;
    Put(b, c.first);
    Put(b, c.second);
    EXPECT_THROW(FindElfSection(b, ".payload"), ResourceError) << c.what;
  }
}

TEST(ElfSection, ExtendedCountsInHeaderZeroAreFollowed) {
  TinyElf elf = MakeTinyElf(true);
  Put(elf.bytes, {0x3C, 2, 0});  // the count in header 0's size
  Put(elf.bytes, {kSh0 + 32, 8, 3});
  Put(elf.bytes, {0x3E, 2, 0xFFFF});  // the name table index in header 0's link
  Put(elf.bytes, {kSh0 + 40, 4, 1});
  EXPECT_EQ(AsText(FindElfSection(elf.bytes, ".payload")), "hello");
}

}  // namespace
}  // namespace tessel::resources
