// Values crossing the COM boundary. Text is UTF-16 (BSTR) outside and code
// page 1252 inside; a character the code page lacks becomes "?". Variants
// convert subtype for subtype; the few automation subtypes the system has no
// counterpart for are narrowed to one it has, or refused.
#pragma once

#include <oaidl.h>

#include <optional>
#include <string>

#include "automation/variant/variant.hpp"

namespace tessel::com {

std::string FromBstr(BSTR text);
// A new BSTR the caller owns; throws std::bad_alloc when none can be made.
BSTR ToBstr(const std::string& text);

// nullopt for a subtype the system cannot take (objects, arrays, errors).
// A by-reference VARIANT is read through its reference.
std::optional<Variant> FromVariant(const VARIANT& v);
// Fills `out`, which must hold no value that needs freeing.
void ToVariant(const Variant& v, VARIANT* out);

}  // namespace tessel::com
