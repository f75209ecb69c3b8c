// table_session <database file>: the people API in process, built against
// the installed headers, which include nothing of the source tree.
#include <cstdio>

#include <tessel/table.hpp>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <database file>\n", argv[0]);
    return 2;
  }
  try {
    tessel::Table t = tessel::Table::Create(
        argv[1], {{"City", tessel::FieldType::kText, 12}, {"People", tessel::FieldType::kLong}},
        tessel::Table::Overwrite::kReplace);
    t.Append({{"City", "Zürich"}, {"People", 421878}});
    t.Append({{"City", "Paris"}, {"People", 2148000}});
    for (const tessel::Record& r : t) {
      std::printf("%d %s %d\n", r.number(), r.get<std::string>("City").c_str(),
                  r.get<int32_t>("People"));
    }
    t.Append({{"City", "Łódź"}, {"People", 0}});
  } catch (const tessel::Error& e) {
    std::printf("error %d: %s\n", e.number(), e.description().c_str());
  }
  return 0;
}
