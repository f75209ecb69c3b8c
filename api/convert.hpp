// Values between the API's types and the object's variant. Only the
// representation changes here: conversions between kinds of value are the
// object's own, when it assigns a value to a field.
#pragma once

#include <string>

#include "automation/variant/variant.hpp"
#include "tessel/value.hpp"

namespace tessel::api {

// A field value or a search item. Text is converted exactly to code page
// 1252, or refused as no field can hold it (310).
Variant ToVariant(const Value& value);
// A field's value as the object holds it: text loses the spaces that fill
// its width (the file cannot tell them from spaces of the value) and
// becomes UTF-8; a truth value is the 16-bit integer -1 or 0.
Value FromVariant(const Variant& value);

}  // namespace tessel::api
