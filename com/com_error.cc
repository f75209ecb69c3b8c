#include "com/com_error.hpp"

#include <oleauto.h>

#include "com/com_text.hpp"

namespace tessel::com {
namespace {

// Sets one text of the error object from 8-bit text, if it is not empty.
template <typename Setter>
void SetText(ICreateErrorInfo* info, Setter setter, const std::string& text) {
  if (text.empty()) return;
  BSTR b = ToBstr(text);
  (info->*setter)(b);
  SysFreeString(b);
}

}  // namespace

HRESULT StatusForNumber(int32_t number) {
  if (number > 0 && number <= 0xFFFF) {
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, static_cast<unsigned>(number));
  }
  // A number that already is a failure status passes as it is.
  if (number < 0) return static_cast<HRESULT>(number);
  return E_FAIL;
}

HRESULT RaiseComError(const ErrorRecord& record, REFIID iid) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    try {
      create->SetGUID(iid);
      SetText(create, &ICreateErrorInfo::SetSource, record.source);
      SetText(create, &ICreateErrorInfo::SetDescription, record.description);
      SetText(create, &ICreateErrorInfo::SetHelpFile, record.helpFile);
      create->SetHelpContext(static_cast<DWORD>(record.helpContext));
      IErrorInfo* info = nullptr;
      if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        info->Release();
      }
    } catch (...) {
      // Out of memory for the texts: the status alone still carries the number.
    }
    create->Release();
  }
  return StatusForNumber(record.number);
}

}  // namespace tessel::com
