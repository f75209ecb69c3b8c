// The server process's lifetime: it serves while any object or lock of a
// client is alive, and ends when the last one goes. Counted with the
// platform's server reference, which also stops the class factory from
// taking new requests once the count reaches 0, so no client can be handed
// an object by a process that is about to end.
#pragma once

namespace tessel::com {

// An object or a lock came into being.
void AddServerReference();
// One went; the last one signals ServerIdle.
void ReleaseServerReference();
// Blocks until the last reference of the process has gone.
void WaitUntilServerIdle();

}  // namespace tessel::com
