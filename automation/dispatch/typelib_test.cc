/*
 * Tests the path from constant descriptor tables through BuildTypeLibrary to the binary form and
 * the rendered text. One small probe library feeds all the tests, and its expected offsets, ids
 * and strings are tied to the tables below. Tests of damaged input alter serialized bytes and
 * usually reseal the checksum, because the loader compares it before it reads any record. Others
 * alter the TypeLibrary itself to show that the writer applies the same structural rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "automation/dispatch/typelib.hpp"
#include "automation/dispatch/typelib_format.hpp"
#include "automation/dispatch/typelib_text.hpp"

namespace tessel::dispatch {
namespace {

// A small library: one dual interface with a method, a property read and its
// assignment, and one class implementing it.
constexpr ParamDesc kPingParams[] = {{"sWho", ValueType::kText, true},
                                     {"nTimes", ValueType::kI2, false}};
constexpr ParamDesc kLevelPutParams[] = {{"NewValue", ValueType::kI4, true}};
// The two Level entries share one id and differ in kind, which the format allows. The help
// contexts 7, 0 and nullopt cover a set value, an explicit zero and an absent one.
constexpr MemberDesc kMembers[] = {
    {"Ping", InvokeKind::kMethod, 0x60030001, kPingParams, ValueType::kI2, "Sends  a ping.", 7,
     nullptr},
    {"Level", InvokeKind::kPropertyGet, 0x68030002, {}, ValueType::kVariant, "", 0, nullptr},
    {"Level", InvokeKind::kPropertyPut, 0x68030002, kLevelPutParams, ValueType::kVoid, "",
     std::nullopt, nullptr},
};
constexpr InterfaceDesc kIface{"_probe",
                               {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}},
                               "IDispatch",
                               kTypeDual | kTypeOleAutomation,
                               {1, 0},
                               "",
                               0,
                               kMembers,
                               "Probe"};
// Version 2.5 differs from the interface's 1.0, so a mix-up of the two headers would show. The
// default interface must be the same kIface object that kLibrary points to, because the builder
// compares addresses.
constexpr ClassDesc kClass{"probe", {0xAABBCCDD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}},
                           kTypeCanCreate, {2, 5}, "A probe.", 3, &kIface};
constexpr LibraryDesc kLibrary{"ProbeLib", {0xCAFEF00D, 0xBEEF, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}},
                               {1, 0}, 0x0409, 0, "Probe library", "PROBE.HLP", 0, &kIface,
                               &kClass};

// Recomputes the checksum after a deliberate change, so the structural
// checks behind it are what the loader meets.
void Reseal(Bytes& bytes) {
  // The old checksum need not be cleared first, since TypeLibChecksum counts its own four bytes as
  // zeros.
  const uint32_t crc = TypeLibChecksum(bytes);
  // Stored low byte first, as the loader reads it.
  for (int i = 0; i < 4; ++i) bytes[kTypeLibChecksumOffset + i] = static_cast<std::byte>(crc >> (8 * i));
}

// Offset of the length-prefixed string `s` in the form (of its length field).
size_t OffsetOfString(const Bytes& bytes, std::string_view s) {
  // The length's high byte is fixed at 0, so `s` must be shorter than 256 bytes. Including the
  // length keeps "probe" (5, 0) from matching inside "_probe" (6, 0).
  Bytes needle = {static_cast<std::byte>(s.size()), std::byte{0}};
  PutText(needle, s);
  auto it = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
  // A gtest ASSERT cannot be used in a function that returns a value, so a miss is recorded and
  // bytes.size() is returned; callers must not index with that.
  EXPECT_NE(it, bytes.end()) << s;
  return static_cast<size_t>(it - bytes.begin());
}

// Gives the loader's message, or empty text when the load succeeds, so a search for a reason then
// fails. Exceptions of other types pass through and fail the test.
std::string LoadError(const Bytes& bytes) {
  try {
    LoadTypeLibrary(bytes);
  } catch (const TypeLibraryError& e) {
    return e.what();
  }
  return "";
}

TEST(TypeLibraryBuild, DescribesInterfaceThenClassFromTheTable) {
  const TypeLibrary lib = BuildTypeLibrary(kLibrary);
  ASSERT_EQ(lib.types.size(), 2u);
  const TypeInfo& iface = lib.types[0];
  EXPECT_EQ(iface.kind, TypeKind::kInterface);
  EXPECT_EQ(iface.name, "_probe");
  EXPECT_EQ(iface.base, "IDispatch");
  ASSERT_EQ(iface.funcs.size(), 3u);
  EXPECT_EQ(iface.funcs[0].params,
            (std::vector<TypeLibParam>{{"sWho", ValueType::kText, true}, {"nTimes", ValueType::kI2, false}}));
  EXPECT_EQ(iface.funcs[0].helpString, "Sends  a ping.");
  // An explicit 0 and an absent help context must survive the build as different values.
  EXPECT_EQ(iface.funcs[1].helpContext, 0);
  EXPECT_EQ(iface.funcs[2].helpContext, std::nullopt);
  const TypeInfo& cls = lib.types[1];
  EXPECT_EQ(cls.kind, TypeKind::kClass);
  EXPECT_EQ(cls.version, (Version{2, 5}));
  EXPECT_EQ(cls.implements, (std::vector<ImplementedInterface>{{0, kImplDefault}}));
}

TEST(TypeLibraryFormat, RoundTripsAndIsDeterministic) {
  const TypeLibrary lib = BuildTypeLibrary(kLibrary);
  const Bytes bytes = SerializeTypeLibrary(lib);
  EXPECT_EQ(LoadTypeLibrary(bytes), lib);
  // Serializing the loaded copy must give identical bytes, which covers determinism as well as the
  // round trip.
  EXPECT_EQ(SerializeTypeLibrary(LoadTypeLibrary(bytes)), bytes);

  // Header: magic, version, header size, total length, checksum.
  ASSERT_GE(bytes.size(), 16u);
  // Widening to uint32_t keeps the shift by 24 below in unsigned arithmetic.
  const auto at = [&](size_t i) { return std::to_integer<uint32_t>(bytes[i]); };
  EXPECT_EQ(AsText(ByteView(bytes).first(4)), "TTLB");
  EXPECT_EQ(at(4) | at(5) << 8, kTypeLibFormatVersion);
  EXPECT_EQ(at(6) | at(7) << 8, 16u);
  const uint32_t total = at(8) | at(9) << 8 | at(10) << 16 | at(11) << 24;
  EXPECT_EQ(total, bytes.size());
}

TEST(TypeLibraryFormat, RejectsEveryTruncation) {
  const Bytes bytes = SerializeTypeLibrary(BuildTypeLibrary(kLibrary));
  for (size_t n = 0; n < bytes.size(); ++n) {
    Bytes cut(bytes.begin(), bytes.begin() + n);
    EXPECT_THROW(LoadTypeLibrary(cut), TypeLibraryError) << "length " << n;
    // Even with the header's length and checksum made to agree with the cut.
    if (n >= 16) {
      // Bytes 8 to 11 hold the total length. With n at least 16 the whole header is present, so
      // these writes and the reseal stay inside the cut.
      for (int i = 0; i < 4; ++i) cut[8 + i] = static_cast<std::byte>(n >> (8 * i));
      // Must follow the length change, because the checksum covers the length field. The header
      // then passes, and a record read has to hit the end.
      Reseal(cut);
      EXPECT_THROW(LoadTypeLibrary(cut), TypeLibraryError) << "resealed length " << n;
    }
  }
}

TEST(TypeLibraryFormat, RejectsEverySingleByteChange) {
  const Bytes bytes = SerializeTypeLibrary(BuildTypeLibrary(kLibrary));
  for (size_t i = 0; i < bytes.size(); ++i) {
    Bytes bad = bytes;
    // XOR with a nonzero value changes the byte whatever it was. No reseal follows, so damage that
    // the header checks miss is left to the CRC, which detects any change confined to one byte.
    bad[i] ^= std::byte{0x5A};
    EXPECT_THROW(LoadTypeLibrary(bad), TypeLibraryError) << "byte " << i;
  }
  Bytes longer = bytes;
  longer.push_back(std::byte{0});
  EXPECT_THROW(LoadTypeLibrary(longer), TypeLibraryError);
}

// Changes behind a valid checksum: each must be caught by its own check.
TEST(TypeLibraryFormat, StructuralChecksNameWhatIsWrong) {
  const Bytes good = SerializeTypeLibrary(BuildTypeLibrary(kLibrary));
  // Func record layout before its name: kind(2) dispid(4) result(2)
  // hasHelpContext(1) helpContext(4).
  const size_t ping = OffsetOfString(good, "Ping") - 13;
  const size_t level_put = OffsetOfString(good, "NewValue") - 3;  // param: type(2) byRef(1)
  // This is the class's name. Its length is overwritten below with 0x7FFF, or 32767, far more than
  // the bytes that remain.
  const size_t probe = OffsetOfString(good, "probe");
  const size_t impl = good.size() - 4;  // the class's one impl record ends the form
  // Each patch overwrites bytes in place, so offsets measured in the good form stay valid. The
  // last three cases parse as records and are caught by CheckLibrary afterwards: with two types,
  // index 5 does not exist and index 1 is the class itself.
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> value;  // written at offset
    const char* reason;
  } cases[] = {
      {"magic", 0, {'X'}, "bad magic"},
      {"format version", 4, {2, 0}, "unsupported format version"},
      {"header size", 6, {17, 0}, "bad header size"},
      {"member kind 3", ping, {3, 0}, "unknown member kind"},
      {"result type 9", ping + 6, {9, 0}, "unknown result type"},
      {"help context flag 2", ping + 8, {2}, "neither 0 nor 1"},
      {"parameter type void", level_put, {0, 0}, "unknown parameter type"},
      {"by-ref flag 7", level_put + 2, {7}, "neither 0 nor 1"},
      {"string runs past the end", probe, {0xFF, 0x7F}, "truncated"},
      {"class refers to type 5", impl, {5, 0}, "does not exist"},
      {"class refers to itself", impl, {1, 0}, "not an interface"},
      {"unknown impl flag", impl + 2, {2, 0}, "unknown implementation flags"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    for (size_t k = 0; k < c.value.size(); ++k) bad[c.offset + k] = std::byte{c.value[k]};
    Reseal(bad);
    const std::string error = LoadError(bad);
    // Matching the reason, not just the throw, shows that the intended check fired and not an
    // earlier one.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(TypeLibraryFormat, RejectsTwoEntriesWithOneIdAndKind) {
  TypeLibrary lib = BuildTypeLibrary(kLibrary);
  // The entry now has the same id and kind as funcs[1], the pair that CheckLibrary keeps unique
  // within an interface.
  lib.types[0].funcs[2].kind = InvokeKind::kPropertyGet;
  lib.types[0].funcs[2].params.clear();
  EXPECT_THROW(SerializeTypeLibrary(lib), TypeLibraryError);

  // The same library smuggled past the writer: turn the assignment's kind
  // into a read in valid bytes.
  Bytes bytes = SerializeTypeLibrary(BuildTypeLibrary(kLibrary));
  const size_t put = OffsetOfString(bytes, "Level");  // first Level: the read
  // The needle is the first match itself: 2 length bytes plus the 5 of "Level". Starting one byte
  // later skips that match and finds the assignment's name.
  const size_t second = static_cast<size_t>(
      std::search(bytes.begin() + static_cast<std::ptrdiff_t>(put) + 1, bytes.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(put),
                  bytes.begin() + static_cast<std::ptrdiff_t>(put) + 7) -
      bytes.begin());
  // Stops the test if there was no second match, before the offset is used for a write.
  ASSERT_LT(second, bytes.size());
  // The kind begins 13 bytes before the name (2+4+2+1+4). Only its low byte is written.
  bytes[second - 13] = std::byte{2};  // kind of the assignment entry
  Reseal(bytes);
  EXPECT_NE(LoadError(bytes).find("one id and kind"), std::string::npos) << LoadError(bytes);
}

TEST(TypeLibraryFormat, WriterRefusesWhatTheFormCannotHold) {
  TypeLibrary lib = BuildTypeLibrary(kLibrary);
  // 70000 exceeds the 16-bit limit of 65535; cut to 16 bits, the length would read 4464.
  // Writer::Str throws before writing it.
  lib.types[0].funcs[0].helpString.assign(70000, 'x');
  EXPECT_THROW(SerializeTypeLibrary(lib), TypeLibraryError);

  lib = BuildTypeLibrary(kLibrary);
  // The explicit length of 5 keeps the embedded NUL; without it the string would end at "Pi".
  lib.types[0].funcs[0].name = std::string("Pi\0ng", 5);
  EXPECT_THROW(SerializeTypeLibrary(lib), TypeLibraryError);

  // Rebuilt so that the bad name above cannot cause this throw.
  lib = BuildTypeLibrary(kLibrary);
  lib.types[1].implements[0].typeIndex = 1;
  EXPECT_THROW(SerializeTypeLibrary(lib), TypeLibraryError);
}

TEST(TypeLibraryText, RendersEntriesWithTheirAttributes) {
  const std::string text = RenderTypeLibrary(BuildTypeLibrary(kLibrary));
  EXPECT_NE(text.find("library ProbeLib\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  interface _probe : IDispatch\n"), std::string::npos) << text;
  // Both spaces in the help string must come through unchanged. The by-ref parameter renders as
  // [in, out] with a pointer, and the result as a trailing retval.
  EXPECT_NE(text.find("    [id(0x60030001), helpstring(\"Sends  a ping.\"), helpcontext(7)]\n"
                      "    HRESULT Ping([in, out] BSTR* sWho, [in] short nTimes, [out, retval] short* Result);\n"),
            std::string::npos)
      << text;
  // The read has a help context of 0, the assignment none at all.
  EXPECT_NE(text.find("    [id(0x68030002), propget, helpcontext(0)]\n"
                      "    HRESULT Level([out, retval] VARIANT* Result);\n"),
            std::string::npos)
      << text;
  // A void result adds no retval parameter, and the absent help context leaves no attribute.
  EXPECT_NE(text.find("    [id(0x68030002), propput]\n"
                      "    HRESULT Level([in, out] long* NewValue);\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    [default] interface _probe;\n"), std::string::npos) << text;
  // The fourth group is the first two bytes of the GUID's last field, and the remaining six form
  // the fifth.
  EXPECT_NE(text.find("uuid(CAFEF00D-BEEF-0001-0102-030405060708)"), std::string::npos) << text;
}

}  // namespace
}  // namespace tessel::dispatch
