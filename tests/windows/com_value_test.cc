// The values and errors crossing the COM boundary, in process, under Wine:
//   com_value_test.exe
// The last line is "<n> passed, <m> failed"; the exit code is 0 only when
// nothing failed.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "com/com_error.hpp"
#include "com/com_ids.hpp"
#include "com/com_text.hpp"

namespace {

using tessel::Variant;
using tessel::VarType;

// Both counters are shared by the four test functions that main calls in turn. A check that is
// skipped, for instance by an early continue, counts in neither, so a smaller passed total can be
// the only sign of it.
int passed = 0;
int failed = 0;

// Records a result and carries on: a failed check never stops the test, so callers must guard
// whatever they dereference next.
void Check(bool ok, const std::string& what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL %s\n", what.c_str());
  }
}

void TestText() {
  BSTR b = SysAllocString(L"Ko\u00dfe \u20ac");
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and the letter e is one.
  Check(tessel::com::FromBstr(b) == "Ko\xDF" "e \x80", "code page 1252 characters, the euro sign included");
  SysFreeString(b);
  // A character outside the code page is refused, never replaced, also when
  // UTF-16 needs two units for it; so is a lone surrogate. A variant holding
  // such a text is refused the same way.
  struct Row { const char* what; std::wstring text; char32_t cp; size_t offset; };
  // Each row gives the first refused character and its zero-based offset; the Cyrillic text has
  // nothing but refused characters and still reports offset 0. The emoji's two units combine to
  // one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate has no code point,
  // so kMalformedText stands in its place.
  const Row rows[] = {
      {"Polish", L"\u0141ukasz", 0x0141, 0},
      {"Turkish", L"Y\u0131lmaz", 0x0131, 1},
      {"Cyrillic", L"\u041C\u043E\u0441\u043A\u0432\u0430", 0x041C, 0},
      {"CJK", L"ab\u65E5\u672C", 0x65E5, 2},
      {"an emoji", std::wstring{L'a', 0xD83D, 0xDE00}, 0x1F600, 1},
      {"a lone low surrogate", std::wstring{L'a', L'b', 0xDC00}, tessel::kMalformedText, 2},
      {"a lone high surrogate", std::wstring{0xD83D, L'b'}, tessel::kMalformedText, 0},
  };
  for (const Row& r : rows) {
    // The explicit length lets unpaired surrogates through as they are.
    b = SysAllocStringLen(r.text.data(), static_cast<UINT>(r.text.size()));
    try {
      // The result is dropped: reaching the next line at all means that nothing was thrown, which
      // is the failure.
      tessel::com::FromBstr(b);
      Check(false, std::string(r.what) + " is refused");
    } catch (const tessel::com::TextRefused& e) {
      Check(e.why().codePoint == r.cp && e.why().offset == r.offset,
            std::string(r.what) + ": the refused character and where");
    }
    // The variant only borrows b. It is never cleared, because the SysFreeString below frees the
    // text and VariantClear would free it a second time.
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = b;
    bool refused = false;
    try {
      tessel::com::FromVariant(v);
    } catch (const tessel::com::TextRefused&) {
      refused = true;
    }
    Check(refused, std::string(r.what) + " in a variant is refused");
    SysFreeString(b);
  }
  Check(tessel::com::FromBstr(nullptr).empty(), "a null text is empty");
  // There is no terminator here, so the length 3 has to be passed along; the expected std::string
  // needs its count too, or it would end at the zero.
  const wchar_t zero[] = {L'a', 0, L'b'};
  b = SysAllocStringLen(zero, 3);
  Check(tessel::com::FromBstr(b) == std::string("a\0b", 3), "a zero unit crosses intact");
  SysFreeString(b);

  std::string all;
  // The counter is an int because a char could never reach 256.
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  b = tessel::com::ToBstr(all);
  Check(SysStringLen(b) == 256, "one UTF-16 unit per byte");
  // This includes the bytes to which code page 1252 assigns no character, such as 0x81: they too
  // must widen to something that narrows back to the same byte.
  Check(tessel::com::FromBstr(b) == all, "every byte survives the round trip");
  Check(b[0x80] == 0x20AC && b[0xE9] == 0xE9, "the euro sign and e acute widen as the code page says");
  SysFreeString(b);
}

// Fills a native variant for each row, converts it, and compares subtype and value. Subtypes
// without a counterpart must yield an empty optional, not an exception as refused text does.
void TestFromVariant() {
  struct Row {
    const char* what;
    VARTYPE vt;
    // A lambda without captures converts to this plain function pointer, so each row can write its
    // own union member.
    void (*fill)(VARIANT&);
    VarType want;  // kEmpty with `refused` for no counterpart
    bool refused;
    // Compared through ToR8, so one column serves every subtype; True reads as -1.
    double value;
  };
  // Values widen to a signed subtype that holds them: 40000 is above 32767 and becomes kI4,
  // 4000000000 is above 2147483647 and becomes kR8, while a 64-bit -12 fits kI4.
  const Row rows[] = {
      {"byte", VT_UI1, [](VARIANT& v) { V_UI1(&v) = 200; }, VarType::kI2, false, 200},
      {"signed byte", VT_I1, [](VARIANT& v) { V_I1(&v) = -5; }, VarType::kI2, false, -5},
      {"unsigned 16-bit", VT_UI2, [](VARIANT& v) { V_UI2(&v) = 40000; }, VarType::kI4, false, 40000},
      {"unsigned 32-bit beyond 32-bit", VT_UI4, [](VARIANT& v) { V_UI4(&v) = 4000000000u; }, VarType::kR8,
       false, 4e9},
      {"64-bit that fits", VT_I8, [](VARIANT& v) { V_I8(&v) = -12; }, VarType::kI4, false, -12},
      {"decimal", VT_DECIMAL, [](VARIANT& v) { VarDecFromR8(1.5, &V_DECIMAL(&v)); }, VarType::kR8, false, 1.5},
      {"truth value", VT_BOOL, [](VARIANT& v) { V_BOOL(&v) = VARIANT_TRUE; }, VarType::kBool, false, -1},
      {"error", VT_ERROR, [](VARIANT& v) { V_ERROR(&v) = DISP_E_PARAMNOTFOUND; }, VarType::kEmpty, true, 0},
      {"object", VT_DISPATCH, [](VARIANT& v) { V_DISPATCH(&v) = nullptr; }, VarType::kEmpty, true, 0},
  };
  for (const Row& r : rows) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = r.vt;
    r.fill(v);
    // A DECIMAL covers the whole VARIANT, and its reserved first word shares storage with the tag.
    if (r.vt == VT_DECIMAL) V_VT(&v) = VT_DECIMAL;  // filling the decimal overwrote the tag
    const std::optional<Variant> got = tessel::com::FromVariant(v);
    if (r.refused) {
      Check(!got.has_value(), std::string(r.what) + " is refused");
      // Skipping VariantClear leaks nothing: the refused rows hold an error code and a null object
      // pointer.
      continue;
    }
    Check(got && got->type() == r.want, std::string(r.what) + ": subtype");
    Check(got && got->ToR8() == r.value, std::string(r.what) + ": value");
    VariantClear(&v);
  }

  // Through references: a variable passed by reference, and a reference to
  // a variant holding text; neither is changed.
  VARIANT inner, ref;
  VariantInit(&inner);
  V_VT(&inner) = VT_BSTR;
  V_BSTR(&inner) = SysAllocString(L"Oslo");
  // The reference owns nothing, so only inner is cleared afterwards.
  V_VT(&ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ref) = &inner;
  std::optional<Variant> got = tessel::com::FromVariant(ref);
  Check(got && got->isText() && got->text() == "Oslo", "a reference to a variant is read through");
  Check(V_VT(&inner) == VT_BSTR && std::wstring(V_BSTR(&inner)) == L"Oslo", "the referenced variant is unchanged");
  VariantClear(&inner);
  short i2 = 7;
  V_VT(&ref) = VT_BYREF | VT_I2;
  V_I2REF(&ref) = &i2;
  got = tessel::com::FromVariant(ref);
  Check(got && got->type() == VarType::kI2 && got->i2() == 7, "a reference to an integer is read through");
}

// Sends each value out and back, so a row passes only if ToVariant picks the right tag and
// FromVariant restores an equal Variant.
void TestToVariant() {
  const struct {
    const char* what;
    Variant in;
    VARTYPE vt;
  } rows[] = {
      {"empty", Variant::Empty(), VT_EMPTY},
      {"null", Variant::Null(), VT_NULL},
      {"16-bit", Variant(int16_t{-3}), VT_I2},
      {"32-bit", Variant(int32_t{70000}), VT_I4},
      {"single", Variant(0.5f), VT_R4},
      {"double", Variant(1e300), VT_R8},
      {"currency", Variant::Currency(12345), VT_CY},
      {"date", Variant::Date(2.25), VT_DATE},
      {"text", Variant("Z\xFCrich"), VT_BSTR},
      {"truth value", Variant::Bool(true), VT_BOOL},
  };
  for (const auto& r : rows) {
    VARIANT v;
    // v goes in uninitialised: ToVariant is relied on to treat it purely as output.
    tessel::com::ToVariant(r.in, &v);
    Check(V_VT(&v) == r.vt, std::string(r.what) + ": subtype");
    const std::optional<Variant> back = tessel::com::FromVariant(v);
    Check(back && *back == r.in, std::string(r.what) + ": round trip");
    VariantClear(&v);
  }
  VARIANT v;
  tessel::com::ToVariant(Variant::Bool(true), &v);
  Check(V_BOOL(&v) == VARIANT_TRUE, "True is VARIANT_TRUE");
  // v can be reused without clearing because a truth value owns no memory.
  tessel::com::ToVariant(Variant::Currency(12345), &v);
  Check(V_CY(&v).int64 == 12345, "currency keeps its ten-thousandths");
}

void TestErrors() {
  // The number fills the low 16 bits under 0x800A0000: 220 is 0xDC, and 53 below is 0x35.
  Check(tessel::com::StatusForNumber(220) == static_cast<HRESULT>(0x800A00DC), "220 in the control facility");
  Check(tessel::com::StatusForNumber(53) == static_cast<HRESULT>(0x800A0035), "a host number too");
  Check(tessel::com::StatusForNumber(0) == E_FAIL, "0 is no number: a plain failure");
  // With its top bit set this is negative as an int32_t, and it must not be wrapped in the control
  // facility again.
  Check(tessel::com::StatusForNumber(static_cast<int32_t>(0x80070005)) == static_cast<HRESULT>(0x80070005),
        "a status passes as it is");

  // The second pass covers an error without help: an empty file name and context 0.
  for (const bool withHelp : {true, false}) {
    tessel::ErrorRecord rec;
    rec.number = withHelp ? 310 : 70;
    rec.source = "Tessel.AddField";
    rec.description = withHelp ? "Invalid Field Information" : "Unknown Error Opening Database";
    rec.helpFile = withHelp ? "tessel.Hlp" : "";
    rec.helpContext = withHelp ? 2310 : 0;
    const HRESULT hr = tessel::com::RaiseComError(rec, tessel::com::InterfaceId());
    Check(hr == MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, rec.number), "the status carries the number");
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the object and clears it from the thread, so it can be fetched once
    // per raise and must be released here.
    Check(GetErrorInfo(0, &info) == S_OK && info != nullptr, "the thread's error object is set");
    if (info == nullptr) continue;
    BSTR source = nullptr, desc = nullptr, help = nullptr;
    // Starts at 99 so that the 0 expected in the second pass proves GetHelpContext wrote it.
    DWORD context = 99;
    GUID guid{};
    info->GetSource(&source);
    info->GetDescription(&desc);
    info->GetHelpFile(&help);
    info->GetHelpContext(&context);
    info->GetGUID(&guid);
    Check(tessel::com::FromBstr(source) == rec.source, "error object: source");
    Check(tessel::com::FromBstr(desc) == rec.description, "error object: description");
    // Without a help file the getter may give a null or an empty BSTR; FromBstr turns both into an
    // empty string.
    Check(tessel::com::FromBstr(help) == rec.helpFile, "error object: help file");
    Check(context == static_cast<DWORD>(rec.helpContext), "error object: help context");
    Check(IsEqualGUID(guid, tessel::com::InterfaceId()), "error object: the interface");
    // The getters pass ownership of their strings to the caller; SysFreeString accepts null.
    SysFreeString(source);
    SysFreeString(desc);
    SysFreeString(help);
    info->Release();
  }
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  TestText();
  TestFromVariant();
  TestToVariant();
  TestErrors();
  CoUninitialize();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
