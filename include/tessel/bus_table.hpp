// Tables on the server: the same tessel::Table as in process
// (<tessel/table.hpp>), each on its own instance of the class on the D-Bus
// session bus, which the bus starts when it is not running.
//
//   tessel::Table t = tessel::client::OpenTable("/data/cities.tdb");
//   for (const tessel::Record& r : t.Find("City", "STARTLIKE", "pa")) ...
//
// A relative path is taken from this process's current folder. Failures of
// the object throw tessel::Error, as in process; failures of the bus throw
// tessel::client::BusError.
#pragma once

#include <span>
#include <string_view>

#include "tessel/bus_error.hpp"
#include "tessel/class_identity.hpp"
#include "tessel/table.hpp"

namespace tessel::client {

inline constexpr std::string_view kDefaultClass = identity::kProgId;

// `classId` is the programmatic or class identifier the class is registered
// under (see CreateObject in <tessel/client.hpp>).
Table OpenTable(std::string_view path, std::string_view classId = kDefaultClass);
Table CreateTable(std::string_view path, std::span<const Field> fields,
                  Table::Overwrite overwrite = Table::Overwrite::kRefuse,
                  std::string_view classId = kDefaultClass);
inline Table CreateTable(std::string_view path, std::initializer_list<Field> fields,
                         Table::Overwrite overwrite = Table::Overwrite::kRefuse,
                         std::string_view classId = kDefaultClass) {
  return CreateTable(path, std::span<const Field>(fields.begin(), fields.size()), overwrite,
                     classId);
}

}  // namespace tessel::client
