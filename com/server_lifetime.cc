#include "com/server_lifetime.hpp"

#include <windows.h>
#include <objbase.h>

namespace tessel::com {
namespace {

// Made before main runs, so the first release, on whichever thread, finds it.
const HANDLE gIdle = CreateEventW(nullptr, TRUE, FALSE, nullptr);

}  // namespace

void AddServerReference() { CoAddRefServerProcess(); }

void ReleaseServerReference() {
  if (CoReleaseServerProcess() == 0) SetEvent(gIdle);
}

void WaitUntilServerIdle() { WaitForSingleObject(gIdle, INFINITE); }

}  // namespace tessel::com
