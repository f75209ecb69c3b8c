// A readable rendering of a type library: an interface-definition-like text
// for people (attributes in brackets, then the library, its interfaces with
// one line per entry, and its classes). Deterministic, so it can be compared
// with a checked-in copy.
#pragma once

#include <string>

#include "automation/dispatch/typelib.hpp"

namespace tessel::dispatch {

std::string RenderTypeLibrary(const TypeLibrary& lib);

// The text name of a declared type as the rendering writes it ("short",
// "long", "BSTR", "VARIANT", "void").
std::string_view TypeName(ValueType type);

// The text in double quotes, a double quote or backslash in it escaped by a
// backslash: a string as the rendering, the interface definition language
// and the generated client sources (C++, Python) write one.
std::string Quoted(std::string_view text);

}  // namespace tessel::dispatch
