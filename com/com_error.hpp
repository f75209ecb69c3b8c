// Errors leaving the server. Every error record becomes the thread's error
// object (number in the status, source, description, help file, help
// context) and a failure status in the control facility: 0x800A0000 plus the
// number, which automation clients read back as the number itself.
#pragma once

#include <windows.h>

#include "tessel/error.hpp"

namespace tessel::com {

// The failure status that carries an error number.
HRESULT StatusForNumber(int32_t number);

// Sets the record as the thread's error object, stamped with the interface
// `iid`, and returns the status to hand back from the failing entry.
HRESULT RaiseComError(const ErrorRecord& record, REFIID iid);

}  // namespace tessel::com
