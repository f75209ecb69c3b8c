// tessel._tessel: the people API (tessel::Table, in process and over the
// bus) and the raw object, for Python. The package's __init__.py gives them
// their public names.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "base/codepage.hpp"
#include "base/runtime_error.hpp"
#include "tessel/tessel.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/errors/inexact_real.hpp"
#include "engine/errors/outside_text.hpp"
#include "engine/errors/refused_value.hpp"
#include "engine/search/keywords.hpp"
#include "host/path_refusal.hpp"
#include "python/row.hpp"
#include "server/interface/tessel_interface.hpp"
#include "python/values.hpp"
#include "tessel/bus_table.hpp"
#include "tessel/table.hpp"

namespace tessel::python {
namespace {

PyObject* g_error = nullptr;
PyObject* g_busError = nullptr;

// A table and the row layout of its fields.
struct PyTable {
  // `onBus`: a table of an object on the bus, whose append_many cannot
  // check a row but by appending it.
  explicit PyTable(Table t, bool onBus = false) : table(std::move(t)), path(table.path()), onBus(onBus) {
    py::tuple names(table.fields().size());
    for (size_t i = 0; i < table.fields().size(); ++i) names[i] = py::str(table.fields()[i].name);
    layout = py::reinterpret_steal<py::object>(NewLayout(names.ptr()));
    if (!layout) throw py::error_already_set();
  }

  py::object Row(const Record& r) const {
    const std::vector<Value>& values = r.values();
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(values.size()));
    if (tuple == nullptr) throw py::error_already_set();
    for (size_t i = 0; i < values.size(); ++i) {
      PyObject* v = ToPython(values[i]);
      if (v == nullptr) {
        Py_DECREF(tuple);
        throw py::error_already_set();
      }
      PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), v);
    }
    PyObject* row = NewRow(layout.ptr(), r.number(), tuple);
    if (row == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(row);
  }

  // The table's lock, taken with the GIL released while waiting (at once
  // when it is free); the GIL is held again on return. Always this lock first, then the GIL: so a long
  // read of one thread (run by WithoutGil) lets the others run, and no two
  // threads use the table at once.
  std::unique_lock<std::mutex> Lock() {
    std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {  // never wait for it holding the GIL
      py::gil_scoped_release nogil;
      lock.lock();
    }
    return lock;
  }
  // What a name no field has is told: the fields there are.
  std::string FieldsNote(std::string_view name) const {
    std::string names;
    for (const Field& f : table.fields()) names += (names.empty() ? "" : ", ") + f.name;
    return "'" + std::string(name) + "' is no field of the table; its fields are " + names;
  }

  // Closes the file; a table whose server has ended has nothing left to
  // close, which is no failure.
  void Close() {
    const auto held = Lock();
    closed = true;
    try {
      table.Close();
    } catch (const client::BusError& e) {
      if (e.name() != client::kErrorServerEnded) throw;
    }
  }

  // f, which touches no Python object, run under the lock without the GIL.
  template <typename F>
  auto WithoutGil(F&& f) {
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(mutex);
    return f();
  }

  Table table;
  std::mutex mutex;
  // The table keeps one set of records for append_many: one call at a time
  // keeps them (taken before `mutex`, the GIL released while waiting).
  std::mutex appending;
  std::thread::id appender;  // whose append_many keeps them; read and written under the GIL
  std::string path;  // for the repr, which a closed table still has
  bool onBus;
  bool closed = false;
  py::object layout;
};

// The rows of a RecordRange, one per next().
struct RowIterator {
  RowIterator(std::shared_ptr<PyTable> t, RecordRange r) : table(std::move(t)), range(std::move(r)) {}

  py::object Next() {
    const std::unique_lock<std::mutex> lock = table->Lock();
    {
      // The step reads and tests records, for as long as a find takes.
      py::gil_scoped_release nogil;
      Step();
    }
    if (it == std::default_sentinel) throw py::stop_iteration();
    return table->Row(*it);
  }

  // Takes the first step now, so that a find's refusal (a field it does not
  // have, a comparison or item it refuses) is raised by the call, as a
  // sqlite3 cursor's execute raises it; next() then gives the match found.
  // REQUIRES: the table's lock is held.
  void Start() {
    Step();
    ahead = true;
  }

  void Step() {
    if (ahead) {
      // A closed table hands out nothing more, as its range's next step says.
      if (table->closed) RaiseDbError(DbErrorCode::DatabaseNotOpen);
      ahead = false;
    } else if (!started) {
      started = true;
      it = range.begin();
    } else {
      ++it;
    }
  }

  std::shared_ptr<PyTable> table;
  RecordRange range;
  RecordRange::Iterator it;
  bool started = false;
  bool ahead = false;  // the step Start took has not been handed out
};

// kwargs or a mapping, as the API's name/value pairs; a name is viewed in
// its str (which the mapping keeps alive) or, for a str that holds no UTF-8
// of its own, in `names`.
std::vector<NamedValue> NamedValues(const py::dict& values, std::vector<std::string>& names) {
  names.reserve(values.size());
  std::vector<NamedValue> out;
  out.reserve(values.size());
  for (const auto& [k, v] : values) {
    if (!PyUnicode_Check(k.ptr())) throw py::type_error("field names are str");
    names.emplace_back();
    const std::string_view name = Utf8View(k, names.back());
    try {
      out.emplace_back(name, FromPython(v));
    } catch (const FieldError&) {
      throw;
    } catch (const Error& e) {
      // A Decimal or date out of the field types' range; a finite Decimal
      // that Currency refuses as a mismatch has more than four decimals.
      std::string reason;
      if (e.number() == static_cast<int32_t>(RuntimeErrc::kTypeMismatch) && py::hasattr(v, "is_finite")) {
        reason = py::cast<bool>(v.attr("is_finite")())
                     ? "more than four decimal places; quantize it to Decimal('0.0001') first"
                     : "no field holds a Decimal that is not a finite number";
      } else if (e.number() == static_cast<int32_t>(RuntimeErrc::kOverflow)) {
        if (PyLong_Check(v.ptr())) {
          reason = "no number field holds it exactly: it is outside currency's range, " +
                   FieldRangeText(kTypeCurrency) + ", and no double is exactly it";
        } else if (py::hasattr(v, "is_finite")) {
          reason = "outside currency's range, " + FieldRangeText(kTypeCurrency) +
                   ", which a Decimal is given as (a float goes to a double field)";
        } else {
          reason = "outside the dates a field holds, " + FieldRangeText(kTypeDate) +
                   " 23:59:59 (to the nearest second)";
        }
      }
      throw FieldError(e, std::string(name), reason);
    }
  }
  return out;
}

// A field's refusal of an int beyond currency's range, which went to the
// table as the double that is it exactly, quoting the int as given where the
// reason quotes the double ("1000000000000000 is outside ...", not
// "1e+15 ..."); nullopt when the error is no such refusal.
std::optional<FieldError> QuotingTheIntGiven(const Error& e, const py::dict& values) {
  const auto* field = dynamic_cast<const FieldError*>(&e);
  if (field == nullptr || field->reason().empty() ||
      e.number() != static_cast<int32_t>(DbErrorCode::InvalidFieldInformation)) {
    return std::nullopt;
  }
  PyObject* given = PyDict_GetItemString(values.ptr(), field->field().c_str());  // borrowed
  if (given == nullptr || !PyLong_Check(given) || PyBool_Check(given)) return std::nullopt;
  const double real = PyLong_AsDouble(given);
  if (real == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  const std::string shown = inexact_real_detail::Shortest(real) + " ";
  if (field->reason().rfind(shown, 0) != 0) return std::nullopt;
  const std::string digits = py::str(given).cast<std::string>();
  return FieldError(e, field->field(), digits + field->reason().substr(shown.size() - 1));
}

// A field's type: a FieldType, its code, or its name in any letter case
// ("text").
FieldType FieldTypeOf(py::handle type) {
  if (PyUnicode_Check(type.ptr())) {
    static PyObject* types = py::object(py::module_::import("tessel._types").attr("FieldType")).release().ptr();
    const py::object members = py::reinterpret_borrow<py::object>(types).attr("__members__");
    const py::str upper = py::reinterpret_borrow<py::str>(type).attr("upper")();
    if (!members.contains(upper)) {
      throw py::value_error("no field type is called " + py::repr(type).cast<std::string>());
    }
    return static_cast<FieldType>(members[upper].cast<int16_t>());
  }
  if (!PyLong_Check(type.ptr()) || PyBool_Check(type.ptr())) {
    throw py::type_error("a field's type is a tessel.FieldType such as tessel.TEXT, not " +
                         std::string(Py_TYPE(type.ptr())->tp_name));
  }
  int overflow = 0;
  const long long code = PyLong_AsLongLongAndOverflow(type.ptr(), &overflow);
  if (overflow != 0 || code < INT16_MIN || code > INT16_MAX) RaiseDbError(DbErrorCode::InvalidFieldType);
  return static_cast<FieldType>(code);
}

// A text field's width, as the object's 16-bit parameter; a width no such
// parameter holds is refused as the object refuses a bad width.
int16_t FieldLengthOf(py::handle length) {
  if (!PyLong_Check(length.ptr()) || PyBool_Check(length.ptr())) {
    throw py::type_error("a field's length is an int, not " + std::string(Py_TYPE(length.ptr())->tp_name));
  }
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(length.ptr(), &overflow);
  if (overflow != 0 || n < INT16_MIN || n > INT16_MAX) RaiseDbError(DbErrorCode::InvalidFieldSize);
  return static_cast<int16_t>(n);
}

std::vector<Field> FieldsOf(const py::iterable& fields) {
  std::vector<Field> out;
  for (const py::handle f : fields) {
    if (!PyTuple_Check(f.ptr()) && !PyList_Check(f.ptr())) {
      throw py::type_error("a field is (name, type) or (name, type, length), not " +
                           py::repr(f).cast<std::string>());
    }
    const py::tuple t = py::reinterpret_borrow<py::sequence>(f).cast<py::tuple>();
    if (t.size() < 2 || t.size() > 3) throw py::value_error("a field is (name, type) or (name, type, length)");
    if (!PyUnicode_Check(t[0].ptr())) throw py::type_error("a field's name is a str");
    out.push_back(Field{Utf8Of(t[0]), FieldTypeOf(t[1]),
                        t.size() == 3 ? FieldLengthOf(t[2]) : int16_t{0}});
  }
  return out;
}

py::object FieldTuple(const Field& f) {
  // Held for the process's life, as PathOf's.
  static PyObject* type = py::object(py::module_::import("tessel._types").attr("FieldType")).release().ptr();
  static PyObject* field = py::object(py::module_::import("tessel._types").attr("Field")).release().ptr();
  return py::reinterpret_borrow<py::object>(field)(
      f.name, py::reinterpret_borrow<py::object>(type)(static_cast<int16_t>(f.type)), f.length);
}

// A str or any os.PathLike naming a file, as UTF-8.
std::string PathOf(py::handle path) {
  // Held for the process's life: released after the interpreter ends, it would crash.
  static PyObject* fspath = py::object(py::module_::import("os").attr("fspath")).release().ptr();
  const py::object name = py::reinterpret_borrow<py::object>(fspath)(path);
  if (!PyUnicode_Check(name.ptr())) throw py::type_error("a path is a str or an os.PathLike of str");
  return Utf8Of(name);
}

// The tessel.Error for `e`, with its whole record (and the field, for a
// FieldError), for a caller to add to before it is raised.
py::object ErrorObject(const Error& e) {
  py::object cls = py::reinterpret_borrow<py::object>(g_error);
  std::string message = "error " + std::to_string(e.number()) + ": " + e.description();
  const auto* field = dynamic_cast<const FieldError*>(&e);
  if (field != nullptr) {
    message += " (field " + py::repr(py::str(field->field())).cast<std::string>();
    message += field->reason().empty() ? ")" : ": " + field->reason() + ")";
  }
  py::object err = cls(message);
  if (field != nullptr) err.attr("field") = field->field();
  err.attr("number") = e.number();
  err.attr("source") = e.source();
  err.attr("description") = e.description();
  err.attr("helpfile") = e.helpFile();
  err.attr("helpcontext") = e.helpContext();
  return err;
}

void RaiseError(const Error& e) { PyErr_SetObject(g_error, ErrorObject(e).ptr()); }

// Raises `err` (a tessel.Error made by ErrorObject) with `note` added.
[[noreturn]] void RaiseWithNote(py::object err, const std::string& note) {
  if (py::hasattr(err, "add_note")) err.attr("add_note")(note);  // Python 3.11 on
  PyErr_SetObject(g_error, err.ptr());
  throw py::error_already_set();
}

bool IsUnknownName(const Error& e) {
  return e.number() == static_cast<int32_t>(DbErrorCode::InvalidFieldName);
}

// A value given to a name no field has: the fields there are are noted.
// REQUIRES: the table's lock is held.
template <typename Table>
[[noreturn]] void RaiseNamingTheFields(const Table& t, const FieldError& e) {
  if (!IsUnknownName(e)) throw;
  RaiseWithNote(ErrorObject(e), t.FieldsNote(e.field()));
}

void RaiseBusError(const client::BusError& e) {
  const std::string what = e.what();
  const std::string prefix = e.name() + ": ";
  const std::string message = what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
  py::object cls = py::reinterpret_borrow<py::object>(g_busError);
  py::object err = cls(e.name(), message);
  PyErr_SetObject(g_busError, err.ptr());
}

// The error records of a file's create or open name no file: what the
// caller should know of `file` (UTF-8) for the error `e`, or nothing.
std::string FileNote(const Error& e, const std::string& file, host::PathUse use) {
  if (e.number() == static_cast<int32_t>(DbErrorCode::DatabaseAlreadyExists)) {
    return "'" + file + "' is there already: overwrite=True replaces it";
  }
  return host::PathRefusal(file, use);
}

// The raw object's text parameters: UTF-8 in, exactly or refused.
std::string In(const std::string& utf8, TextUse use) { return ExactText(utf8, use); }

void BindTable(py::module_& m) {
  // Before the table, whose signatures name it.
  py::class_<RowIterator>(m, "RowIterator",
                          "The rows of a table or of a find, one per next(), first to last.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &RowIterator::Next);

  py::class_<PyTable, std::shared_ptr<PyTable>>(
      m, "Table",
      "A database file as a sequence of rows: len(table), table[0] (the first record),\n"
      "table[-1], iteration; find() for the matches of a comparison; append() and\n"
      "update() by field name. A with block closes it.")
      .def("__repr__",
           [](PyTable& t) {
             return "<tessel.Table " + py::repr(py::str(t.path)).cast<std::string>() +
                    (t.closed ? " closed>" : ">");
           })
      .def_property_readonly("path", [](PyTable& t) { return t.WithoutGil([&] { return t.table.path(); }); },
                             "The file's name, as the object holds it.")
      .def_property_readonly("fields",
                             [](PyTable& t) {
                               py::list out;
                               const auto lock = t.Lock();
                               for (const Field& f : t.table.fields()) out.append(FieldTuple(f));
                               return out;
                             },
                             "The fields in file order, Deleted first, each a tessel.Field (name, type,\n"
                             "length).")
      .def("__len__", [](PyTable& t) { return t.WithoutGil([&] { return t.table.size(); }); },
           "The whole records in the file now, other openers' appends included.")
      .def("__getitem__",
           [](PyTable& t, int64_t index) {
             std::optional<Record> r = t.WithoutGil([&]() -> std::optional<Record> {
               const int64_t count = t.table.size();
               if (index < 0) index += count;
               if (index < 0 || index >= count) return std::nullopt;
               return t.table.Read(static_cast<int32_t>(index + 1));
             });
             if (!r) throw py::index_error("record index out of range");
             return t.Row(*r);
           })
      .def("__getitem__",
           [](PyTable& t, const py::slice& slice) {
             const auto lock = t.Lock();
             py::ssize_t start = 0, stop = 0, step = 0, length = 0;
             if (!slice.compute(t.table.size(), &start, &stop, &step, &length)) {
               throw py::error_already_set();
             }
             py::list rows;
             for (py::ssize_t i = 0; i < length; ++i, start += step) {
               rows.append(t.Row(t.table.Read(static_cast<int32_t>(start + 1))));
             }
             return rows;
           })
      .def("__getitem__",
           [](PyTable&, const py::object& key) -> py::object {
             throw py::type_error("a table is indexed by position (an int, from 0) or by a slice, not " +
                                  std::string(Py_TYPE(key.ptr())->tp_name) +
                                  "; read() takes a record number, and a row takes a field name");
           })
      .def("read",
           [](PyTable& t, int32_t number) {
             return t.Row(t.WithoutGil([&] { return t.table.Read(number); }));
           },
           py::arg("number"), "The record numbered `number` (from 1); error 210 for no such record.")
      .def("__iter__",
           [](std::shared_ptr<PyTable> t) {
             const auto lock = t->Lock();
             RecordRange r = t->table.Records();
             return RowIterator(std::move(t), std::move(r));
           })
      .def("find",
           [](std::shared_ptr<PyTable> t, const std::string& field, const std::string& comparison,
              py::handle item) {
             const Value what = FromPython(item);
             const auto lock = t->Lock();
             // Started where it stays: its iterator points into its range.
             py::object matches = py::cast(RowIterator(t, t->table.Find(field, comparison, what)));
             RowIterator& m = matches.cast<RowIterator&>();
             try {
               py::gil_scoped_release nogil;
               m.Start();
             } catch (const Error& e) {
               // The record names neither the comparison nor the field.
               if (IsUnknownName(e)) RaiseWithNote(ErrorObject(e), t->FieldsNote(field));
               if (e.number() != static_cast<int32_t>(DbErrorCode::InvalidComparisonType)) throw;
               const std::string shown = py::repr(py::str(comparison)).cast<std::string>();
               RaiseWithNote(ErrorObject(e),
                             search::RecogniseKeyword(comparison)
                                 ? shown + " compares text only, and the field " +
                                       py::repr(py::str(field)).cast<std::string>() + " is no text field"
                                 : shown + " names no comparison of a find; help(tessel.Table.find) lists them");
             }
             return matches;
           },
           py::arg("field"), py::arg("comparison"), py::arg("item"),
           "The rows whose `field` compares with `item` as `comparison` says, first to\n"
           "last, as an iterator. Comparisons (any letter case): = <> < > <= >= on every\n"
           "field; on text fields also HASLIKE (holds the item), STARTLIKE and ENDLIKE\n"
           "(begins or ends with it), STARTGREATER, STARTLESS, ENDGREATER and ENDLESS\n"
           "(its head or tail orders after or before it). Text compares with letter case\n"
           "ignored, and has no wildcards. The call finds the first match, so a field,\n"
           "comparison or item the find refuses raises here. Finds of one table may\n"
           "take turns, each giving its own matches.")
      .def("append",
           [](PyTable& t, py::kwargs values) {
             std::vector<std::string> names;
             const auto pairs = NamedValues(values, names);
             const auto lock = t.Lock();
             try {
               return t.table.Append(pairs);
             } catch (const FieldError& e) {
               if (auto quoted = QuotingTheIntGiven(e, values)) throw *quoted;
               RaiseNamingTheFields(t, e);
             }
           },
           "append(City='Paris', Age=42): appends one record and returns its number.\n"
           "Text fields not given stay empty; every other field must be given.")
      .def("append_many",
           [](PyTable& t, const py::iterable& rows) {
             if (t.appender == std::this_thread::get_id()) {
               throw py::value_error("append_many of a table while its rows are read for another "
                                     "append_many of it: the two would share their rows");
             }
             std::unique_lock<std::mutex> appending(t.appending, std::try_to_lock);
             if (!appending.owns_lock()) {
               py::gil_scoped_release nogil;
               appending.lock();
             }
             t.appender = std::this_thread::get_id();
             struct Done {
               PyTable& t;
               ~Done() { t.appender = {}; }
             } done{t};
             int64_t index = 0;
             std::vector<std::string> names;
             try {
               // Locked a row at a time: `rows` may read this table itself.
               for (const py::handle row : rows) {
                 names.clear();
                 py::dict values;
                 if (PyDict_Check(row.ptr())) {
                   values = py::reinterpret_borrow<py::dict>(row);
                 } else if (py::hasattr(row, "keys")) {
                   values = py::dict(py::reinterpret_borrow<py::object>(row));  // a Row, any mapping
                 } else {
                   throw py::type_error("append_many takes mappings of field names to values, not " +
                                        std::string(Py_TYPE(row.ptr())->tp_name));
                 }
                 try {
                   const auto pairs = NamedValues(values, names);
                   const auto lock = t.Lock();
                   t.table.Keep(pairs);
                 } catch (const Error& e) {
                   const std::optional<FieldError> quoted = QuotingTheIntGiven(e, values);
                   py::object err = ErrorObject(quoted ? *quoted : e);
                   err.attr("row") = index;
                   if (const auto* f = dynamic_cast<const FieldError*>(&e);
                       f != nullptr && IsUnknownName(e) && py::hasattr(err, "add_note")) {
                     const auto lock = t.Lock();
                     err.attr("add_note")(t.FieldsNote(f->field()));
                   }
                   RaiseWithNote(std::move(err),
                                 "in row " + std::to_string(index) + " of append_many (from 0); " +
                                     (t.onBus ? "the rows before it are appended" : "nothing was appended"));
                 }
                 ++index;
               }
             } catch (...) {
               const auto lock = t.Lock();
               t.table.DropKept();
               throw;
             }
             return t.WithoutGil([&] { return t.table.AppendKept(); });
           },
           py::arg("rows"),
           "Appends each mapping of field names to values, all or none, and returns the\n"
           "last one's number (0 for no rows). Every row is checked before the first is\n"
           "appended: a row refused (the error's `row` says which, from 0), or any\n"
           "exception while the rows are read, appends nothing. The rows wait, checked,\n"
           "until the last: past 1 MiB in a nameless temporary file in TMPDIR, so the\n"
           "memory taken stays the same for any number of rows. While they are read,\n"
           "the table does not count them.\n"
           "One append_many at a time per table: another thread's waits for it. Over\n"
           "the bus each row is appended as it is checked, so the rows before a\n"
           "refused one stay appended there.")
      .def("update",
           [](PyTable& t, int32_t number, py::kwargs values) {
             std::vector<std::string> names;
             const auto pairs = NamedValues(values, names);
             const auto lock = t.Lock();
             try {
               t.table.Update(number, pairs);
             } catch (const FieldError& e) {
               if (auto quoted = QuotingTheIntGiven(e, values)) throw *quoted;
               RaiseNamingTheFields(t, e);
             }
           },
           py::arg("number"), "update(3, Age=43): changes the fields named, all or none.")
      .def("close", [](PyTable& t) { t.Close(); },
           "Closes the file; the table and its iterators can do nothing more. Closing\n"
           "again does nothing.")
      .def_property_readonly("closed", [](PyTable& t) { return t.closed; },
                             "Whether close() has run (or the with block has ended).")
      .def("__enter__", [](std::shared_ptr<PyTable> t) { return t; })
      .def("__exit__", [](PyTable& t, py::args) {
        t.Close();
        return false;
      });

  m.def("create",
        [](py::handle path, const py::iterable& fields, bool overwrite) {
          const std::vector<Field> defs = FieldsOf(fields);
          const std::string file = PathOf(path);
          try {
            return std::make_shared<PyTable>(Table::Create(
                file, defs, overwrite ? Table::Overwrite::kReplace : Table::Overwrite::kRefuse));
          } catch (const Error& e) {
            const std::string note = FileNote(e, file, host::PathUse::kCreate);
            if (note.empty()) throw;
            RaiseWithNote(ErrorObject(e), note);
          }
        },
        py::arg("path"), py::arg("fields"), py::arg("overwrite") = false,
        "Makes the file with these fields (and Deleted first) and opens it; a file\n"
        "that is there is refused (error 160) unless overwrite=True replaces it.");
  m.def("open",
        [](py::handle path, bool readonly) {
          const std::string file = PathOf(path);
          try {
            return std::make_shared<PyTable>(
                Table::Open(file, readonly ? Table::Access::kReadOnly : Table::Access::kReadWrite));
          } catch (const Error& e) {
            const std::string note =
                FileNote(e, file, readonly ? host::PathUse::kRead : host::PathUse::kWrite);
            if (note.empty()) throw;
            RaiseWithNote(ErrorObject(e), note);
          }
        },
        py::arg("path"), py::arg("readonly") = false,
        "Opens an existing file; readonly=True asks for read access alone, and every\n"
        "append or update then fails with error 70.");
  m.def("bus_create",
        [](py::handle path, const py::iterable& fields, bool overwrite,
           const std::string& classId) {
          const std::vector<Field> defs = FieldsOf(fields);
          return std::make_shared<PyTable>(
              client::CreateTable(PathOf(path), defs,
                                  overwrite ? Table::Overwrite::kReplace : Table::Overwrite::kRefuse, classId),
              /*onBus=*/true);
        },
        py::arg("path"), py::arg("fields"), py::arg("overwrite") = false,
        py::arg("class_id") = std::string(client::kDefaultClass));
  m.def("bus_open",
        [](py::handle path, const std::string& classId) {
          return std::make_shared<PyTable>(client::OpenTable(PathOf(path), classId), /*onBus=*/true);
        },
        py::arg("path"), py::arg("class_id") = std::string(client::kDefaultClass));
  // The programmatic identifier of the class, as the C++ tables take it.
  m.attr("DEFAULT_CLASS") = std::string(client::kDefaultClass);
}

// The class's help: each member of the member table with its parameters
// and help string.
std::string ObjectHelp() {
  std::string help =
      "The tessel object itself, member by member, as automation clients drive it.\n"
      "Text is UTF-8, converted exactly to the object's code page or refused;\n"
      "FieldName answers the stored name with its fill. Members:\n";
  for (const dispatch::MemberDesc& member : server::TesselMembers()) {
    std::string name(member.name);
    if (member.kind == dispatch::InvokeKind::kPropertyGet) name = "get_" + name;
    if (member.kind == dispatch::InvokeKind::kPropertyPut) name = "put_" + name;
    std::string params;
    for (const dispatch::ParamDesc& p : member.params) {
      params += (params.empty() ? "" : ", ") + std::string(p.name);
    }
    help += "\n  " + name + "(" + params + ")";
    if (!member.helpString.empty()) help += ": " + Cp1252ToUtf8(member.helpString);
  }
  return help;
}

// Every member of the object under its own name, with the interface's
// types; text is UTF-8 here and code page 1252 inside, converted exactly.
void BindObject(py::module_& m) {
  static const std::string help = ObjectHelp();
  py::class_<Tessel>(m, "Tessel", help.c_str())
      .def(py::init<>())
      .def("StartCreate", &Tessel::StartCreate)
      .def("AddField",
           [](Tessel& db, const std::string& name, int16_t type, int16_t length) {
             std::string n = In(name, TextUse::kFieldName);
             db.AddField(n, type, length);
           },
           py::arg("sFieldName"), py::arg("nFieldType"), py::arg("nFieldLen"))
      .def("CreateDataBase",
           [](Tessel& db, const std::string& file, int16_t overwrite) {
             std::string f = In(file, TextUse::kFileName);
             db.CreateDataBase(f, overwrite);
           },
           py::arg("sWhatFile"), py::arg("nOverWrite"))
      .def("OpenDataBase",
           [](Tessel& db, const std::string& file) {
             std::string f = In(file, TextUse::kFileName);
             db.OpenDataBase(f);
           },
           py::arg("sWhatFile"))
      .def("CloseDataBase", &Tessel::CloseDataBase)
      .def("DatabaseName", [](Tessel& db) { return Cp1252ToUtf8(db.DatabaseName()); })
      .def("FieldCount", &Tessel::FieldCount)
      .def("FieldName", [](Tessel& db, int16_t i) { return Cp1252ToUtf8(db.FieldName(i)); },
           py::arg("Index"))
      .def("FieldType", [](Tessel& db, int16_t i) { return db.FieldType(i); }, py::arg("Index"))
      .def("FieldLength", [](Tessel& db, int16_t i) { return db.FieldLength(i); }, py::arg("Index"))
      .def("get_RecordCount", &Tessel::get_RecordCount)
      .def("get_Field",
           [](Tessel& db, py::handle whatfield) {
             return VariantToPython(db.get_Field(VariantFromPython(whatfield)));
           },
           py::arg("whatfield"))
      .def("put_Field",
           [](Tessel& db, py::handle whatfield, py::handle value) {
             Variant v = VariantFromPython(value);
             db.put_Field(VariantFromPython(whatfield), v);
           },
           py::arg("whatfield"), py::arg("NewValue"))
      .def("AddNew", &Tessel::AddNew)
      .def("Update", &Tessel::Update)
      .def("MoveFirst", &Tessel::MoveFirst)
      .def("MoveLast", &Tessel::MoveLast)
      .def("MoveNext", &Tessel::MoveNext)
      .def("MovePrevious", &Tessel::MovePrevious)
      .def("get_Record", &Tessel::get_Record)
      .def("put_Record", [](Tessel& db, int32_t n) { db.put_Record(n); }, py::arg("NewValue"))
      .def("get_BOF", &Tessel::get_BOF)
      .def("get_EOF", &Tessel::get_EOF)
      .def("FindFirst",
           [](Tessel& db, const std::string& field, const std::string& comparison, py::handle item) {
             std::string f = In(field, TextUse::kFieldName);
             std::string c = In(comparison, TextUse::kComparison);
             Variant v = VariantFromPython(item);
             db.FindFirst(f, c, v);
           },
           py::arg("FieldName"), py::arg("Comparison"), py::arg("SearchItem"))
      .def("FindLast",
           [](Tessel& db, const std::string& field, const std::string& comparison, py::handle item) {
             std::string f = In(field, TextUse::kFieldName);
             std::string c = In(comparison, TextUse::kComparison);
             Variant v = VariantFromPython(item);
             return db.FindLast(f, c, v);
           },
           py::arg("FieldName"), py::arg("Comparison"), py::arg("SearchItem"))
      .def("FindNext", &Tessel::FindNext)
      .def("FindPrevious", &Tessel::FindPrevious)
      .def("get_NoMatch", &Tessel::get_NoMatch)
      // The properties, as the bus client's proxy has them too.
      .def_property_readonly("BOF", &Tessel::get_BOF)
      .def_property_readonly("EOF", &Tessel::get_EOF)
      .def_property_readonly("RecordCount", &Tessel::get_RecordCount)
      .def_property_readonly("NoMatch", &Tessel::get_NoMatch)
      .def_property("Record", &Tessel::get_Record,
                    [](Tessel& db, int32_t n) { db.put_Record(n); });
}

}  // namespace
}  // namespace tessel::python

PYBIND11_MODULE(_tessel, m) {
  using namespace tessel;
  using namespace tessel::python;
  m.doc() = "The Tessel engine in process: tables, rows and the raw object.";
  InitValues();
  if (!AddRowType(m.ptr())) throw py::error_already_set();
  py::object errors = py::module_::import("tessel._errors");
  g_error = py::object(errors.attr("Error")).release().ptr();
  g_busError = py::object(errors.attr("BusError")).release().ptr();
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Error& e) {
      RaiseError(e);
    } catch (const client::BusError& e) {
      RaiseBusError(e);
    }
  });
  BindTable(m);
  BindObject(m);
}
