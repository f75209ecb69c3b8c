/*
 * Looks up a section by name in an ELF image held in memory and returns a view of its bytes. Each
 * lookup builds one object whose constructor picks the field offsets for the file class, settles
 * the section count and locates the name table, throwing on whatever does not fit. The search then
 * walks a header table already known to lie inside the file. Section bytes are not copied: the
 * result points into the caller's buffer and must not outlive it.
 */
#include "server/resources/elf_section.hpp"

#include <string>

namespace tessel::resources {
namespace {

// The fields we read, at their offsets for each file class.
struct ElfLayout {
  bool wide;               // 64-bit fields
  uint64_t shoff_at;       // e_shoff
  uint64_t shentsize_at;   // e_shentsize; e_shnum and e_shstrndx follow
  uint64_t min_shentsize;  // the section header size of this class
  // sh_name has no entry here because it sits at offset 0 in both classes.
  uint64_t sh_type_at, sh_link_at, sh_offset_at, sh_size_at;
};

constexpr ElfLayout kElf32{false, 0x20, 0x2E, 40, 4, 24, 16, 20};
constexpr ElfLayout kElf64{true, 0x28, 0x3A, 64, 4, 40, 24, 32};

constexpr uint16_t kSectionIndexExtended = 0xFFFF;  // SHN_XINDEX
constexpr uint32_t kSectionTypeNoBits = 8;           // SHT_NOBITS: no bytes in the file

// One decoded header, with offset and size widened to 64 bits so that later code need not know the
// file class.
struct SectionHeader {
  uint32_t name;
  uint32_t type;
  uint32_t link;
  uint64_t offset;
  uint64_t size;
};

class ElfFile {
 public:
  explicit ElfFile(ByteView file) : file_(file) {
    const ByteView ident = Slice(file_, 0, 16, "ELF identification");
    if (ident[0] != std::byte{0x7F} || ident[1] != std::byte{'E'} ||
        ident[2] != std::byte{'L'} || ident[3] != std::byte{'F'}) {
      throw ResourceError("not an ELF file");
    }
    if (ident[5] != std::byte{1}) throw ResourceError("not a little-endian ELF file");
    if (ident[4] == std::byte{1}) {
      layout_ = &kElf32;
    } else if (ident[4] == std::byte{2}) {
      layout_ = &kElf64;
    } else {
      throw ResourceError("unknown ELF file class");
    }
    shoff_ = Word(layout_->shoff_at, "ELF header");
    shentsize_ = ReadU16(file_, layout_->shentsize_at, "ELF header");
    shnum_ = ReadU16(file_, layout_->shentsize_at + 2, "ELF header");
    uint32_t shstrndx = ReadU16(file_, layout_->shentsize_at + 4, "ELF header");
    if (shoff_ == 0) throw ResourceError("ELF file has no section headers");
    // A larger entry size is accepted, as it only sets the stride between headers. Refusing small
    // ones also keeps the divisor in the overflow check below from being zero.
    if (shentsize_ < layout_->min_shentsize) throw ResourceError("ELF section headers too small");
    // Counts too large for the header live in section header 0.
    if (shnum_ == 0) shnum_ = Header(0).size;
    if (shstrndx == kSectionIndexExtended) shstrndx = Header(0).link;
    // Keeps the product on the next line from wrapping to a small size that would pass: 2^58
    // headers of 64 bytes would multiply to 0.
    if (shnum_ > UINT64_MAX / shentsize_) throw ResourceError("ELF section header table too large");
    Slice(file_, shoff_, shnum_ * shentsize_, "ELF section header table");
    // Also refuses a count that is still zero after consulting header 0, since no index is below
    // zero.
    if (shstrndx >= shnum_) throw ResourceError("ELF section name table index out of range");
    names_ = Contents(Header(shstrndx), "ELF section name table");
  }

  // The first match in table order wins. A header whose name offset lies outside the name table
  // ends the search with an exception, even if a later header would match.
  ByteView Find(std::string_view name) const {
    for (uint64_t i = 0; i < shnum_; ++i) {
      const SectionHeader h = Header(i);
      if (NameIs(h.name, name)) return Contents(h, "ELF section");
    }
    throw ResourceError("no section " + std::string(name) + " in the file");
  }

 private:
  uint64_t Word(uint64_t at, const char* what) const {
    return layout_->wide ? ReadU64(file_, at, what) : ReadU32(file_, at, what);
  }

  // Header i, for i < shnum_ (whose table extent the constructor checked) or
  // header 0 before that; each read is bounds-checked on its own anyway.
  SectionHeader Header(uint64_t i) const {
    const ByteView header = Slice(file_, shoff_ + i * shentsize_, shentsize_, "ELF section header");
    SectionHeader s;
    s.name = ReadU32(header, 0, "ELF section header");
    s.type = ReadU32(header, layout_->sh_type_at, "ELF section header");
    s.link = ReadU32(header, layout_->sh_link_at, "ELF section header");
    if (layout_->wide) {
      s.offset = ReadU64(header, layout_->sh_offset_at, "ELF section header");
      s.size = ReadU64(header, layout_->sh_size_at, "ELF section header");
    } else {
      s.offset = ReadU32(header, layout_->sh_offset_at, "ELF section header");
      s.size = ReadU32(header, layout_->sh_size_at, "ELF section header");
    }
    return s;
  }

  ByteView Contents(const SectionHeader& h, const char* what) const {
    // Tested before slicing because such a header still carries an offset and size, which could
    // fit the file and yield unrelated bytes.
    if (h.type == kSectionTypeNoBits) throw ResourceError(std::string(what) + " has no contents");
    return Slice(file_, h.offset, h.size, what);
  }

  // Whether the NUL-terminated name at `offset` of the name table is `name`.
  bool NameIs(uint32_t offset, std::string_view name) const {
    if (offset >= names_.size()) throw ResourceError("ELF section name out of range");
    const ByteView rest = names_.subspan(offset);
    // Demands room for the terminating NUL too, so the loop and the final read stay inside the
    // table.
    if (rest.size() <= name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      if (rest[i] != static_cast<std::byte>(name[i])) return false;
    }
    return rest[name.size()] == std::byte{0};
  }

  ByteView file_;
  const ElfLayout* layout_ = nullptr;
  uint64_t shoff_ = 0;
  uint64_t shentsize_ = 0;
  uint64_t shnum_ = 0;
  ByteView names_;
};

}  // namespace

ByteView FindElfSection(ByteView file, std::string_view name) {
  return ElfFile(file).Find(name);
}

}  // namespace tessel::resources
