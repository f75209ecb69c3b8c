// The same tessel::Table session in process and on the server through the
// bus: every operation, with the same transcript from both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tessel/bus_table.hpp"
#include "tessel/table.hpp"
#include "tests/clients/client_bus.hpp"

namespace tessel {
namespace {

using namespace std::chrono;

using MakeTable = std::function<Table(const std::string& path, bool create)>;

const std::vector<Field> kFields{{"City", FieldType::kText, 20},
                                 {"People", FieldType::kLong},
                                 {"Budget", FieldType::kCurrency},
                                 {"Founded", FieldType::kDate},
                                 {"Area", FieldType::kSingle}};

std::string Line(const Record& r) {
  std::string line = "#" + std::to_string(r.number());
  for (size_t i = 0; i < r.size(); ++i) line += " " + r.fields()[i].name + "=" + ToString(r[i]);
  return line;
}

std::vector<std::string> Session(const MakeTable& make, const std::string& path) {
  std::vector<std::string> out;
  const auto attempt = [&](const char* what, const std::function<void()>& f) {
    try {
      f();
      out.push_back(std::string(what) + ": no error");
    } catch (const Error& e) {
      out.push_back(std::string(what) + ": error " + std::to_string(e.number()) + " " +
                    e.description() + " from " + e.source() + " " + e.helpFile() + " " +
                    std::to_string(e.helpContext()));
    }
  };
  {
    Table t = make(path, true);
    const Date founded = Date::FromTime(sys_days{1201y / June / 1} + 12h);
    for (const auto& [city, people] : std::vector<std::pair<const char*, int32_t>>{
             {"Paris", 2148000}, {"Zürich", 421000}, {"Parma", 198000}, {"Oslo", 709000}}) {
      out.push_back("appended " + std::to_string(t.Append({{"City", city},
                                                           {"People", people},
                                                           {"Budget", Currency::Parse("1234.5678")},
                                                           {"Founded", founded},
                                                           {"Area", 105.4f}})));
    }
  }
  Table t = make(path, false);
  out.push_back("path ends well: " + std::to_string(t.path().ends_with("/cities.tdb")));
  for (const Field& f : t.fields()) {
    out.push_back("field " + f.name + " " + std::to_string(static_cast<int>(f.type)) + " " +
                  std::to_string(f.length));
  }
  out.push_back("size " + std::to_string(t.size()));
  for (const Record& r : t) out.push_back(Line(r));
  t.Update(2, {{"People", int32_t{421878}}});
  out.push_back("read " + Line(t.Read(2)));
  for (const Record& r : t.Find("City", "STARTLIKE", "pa")) out.push_back("found " + Line(r));
  for (const Record& r : t.Find("People", ">", int32_t{700000})) out.push_back("big " + Line(r));
  attempt("unicode", [&] { t.Append({{"City", "Łódź"}}); });
  attempt("bad name", [&] { t.Append({{"Town", "Lyon"}}); });
  attempt("read 9", [&] { t.Read(9); });
  attempt("bad comparison", [&] {
    for (const Record& r : t.Find("City", "ABOUT", "x")) (void)r;
  });
  out.push_back("size " + std::to_string(t.size()));
  t.Close();
  attempt("after close", [&] { t.size(); });
  return out;
}

TEST(BusTable, RunsTheSameSessionAsTheEngineInProcess) {
  testing::ClientBus bus;
  for (const char* folder : {"local", "remote"}) std::filesystem::create_directories(bus.folder() / folder);
  const std::vector<std::string> local =
      Session([](const std::string& p, bool create) {
        return create ? Table::Create(p, kFields) : Table::Open(p);
      }, (bus.folder() / "local" / "cities.tdb").string());
  const std::vector<std::string> remote =
      Session([](const std::string& p, bool create) {
        return create ? client::CreateTable(p, kFields) : client::OpenTable(p);
      }, (bus.folder() / "remote" / "cities.tdb").string());
  EXPECT_EQ(remote, local);
  ASSERT_GT(local.size(), 20u);
  EXPECT_EQ(local[0], "appended 1");
  EXPECT_NE(std::find(local.begin(), local.end(),
                      "found #3 Deleted=0 City=Parma People=198000 Budget=1234.5678 "
                      "Founded=1201-06-01T12:00:00 Area=105.4"),
            local.end());
}

// RecordCount is 16-bit: the bus table counts past it by the cursor.
TEST(BusTable, CountsAndReadsPast32767Records) {
  testing::ClientBus bus;
  const std::string path = (bus.folder() / "many.tdb").string();
  {
    Table local = Table::Create(path, {{"N", FieldType::kLong}});
    for (int32_t n = 1; n <= 40001; ++n) local.Append({{"N", n}});
  }
  Table remote = client::OpenTable(path);
  EXPECT_EQ(remote.size(), 40001);
  EXPECT_EQ(remote.Read(40001).get<int32_t>("N"), 40001);
}

TEST(BusTable, NoBusIsABusError) {
  testing::ClientBus bus;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  EXPECT_THROW(client::OpenTable("/tmp/none.tdb"), client::BusError);
}

}  // namespace
}  // namespace tessel
