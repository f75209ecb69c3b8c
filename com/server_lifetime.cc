#include "com/server_lifetime.hpp"

#include <windows.h>
#include <objbase.h>

namespace tessel::com {
namespace {

HANDLE IdleEvent() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

}  // namespace

void AddServerReference() { CoAddRefServerProcess(); }

void ReleaseServerReference() {
  if (CoReleaseServerProcess() == 0) SetEvent(IdleEvent());
}

void WaitUntilServerIdle() { WaitForSingleObject(IdleEvent(), INFINITE); }

}  // namespace tessel::com
