// tessel.Row: one record's values, indexable by position and by field name
// (letter case ignored, as the object matches names), with its record
// number. A small C type, so that making a row per record costs little.
#pragma once

#include <Python.h>

#include <cstdint>

namespace tessel::python {

// Adds the type to `module` as "Row". Returns false with a Python error set.
bool AddRowType(PyObject* module);

// A new row holding `values` (a tuple, stolen) laid out as `layout` says.
// `layout` is a tuple (names, index): the field names, and a dict from
// each name to its position.
PyObject* NewRow(PyObject* layout, int32_t number, PyObject* values);

// The layout of a table whose fields have these names (a tuple of str).
PyObject* NewLayout(PyObject* names);

}  // namespace tessel::python
