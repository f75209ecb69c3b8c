/*
 * Converts field values and variants to Python objects and back. InitValues must run first,
 * because the date code needs the datetime C API pointer and the currency code needs the Decimal
 * class it stores. ToPython picks the Python type from the alternative a Value holds, and
 * FromPython picks the alternative from the Python type. The Variant functions settle empty values
 * and booleans themselves and send other types through that pair. ToPython reports Python failures
 * as null with an error set, whereas FromPython throws.
 */
#include "python/values.hpp"

#include <datetime.h>

#include <charconv>
#include <chrono>
#include <cmath>

#include "api/convert.hpp"
#include "base/runtime_error.hpp"
#include "base/codepage.hpp"
#include "engine/errors/outside_text.hpp"

namespace tessel::python {
namespace {

using namespace std::chrono;

// A strong reference to decimal.Decimal, held from InitValues on.
PyObject* g_decimal = nullptr;

PyObject* DateToPython(Date d) {
  const sys_seconds t = d.ToTime();
  // Floor, not truncation, keeps the time of day non-negative before 1970: one second before the
  // epoch is 1969-12-31 23:59:59.
  const auto day = floor<days>(t);
  const year_month_day ymd(day);
  const hh_mm_ss<seconds> time(t - day);
  return PyDateTime_FromDateAndTime(static_cast<int>(ymd.year()),
                                    static_cast<int>(static_cast<unsigned>(ymd.month())),
                                    static_cast<int>(static_cast<unsigned>(ymd.day())),
                                    static_cast<int>(time.hours().count()),
                                    static_cast<int>(time.minutes().count()),
                                    static_cast<int>(time.seconds().count()), 0);
}

// To the nearest second: the stored date keeps whole seconds.
Date DateFromPython(PyObject* o) {
  // Tested first because a datetime is also a date; the plain date branch would drop its time.
  if (PyDateTime_Check(o)) {
    if (reinterpret_cast<PyDateTime_DateTime*>(o)->hastzinfo &&
        PyDateTime_DATE_GET_TZINFO(o) != Py_None) {
      throw py::type_error("a date field holds no time zone: give a naive datetime");
    }
    const sys_days day = year{PyDateTime_GET_YEAR(o)} /
                         month{static_cast<unsigned>(PyDateTime_GET_MONTH(o))} /
                         static_cast<unsigned>(PyDateTime_GET_DAY(o));
    const int micro = PyDateTime_DATE_GET_MICROSECOND(o);
    // Rounding up may give 60 seconds, which the chrono sum carries onward: 23:59:59.5 on 31
    // December becomes midnight on 1 January.
    const sys_seconds t = day + hours{PyDateTime_DATE_GET_HOUR(o)} +
                          minutes{PyDateTime_DATE_GET_MINUTE(o)} +
                          seconds{PyDateTime_DATE_GET_SECOND(o) + (micro >= 500000 ? 1 : 0)};
    return Date::FromTime(t);
  }
  return Date::FromDay(year{PyDateTime_GET_YEAR(o)} /
                       month{static_cast<unsigned>(PyDateTime_GET_MONTH(o))} /
                       static_cast<unsigned>(PyDateTime_GET_DAY(o)));
}

// The double nearest the shortest decimal that reads back as this single:
// 105.4f shows as 105.4, not as the binary value's 105.4000015258789.
double SingleAsDouble(float v) {
  // Infinities and NaN have no decimal digits to shorten, so they are widened directly.
  if (!std::isfinite(v)) return v;
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  double d = 0;
  std::from_chars(buffer, end, d);
  return d;
}

// Passing text instead of a double keeps the decimal digits exact.
PyObject* CurrencyToPython(Currency c) {
  return PyObject_CallFunction(g_decimal, "s", c.ToString().c_str());
}

// Decimal("1E+3") reaches the parser as "1000".
Currency CurrencyFromPython(py::handle d) {
  // Fixed-point text: no exponent, every digit the Decimal holds.
  return Currency::Parse(py::str(py::str("{:f}").attr("format")(d)).cast<std::string>());
}

// Takes the narrowest kind that fits: 7 becomes int16_t, 40000 int32_t, and 3000000000 a Currency.
Value IntFromPython(py::handle o) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(o.ptr(), &overflow);
  // -1 is also a legitimate value, so only a pending Python error marks failure.
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow == 0) {
    if (v >= INT16_MIN && v <= INT16_MAX) return static_cast<int16_t>(v);
    if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
    // Currency counts ten-thousandths. Dividing the limits first keeps v * 10000 from overflowing:
    // the largest v accepted is 922337203685477.
    if (v >= INT64_MIN / 10000 && v <= INT64_MAX / 10000) return Currency::FromScaled(v * 10000);
  }
  // Beyond currency's range an int is the double that holds it exactly (a
  // double field stores 10**15 as it is; the other fields refuse it as
  // beyond their range); one a double would round is refused here.
  const double d = PyLong_AsDouble(o.ptr());
  if (d == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();  // beyond every double
    RaiseRuntimeError(RuntimeErrc::kOverflow);
  }
  // Going back to a Python int allows an exact comparison at any size. 2**53 + 1 comes back as
  // 2**53 and is refused, while 2**100 comes back unchanged and passes.
  const py::object back = py::reinterpret_steal<py::object>(PyLong_FromDouble(d));
  if (!back) throw py::error_already_set();
  const int same = PyObject_RichCompareBool(back.ptr(), o.ptr(), Py_EQ);
  if (same < 0) throw py::error_already_set();
  if (same == 1) return d;
  RaiseRuntimeError(RuntimeErrc::kOverflow);
}

}  // namespace

void InitValues() {
  // The macro fills a pointer private to this source file, so an import done elsewhere would not
  // serve the date macros here.
  PyDateTime_IMPORT;
  if (PyDateTimeAPI == nullptr) throw py::error_already_set();
  g_decimal = py::object(py::module_::import("decimal").attr("Decimal")).release().ptr();
}

// The view points either into the UTF-8 copy cached in the str or into spill, so both must outlive
// it. Spill is left untouched when the cached copy is used.
std::string_view Utf8View(py::handle text, std::string& spill) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (utf8 != nullptr) return std::string_view(utf8, static_cast<size_t>(size));
  PyErr_Clear();  // a lone surrogate: kept as its bytes below
  spill = Utf8Of(text);
  return spill;
}

std::string Utf8Of(py::handle text) {
  // With surrogatepass a lone U+D800 becomes the bytes ED A0 80 instead of raising an error.
  PyObject* bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass");
  if (bytes == nullptr) throw py::error_already_set();
  std::string out(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
  Py_DECREF(bytes);
  return out;
}

PyObject* ToPython(const Value& value) {
  // The case numbers follow the order of alternatives in Value; reordering them there makes
  // std::get throw here.
  switch (value.index()) {
    case 0: return PyLong_FromLong(std::get<int16_t>(value));
    case 1: return PyLong_FromLong(std::get<int32_t>(value));
    case 2: return PyFloat_FromDouble(SingleAsDouble(std::get<float>(value)));
    case 3: return PyFloat_FromDouble(std::get<double>(value));
    case 4: return CurrencyToPython(std::get<Currency>(value));
    case 5: return DateToPython(std::get<Date>(value));
    default: {
      const std::string& s = std::get<std::string>(value);
      // Strict decoding rejects encoded surrogates too, giving null with UnicodeDecodeError.
      return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "strict");
    }
  }
}

Value FromPython(py::handle o) {
  PyObject* p = o.ptr();
  if (PyUnicode_Check(p)) {
    std::string spill;
    const std::string_view utf8 = Utf8View(o, spill);
    // An empty spill means the view borrows from the str, so its bytes are copied; otherwise the
    // spilled string is moved out.
    return spill.empty() ? std::string(utf8) : std::move(spill);
  }
  // Must precede the int test, since Python's bool is a subclass of int.
  if (PyBool_Check(p)) throw py::type_error("a field holds no truth value: give 0 or 1");
  if (PyLong_Check(p)) return IntFromPython(o);
  if (PyFloat_Check(p)) return PyFloat_AS_DOUBLE(p);
  if (PyObject_IsInstance(p, g_decimal) == 1) return CurrencyFromPython(o);
  if (PyDate_Check(p)) return DateFromPython(p);
  if (p == Py_None) throw py::type_error("no field holds None: leave the field out for its empty value");
  throw py::type_error(std::string("no field holds a ") + Py_TYPE(p)->tp_name);
}

py::object VariantToPython(const Variant& v) {
  switch (v.type()) {
    case VarType::kEmpty:
    case VarType::kNull: return py::none();
    case VarType::kBool: return py::bool_(v.boolean() != 0);
    // Variant text is in code page 1252, unlike the UTF-8 strings in a Value, so it is converted
    // before Python sees it.
    case VarType::kText: return py::str(Cp1252ToUtf8(v.text()));
    default: return py::reinterpret_steal<py::object>(ToPython(api::FromVariant(v)));
  }
}

Variant VariantFromPython(py::handle o) {
  // None and booleans are taken here because FromPython refuses both.
  if (o.is_none()) return Variant();
  if (PyBool_Check(o.ptr())) return Variant(o.ptr() == Py_True);
  return api::ToVariant(FromPython(o));
}

}  // namespace tessel::python
