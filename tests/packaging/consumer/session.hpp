// One session of a small program against a tessel object, the same whether
// the object is the engine in process or a proxy of the server on the bus:
// both have the class's members with the same signatures. Prints what it
// sees, one fact a line, so runs can be compared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <tessel/tessel.hpp>

template <typename Db>
void RunSession(Db& db, std::string path) {
  db.StartCreate();
  std::string city = "City", people = "People";
  int16_t text = 10, width = 12, integer = 4, none = 0;
  db.AddField(city, text, width);
  db.AddField(people, integer, none);
  int16_t overwrite = 1;
  db.CreateDataBase(path, overwrite);
  db.OpenDataBase(path);
  std::printf("fields %d\n", db.FieldCount());

  const struct {
    const char* city;
    int32_t people;
  } rows[] = {{"Paris", 2148000}, {"Oslo", 709000}, {"Parma", 198000}};
  for (const auto& row : rows) {
    db.AddNew();
    tessel::Variant value = row.city;
    db.put_Field("City", value);
    value = row.people;
    db.put_Field("People", value);
    db.Update();
  }
  std::printf("records %d\n", db.get_RecordCount());

  std::string field = "City", comparison = "STARTLIKE";
  tessel::Variant item = "Par";
  db.FindFirst(field, comparison, item);
  while (!db.get_NoMatch()) {
    std::printf("found %s at %d\n", db.get_Field("City").ToText().c_str(), db.get_Record());
    db.FindNext();
  }
  db.CloseDataBase();
  try {
    db.DatabaseName();
    std::printf("closed, yet it has a name\n");
  } catch (const tessel::Error& e) {
    std::printf("error %d from %s\n", e.number(), e.source().c_str());
  }
}
