// The COM object of class `tessel`: the dual interface `_tessel` over one
// engine object. Late-bound calls go through the type library's own Invoke,
// which converts the arguments to the declared types and calls the vtable;
// every vtable entry hands its arguments to the member table, which runs the
// engine member. So the member table alone decides what each entry does.
#pragma once

#include <oaidl.h>

namespace tessel::com {

// A new object with one reference, as the interface `riid` asks; the object
// is not made when the interface is not one it has.
HRESULT CreateTesselObject(REFIID riid, void** out);

// The type description of `_tessel` from the executable's own type library,
// loaded once. Must be called before any object is made.
HRESULT LoadTesselTypeInfo();

}  // namespace tessel::com
