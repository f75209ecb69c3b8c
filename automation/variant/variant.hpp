// The automation variant. The type is part of the public API (the object's
// members take and give it), so it is declared there.
#pragma once

#include "tessel/variant.hpp"
