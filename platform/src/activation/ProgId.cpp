// CLSIDFromProgID and ProgIDFromCLSID over HKEY_CLASSES_ROOT.
#include <cstring>
#include <new>

#include "activation/ClassesKey.h"
#include "tav/oleauto.h"

using namespace tav::activation;

namespace {

// How many CurVer links a ProgID may go through to reach one with a CLSID.
constexpr int kMaxCurVerHops = 4;

bool IsKeyName(const std::u16string& name) { return !name.empty() && name.find(u'\\') == std::u16string::npos; }

// The registry has no such ProgID: no key or value, text of another type, or a name no key
// can have (too long, or not valid UTF-16).
bool IsUnknown(LONG error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_UNSUPPORTED_TYPE || error == ERROR_INVALID_PARAMETER;
}

}  // namespace

STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = CLSID_NULL;
  try {
    std::u16string progId(lpszProgID), text;
    for (int hop = 0; hop <= kMaxCurVerHops && IsKeyName(progId); ++hop) {
      LONG error = ReadClassesText(progId + u"\\CLSID", text);
      if (error == ERROR_SUCCESS) {
        const HRESULT hr = CLSIDFromString(text.c_str(), lpclsid);
        if (FAILED(hr)) *lpclsid = CLSID_NULL;
        return FAILED(hr) ? CO_E_CLASSSTRING : S_OK;
      }
      if (!IsUnknown(error)) return REGDB_E_READREGDB;
      // No class of its own: the current version's ProgID names it.
      error = ReadClassesText(progId + u"\\CurVer", text);
      if (error != ERROR_SUCCESS) return IsUnknown(error) ? CO_E_CLASSSTRING : REGDB_E_READREGDB;
      progId.swap(text);
    }
    return CO_E_CLASSSTRING;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

STDAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  try {
    std::u16string progId;
    const LONG error = ReadClassesText(u"CLSID\\" + GuidText(clsid) + u"\\ProgID", progId);
    if (error != ERROR_SUCCESS) return ClassesError(error);
    if (progId.empty()) return REGDB_E_CLASSNOTREG;
    const size_t bytes = (progId.size() + 1) * sizeof(OLECHAR);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, progId.c_str(), bytes);
    *lplpszProgID = copy;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
