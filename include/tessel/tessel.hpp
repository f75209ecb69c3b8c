// The public in-process API: tessel::Tessel, tessel::Variant, tessel::Error.
#pragma once

#include "tessel/error.hpp"
#include "automation/variant/variant.hpp"
#include "engine/database/tessel.hpp"
