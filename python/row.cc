/*
 * Defines a Python heap type whose instances hold a tuple of values and a reference to a layout
 * that many rows can share. AddRowType has to succeed before NewRow runs, because NewRow allocates
 * from the type object stored there. A caller builds a layout once with NewLayout and passes it
 * for each record, so names and index are not copied per row. Length, iteration, comparison,
 * hashing and positional access go straight to the value tuple, while access by name is first
 * turned into a position through the layout.
 */
#include "python/row.hpp"

#include <string>

#include "base/codepage.hpp"
#include "engine/errors/outside_text.hpp"
#include "engine/records/field_name.hpp"
#include "tessel/error.hpp"

namespace tessel::python {
namespace {

// Both object fields are owned references. Values run parallel to the layout's names: unchecked
// tuple macros read the value at a name's position, so the value tuple must be at least as long as
// the names.
struct RowObject {
  PyObject_HEAD
  PyObject* layout;  // (names, index)
  PyObject* values;  // tuple
  int32_t number;
};

PyTypeObject* g_rowType = nullptr;

// Borrowed, as is the result of Index: good only while the row holds its layout.
PyObject* Names(RowObject* row) { return PyTuple_GET_ITEM(row->layout, 0); }
PyObject* Index(RowObject* row) { return PyTuple_GET_ITEM(row->layout, 1); }

// The position of the field called `key`: the name as given, else the
// object's own comparison of names; -1 with KeyError set when none.
Py_ssize_t PositionOf(RowObject* row, PyObject* key) {
  // A name spelled exactly as stored is found here without a scan. Null with no error set is a
  // plain miss.
  PyObject* at = PyDict_GetItemWithError(Index(row), key);
  if (at != nullptr) return PyLong_AsSsize_t(at);
  if (PyErr_Occurred()) return -1;
  Py_ssize_t size = 0;
  const char* wanted = PyUnicode_AsUTF8AndSize(key, &size);
  if (wanted == nullptr) {
    // A key holding a lone surrogate has no UTF-8 form; it ends as a KeyError, not an encoding
    // error.
    PyErr_Clear();
  } else {
    try {
      const std::string w = ExactText(std::string_view(wanted, size), TextUse::kFieldName);
      PyObject* names = Names(row);
      // When several names match, the lowest position wins.
      for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(names); ++i) {
        Py_ssize_t n = 0;
        const char* name = PyUnicode_AsUTF8AndSize(PyTuple_GET_ITEM(names, i), &n);
        if (name != nullptr &&
            FieldNameMatches(ExactText(std::string_view(name, n), TextUse::kFieldName), w)) {
          return i;
        }
      }
    } catch (const Error&) {
    }
  }
  PyErr_SetObject(PyExc_KeyError, key);
  return -1;
}

void RowDealloc(PyObject* self) {
  auto* row = reinterpret_cast<RowObject*>(self);
  Py_XDECREF(row->layout);
  Py_XDECREF(row->values);
  // Read before tp_free, since self is gone afterwards. An instance of a heap type owns a
  // reference to its type, released last.
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

Py_ssize_t RowLength(PyObject* self) {
  return PyTuple_GET_SIZE(reinterpret_cast<RowObject*>(self)->values);
}

PyObject* RowSubscript(PyObject* self, PyObject* key) {
  auto* row = reinterpret_cast<RowObject*>(self);
  if (PyUnicode_Check(key)) {
    const Py_ssize_t at = PositionOf(row, key);
    if (at < 0) return nullptr;
    PyObject* v = PyTuple_GET_ITEM(row->values, at);
    // The tuple keeps its own reference; the caller gets a new one.
    Py_INCREF(v);
    return v;
  }
  return PyObject_GetItem(row->values, key);  // positions and slices, as a tuple has them
}

PyObject* RowIter(PyObject* self) {
  return PyObject_GetIter(reinterpret_cast<RowObject*>(self)->values);
}

PyObject* RowRepr(PyObject* self) {
  auto* row = reinterpret_cast<RowObject*>(self);
  PyObject* pairs = PyList_New(0);
  if (pairs == nullptr) return nullptr;
  PyObject* names = Names(row);
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(names); ++i) {
    PyObject* item = PyUnicode_FromFormat("%U=%R", PyTuple_GET_ITEM(names, i),
                                          PyTuple_GET_ITEM(row->values, i));
    if (item == nullptr || PyList_Append(pairs, item) < 0) {
      Py_XDECREF(item);
      Py_DECREF(pairs);
      return nullptr;
    }
    // PyList_Append took its own reference, so this one is dropped on success as well as on
    // failure.
    Py_DECREF(item);
  }
  PyObject* sep = PyUnicode_FromString(", ");
  PyObject* body = sep ? PyUnicode_Join(sep, pairs) : nullptr;
  Py_XDECREF(sep);
  Py_DECREF(pairs);
  if (body == nullptr) return nullptr;
  PyObject* out = PyUnicode_FromFormat("<Row %d: %U>", static_cast<int>(row->number), body);
  Py_DECREF(body);
  return out;
}

// Rows equal rows and tuples with the same values.
PyObject* RowCompare(PyObject* self, PyObject* other, int op) {
  // Every operator is passed on, so rows also order as tuples do. For other types NotImplemented
  // lets Python ask the other operand.
  PyObject* mine = reinterpret_cast<RowObject*>(self)->values;
  if (Py_TYPE(other) == g_rowType) return PyObject_RichCompare(mine, reinterpret_cast<RowObject*>(other)->values, op);
  if (PyTuple_Check(other)) return PyObject_RichCompare(mine, other, op);
  Py_RETURN_NOTIMPLEMENTED;
}

// As the tuple of its values hashes, since it equals that tuple.
Py_hash_t RowHash(PyObject* self) { return PyObject_Hash(reinterpret_cast<RowObject*>(self)->values); }

PyObject* RowKeys(PyObject* self, PyObject*) {
  // A fresh list, so a caller can change it without touching the shared layout.
  return PySequence_List(Names(reinterpret_cast<RowObject*>(self)));
}

PyObject* RowNumber(PyObject* self, void*) {
  return PyLong_FromLong(reinterpret_cast<RowObject*>(self)->number);
}

PyMethodDef kRowMethods[] = {
    {"keys", RowKeys, METH_NOARGS, "The field names, in order."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kRowGetSet[] = {
    {"number", RowNumber, nullptr, "The record's number, from 1.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot kRowSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(RowDealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(RowRepr)},
    {Py_tp_iter, reinterpret_cast<void*>(RowIter)},
    {Py_tp_richcompare, reinterpret_cast<void*>(RowCompare)},
    {Py_tp_hash, reinterpret_cast<void*>(RowHash)},
    {Py_tp_methods, kRowMethods},
    {Py_tp_getset, kRowGetSet},
    {Py_mp_subscript, reinterpret_cast<void*>(RowSubscript)},
    {Py_mp_length, reinterpret_cast<void*>(RowLength)},
    {Py_sq_length, reinterpret_cast<void*>(RowLength)},
    {Py_tp_doc, const_cast<char*>("One record: row[0], row['City'], row.number, row.keys().")},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE Python code cannot subclass the type, so the exact type test in
// RowCompare is enough.
PyType_Spec kRowSpec = {"tessel.Row", sizeof(RowObject), 0, Py_TPFLAGS_DEFAULT, kRowSlots};

}  // namespace

bool AddRowType(PyObject* module) {
  g_rowType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&kRowSpec));
  if (g_rowType == nullptr) return false;
  // PyModule_AddObject takes over one reference on success; the other stays with g_rowType.
  Py_INCREF(g_rowType);
  return PyModule_AddObject(module, "Row", reinterpret_cast<PyObject*>(g_rowType)) == 0;
}

PyObject* NewRow(PyObject* layout, int32_t number, PyObject* values) {
  auto* row = PyObject_New(RowObject, g_rowType);
  if (row == nullptr) {
    // The reference to values was handed over by the caller, so it is released even when no row is
    // made.
    Py_DECREF(values);
    return nullptr;
  }
  Py_INCREF(layout);
  row->layout = layout;
  row->values = values;
  row->number = number;
  return reinterpret_cast<PyObject*>(row);
}

// Names ("City", "Zip") give the index {"City": 0, "Zip": 1}. The caller keeps its reference to
// names, as PyTuple_Pack takes its own.
PyObject* NewLayout(PyObject* names) {
  PyObject* index = PyDict_New();
  if (index == nullptr) return nullptr;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(names); ++i) {
    PyObject* at = PyLong_FromSsize_t(i);
    if (at == nullptr || PyDict_SetItem(index, PyTuple_GET_ITEM(names, i), at) < 0) {
      Py_XDECREF(at);
      Py_DECREF(index);
      return nullptr;
    }
    Py_DECREF(at);
  }
  PyObject* layout = PyTuple_Pack(2, names, index);
  Py_DECREF(index);
  return layout;
}

}  // namespace tessel::python
