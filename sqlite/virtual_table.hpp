// Registers the tessel virtual table module on a connection, with two
// functions of a table's name: tessel_records_passed(), the records its
// scans handed to SQLite, and tessel_values_without_form(), the values read
// as NULL because SQL has no form for them (a NaN real, a date outside the
// years 100 to 9999).
#pragma once

struct sqlite3;

namespace tessel::sql {

int RegisterTesselModule(sqlite3* db);

}  // namespace tessel::sql
