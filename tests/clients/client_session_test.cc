// Whole client sessions through the real server on a private bus: the typed
// proxy, the late-bound Invoke by name, and the errors both report.
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/guid.hpp"
#include "tessel/client.hpp"
#include "engine/errors/db_error.hpp"
#include "server/interface/tessel_interface.hpp"
#include "tests/clients/client_bus.hpp"

namespace tessel::client {
namespace {

// bus_ is declared before db_ because members are built in that order and db_ is derived from the
// bus's folder. db_ is only a path: each test creates the file itself, in the new folder of its
// own fixture.
class ClientSession : public ::testing::Test {
 protected:
  ClientSession() : db_((bus_.folder() / "cities.tdb").string()) {}

  testing::ClientBus bus_;
  std::string db_;
};

// Drops blanks at the end only, so padding cannot affect the transcript. A text of nothing but
// blanks becomes empty; the empty() test keeps back() from being called on it.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What a client sees in the session below, whichever way it calls.
const std::vector<std::string> kExpectedTranscript = {
    "age length after AddField: 0",
    "fields: 3 Deleted/3 City/10/30 Age/3",
    "records: 3",
    "first: Paris 30 bof=-1",
    "next: Berlin 40",
    "last: Parma 50 eof=-1 record=3",
    "record 2: Berlin",
    "find Par: record 1 nomatch=0",
    "find next: record 3 nomatch=0",
    "find next again: nomatch=-1",
    "find last age > 35: returned 0 record 3",
    "database name matches: 1",
};

// Each step adds a line to `seen`, and the whole list is compared at the end, so a difference
// shows beside the steps around it. The late-bound test must produce the same lines.
TEST_F(ClientSession, TypedProxyRunsAWholeSession) {
  Tessel db = CreateObject("TesselServer16.tessel");  // the bus starts the server
  std::vector<std::string> seen;

  db.StartCreate();
  std::string city = "City", age = "Age";
  int16_t text = 10, integer = 3, width = 30, age_length = 8;
  db.AddField(city, text, width);
  db.AddField(age, integer, age_length);
  // AddField writes the length back through its reference: 8 goes in for the integer field and 0
  // comes out.
  seen.push_back("age length after AddField: " + std::to_string(age_length));
  std::string path = db_;
  int16_t overwrite = 0;
  db.CreateDataBase(path, overwrite);
  db.OpenDataBase(path);

  // Field indexes start at 1, and index 1 is the Deleted field, which the test never added. City
  // and Age therefore sit at 2 and 3, and the count is 3.
  int16_t one = 1, two = 2, three = 3;
  seen.push_back("fields: " + std::to_string(db.FieldCount()) + " " + Trimmed(db.FieldName(one)) +
                 "/" + std::to_string(db.FieldType(one)) + " " + Trimmed(db.FieldName(two)) +
                 "/" + std::to_string(db.FieldType(two)) + "/" +
                 std::to_string(db.FieldLength(two)) + " " + Trimmed(db.FieldName(three)) + "/" +
                 std::to_string(db.FieldType(three)));

  // The order matters to the rest of the session: it makes Paris record 1, Berlin record 2 and
  // Parma record 3.
  const std::pair<const char*, int16_t> rows[] = {{"Paris", 30}, {"Berlin", 40}, {"Parma", 50}};
  for (const auto& [name, years] : rows) {
    // AddNew starts a blank record, the two put_Field calls fill it in and Update stores it,
    // returning 0 on success.
    db.AddNew();
    Variant v_city(name), v_age(years);
    db.put_Field(Variant("City"), v_city);
    db.put_Field(Variant("Age"), v_age);
    EXPECT_EQ(db.Update(), 0);
  }
  seen.push_back("records: " + std::to_string(db.get_RecordCount()));

  // Reads City by name and Age by its index 3, so both ways of naming a field are exercised at
  // every stop.
  auto here = [&] {
    return Trimmed(db.get_Field(Variant("City")).ToText()) + " " +
           db.get_Field(Variant(int16_t{3})).ToText();
  };
  db.MoveFirst();
  // BOF is already -1 while standing on the first record, whose fields can still be read; EOF
  // behaves likewise on the last one below.
  seen.push_back("first: " + here() + " bof=" + std::to_string(db.get_BOF()));
  db.MoveNext();
  seen.push_back("next: " + here());
  db.MoveLast();
  seen.push_back("last: " + here() + " eof=" + std::to_string(db.get_EOF()) +
                 " record=" + std::to_string(db.get_Record()));
  int32_t record = 2;
  db.put_Record(record);
  seen.push_back("record 2: " + Trimmed(db.get_Field(Variant("City")).ToText()));

  // STARTLIKE compares the beginning of the text, so "Par" fits Paris (record 1) and Parma (record
  // 3) and passes over Berlin.
  std::string field = "City", comparison = "STARTLIKE";
  Variant item("Par");
  db.FindFirst(field, comparison, item);
  seen.push_back("find Par: record " + std::to_string(db.get_Record()) +
                 " nomatch=" + std::to_string(db.get_NoMatch()));
  // FindNext takes no arguments: it goes on with the criterion of FindFirst from the current
  // record, here from 1 to 3. The second call finds nothing more and sets NoMatch to -1.
  db.FindNext();
  seen.push_back("find next: record " + std::to_string(db.get_Record()) +
                 " nomatch=" + std::to_string(db.get_NoMatch()));
  db.FindNext();
  seen.push_back("find next again: nomatch=" + std::to_string(db.get_NoMatch()));
  std::string age_field = "Age", greater = ">";
  Variant threshold(int16_t{35});
  // Berlin with 40 and Parma with 50 both exceed 35; the last of them is record 3.
  const int16_t returned = db.FindLast(age_field, greater, threshold);
  seen.push_back("find last age > 35: returned " + std::to_string(returned) + " record " +
                 std::to_string(db.get_Record()));
  // The comparison is written as 1 or 0 because the path itself lies in a temporary folder and
  // could not stand in a fixed transcript.
  seen.push_back("database name matches: " + std::to_string(db.DatabaseName() == db_));
  db.CloseDataBase();

  EXPECT_EQ(seen, kExpectedTranscript);
}

TEST_F(ClientSession, LateBoundInvokeRunsTheSameSession) {
  Tessel db = CreateObject(tessel::ToString(server::kClassId));  // by class id
  std::vector<std::string> seen;
  // Takes the arguments by value, so calls can be written with a braced list; whatever the server
  // writes back is lost with the copy.
  auto call = [&](std::string_view name, uint16_t kind, std::vector<Variant> args = {}) {
    return db.Invoke(name, kind, args);
  };
  // Hands the caller's own vector to Invoke, for the one call whose written-back argument is
  // examined.
  auto call_ref = [&](std::string_view name, std::vector<Variant>& args) {
    return db.Invoke(name, kMethod, args);
  };

  call("StartCreate", kMethod);
  call("AddField", kMethod, {Variant("City"), Variant(int16_t{10}), Variant(int16_t{30})});
  std::vector<Variant> age = {Variant("Age"), Variant(int16_t{3}), Variant(int16_t{8})};
  call_ref("addfield", age);  // names are case-insensitive
  // The third argument went in as 8 and now holds the length the server wrote back, 0, as with the
  // typed proxy.
  seen.push_back("age length after AddField: " + age[2].ToText());
  // Arguments convert to their declared types: the 32-bit 0 becomes the flag.
  call("CreateDataBase", kMethod, {Variant(db_), Variant(int32_t{0})});
  call("OpenDataBase", kMethod, {Variant(db_)});

  // Results arrive as Variants of differing types; ToText must spell numbers as std::to_string
  // does in the typed test, or the transcripts would part.
  auto text = [&](std::string_view name, int16_t index) {
    return Trimmed(call(name, kMethod, {Variant(index)}).ToText());
  };
  seen.push_back("fields: " + call("FieldCount", kMethod).ToText() + " " + text("FieldName", 1) +
                 "/" + text("FieldType", 1) + " " + text("FieldName", 2) + "/" +
                 text("FieldType", 2) + "/" + text("FieldLength", 2) + " " +
                 text("FieldName", 3) + "/" + text("FieldType", 3));

  const std::pair<const char*, int16_t> rows[] = {{"Paris", 30}, {"Berlin", 40}, {"Parma", 50}};
  for (const auto& [name, years] : rows) {
    call("AddNew", kMethod);
    call("Field", kPropertyPut, {Variant("City"), Variant(name)});
    call("Field", kPropertyPut, {Variant("Age"), Variant(years)});
    // Comparing Variants checks the 16-bit type of the result along with its value.
    EXPECT_EQ(call("Update", kMethod), Variant(int16_t{0}));
  }
  seen.push_back("records: " + call("RecordCount", kPropertyGet).ToText());

  // Serves the properties without arguments; Field needs a key and goes through `call` directly.
  auto get = [&](std::string_view name) { return call(name, kPropertyGet).ToText(); };
  auto here = [&] {
    return Trimmed(call("Field", kPropertyGet, {Variant("City")}).ToText()) + " " +
           call("Field", kPropertyGet, {Variant(int16_t{3})}).ToText();
  };
  call("MoveFirst", kMethod);
  seen.push_back("first: " + here() + " bof=" + get("BOF"));
  call("MoveNext", kMethod);
  seen.push_back("next: " + here());
  call("MoveLast", kMethod);
  seen.push_back("last: " + here() + " eof=" + get("EOF") + " record=" + get("Record"));
  // Assigning Record moves to that record, so the Field read that follows gives Berlin.
  call("Record", kPropertyPut, {Variant(int32_t{2})});
  seen.push_back("record 2: " + Trimmed(call("Field", kPropertyGet, {Variant("City")}).ToText()));

  call("FindFirst", kMethod, {Variant("City"), Variant("STARTLIKE"), Variant("Par")});
  seen.push_back("find Par: record " + get("Record") + " nomatch=" + get("NoMatch"));
  call("FindNext", kMethod);
  seen.push_back("find next: record " + get("Record") + " nomatch=" + get("NoMatch"));
  call("FindNext", kMethod);
  seen.push_back("find next again: nomatch=" + get("NoMatch"));
  const Variant returned =
      call("FindLast", kMethod, {Variant("Age"), Variant(">"), Variant(int16_t{35})});
  seen.push_back("find last age > 35: returned " + returned.ToText() + " record " + get("Record"));
  seen.push_back("database name matches: " +
                 std::to_string(call("DatabaseName", kMethod).ToText() == db_));
  call("CloseDataBase", kMethod);

  EXPECT_EQ(seen, kExpectedTranscript);
}

TEST_F(ClientSession, TypeLibraryComesBackOverTheBus) {
  Tessel db = CreateObject("TesselServer16.tessel");
  EXPECT_EQ(db.GetTypeInfoCount(), 1u);
  const std::vector<uint8_t> info = db.GetTypeInfo();
  // This is a view into `info`, not a copy, so `info` has to live until the comparison is done.
  const ByteView received = std::as_bytes(std::span(info));
  EXPECT_EQ(Bytes(received.begin(), received.end()), server::TesselTypeLibraryBytes());
  // The first name is the member and those after it are its parameters; ids come back in the same
  // order. The capitals show that case is ignored, and "index" yields 0 as the first parameter's
  // position.
  const std::vector<int32_t> ids = db.GetIDsOfNames({"FIELDNAME", "index"});
  EXPECT_EQ(ids, (std::vector<int32_t>{0x6003005C, 0}));
}

}  // namespace
}  // namespace tessel::client
