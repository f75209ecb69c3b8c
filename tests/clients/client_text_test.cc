// Text through the C++ client: its texts are code page 1252, so each one has
// an exact UTF-8 form; what a bus string cannot carry (a zero byte) is
// refused, never cut, in both directions; a folder the code page cannot name
// is not sent as a "?"-spelt path.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "tessel/client.hpp"
#include "tessel/tessel.hpp"
#include "tests/clients/client_bus.hpp"

namespace tessel::client {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ClientText : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = (bus_.folder() / "t.tdb").string();
    db_.StartCreate();
    std::string name = "Name";
    int16_t type = 10, width = 12;
    db_.AddField(name, type, width);
    std::string path = file_;
    int16_t overwrite = 0;
    db_.CreateDataBase(path, overwrite);
    db_.OpenDataBase(path);
  }

  testing::ClientBus bus_;
  Tessel db_ = CreateObject("TesselServer16.tessel");
  std::string file_;
};

// Every byte but zero goes out and comes back unchanged: the search item
// of a find is handed back by the server, typed and late-bound, and a
// stored text reads back as assigned.
TEST_F(ClientText, EveryCodePageTextCrossesExactly) {
  const std::string stored = "Z\xFCrich \x80\x9F\xFF";
  db_.AddNew();
  Variant value(stored);
  db_.put_Field(Variant("Name"), value);
  db_.Update();
  db_.MoveFirst();
  EXPECT_EQ(db_.get_Field(Variant("Name")).text(), stored);

  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string name = "Name", comparison = "HASLIKE";
  Variant item(all);
  db_.FindFirst(name, comparison, item);
  EXPECT_EQ(item.text(), all);
  std::vector<Variant> args{Variant("Name"), Variant("HASLIKE"), Variant(all)};
  db_.Invoke("FindFirst", kMethod, args);
  EXPECT_EQ(args[2].text(), all);
}

TEST_F(ClientText, AZeroByteIsRefusedBeforeSendingAndOnTheWayBack) {
  const std::string before = Bytes(file_);
  db_.AddNew();
  const std::string zero("ab\0cd", 5);
  struct Row { const char* what; std::function<void()> call; };
  const Row rows[] = {
      {"typed variant", [&] { Variant v(zero); db_.put_Field(Variant("Name"), v); }},
      {"typed text", [&] { std::string f = zero, c = "=";
                           Variant i("x"); db_.FindFirst(f, c, i); }},
      {"late-bound", [&] { std::vector<Variant> a{Variant("Name"), Variant(zero)};
                           db_.Invoke("Field", kPropertyPut, a); }},
  };
  for (const Row& r : rows) {
    try {
      r.call();
      ADD_FAILURE() << r.what << ": sent";
    } catch (const BusError& e) {
      EXPECT_EQ(e.name(), kErrorZeroByte) << r.what;
    }
  }
  // The edit buffer is as AddNew left it: nothing reached the server.
  EXPECT_EQ(db_.get_Field(Variant("Name")).text(), "");
  db_.CloseDataBase();
  EXPECT_EQ(Bytes(file_), before);

  // A zero byte stored by another writer cannot come back as a bus string:
  // the read is refused, not cut at the zero.
  {
    tessel::Tessel local;
    std::string path = file_;
    local.OpenDataBase(path);
    local.AddNew();
    Variant v(zero);
    local.put_Field(Variant("Name"), v);
    local.Update();
  }
  std::string path = file_;
  db_.OpenDataBase(path);
  db_.MoveFirst();
  try {
    db_.get_Field(Variant("Name"));
    ADD_FAILURE() << "a text holding a zero byte came back";
  } catch (const BusError& e) {
    EXPECT_EQ(e.name(), "TesselServer16.Error.TypeMismatch");
  }
}

TEST_F(ClientText, AFolderTheCodePageCannotNameIsNotSent) {
  const fs::path folder = bus_.folder() / "\xE6\x97\xA5\xE6\x9C\xAC";
  fs::create_directories(folder);
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  std::string path = "x.tdb";
  try {
    db_.OpenDataBase(path);
    ADD_FAILURE() << "a relative path was sent from a folder the code page cannot name";
  } catch (const BusError& e) {
    EXPECT_EQ(e.name(), kErrorNoFolder);
  }
  fs::current_path(before);
}

}  // namespace
}  // namespace tessel::client
