// The `_tessel` member table and the object driven through it by Invoke.
#include "server/interface/tessel_interface.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "automation/dispatch/names.hpp"
#include "automation/dispatch/typelib_format.hpp"
#include "automation/dispatch/typelib_text.hpp"
#include "host/fault_env.hpp"
#include "host/mem_env.hpp"
#include "server/interface/checked_in_ids_for_tests.hpp"

namespace tessel::server {
namespace {

using dispatch::DispId;
using dispatch::InvokeResult;
using dispatch::InvokeStatus;

TEST(TesselMemberTable, EveryEntryRunsAMember) {
  // Names, kinds, ids, parameters, help strings and help contexts are
  // compared with the checked-in rendering (RenderingMatchesTheCheckedInText).
  for (const dispatch::MemberDesc& m : TesselMembers()) {
    // An expectation rather than an assertion, so one run names all entries without a handler.
    EXPECT_NE(m.handler, nullptr) << m.name;
  }
}

TEST(TesselMemberTable, IdsAreUniquePerKindAndShareOnlyAcrossAPropertysEntries) {
  const auto members = TesselMembers();
  for (size_t i = 0; i < members.size(); ++i) {
    // Starting at i + 1 looks at each pair once and never compares an entry with itself.
    for (size_t j = i + 1; j < members.size(); ++j) {
      if (members[i].dispid != members[j].dispid) continue;
      // Id and kind together select an entry, so two entries with one id must differ in kind. The
      // equal name shows that they are the same property, as with Record's read and assignment.
      EXPECT_NE(members[i].kind, members[j].kind) << members[i].name;
      EXPECT_EQ(members[i].name, members[j].name);
    }
  }
}

TEST(TesselMemberTable, NameLookUpIgnoresCase) {
  for (const char* name : {"FieldCount", "fieldcount", "FIELDCOUNT"}) {
    const auto r = dispatch::GetIDsOfNames(TesselInterface(), std::vector<std::string>{name});
    ASSERT_TRUE(r.ok()) << name;
    EXPECT_EQ(r.ids[0], kFieldCount) << name;
  }
  // The first name is the member and the others are its parameters, answered by position and not
  // in the order asked: SEARCHITEM gives 2, fieldname 0. FieldName is also a member of its own, so
  // the 0 shows that the name was sought among FindFirst's parameters.
  const auto find = dispatch::GetIDsOfNames(TesselInterface(),
                                            std::vector<std::string>{"findfirst", "SEARCHITEM", "fieldname"});
  EXPECT_EQ(find.ids, (std::vector<DispId>{kFindFirst, 2, 0}));
  // The index of the unknown name in the list asked for, here the member itself.
  EXPECT_EQ(dispatch::GetIDsOfNames(TesselInterface(), std::vector<std::string>{"Delete"}).firstUnknown, 0);
}

TEST(TesselLibrary, AttributesAndFixedIdentifiers) {
  // These identifiers are recorded by registrations and clients: a change
  // here is a break, not a refactoring.
  EXPECT_EQ(tessel::ToString(kLibraryId), "{EC7C1404-816D-4CF3-B77A-973F3D633760}");
  EXPECT_EQ(tessel::ToString(kClassId), "{4A223F81-8ECE-4D56-AC98-EDFE4B35CE9C}");
  EXPECT_EQ(tessel::ToString(kInterfaceId), "{F3A9464F-DF26-4B85-843C-99D6F6719074}");

  const dispatch::TypeLibrary lib = TesselTypeLibrary();
  EXPECT_EQ(lib.name, "TesselServer16");
  EXPECT_EQ(lib.version, (dispatch::Version{1, 0}));
  EXPECT_EQ(lib.lcid, 0x0409u);
  EXPECT_EQ(lib.flags, 0);
  EXPECT_EQ(lib.helpString, "Tessel Ole Server 16 Bit");
  EXPECT_EQ(lib.helpFile, "TESSEL.HLP");
  EXPECT_EQ(lib.helpContext, 0);
  // Must stop the test on failure, because both elements are read below.
  ASSERT_EQ(lib.types.size(), 2u);
  const auto& iface = lib.types[0];
  EXPECT_EQ(iface.name, "_tessel");
  EXPECT_EQ(iface.base, "IDispatch");
  EXPECT_EQ(iface.flags, dispatch::kTypeHidden | dispatch::kTypeDual | dispatch::kTypeNonExtensible |
                             dispatch::kTypeOleAutomation);
  // A property's read and assignment count as two functions.
  EXPECT_EQ(iface.funcs.size(), 28u);
  const auto& cls = lib.types[1];
  EXPECT_EQ(cls.name, "tessel");
  EXPECT_EQ(cls.flags, dispatch::kTypeCanCreate);
  EXPECT_EQ(cls.helpString, "");
  // The 0 is the interface's index in lib.types, so the order of the two types matters.
  EXPECT_EQ(cls.implements, (std::vector<dispatch::ImplementedInterface>{{0, dispatch::kImplDefault}}));
  EXPECT_EQ(kProgId, std::string(kLibraryName) + "." + std::string(kClassName));
}

TEST(TesselLibrary, BinaryFormRoundTripsAndRefusesDamage) {
  const Bytes bytes = TesselTypeLibraryBytes();
  EXPECT_EQ(dispatch::LoadTypeLibrary(bytes), TesselTypeLibrary());
  // Cuts from the empty input up to a single missing byte; none may load as a shorter library.
  for (size_t n : {size_t{0}, size_t{15}, size_t{16}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_THROW(dispatch::LoadTypeLibrary(std::span(bytes).first(n)), dispatch::TypeLibraryError) << n;
  }
  // Each turn flips one bit in a fresh copy, at bytes 0, 7, 14 and so on, so a failure points to
  // one changed byte. Damage inside a text must be noticed too, though the text would still be
  // readable.
  for (size_t i = 0; i < bytes.size(); i += 7) {
    Bytes bad = bytes;
    bad[i] ^= std::byte{0x01};
    EXPECT_THROW(dispatch::LoadTypeLibrary(bad), dispatch::TypeLibraryError) << "byte " << i;
  }
}

// The rendering is compared with a checked-in copy; after a deliberate
// change, run with TESSEL_UPDATE_GOLDEN=1 to rewrite the copy.
TEST(TesselLibrary, RenderingMatchesTheCheckedInText) {
  // The ids in checked_in_ids_for_tests.hpp come from this same file and are read once per run.
  // After a rewrite that changes an id, they are up to date only in the next run.
  const std::string path = std::string(TESSEL_INTERFACE_TESTDATA) + "/tessel_typelib.idl";
  const std::string text = dispatch::RenderTypeLibrary(TesselTypeLibrary());
  // Only the variable's presence counts, so even the value 0 rewrites the file. The temporary
  // stream closes at the end of the statement, which puts the text in the file before it is read
  // back below.
  if (std::getenv("TESSEL_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << text;
  // Binary mode on both sides keeps line ends as they are, so the comparison is byte for byte.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str());
}

}  // namespace
}  // namespace tessel::server
