// Reading whole records through the engine's cursor, for listings.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "automation/variant/variant.hpp"
#include "engine/database/tessel.hpp"
#include "tools/tessel/schema_info.hpp"

namespace tessel::cli {

// The edit buffer of the current record, field 1 to FieldCount.
std::vector<Variant> CurrentValues(Tessel& db, const SchemaInfo& schema);

// Visits records from..count in order, at most `limit` of them (0: no
// limit), with their number and values.
void ForEachRecord(Tessel& db, const SchemaInfo& schema, int64_t from, int64_t limit,
                   const std::function<void(int64_t, const std::vector<Variant>&)>& visit);

}  // namespace tessel::cli
