// The class factory of `tessel`, offered to the platform for multiple use:
// one server process makes every object that clients ask for.
#pragma once

#include <unknwn.h>

namespace tessel::com {

// Registers the factory with the platform and starts taking requests;
// `cookie` is for RevokeClassFactory.
HRESULT OfferClassFactory(DWORD* cookie);
void RevokeClassFactory(DWORD cookie);

}  // namespace tessel::com
