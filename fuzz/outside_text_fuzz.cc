// Any bytes as outside text, read as UTF-8 and as UTF-16: converted exactly
// or refused. An accepted text comes back byte for byte; a refused one names
// the first character that cannot be held, and everything before it converts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tessel/error.hpp"
#include "base/codepage.hpp"
#include "engine/errors/outside_text.hpp"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string utf8(reinterpret_cast<const char*>(data), size);
  tessel::TextRefusal why;
  if (auto text = tessel::Utf8ToCp1252Exact(utf8, &why)) {
    Require(tessel::Cp1252ToUtf8(*text) == utf8);
  } else {
    Require(why.offset < size);
    Require(tessel::Utf8ToCp1252Exact(utf8.substr(0, why.offset)).has_value());
    try {
      tessel::ExactText(utf8, tessel::TextUse::kValue);
      Require(false);
    } catch (const tessel::Error& e) {
      Require(e.number() == 310);
    }
  }

  std::u16string utf16(size / 2, u'\0');
  for (size_t i = 0; i < utf16.size(); ++i)
    utf16[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  if (auto text = tessel::Utf16ToCp1252Exact(utf16, &why)) {
    std::u16string back;
    tessel::AppendCp1252AsUtf16(*text, back);
    Require(back == utf16);
  } else {
    Require(why.offset < utf16.size());
    Require(tessel::Utf16ToCp1252Exact(utf16.substr(0, why.offset)).has_value());
  }
  return 0;
}
