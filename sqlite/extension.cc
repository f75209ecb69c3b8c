// The loadable extension's entry points: `.load libtessel_sqlite` in the
// shell, sqlite3_load_extension() or load_extension() elsewhere.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "sqlite/virtual_table.hpp"

extern "C" {

// The name SQLite derives from the file name libtessel_sqlite.so.
__attribute__((visibility("default"))) int sqlite3_tesselsqlite_init(
    sqlite3* db, char** /*err*/, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return tessel::sql::RegisterTesselModule(db);
}

__attribute__((visibility("default"))) int sqlite3_extension_init(
    sqlite3* db, char** err, const sqlite3_api_routines* api) {
  return sqlite3_tesselsqlite_init(db, err, api);
}

}
