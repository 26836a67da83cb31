#include "ErrorInfoImpl.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Quenbase.h"
#include "atl/atl.h"

namespace {

// A new BSTR from narrow text in the system code page; null for null text.
BSTR NarrowToBstr(const char* text) {
  if (!text) return nullptr;
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return SysAllocString(u"");
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
  if (out) MultiByteToWideChar(CP_ACP, 0, text, -1, out, n);
  return out;
}

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// The ProgID registered for a class, read from the registry on the class's first
// failure only: a client that probes members in a loop must not pay a registry read
// each time. Null for a class without one. Entries are never removed, so the text
// stays valid.
const OLECHAR* ProgIdOf(REFCLSID clsid) {
  static std::mutex lock;
  static std::map<CLSID, std::u16string, GuidLess> known;  // an empty text: no ProgID
  std::lock_guard<std::mutex> hold(lock);
  auto found = known.find(clsid);
  if (found == known.end()) {
    LPOLESTR progId = nullptr;
    if (FAILED(ProgIDFromCLSID(clsid, &progId))) progId = nullptr;
    found = known.emplace(clsid, progId ? progId : u"").first;
    CoTaskMemFree(progId);
  }
  return found->second.empty() ? nullptr : found->second.c_str();
}

}  // namespace

BSTR GetEngineErrorText(HRESULT code, BSTR* name) {
  char buffer[1024] = {};
  int size = static_cast<int>(sizeof buffer);
  if (name) {
    LPCSTR symbol = nullptr;
    kRecGetErrorInfo(code, &symbol);
    *name = NarrowToBstr(symbol);
  }
  kRecGetErrorUITextA(code, 0, 0, buffer, &size);
  buffer[sizeof buffer - 1] = '\0';  // whatever the engine wrote, the text ends in the buffer
  return NarrowToBstr(buffer);
}

HRESULT tav::ReportEngineError(REFCLSID clsid, REFIID iid, HRESULT hr) {
  ATL::CComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(&create)) || !create) return hr;
  BSTR description = GetEngineErrorText(hr);
  if (!description) return hr;  // no memory for the texts: the result alone

  // Only the creatable classes have a registered ProgID; the others leave the
  // source null.
  OLECHAR empty[] = u"";
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(ProgIdOf(clsid)));
  create->SetDescription(description);
  create->SetHelpContext(0);
  create->SetHelpFile(empty);
  SysFreeString(description);

  ATL::CComPtr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) SetErrorInfo(0, info);
  return hr;
}
