// tessel_demo FILE: creates the City/Age database at FILE (replacing any file
// there), opens it and prints its schema.
#include <cstdio>
#include <string>

#include <tessel/tessel.hpp>

namespace {

void Define(tessel::Tessel& db) {
  db.StartCreate();
  std::string city = "City", age = "Age";
  // Type code 10 is text and takes a width, here 30; code 3 is integer, which needs no width, so
  // its length goes in as 0.
  int16_t text = 10, width = 30, integer = 3, none = 0;
  db.AddField(city, text, width);
  db.AddField(age, integer, none);
}

void PrintSchema(tessel::Tessel& db) {
  std::printf("Database: %s\n", db.DatabaseName().c_str());
  const int16_t count = db.FieldCount();
  std::printf("Fields: %d\n", count);
  // Fields are numbered from 1, so the loop starts there and includes count itself.
  for (int16_t i = 1; i <= count; ++i) {
    int16_t index = i;
    const std::string name = db.FieldName(index);
    std::printf("  %2d  %s  type %2d  length %d\n", i, name.c_str(), db.FieldType(index),
                db.FieldLength(index));
  }
  std::printf("Records: %d\n", db.get_RecordCount());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  try {
    tessel::Tessel db;
    std::string path = argv[1];
    int16_t overwrite = 1;
    // The fields must be in db before CreateDataBase, which is given just the path and the
    // overwrite flag and so takes the layout from the object.
    Define(db);
    db.CreateDataBase(path, overwrite);
    std::printf("Created %s\n", path.c_str());
    db.OpenDataBase(path);
    PrintSchema(db);
    db.CloseDataBase();
  } catch (const tessel::Error& e) {
    // A database error ends with status 1, keeping it apart from the 2 of a wrong command line.
    std::fprintf(stderr, "error %d: %s (source %s, help file %s, help context %d)\n", e.number(),
                 e.description().c_str(), e.source().c_str(),
                 e.helpFile().empty() ? "none" : e.helpFile().c_str(), e.helpContext());
    return 1;
  }
  return 0;
}
