#include "server/startup/serve.hpp"

#include <malloc.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "automation/bus/names.hpp"
#include "automation/bus/object_server.hpp"
#include "tessel/tessel.hpp"
#include "host/env.hpp"
#include "server/interface/tessel_interface.hpp"
#include "server/startup/path_check.hpp"
#include "server/startup/stoppable_env.hpp"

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

namespace {

// An object on a file layer of its own: handle numbers are then the
// object's alone, so two objects opening files at once on two workers never
// pick the same free handle. Share modes hold across them: they are kept
// with locks of the open files, which tell apart every open of a file.
struct OwnFiles {
  StoppableEnv files{host::NewPosixEnv()};
};
struct ServedObject final : OwnFiles, Tessel {
  ServedObject() : Tessel(files) {}
};

// The bus sees the Tessel; its files come with it.
std::shared_ptr<void> NewObject() {
  auto served = std::make_shared<ServedObject>();
  return std::shared_ptr<void>(served, static_cast<Tessel*>(served.get()));
}

// A released object's call in progress reads no further.
void StopObject(void* object) {
  static_cast<ServedObject*>(static_cast<Tessel*>(object))->files.Stop();
}

bus::Usage UsageOf(const void* object) {
  const auto* t = static_cast<const Tessel*>(object);
  return {t->HoldsOpenDatabase() ? 1u : 0u, static_cast<size_t>(t->DefinitionSize())};
}

// The most an object holds after one call: a database opened or created
// and kept open holds one; StartCreate begins a definition of one entry
// (the record's Deleted field) and AddField adds one. Every other member
// only keeps or lets go of what the object holds.
bus::Usage UsageBound(const dispatch::MemberDesc& member, bus::Usage now) {
  if (member.name == "OpenDataBase") return {1, 0};
  if (member.name == "StartCreate") return {0, 1};
  if (member.name == "AddField") return {now.openDatabases, now.definedFields + 1};
  return now;
}

// Descriptors are the one pool every connection draws on: take all the
// system allows us, so that the per-connection limit of open databases is
// what stops a client.
void RaiseDescriptorLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

// Workers would each keep an allocator arena of their own, holding on to
// the memory of the large texts and arrays they once saw. Few arenas, and a
// fixed threshold above which blocks are mapped and unmapped on their own,
// keep a long-lived server's memory close to what its clients hold now.
void BoundAllocatorCaches() {
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

}  // namespace

ServeEnd Serve(bus::Bus& bus, std::chrono::milliseconds idleExit, const ServerSettings& settings) {
  RaiseDescriptorLimit();
  BoundAllocatorCaches();
  bus::ObjectServer server(bus.get(), TesselInterface(), &NewObject, TesselTypeLibraryBytes());
  server.SetCallCheck(&RefuseRelativePath);
  server.OnRelease(&StopObject);
  server.SetLimits(settings.limits, &UsageOf, &UsageBound);
  server.SetWorkers(settings.workerThreads);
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
  // A call that still runs when nobody is left to answer is not waited for.
  const auto end = [&] {
    if (server.RunningCalls() == 0) return ServeEnd::kDone;
    server.AbandonWorkers();
    return ServeEnd::kCallsLeftRunning;
  };
  try {
    for (;;) {
      server.RunFinished();
      const bool worked = bus.ProcessOne();
      // Between two dispatches no handler runs: released instances may go.
      server.CollectReleased();
      if (worked) continue;
      const bool done = server.EverCreated() ? server.InstanceCount() == 0
                                             : Clock::now() >= idleDeadline;
      if (done) {
        // Nothing is queued and nobody can reach us by the name any more.
        if (!ownName) return end();
        releaseName();
        continue;
      }
      if (server.EverCreated()) {
        bus.Wait(std::chrono::microseconds::max(), server.WakeFd());
      } else {
        const auto left = idleDeadline - Clock::now();
        bus.Wait(std::chrono::duration_cast<std::chrono::microseconds>(left) +
                     std::chrono::microseconds(1),
                 server.WakeFd());
      }
    }
  } catch (const bus::BusFailure& e) {
    // The bus itself went away: there is nobody left to serve.
    if (e.code() == -ECONNRESET || e.code() == -ENOTCONN) return end();
    if (server.RunningCalls() != 0) server.AbandonWorkers();
    throw;
  }
}

}  // namespace tessel::server
