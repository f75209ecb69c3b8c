// The bus names, made from the parts of the programmatic identifier, spelled
// out: clients nobody here wrote call them, so a change is a break, not a
// refactoring.
#include "automation/bus/names.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace tessel::bus {
namespace {

TEST(BusNames, AreTheOnesClientsCall) {
  const std::pair<std::string_view, std::string_view> names[] = {
      {kBusName, "TesselServer16.tessel"},
      {kFactoryPath, "/TesselServer16/tessel"},
      {kFactoryInterface, "TesselServer16.ClassFactory"},
      {kInstancePathPrefix, "/TesselServer16/tessel/"},
      {kTypedInterface, "TesselServer16._tessel"},
      {kDispatchInterface, "TesselServer16.Dispatch"},
      {kObjectInterface, "TesselServer16.Object"},
      {kAnnotationDispId, "TesselServer16.DispId"},
      {kAnnotationHelpString, "TesselServer16.HelpString"},
      {kAnnotationHelpContext, "TesselServer16.HelpContext"},
  };
  for (const auto& [made, spelled] : names) EXPECT_EQ(made, spelled);
}

}  // namespace
}  // namespace tessel::bus
