// Python values and the API's: int, float, decimal.Decimal,
// datetime.datetime (or date) and str against tessel::Value, and against the
// object's variant for the raw interface. The rules are the C++ API's:
// Currency's exact decimal text, Date's whole seconds, text exactly in code
// page 1252 or refused.
#pragma once

#include <pybind11/pybind11.h>

#include "automation/variant/variant.hpp"
#include "tessel/value.hpp"

namespace tessel::python {

namespace py = pybind11;

// Imports what the conversions use; call once, at module start.
void InitValues();

// A new reference.
PyObject* ToPython(const Value& value);
// An int becomes the smallest integer that holds it (beyond 32 bits: a
// currency amount); a datetime with a time zone, or any other type, raises
// TypeError. Text is checked where it is used (ExactText).
Value FromPython(py::handle value);

// The raw interface's values: the variant's subtypes, text as the object
// holds it (padding kept).
py::object VariantToPython(const Variant& value);
Variant VariantFromPython(py::handle value);

// A str as UTF-8, lone surrogates kept as their bytes so that the
// code-page check refuses them.
std::string Utf8Of(py::handle text);
// The same without a copy where the str holds its UTF-8 (valid while it
// lives); otherwise the bytes are put in `spill`.
std::string_view Utf8View(py::handle text, std::string& spill);

}  // namespace tessel::python
