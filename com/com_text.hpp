// Values crossing the COM boundary. Text is UTF-16 (BSTR) outside and code
// page 1252 inside, converted exactly: a character the code page lacks, or a
// lone surrogate, is refused (TextRefused), never replaced. A BSTR is
// counted, so a zero byte crosses intact both ways. Variants
// convert subtype for subtype; the few automation subtypes the system has no
// counterpart for are narrowed to one it has, or refused.
#pragma once

#include <oaidl.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "base/codepage.hpp"
#include "automation/variant/variant.hpp"

namespace tessel::com {

// A client's text that code page 1252 cannot hold.
class TextRefused : public std::runtime_error {
 public:
  explicit TextRefused(const TextRefusal& why)
      : std::runtime_error("text " + DescribeRefusal(why, /*utf16=*/true)), why_(why) {}
  const TextRefusal& why() const noexcept { return why_; }

 private:
  TextRefusal why_;
};

// Throws TextRefused for text the code page cannot hold.
std::string FromBstr(BSTR text);
// A new BSTR the caller owns; throws std::bad_alloc when none can be made.
BSTR ToBstr(const std::string& text);

// nullopt for a subtype the system cannot take (objects, arrays, errors);
// TextRefused for a text the code page cannot hold. A by-reference VARIANT
// is read through its reference.
std::optional<Variant> FromVariant(const VARIANT& v);
// Fills `out`, which must hold no value that needs freeing.
void ToVariant(const Variant& v, VARIANT* out);

}  // namespace tessel::com
