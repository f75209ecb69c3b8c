#include "server/startup/serve.hpp"

#include <cstdlib>
#include <memory>

#include "automation/bus/names.hpp"
#include "automation/bus/object_server.hpp"
#include "engine/database/tessel.hpp"
#include "server/interface/tessel_interface.hpp"
#include "server/startup/path_check.hpp"

namespace tessel::server {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds IdleExitFromEnvironment() {
  const char* text = std::getenv(kIdleExitVariable);
  if (text == nullptr) return kDefaultIdleExit;
  char* end = nullptr;
  const long long ms = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || ms <= 0) return kDefaultIdleExit;
  return std::chrono::milliseconds(ms);
}

void Serve(bus::Bus& bus, std::chrono::milliseconds idleExit) {
  bus::ObjectServer server(
      bus.get(), TesselInterface(), [] { return std::make_shared<Tessel>(); },
      TesselTypeLibraryBytes());
  server.SetCallCheck(&RefuseRelativePath);
  server.Start();
  bus.RequestName(bus::kBusName);

  // Giving up the name before the end, and answering what was routed to us
  // until then, means that no call sent to the name is lost: later calls
  // start a new server.
  bool ownName = true;
  auto releaseName = [&] {
    if (!ownName) return;
    ownName = false;
    sd_bus_release_name(bus.get(), bus::kBusName);
  };
  server.OnLastRelease(releaseName);

  const Clock::time_point idleDeadline = Clock::now() + idleExit;
  for (;;) {
    const bool worked = bus.ProcessOne();
    // Between two dispatches no handler runs: released instances may go.
    server.CollectReleased();
    if (worked) continue;
    const bool done = server.EverCreated() ? server.InstanceCount() == 0
                                           : Clock::now() >= idleDeadline;
    if (done) {
      // Nothing is queued and nobody can reach us by the name any more.
      if (!ownName) break;
      releaseName();
      continue;
    }
    if (server.EverCreated()) {
      bus.Wait(std::chrono::microseconds::max());
    } else {
      const auto left = idleDeadline - Clock::now();
      bus.Wait(std::chrono::duration_cast<std::chrono::microseconds>(left) +
               std::chrono::microseconds(1));
    }
  }
}

}  // namespace tessel::server
