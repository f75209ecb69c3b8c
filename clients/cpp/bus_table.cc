// Tables on an instance on the bus: the proxy behind the same ObjectBackend
// as the engine in process.
#include "tessel/bus_table.hpp"

#include <filesystem>
#include <string>

#include "api/object_backend.hpp"
#include "clients/cpp/tessel_client.hpp"

namespace tessel::client {
namespace {

using BusBackend = api::ObjectBackend<Tessel>;

std::unique_ptr<Tessel> NewInstance(std::string_view classId) {
  return std::make_unique<Tessel>(CreateObject(classId));
}

// The server runs in a folder of its own: a relative path means what it
// means to this process.
std::string Absolute(std::string_view path) {
  if (path.empty()) return std::string(path);
  return std::filesystem::absolute(std::filesystem::path(std::string(path))).string();
}

}  // namespace

Table OpenTable(std::string_view path, std::string_view classId) {
  return Table(BusBackend::Open(NewInstance(classId), Absolute(path)));
}

Table CreateTable(std::string_view path, std::span<const Field> fields, Table::Overwrite overwrite,
                  std::string_view classId) {
  return Table(BusBackend::Create(NewInstance(classId), Absolute(path), fields,
                                  overwrite == Table::Overwrite::kReplace));
}

}  // namespace tessel::client
