// The automation error record and the one exception type that carries it.
//
// Every failure that reaches a client is one of these five values. Inside the
// process a failure travels as a thrown tessel::Error; the dispatch boundary
// (and the bus) hand the record on unchanged. The type is part of the public
// API, so it is declared there.
#pragma once

#include "tessel/error.hpp"
