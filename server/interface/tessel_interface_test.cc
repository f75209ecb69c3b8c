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
#include "server/interface/documented_ids_for_tests.hpp"

namespace tessel::server {
namespace {

using dispatch::DispId;
using dispatch::InvokeKind;
using dispatch::InvokeResult;
using dispatch::InvokeStatus;
using dispatch::ValueType;


// One line per entry: kind, name, parameters (name, type letter, & for by
// reference), result type letter ("" for none), help context or "-" for
// none. Letters: s text, n 16-bit, i 32-bit, v variant.
std::string Describe(const dispatch::MemberDesc& m) {
  auto letter = [](ValueType t) -> std::string {
    switch (t) {
      case ValueType::kText: return "s";
      case ValueType::kI2: return "n";
      case ValueType::kI4: return "i";
      case ValueType::kVariant: return "v";
      case ValueType::kVoid: return "";
    }
    return "?";
  };
  std::ostringstream out;
  out << (m.kind == InvokeKind::kMethod ? "method " : m.kind == InvokeKind::kPropertyGet ? "get " : "put ")
      << m.name << "(";
  for (size_t i = 0; i < m.params.size(); ++i) {
    out << (i ? ", " : "") << m.params[i].name << " " << letter(m.params[i].type)
        << (m.params[i].byRef ? "&" : "");
  }
  out << ") " << letter(m.result) << " " << std::hex << std::uppercase << m.dispid << " ";
  if (m.helpContext) out << std::dec << *m.helpContext; else out << "-";
  return out.str();
}

TEST(TesselMemberTable, IsTheDocumentedTableInOrder) {
  const char* const expected[] = {
      "method StartCreate()  6003001C 0",
      "method AddField(sFieldName s&, nFieldType n&, nFieldLen n&)  60030020 2101",
      "method CreateDataBase(sWhatFile s&, nOverWrite n&)  60030024 1701",
      "method OpenDataBase(sWhatFile s&)  60030028 501",
      "method Update() n 6003002C 100",
      "get Field(whatfield v) v 68030030 1301",
      "put Field(whatfield v, NewValue v&)  68030030 -",
      "method AddNew()  60030038 2001",
      "method MoveFirst()  6003003C 701",
      "method MoveNext()  60030040 701",
      "method MovePrevious()  60030044 701",
      "method MoveLast()  60030048 701",
      "method FieldCount() n 6003004C 1501",
      "get BOF() n 68030050 1901",
      "get EOF() n 68030054 1901",
      "method CloseDataBase()  60030058 1801",
      "method FieldName(Index n&) s 6003005C 1101",
      "method FieldLength(Index n&) n 60030060 1201",
      "method FieldType(Index n&) n 60030064 1001",
      "get RecordCount() n 68030068 301",
      "get NoMatch() n 6803006C 601",
      "get Record() i 68030070 101",
      "put Record(NewValue i&)  68030070 -",
      "method FindFirst(FieldName s&, Comparison s&, SearchItem v&)  60030078 901",
      "method FindNext()  6003007C 801",
      "method FindPrevious()  60030080 801",
      "method FindLast(FieldName s&, Comparison s&, SearchItem v&) n 60030084 901",
      "method DatabaseName() s 60030088 1601",
  };
  const auto members = TesselMembers();
  ASSERT_EQ(members.size(), std::size(expected));
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(Describe(members[i]), expected[i]) << "entry " << i + 1;
    EXPECT_NE(members[i].handler, nullptr) << "entry " << i + 1;
  }
}

TEST(TesselMemberTable, HelpStringsAreExact) {
  const std::pair<const char*, const char*> expected[] = {
      {"StartCreate", "Starts the process of creating a database."},
      {"AddField", "Adds a Field to a Database description.  Fields must be added during a "
                   "CreateDatabase Session.  And cannot be added after the database has been created."},
      {"CreateDataBase", "Creates the physical database.  Used in conjunction with the StartCreate, "
                         "and the AddFields method."},
      {"OpenDataBase", "Opens a database for use."},
      {"Update", "Updates to record to reflect the changes to the data."},
      {"Field", "Sets the value of the field."},
      {"Field", ""},
      {"AddNew", "Adds a new record to the database. Used in conjunction with the Update method."},
      {"MoveFirst", "Moves to the first record in the database."},
      {"MoveNext", "Moves to the next record in the database."},
      {"MovePrevious", "Moves to the previous record in the database."},
      {"MoveLast", "Moves to the last record in the database."},
      {"FieldCount", "Returns the number of fields in the database."},
      {"BOF", "Tells you if you are on the first record."},
      {"EOF", "Tells you if you are on the Last record."},
      {"CloseDataBase", "Closes the open database."},
      {"FieldName", "Returns the name of the field."},
      {"FieldLength", "Returns the length of the field."},
      {"FieldType", "Returns the type of the field."},
      {"RecordCount", "Returns the number of records in the database."},
      {"NoMatch", "Tells you wether the last Find method found a record."},
      {"Record", "Moves the database to the specified record."},
      {"Record", ""},
      {"FindFirst", "Finds the first field matching the criteria."},
      {"FindNext", "Finds the next record that matches the criteria.  Must do a FindFirst or "
                   "FindLast before calling this function."},
      {"FindPrevious", "Finds the previous record that matches the criteria.  Must do a FindFirst "
                       "or FindLast before calling this function."},
      {"FindLast", "Finds the last field that matches the criteria."},
      {"DatabaseName", "Returns the name of the currently opened database."},
  };
  const auto members = TesselMembers();
  ASSERT_EQ(members.size(), std::size(expected));
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].name, expected[i].first);
    EXPECT_EQ(members[i].helpString, expected[i].second) << members[i].name;
  }
}

TEST(TesselMemberTable, IdsAreUniquePerKindAndShareOnlyAcrossAPropertysEntries) {
  const auto members = TesselMembers();
  for (size_t i = 0; i < members.size(); ++i) {
    for (size_t j = i + 1; j < members.size(); ++j) {
      if (members[i].dispid != members[j].dispid) continue;
      EXPECT_NE(members[i].kind, members[j].kind) << members[i].name;
      EXPECT_EQ(members[i].name, members[j].name);
    }
  }
}

TEST(TesselMemberTable, NameLookUpIgnoresCase) {
  for (const char* name : {"FieldCount", "fieldcount", "FIELDCOUNT"}) {
    const auto r = dispatch::GetIDsOfNames(TesselInterface(), std::vector<std::string>{name});
    ASSERT_TRUE(r.ok()) << name;
    EXPECT_EQ(r.ids[0], 0x6003004C) << name;
  }
  const auto find = dispatch::GetIDsOfNames(TesselInterface(),
                                            std::vector<std::string>{"findfirst", "SEARCHITEM", "fieldname"});
  EXPECT_EQ(find.ids, (std::vector<DispId>{kFindFirst, 2, 0}));
  EXPECT_EQ(dispatch::GetIDsOfNames(TesselInterface(), std::vector<std::string>{"Delete"}).firstUnknown, 0);
}

TEST(TesselLibrary, AttributesAndFixedIdentifiers) {
  // These identifiers are recorded by registrations and clients: a change
  // here is a break, not a refactoring.
  EXPECT_EQ(dispatch::ToString(kLibraryId), "{EC7C1404-816D-4CF3-B77A-973F3D633760}");
  EXPECT_EQ(dispatch::ToString(kClassId), "{4A223F81-8ECE-4D56-AC98-EDFE4B35CE9C}");
  EXPECT_EQ(dispatch::ToString(kInterfaceId), "{F3A9464F-DF26-4B85-843C-99D6F6719074}");

  const dispatch::TypeLibrary lib = TesselTypeLibrary();
  EXPECT_EQ(lib.name, "TesselServer16");
  EXPECT_EQ(lib.version, (dispatch::Version{1, 0}));
  EXPECT_EQ(lib.lcid, 0x0409u);
  EXPECT_EQ(lib.flags, 0);
  EXPECT_EQ(lib.helpString, "Tessel Ole Server 16 Bit");
  EXPECT_EQ(lib.helpFile, "TESSEL.HLP");
  EXPECT_EQ(lib.helpContext, 0);
  ASSERT_EQ(lib.types.size(), 2u);
  const auto& iface = lib.types[0];
  EXPECT_EQ(iface.name, "_tessel");
  EXPECT_EQ(iface.base, "IDispatch");
  EXPECT_EQ(iface.flags, dispatch::kTypeHidden | dispatch::kTypeDual | dispatch::kTypeNonExtensible |
                             dispatch::kTypeOleAutomation);
  EXPECT_EQ(iface.funcs.size(), 28u);
  const auto& cls = lib.types[1];
  EXPECT_EQ(cls.name, "tessel");
  EXPECT_EQ(cls.flags, dispatch::kTypeCanCreate);
  EXPECT_EQ(cls.helpString, "");
  EXPECT_EQ(cls.implements, (std::vector<dispatch::ImplementedInterface>{{0, dispatch::kImplDefault}}));
  EXPECT_EQ(kProgId, std::string(kLibraryName) + "." + std::string(kClassName));
}

TEST(TesselLibrary, BinaryFormRoundTripsAndRefusesDamage) {
  const std::vector<uint8_t> bytes = TesselTypeLibraryBytes();
  EXPECT_EQ(dispatch::LoadTypeLibrary(bytes), TesselTypeLibrary());
  for (size_t n : {size_t{0}, size_t{15}, size_t{16}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_THROW(dispatch::LoadTypeLibrary(std::span(bytes).first(n)), dispatch::TypeLibraryError) << n;
  }
  for (size_t i = 0; i < bytes.size(); i += 7) {
    std::vector<uint8_t> bad = bytes;
    bad[i] ^= 0x01;
    EXPECT_THROW(dispatch::LoadTypeLibrary(bad), dispatch::TypeLibraryError) << "byte " << i;
  }
}

// The rendering is compared with a checked-in copy; after a deliberate
// change, run with TESSEL_UPDATE_GOLDEN=1 to rewrite the copy.
TEST(TesselLibrary, RenderingMatchesTheCheckedInText) {
  const std::string path = std::string(TESSEL_INTERFACE_TESTDATA) + "/tessel_typelib.idl";
  const std::string text = dispatch::RenderTypeLibrary(TesselTypeLibrary());
  if (std::getenv("TESSEL_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str());
}

}  // namespace
}  // namespace tessel::server
