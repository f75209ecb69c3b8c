// One scripted client session, written once and run by both builds: in
// process on Linux (session_linux.cc) and through the COM server's vtable on
// Windows (session_com.cc). Both must leave the same bytes in the file.
// `Db` offers the members of tessel::Tessel that the session calls, with the
// same signatures.
#pragma once

#include <cstdint>
#include <string>

#include "automation/variant/variant.hpp"

namespace tessel::session {

template <typename Db>
void PutField(Db& db, const char* field, Variant value) {
  db.put_Field(Variant(field), value);
}

template <typename Db>
void RunSession(Db& db, std::string path) {
  db.StartCreate();
  const struct {
    const char* name;
    int16_t type;
    int16_t length;
  } fields[] = {{"City", 10, 20}, {"Age", 3, 8},    {"Born", 8, 0},  {"Salary", 5, 0},
                {"Score", 7, 0},  {"Visits", 4, 0}, {"Ratio", 6, 0}, {"Note", 10, 12}};
  for (const auto& f : fields) {
    std::string name = f.name;
    int16_t type = f.type;
    int16_t length = f.length;
    db.AddField(name, type, length);
  }
  int16_t overwrite = 1;
  db.CreateDataBase(path, overwrite);
  db.OpenDataBase(path);

  const struct {
    Variant city, age, born, salary, score, visits, ratio, note;
  } rows[] = {
      {"Paris", int16_t{42}, Variant::Date(29358.0), Variant::Currency(12345678), 2.5,
       int32_t{100000}, 0.25f, "short"},
      {"Z\xFCrich", int32_t{-7}, Variant::Date(33240.75), Variant::Currency(-70000), 1e100,
       int32_t{-5}, -1.5f, "twelve chars"},
      {"Berlin", 3.6, Variant::Date(0.5), Variant::Currency(0), -0.0, int16_t{0}, 3.0f, ""},
      {"", Variant::Bool(true), Variant::Date(-1.25), Variant::Currency(99990000), 1.0 / 3,
       int32_t{2147483647}, 1e-3f, "x"},
  };
  for (const auto& r : rows) {
    db.AddNew();
    PutField(db, "City", r.city);
    PutField(db, "Age", r.age);
    PutField(db, "Born", r.born);
    PutField(db, "Salary", r.salary);
    PutField(db, "Score", r.score);
    PutField(db, "Visits", r.visits);
    PutField(db, "Ratio", r.ratio);
    PutField(db, "Note", r.note);
    db.Update();
  }

  // Changes in place: by record number, and at a found record.
  int32_t second = 2;
  db.put_Record(second);
  PutField(db, "Age", int16_t{31});
  db.Update();
  std::string field = "City";
  std::string comparison = "STARTLIKE";
  Variant item("ber");
  db.FindFirst(field, comparison, item);
  PutField(db, "Score", 9.5);
  PutField(db, "City", "Bern");
  db.Update();
  db.MoveLast();
  PutField(db, "Deleted", int16_t{1});
  db.Update();
  db.CloseDataBase();
}

}  // namespace tessel::session
