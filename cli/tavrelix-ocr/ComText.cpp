/*
 * Converts texts between UTF-8 and UTF-16 and words a failed result for the user. ErrorText
 * prefers the thread's description, then a fixed text for common codes, and adds the code in
 * either case.
 */
#include "ComText.h"

#include <cstdio>

namespace ocr {

std::u16string Wide(const std::string& text) { return tav::ToUtf16(text); }

// Null gives an empty string, so a BSTR that was never filled can be passed.
std::string Narrow(const OLECHAR* text) { return text ? tav::ToUtf8(text) : std::string(); }

Bstr::Bstr(const std::string& text) : m_bstr(SysAllocString(Wide(text).c_str())) {}
Bstr::~Bstr() { SysFreeString(m_bstr); }

namespace {

// Texts of the common results that carry no description of their own.
const char* CommonText(HRESULT hr) {
  switch (hr) {
    case E_NOTIMPL: return "not available";
    case E_INVALIDARG: return "invalid argument";
    case E_OUTOFMEMORY: return "out of memory";
    case E_ACCESSDENIED: return "access denied";
    case E_POINTER: return "invalid pointer";
    case REGDB_E_CLASSNOTREG: return "the server is not registered";
    default: return nullptr;
  }
}

}  // namespace

std::string ErrorText(HRESULT hr) {
  IErrorInfo* info = nullptr;
  std::string text;
  // GetErrorInfo takes the description off the thread, so a second call for the same failure would
  // not find it.
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description))) text = Narrow(description);
    SysFreeString(description);
    info->Release();
  }
  char code[32];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  if (text.empty() && CommonText(hr)) text = CommonText(hr);
  // Without a description, E_INVALIDARG reads "invalid argument (0x80070057)".
  return text.empty() ? std::string("error ") + code : text + " (" + code + ")";
}

VARIANT MissingArgument() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

}  // namespace ocr
