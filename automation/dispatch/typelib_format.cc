// The binary form of a type library, version 1. All integers little-endian,
// through the byte codec. The form is a header and then one stream of records,
// each read in order; nothing is addressed except through the header's total
// length, so the loader's only offsets are its read position and the end.
//
//   OFFSET SIZE  FIELD
//   0      4     magic "TTLB"
//   4      2     format version (kTypeLibFormatVersion)
//   6      2     header size (kHeaderSize)
//   8      4     total length of the form in bytes, header included
//   12     4     CRC-32 of the whole form, computed with these 4 bytes as 0
//   16     ...   library record
//
//   library record:  guid(16) version(2+2) lcid(4) flags(2) helpContext(4)
//                    name(str) helpString(str) helpFile(str) typeCount(2)
//                    then typeCount type records
//   type record:     kind(1) reserved(1)=0 guid(16) flags(2) version(2+2)
//                    helpContext(4) name(str) helpString(str) base(str)
//                    funcCount(2) func records, implCount(2) impl records
//   func record:     kind(2) dispid(4) result(2) hasHelpContext(1)
//                    helpContext(4) name(str) helpString(str) paramCount(2)
//                    then paramCount param records
//   param record:    type(2) byRef(1) name(str)
//   impl record:     typeIndex(2) flags(2)
//   guid:            data1(4) data2(2) data3(2) data4(8)
//   str:             length(2) then that many bytes (8-bit text, no NUL)
//
// A class has no func records, an interface no impl records. The form ends
// exactly at the total length.
#include "automation/dispatch/typelib_format.hpp"

#include <array>
#include <set>
#include <string_view>
#include <utility>

#include "base/bytes.hpp"
#include "base/coding.hpp"
#include "base/guid.hpp"

namespace tessel::dispatch {
namespace {

constexpr std::array<uint8_t, 4> kMagic = {'T', 'T', 'L', 'B'};
constexpr size_t kHeaderSize = 4 + 2 + 2 + 4 + 4;
static_assert(kTypeLibChecksumOffset == 4 + 2 + 2 + 4);
constexpr size_t kMaxCount = 0xFFFF;

// The one checking helper: every invariant that a type library of this form
// holds, applied to what is about to be written and to what was just read.
void Check(bool ok, const char* reason, size_t offset = 0) {
  if (!ok) throw TypeLibraryError(reason, offset);
}

bool IsKind(uint16_t v) {
  return v == Flag(InvokeKind::kMethod) || v == Flag(InvokeKind::kPropertyGet) ||
         v == Flag(InvokeKind::kPropertyPut);
}
bool IsValueType(uint16_t v) {
  switch (static_cast<ValueType>(v)) {
    case ValueType::kVoid: case ValueType::kI2: case ValueType::kI4: case ValueType::kText:
    case ValueType::kVariant:
      return true;
  }
  return false;
}
bool IsName(std::string_view s) { return !s.empty() && s.find('\0') == std::string_view::npos; }

void CheckLibrary(const TypeLibrary& lib, size_t at) {
  Check(IsName(lib.name), "library name is empty or holds a NUL", at);
  Check(lib.types.size() <= kMaxCount, "too many types", at);
  for (const TypeInfo& t : lib.types) {
    Check(IsName(t.name), "type name is empty or holds a NUL", at);
    Check((t.flags & ~kKnownTypeFlags) == 0, "unknown type flags", at);
    Check(t.kind == TypeKind::kInterface || t.kind == TypeKind::kClass, "unknown type kind", at);
    Check(t.funcs.size() <= kMaxCount && t.implements.size() <= kMaxCount, "too many entries", at);
    if (t.kind == TypeKind::kClass) {
      Check(t.funcs.empty(), "a class has members", at);
      Check(t.base.empty(), "a class has a base interface", at);
      for (const ImplementedInterface& impl : t.implements) {
        Check(impl.typeIndex < lib.types.size(), "class refers to a type that does not exist", at);
        Check(lib.types[impl.typeIndex].kind == TypeKind::kInterface,
              "class refers to a type that is not an interface", at);
        Check((impl.flags & ~kImplDefault) == 0, "unknown implementation flags", at);
      }
      continue;
    }
    Check(t.implements.empty(), "an interface implements interfaces", at);
    std::set<std::pair<DispId, InvokeKind>> seen;
    for (const TypeLibFunc& f : t.funcs) {
      Check(IsName(f.name), "member name is empty or holds a NUL", at);
      Check(IsKind(Flag(f.kind)), "unknown member kind", at);
      Check(IsValueType(static_cast<uint16_t>(f.result)), "unknown result type", at);
      Check(seen.insert({f.dispid, f.kind}).second, "two entries with one id and kind", at);
      Check(f.params.size() <= kMaxCount, "too many parameters", at);
      Check(f.kind != InvokeKind::kPropertyPut || !f.params.empty(),
            "a property assignment without its value", at);
      Check(f.kind != InvokeKind::kPropertyPut || f.result == ValueType::kVoid,
            "a property assignment with a result", at);
      for (const TypeLibParam& p : f.params) {
        Check(IsName(p.name), "parameter name is empty or holds a NUL", at);
        Check(IsValueType(static_cast<uint16_t>(p.type)) && p.type != ValueType::kVoid,
              "unknown parameter type", at);
      }
      for (const TypeLibFunc& g : t.funcs) {
        Check(g.dispid != f.dispid || g.name == f.name, "one id with two names", at);
      }
    }
  }
}

// Appends the form's values to one buffer.
class Writer {
 public:
  void U8(uint8_t v) { PutU8(out_, v); }
  void U16(uint16_t v) { PutU16(out_, v); }
  void U32(uint32_t v) { PutU32(out_, v); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Count(size_t n) { U16(static_cast<uint16_t>(n)); }
  void Str(std::string_view s) {
    Check(s.size() <= kMaxCount, "text too long for the form");
    Count(s.size());
    PutText(out_, s);
  }
  void Id(const Guid& g) { PutGuid(out_, g); }
  void PatchU32(size_t at, uint32_t v) { EncodeFixed32(out_.data() + at, static_cast<int32_t>(v)); }
  Bytes& bytes() { return out_; }

 private:
  Bytes out_;
};

// Reads from [pos, end): every read checks that its bytes lie before end.
class Reader {
 public:
  Reader(ByteView in, size_t pos, size_t end) : in_(in), pos_(pos), end_(end) {}

  uint8_t U8() { return static_cast<uint8_t>(*Take(1)); }
  uint16_t U16() { return static_cast<uint16_t>(DecodeFixed16(Take(2))); }
  uint32_t U32() { return static_cast<uint32_t>(DecodeFixed32(Take(4))); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  bool Bool() {
    const uint8_t v = U8();
    Check(v <= 1, "a flag byte that is neither 0 nor 1", pos_ - 1);
    return v == 1;
  }
  std::string Str() {
    const uint16_t n = U16();
    return std::string(AsText(ByteView(Take(n), n)));
  }
  Guid Id() { return DecodeGuid(Take(kGuidSize)); }
  size_t pos() const { return pos_; }

 private:
  // The next n bytes, once they are known to lie before end.
  const std::byte* Take(size_t n) {
    Check(n <= end_ - pos_, "truncated: a record runs past the end", pos_);
    const std::byte* p = in_.data() + pos_;
    pos_ += n;
    return p;
  }
  ByteView in_;
  size_t pos_;
  size_t end_;
};

void WriteFunc(Writer& w, const TypeLibFunc& f) {
  w.U16(Flag(f.kind));
  w.I32(f.dispid);
  w.U16(static_cast<uint16_t>(f.result));
  w.U8(f.helpContext.has_value() ? 1 : 0);
  w.I32(f.helpContext.value_or(0));
  w.Str(f.name);
  w.Str(f.helpString);
  w.Count(f.params.size());
  for (const TypeLibParam& p : f.params) {
    w.U16(static_cast<uint16_t>(p.type));
    w.U8(p.byRef ? 1 : 0);
    w.Str(p.name);
  }
}

TypeLibFunc ReadFunc(Reader& r) {
  TypeLibFunc f;
  const size_t at = r.pos();
  const uint16_t kind = r.U16();
  Check(IsKind(kind), "unknown member kind", at);
  f.kind = static_cast<InvokeKind>(kind);
  f.dispid = r.I32();
  const uint16_t result = r.U16();
  Check(IsValueType(result), "unknown result type", r.pos() - 2);
  f.result = static_cast<ValueType>(result);
  const bool hasHelpContext = r.Bool();
  const int32_t helpContext = r.I32();
  Check(hasHelpContext || helpContext == 0, "a help context marked absent is not 0", r.pos() - 4);
  if (hasHelpContext) f.helpContext = helpContext;
  f.name = r.Str();
  f.helpString = r.Str();
  const uint16_t n = r.U16();
  for (uint16_t i = 0; i < n; ++i) {
    TypeLibParam p;
    const uint16_t type = r.U16();
    Check(IsValueType(type) && type != 0, "unknown parameter type", r.pos() - 2);
    p.type = static_cast<ValueType>(type);
    p.byRef = r.Bool();
    p.name = r.Str();
    f.params.push_back(std::move(p));
  }
  return f;
}

void WriteType(Writer& w, const TypeInfo& t) {
  w.U8(static_cast<uint8_t>(t.kind));
  w.U8(0);
  w.Id(t.guid);
  w.U16(t.flags);
  w.U16(t.version.major);
  w.U16(t.version.minor);
  w.I32(t.helpContext);
  w.Str(t.name);
  w.Str(t.helpString);
  w.Str(t.base);
  w.Count(t.funcs.size());
  for (const TypeLibFunc& f : t.funcs) WriteFunc(w, f);
  w.Count(t.implements.size());
  for (const ImplementedInterface& impl : t.implements) {
    w.U16(impl.typeIndex);
    w.U16(impl.flags);
  }
}

TypeInfo ReadType(Reader& r) {
  TypeInfo t;
  const size_t at = r.pos();
  const uint8_t kind = r.U8();
  Check(kind == static_cast<uint8_t>(TypeKind::kInterface) ||
            kind == static_cast<uint8_t>(TypeKind::kClass),
        "unknown type kind", at);
  t.kind = static_cast<TypeKind>(kind);
  Check(r.U8() == 0, "reserved byte is not 0", at + 1);
  t.guid = r.Id();
  t.flags = r.U16();
  t.version.major = r.U16();
  t.version.minor = r.U16();
  t.helpContext = r.I32();
  t.name = r.Str();
  t.helpString = r.Str();
  t.base = r.Str();
  const uint16_t funcs = r.U16();
  for (uint16_t i = 0; i < funcs; ++i) t.funcs.push_back(ReadFunc(r));
  const uint16_t impls = r.U16();
  for (uint16_t i = 0; i < impls; ++i) {
    ImplementedInterface impl;
    impl.typeIndex = r.U16();
    impl.flags = r.U16();
    t.implements.push_back(impl);
  }
  return t;
}

}  // namespace

TypeLibraryError::TypeLibraryError(const std::string& reason, size_t offset)
    : std::runtime_error("not a type library: " + reason + " (at byte " +
                         std::to_string(offset) + ")"),
      offset_(offset) {}

uint32_t TypeLibChecksum(ByteView bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The checksum field itself counts as zeros.
    const bool inField = i >= kTypeLibChecksumOffset && i < kTypeLibChecksumOffset + 4;
    const uint8_t b = inField ? 0 : static_cast<uint8_t>(bytes[i]);
    crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

Bytes SerializeTypeLibrary(const TypeLibrary& lib) {
  CheckLibrary(lib, 0);
  Writer w;
  for (uint8_t b : kMagic) w.U8(b);
  w.U16(kTypeLibFormatVersion);
  w.U16(kHeaderSize);
  w.U32(0);  // total length, patched below
  w.U32(0);  // checksum, patched below

  w.Id(lib.guid);
  w.U16(lib.version.major);
  w.U16(lib.version.minor);
  w.U32(lib.lcid);
  w.U16(lib.flags);
  w.I32(lib.helpContext);
  w.Str(lib.name);
  w.Str(lib.helpString);
  w.Str(lib.helpFile);
  w.Count(lib.types.size());
  for (const TypeInfo& t : lib.types) WriteType(w, t);

  Bytes& out = w.bytes();
  w.PatchU32(8, static_cast<uint32_t>(out.size()));
  w.PatchU32(kTypeLibChecksumOffset, TypeLibChecksum(out));
  return std::move(out);
}

TypeLibrary LoadTypeLibrary(ByteView bytes) {
  Check(bytes.size() >= kHeaderSize, "truncated: shorter than the header", bytes.size());
  Reader header(bytes, 0, kHeaderSize);
  for (size_t i = 0; i < kMagic.size(); ++i) Check(header.U8() == kMagic[i], "bad magic", i);
  const uint16_t version = header.U16();
  Check(version == kTypeLibFormatVersion, "unsupported format version", 4);
  Check(header.U16() == kHeaderSize, "bad header size", 6);
  const uint32_t total = header.U32();
  Check(total >= kHeaderSize, "total length shorter than the header", 8);
  Check(total <= bytes.size(), "truncated: shorter than its total length", bytes.size());
  Check(total == bytes.size(), "bytes after the end of the library", total);
  const uint32_t stored = header.U32();
  Check(stored == TypeLibChecksum(bytes), "checksum mismatch", kTypeLibChecksumOffset);

  Reader r(bytes, kHeaderSize, total);
  TypeLibrary lib;
  lib.guid = r.Id();
  lib.version.major = r.U16();
  lib.version.minor = r.U16();
  lib.lcid = r.U32();
  lib.flags = r.U16();
  lib.helpContext = r.I32();
  lib.name = r.Str();
  lib.helpString = r.Str();
  lib.helpFile = r.Str();
  const uint16_t types = r.U16();
  for (uint16_t i = 0; i < types; ++i) lib.types.push_back(ReadType(r));
  Check(r.pos() == total, "bytes left after the last record", r.pos());
  CheckLibrary(lib, r.pos());
  return lib;
}

}  // namespace tessel::dispatch
