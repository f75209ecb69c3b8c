// Registers the tessel virtual table module and its tessel_records_passed()
// function on a connection.
#pragma once

struct sqlite3;

namespace tessel::sql {

int RegisterTesselModule(sqlite3* db);

}  // namespace tessel::sql
