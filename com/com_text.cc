/*
 * Copies values between COM's types and the server's own: FromBstr and FromVariant inward, ToBstr
 * and ToVariant outward. The variant functions call the text ones for strings, so exceptions such
 * as TextRefused and std::bad_alloc pass through them. Inward, a private copy of the VARIANT is
 * read and then freed; outward, the caller must clear the filled VARIANT.
 */
#include "com/com_text.hpp"

#include <new>

#include "base/codepage.hpp"

namespace tessel::com {

std::string FromBstr(BSTR text) {
  // Automation treats a null BSTR as empty text.
  if (text == nullptr) return {};
  const std::u16string_view wide(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
  TextRefusal why;
  std::optional<std::string> out = Utf16ToCp1252Exact(wide, &why);
  if (!out) throw TextRefused(why);
  return std::move(*out);
}

BSTR ToBstr(const std::string& text) {
  std::u16string wide;
  AppendCp1252AsUtf16(text, wide);
  BSTR out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                               static_cast<UINT>(wide.size()));
  if (out == nullptr) throw std::bad_alloc();
  return out;
}

std::optional<Variant> FromVariant(const VARIANT& in) {
  VARIANT v;
  // VariantCopyInd clears its destination first, so v must be initialized.
  VariantInit(&v);
  // Reads through a reference and copies, so `in` is never changed.
  if (FAILED(VariantCopyInd(&v, const_cast<VARIANT*>(&in)))) return std::nullopt;
  // Stays nullopt unless a case fills it, so an unsupported subtype and a failed conversion both
  // leave by the shared cleanup below.
  std::optional<Variant> out;
  switch (V_VT(&v)) {
    case VT_EMPTY:
      out = Variant::Empty();
      break;
    case VT_NULL:
      out = Variant::Null();
      break;
    case VT_I2:
      out = Variant(static_cast<int16_t>(V_I2(&v)));
      break;
    case VT_I4:
      out = Variant(static_cast<int32_t>(V_I4(&v)));
      break;
    case VT_R4:
      out = Variant(V_R4(&v));
      break;
    case VT_R8:
      out = Variant(V_R8(&v));
      break;
    case VT_CY:
      // The raw 64-bit integer counts ten-thousandths and passes unscaled: 1.5 is 15000.
      out = Variant::Currency(V_CY(&v).int64);
      break;
    case VT_DATE:
      out = Variant::Date(V_DATE(&v));
      break;
    case VT_BSTR:
      try {
        out = Variant(FromBstr(V_BSTR(&v)));
      } catch (...) {
        // The copy owns its BSTR, which must be freed before the exception leaves.
        VariantClear(&v);
        throw;
      }
      break;
    case VT_BOOL:
      out = Variant::Bool(V_BOOL(&v) != VARIANT_FALSE);
      break;
    case VT_UI1:
      // Both 8-bit types fit a signed 16-bit integer, so 255 stays 255.
      out = Variant(static_cast<int16_t>(V_UI1(&v)));
      break;
    case VT_I1:
      out = Variant(static_cast<int16_t>(V_I1(&v)));
      break;
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_DECIMAL: {
      // Wider or unsigned numbers: a 32-bit integer when the value is one,
      // otherwise a double. Narrowed here rather than by the platform, whose
      // conversion to a 32-bit integer wraps on some hosts instead of
      // failing.
      VARIANT real;
      VariantInit(&real);
      if (SUCCEEDED(VariantChangeType(&real, &v, 0, VT_R8))) {
        const double d = V_R8(&real);
        // A decimal may have a fraction, so it always becomes a double. The other types are whole:
        // VT_UI2 40000 becomes a 32-bit integer, while VT_UI4 3000000000 is out of range and
        // becomes a double.
        if (V_VT(&v) != VT_DECIMAL && d >= -2147483648.0 && d <= 2147483647.0) {
          out = Variant(static_cast<int32_t>(d));
        } else {
          out = Variant(d);
        }
      }
      break;
    }
    default:
      break;  // objects, arrays, errors: no counterpart
  }
  VariantClear(&v);
  return out;
}

void ToVariant(const Variant& v, VARIANT* out) {
  VariantInit(out);
  switch (v.type()) {
    case VarType::kEmpty:
      break;
    case VarType::kNull:
      V_VT(out) = VT_NULL;
      break;
    case VarType::kI2:
      V_VT(out) = VT_I2;
      V_I2(out) = v.i2();
      break;
    case VarType::kI4:
      V_VT(out) = VT_I4;
      V_I4(out) = v.i4();
      break;
    case VarType::kR4:
      V_VT(out) = VT_R4;
      V_R4(out) = v.r4();
      break;
    case VarType::kR8:
      V_VT(out) = VT_R8;
      V_R8(out) = v.r8();
      break;
    case VarType::kCy:
      V_VT(out) = VT_CY;
      V_CY(out).int64 = v.cy();
      break;
    case VarType::kDate:
      V_VT(out) = VT_DATE;
      V_DATE(out) = v.date();
      break;
    case VarType::kText:
      // The type is set only after ToBstr succeeds; if it throws, `out` is still VT_EMPTY and
      // harmless to clear.
      V_BSTR(out) = ToBstr(v.text());
      V_VT(out) = VT_BSTR;
      break;
    case VarType::kBool:
      V_VT(out) = VT_BOOL;
      V_BOOL(out) = v.boolean() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
  }
}

}  // namespace tessel::com
