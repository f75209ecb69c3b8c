// Text from a client that code page 1252 cannot hold, through the typed
// entries and through Invoke: refused with the error of what the text is for,
// before the member runs, with the file, the folder and the edit buffer as
// they were. File names reach the file system as UTF-8, so a name means one
// file to the bus and to the command line alike.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "automation/bus/wire_variant.hpp"
#include "tessel/tessel.hpp"
#include "tests/bus/bus_client.hpp"
#include "tests/bus/private_bus.hpp"

namespace tessel::testing {
namespace {

namespace fs = std::filesystem;
using dispatch::InvokeKind;

constexpr InvokeKind kMethod = InvokeKind::kMethod;
constexpr InvokeKind kGet = InvokeKind::kPropertyGet;
constexpr InvokeKind kPut = InvokeKind::kPropertyPut;

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

using Entry = Outcome (*)(const bus::Bus&, const std::string&, const Step&);

class OutsideText : public ::testing::TestWithParam<Entry> {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("outside_text");
    file_ = (folder_ / "people.tdb").string();
    // One record, written in process.
    Tessel db;
    db.StartCreate();
    std::string name = "Name";
    int16_t type = 10, len = 20;
    db.AddField(name, type, len);
    std::string path = file_;
    int16_t overwrite = 0;
    db.CreateDataBase(path, overwrite);
    db.OpenDataBase(path);
    db.AddNew();
    Variant city("Z\xFCrich");
    db.put_Field(Variant("Name"), city);
    db.Update();
    db.CloseDataBase();
  }
  void TearDown() override { fs::remove_all(folder_); }

  Outcome Run(const Step& step) { return GetParam()(client_, path_, step); }

  PrivateBus bus_;
  bus::Bus client_ = bus_.Connect();
  std::string path_ = CreateInstance(client_);
  fs::path folder_;
  std::string file_;
};

// Texts from languages whose letters code page 1252 lacks. A lone surrogate
// cannot reach the server: a bus string must be valid UTF-8, and the client's
// bus library refuses to send one.
const char* const kOutside[] = {
    "\xC5\x81ukasz",                          // Polish
    "Y\xC4\xB1lmaz",                          // Turkish dotless i
    "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",  // Cyrillic
    "\xE6\x97\xA5\xE6\x9C\xAC",               // CJK
    "ok \xF0\x9F\x98\x80",                    // an emoji
};

TEST_P(OutsideText, RefusedOnEveryEntryWithNothingChanged) {
  const std::string before = Bytes(file_);
  const std::set<std::string> listing = Listing(folder_);
  ASSERT_TRUE(Run({"OpenDataBase", kMethod, {file_}}).errorName.empty());
  ASSERT_TRUE(Run({"MoveFirst", kMethod, {}}).errorName.empty());

  for (const char* text : kOutside) {
    const std::string t = text;
    const std::string outsideFile = (folder_ / (t + ".tdb")).string();
    struct Row { Step step; const char* error; };
    const Row rows[] = {
        {{"Field", kPut, {"Name", t}, true}, "TesselServer16.Error.N310"},
        {{"Field", kPut, {t, "x"}, true}, "TesselServer16.Error.N240"},
        {{"Field", kGet, {t}, true}, "TesselServer16.Error.N240"},
        {{"FindFirst", kMethod, {t, "=", "x"}, true}, "TesselServer16.Error.N240"},
        {{"FindLast", kMethod, {"Name", t, "x"}, true}, "TesselServer16.Error.N260"},
        {{"FindFirst", kMethod, {"Name", "=", t}, true}, "TesselServer16.Error.N310"},
        {{"OpenDataBase", kMethod, {outsideFile}, true}, "TesselServer16.Error.N64"},
        {{"CreateDataBase", kMethod, {outsideFile, int16_t{-1}}, true}, "TesselServer16.Error.N64"},
        {{"AddField", kMethod, {t, int16_t{10}, int16_t{5}}, true}, "TesselServer16.Error.N240"},
    };
    for (const Row& r : rows) {
      const Outcome o = Run(r.step);
      EXPECT_EQ(o.errorName, r.error) << Describe(r.step, o) << " for " << t;
    }
    // The refusals ran nothing: the database is still open on its record,
    // whose edit buffer holds what it held.
    const Outcome field = Run({"Field", kGet, {"Name"}});
    ASSERT_TRUE(field.errorName.empty()) << field.errorMessage;
    EXPECT_EQ(field.result.text(), "Z\xFCrich") << t;
  }
  const Outcome info = [&] {
    Outcome o;
    Reply r = Call(client_, path_, "TesselServer16.Object", "GetErrorInfo");
    int32_t number = 0, context = 0;
    const char *source = nullptr, *description = nullptr, *help = nullptr;
    bus::Check(sd_bus_message_read(r.message.get(), "isssi", &number, &source, &description,
                                   &help, &context),
               "error info");
    o.result = Variant(number);
    o.errorMessage = description;
    return o;
  }();
  EXPECT_EQ(info.result.ToI4(), 240);  // AddField's, the last refusal
  EXPECT_EQ(info.errorMessage, "Invalid Field Name");
  ASSERT_TRUE(Run({"CloseDataBase", kMethod, {}}).errorName.empty());
  EXPECT_EQ(Bytes(file_), before);
  EXPECT_EQ(Listing(folder_), listing) << "no file was created";
}

// A name inside the code page, accent included, is the UTF-8 name on disk:
// the command line opens what the bus created, and DatabaseName answers with
// the name as given.
TEST_P(OutsideText, AnAccentedFileNameIsOneFileForBusAndCommandLine) {
  const std::string cafe = (folder_ / "caf\xE9.tdb").string();  // code page 1252
  ASSERT_TRUE(Run({"StartCreate", kMethod, {}}).errorName.empty());
  ASSERT_TRUE(Run({"AddField", kMethod, {"City", int16_t{10}, int16_t{12}}}).errorName.empty());
  const Outcome made = Run({"CreateDataBase", kMethod, {cafe, int16_t{0}}});
  ASSERT_TRUE(made.errorName.empty()) << made.errorMessage;
  ASSERT_TRUE(Run({"OpenDataBase", kMethod, {cafe}}).errorName.empty());
  EXPECT_EQ(Run({"DatabaseName", kMethod, {}}).result.text(), cafe);
  ASSERT_TRUE(Run({"CloseDataBase", kMethod, {}}).errorName.empty());

  const fs::path onDisk = folder_ / "caf\xC3\xA9.tdb";
  EXPECT_TRUE(fs::exists(onDisk));
  EXPECT_FALSE(fs::exists(folder_ / "caf\xE9.tdb"));
  const ProcessResult r = RunProcess({TESSEL_CLI, "append", onDisk.string(), "City=S\xC3\xA8te"});
  EXPECT_EQ(r.exitCode, 0) << r.output;

  ASSERT_TRUE(Run({"OpenDataBase", kMethod, {cafe}}).errorName.empty());
  ASSERT_TRUE(Run({"MoveFirst", kMethod, {}}).errorName.empty());
  EXPECT_EQ(Run({"Field", kGet, {"City"}}).result.text(), "S\xE8te");
}

// A stored text holding a zero byte cannot be a bus string: its read is
// refused, never cut at the zero.
TEST_P(OutsideText, AZeroByteIsRefusedNotCut) {
  {
    Tessel db;
    std::string path = file_;
    db.OpenDataBase(path);
    db.MoveFirst();
    Variant zero(std::string("ab\0cd", 5));
    db.put_Field(Variant("Name"), zero);
    db.Update();
  }
  ASSERT_TRUE(Run({"OpenDataBase", kMethod, {file_}}).errorName.empty());
  ASSERT_TRUE(Run({"MoveFirst", kMethod, {}}).errorName.empty());
  const Outcome o = Run({"Field", kGet, {"Name"}});
  EXPECT_EQ(o.errorName, "TesselServer16.Error.TypeMismatch") << Describe({"Field", kGet, {}}, o);
}

INSTANTIATE_TEST_SUITE_P(Entries, OutsideText, ::testing::Values(&CallTyped, &CallInvoke),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "Typed" : "Invoke");
                         });

}  // namespace
}  // namespace tessel::testing
