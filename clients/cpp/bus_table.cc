// Tables on an instance on the bus: the proxy behind the same ObjectBackend
// as the engine in process.
#include "tessel/bus_table.hpp"

#include "api/object_backend.hpp"
#include "tessel/client.hpp"

namespace tessel::client {
namespace {

using BusBackend = api::ObjectBackend<Tessel>;

std::unique_ptr<Tessel> NewInstance(std::string_view classId) {
  return std::make_unique<Tessel>(CreateObject(classId));
}

}  // namespace

Table OpenTable(std::string_view path, std::string_view classId) {
  return Table(BusBackend::Open(NewInstance(classId), path));
}

Table CreateTable(std::string_view path, std::span<const Field> fields, Table::Overwrite overwrite,
                  std::string_view classId) {
  return Table(BusBackend::Create(NewInstance(classId), path, fields,
                                  overwrite == Table::Overwrite::kReplace));
}

}  // namespace tessel::client
