// A whole client session through the server, once through the typed entries
// and once through Invoke: both must see the same, and what they see must be
// the session's true outcome.
#include <gtest/gtest.h>

#include "automation/bus/names.hpp"
#include "automation/bus/wire_variant.hpp"
#include "server/interface/tessel_interface.hpp"
#include "server/resources/resource_reader.hpp"
#include "server/resources/server_resources.hpp"
#include "tests/bus/bus_client.hpp"
#include "tests/bus/private_bus.hpp"

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;
using dispatch::InvokeKind;

constexpr InvokeKind kMethod = InvokeKind::kMethod;
constexpr InvokeKind kGet = InvokeKind::kPropertyGet;
constexpr InvokeKind kPut = InvokeKind::kPropertyPut;

std::vector<Step> SessionSteps(const std::string& file) {
  const Variant none;
  return {
      {"DatabaseName", kMethod, {}},
      {"StartCreate", kMethod, {}},
      {"AddField", kMethod, {"City", int16_t{10}, int16_t{20}}},
      {"AddField", kMethod, {"Age", int16_t{3}, int16_t{8}}},
      {"CreateDataBase", kMethod, {file, int16_t{0}}},
      {"OpenDataBase", kMethod, {file}},
      {"FieldCount", kMethod, {}},
      {"FieldName", kMethod, {int16_t{2}}},
      {"FieldType", kMethod, {int16_t{3}}},
      {"FieldLength", kMethod, {int16_t{2}}},
      {"AddNew", kMethod, {}},
      {"Field", kPut, {"City", "Paris"}},
      {"Field", kPut, {"Age", int16_t{30}}},
      {"Update", kMethod, {}},
      {"AddNew", kMethod, {}},
      {"Field", kPut, {"City", "Z\xFCrich \x80"}},
      {"Field", kPut, {int16_t{3}, int32_t{41}}},
      {"Update", kMethod, {}},
      {"AddNew", kMethod, {}},
      {"Field", kPut, {"City", "Parma"}},
      {"Field", kPut, {"Age", "12"}},
      {"Update", kMethod, {}},
      {"RecordCount", kGet, {}},
      {"MoveFirst", kMethod, {}},
      {"Record", kGet, {}},
      {"Field", kGet, {"Age"}},
      {"MoveNext", kMethod, {}},
      {"Field", kGet, {"City"}},
      {"Field", kGet, {int16_t{3}}},
      {"MoveLast", kMethod, {}},
      {"Record", kGet, {}},
      {"EOF", kGet, {}},
      {"Record", kPut, {int32_t{1}}},
      {"BOF", kGet, {}},
      {"FindFirst", kMethod, {"City", "STARTLIKE", "par"}},
      {"NoMatch", kGet, {}},
      {"Record", kGet, {}},
      {"FindNext", kMethod, {}},
      {"Record", kGet, {}},
      {"FindLast", kMethod, {"Age", ">", int16_t{35}}},
      {"Record", kGet, {}},
      {"FindFirst", kMethod, {"City", "=", "Rome"}},
      {"NoMatch", kGet, {}},
      {"Record", kPut, {int32_t{9}}},
      {"DatabaseName", kMethod, {}},
      {"CloseDataBase", kMethod, {}},
      {"FieldCount", kMethod, {}},
  };
}

class Session : public ::testing::Test {
 protected:
  PrivateBus bus_;
  bus::Bus client_ = bus_.Connect();
};

TEST_F(Session, TypedEntriesAndInvokeSeeTheSameTrueOutcome) {
  std::vector<std::string> typed, late;
  for (bool viaInvoke : {false, true}) {
    const std::string file = (bus_.folder() / (viaInvoke ? "late.tdb" : "typed.tdb")).string();
    const std::string path = CreateInstance(client_);
    auto& transcript = viaInvoke ? late : typed;
    for (const Step& step : SessionSteps(file)) {
      const Outcome o = viaInvoke ? CallInvoke(client_, path, step) : CallTyped(client_, path, step);
      std::string line = Describe(step, o);
      // The file names differ between the two runs by design.
      if (const size_t at = line.find(file); at != std::string::npos) line.replace(at, file.size(), "<file>");
      transcript.push_back(line);
    }
  }
  ASSERT_EQ(typed.size(), late.size());
  for (size_t i = 0; i < typed.size(); ++i) EXPECT_EQ(typed[i], late[i]) << "step " << i;

  // What the session did, read in its own terms.
  const std::vector<std::string> expected = {
      "DatabaseName !TesselServer16.Error.N220 Database Not Open",
      "StartCreate -> [0]",
      "AddField -> [0] [8]'City' [2]10 [2]20",
      "AddField -> [0] [8]'Age' [2]3 [2]0",
      "CreateDataBase -> [0] [8]'<file>' [2]0",
      "OpenDataBase -> [0] [8]'<file>'",
      "FieldCount -> [2]3",
      "FieldName -> [8]'City                     ' [2]2",
      "FieldType -> [2]3 [2]3",
      "FieldLength -> [2]20 [2]2",
      "AddNew -> [0]",
      "put_Field -> [0] [8]'Paris'",
      "put_Field -> [0] [2]30",
      "Update -> [2]0",
      "AddNew -> [0]",
      "put_Field -> [0] [8]'Z\xFCrich \x80'",
      "put_Field -> [0] [3]41",
      "Update -> [2]0",
      "AddNew -> [0]",
      "put_Field -> [0] [8]'Parma'",
      "put_Field -> [0] [8]'12'",
      "Update -> [2]0",
      "get_RecordCount -> [2]3",
      "MoveFirst -> [0]",
      "get_Record -> [3]1",
      "get_Field -> [2]30",
      "MoveNext -> [0]",
      "get_Field -> [8]'Z\xFCrich \x80'",
      "get_Field -> [2]41",
      "MoveLast -> [0]",
      "get_Record -> [3]3",
      "get_EOF -> [2]-1",
      "put_Record -> [0] [3]1",
      "get_BOF -> [2]-1",
      "FindFirst -> [0] [8]'City' [8]'STARTLIKE' [8]'par'",
      "get_NoMatch -> [2]0",
      "get_Record -> [3]1",
      "FindNext -> [0]",
      "get_Record -> [3]3",
      "FindLast -> [2]0 [8]'Age' [8]'>' [2]35",
      "get_Record -> [3]2",
      "FindFirst -> [0] [8]'City' [8]'=' [8]'Rome'",
      "get_NoMatch -> [2]-1",
      "put_Record !TesselServer16.Error.N210 Invalid Record Number",
      "DatabaseName -> [8]'<file>'",
      "CloseDataBase -> [0]",
      "FieldCount !TesselServer16.Error.N220 Database Not Open",
  };
  ASSERT_EQ(typed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(typed[i], expected[i]) << "step " << i;
}

TEST_F(Session, LateBoundRefusalsHaveTheirOwnNamesAndRunNothing) {
  const std::string path = CreateInstance(client_);
  struct Case {
    const char* what;
    int32_t dispid;
    uint16_t flags;
    std::vector<Variant> args;
    const char* error;
  };
  const Case cases[] = {
      {"assignment of a read-only property", 0x68030050, 4, {int16_t{0}}, "TesselServer16.Error.MemberNotFound"},
      {"an id nobody has", 0x12345678, 1, {}, "TesselServer16.Error.MemberNotFound"},
      {"too many arguments", 0x6003004C, 1, {int16_t{1}}, "TesselServer16.Error.BadParamCount"},
      {"too few arguments", 0x6003005C, 1, {}, "TesselServer16.Error.BadParamCount"},
      {"text that is no number", 0x6003005C, 1, {"abc"}, "TesselServer16.Error.TypeMismatch"},
      {"a property read that may be a method", 0x68030068, 1 | 2, {}, "TesselServer16.Error.N220"},
      {"the guarded member itself", 0x6003005C, 1, {int16_t{1}}, "TesselServer16.Error.N220"},
  };
  for (const Case& c : cases) {
    sd_bus_message* raw = nullptr;
    ASSERT_GE(sd_bus_message_new_method_call(client_.get(), &raw, bus::kBusName, path.c_str(),
                                             bus::kDispatchInterface, "Invoke"), 0);
    bus::MessagePtr call(raw);
    ASSERT_GE(sd_bus_message_append(raw, "iq", c.dispid, c.flags), 0);
    ASSERT_GE(sd_bus_message_open_container(raw, 'a', "(qv)"), 0);
    for (const Variant& v : c.args) bus::AppendWireVariant(raw, v);
    ASSERT_GE(sd_bus_message_close_container(raw), 0);
    sd_bus_error e = SD_BUS_ERROR_NULL;
    EXPECT_LT(sd_bus_call(client_.get(), raw, 0, &e, nullptr), 0) << c.what;
    EXPECT_STREQ(e.name, c.error) << c.what;
    sd_bus_error_free(&e);
  }
  // None of the refusals is a member's error: the record is the last one a
  // member raised.
  Reply info = Call(client_, path, bus::kObjectInterface, "GetErrorInfo");
  int32_t number = 0;
  ASSERT_GE(sd_bus_message_read(info.message.get(), "i", &number), 0);
  EXPECT_EQ(number, 220);
}

TEST_F(Session, WireValuesOutsideTheTableAreRefusedBeforeAnythingRuns) {
  const std::string path = CreateInstance(client_);
  // A tag that names no subtype, and a 16-bit tag with a text payload.
  Reply typed = Call(client_, path, bus::kTypedInterface, "get_Field", "(qv)", uint16_t{9}, "i", 1);
  EXPECT_EQ(typed.errorName, "TesselServer16.Error.TypeMismatch");
  Reply late = Call(client_, path, bus::kDispatchInterface, "Invoke", "iqa(qv)",
                    int32_t{0x68030030}, uint16_t{2}, 1, uint16_t{2}, "s", "x");
  EXPECT_EQ(late.errorName, "TesselServer16.Error.TypeMismatch");
  // Neither reached the member, whose first check would have raised 220.
  Reply info = Call(client_, path, bus::kObjectInterface, "GetErrorInfo");
  int32_t number = -1;
  ASSERT_GE(sd_bus_message_read(info.message.get(), "i", &number), 0);
  EXPECT_EQ(number, 0);
}

TEST_F(Session, NameLookUpIgnoresCaseAndKnowsParameters) {
  const std::string path = CreateInstance(client_);
  struct Case {
    std::vector<const char*> names;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {{"fieldcount"}, {0x6003004C}},
      {{"FIELDCOUNT"}, {0x6003004C}},
      {{"AddField", "nfieldlen", "sFieldName"}, {0x60030020, 2, 0}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> strv = c.names;
    strv.push_back(nullptr);
    sd_bus_message* raw = nullptr;
    ASSERT_GE(sd_bus_message_new_method_call(client_.get(), &raw, bus::kBusName, path.c_str(),
                                             bus::kDispatchInterface, "GetIDsOfNames"), 0);
    bus::MessagePtr call(raw);
    ASSERT_GE(sd_bus_message_append_strv(raw, const_cast<char**>(strv.data())), 0);
    sd_bus_message* reply = nullptr;
    ASSERT_GE(sd_bus_call(client_.get(), raw, 0, nullptr, &reply), 0) << c.names[0];
    bus::MessagePtr hold(reply);
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_GE(sd_bus_message_read_array(reply, 'i', &data, &size), 0);
    const auto* ids = static_cast<const int32_t*>(data);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + size / sizeof(int32_t)), c.ids) << c.names[0];
  }
  Reply unknown = Call(client_, path, bus::kDispatchInterface, "GetIDsOfNames", "as", 1, "NoSuchMember");
  EXPECT_EQ(unknown.errorName, "TesselServer16.Error.UnknownName");
}

TEST_F(Session, TypeInfoIsTheExecutablesTypeLibraryResource) {
  const std::string path = CreateInstance(client_);
  Reply count = Call(client_, path, bus::kDispatchInterface, "GetTypeInfoCount");
  uint32_t n = 0;
  ASSERT_GE(sd_bus_message_read(count.message.get(), "u", &n), 0);
  EXPECT_EQ(n, 1u);

  Reply info = Call(client_, path, bus::kDispatchInterface, "GetTypeInfo");
  ASSERT_TRUE(info.ok()) << info.errorName;
  const void* data = nullptr;
  size_t size = 0;
  ASSERT_GE(sd_bus_message_read_array(info.message.get(), 'y', &data, &size), 0);
  const auto* bytes = static_cast<const std::byte*>(data);
  const Bytes resource =
      resources::ReadResource(ServerExecutable(), resources::kTypeTypeLib, 1);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(Bytes(bytes, bytes + size), resource);
}

}  // namespace
}  // namespace tessel::testing
