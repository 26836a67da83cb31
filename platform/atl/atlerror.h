// COM error information: AtlSetErrorInfo/AtlReportError fill the thread's error object,
// ISupportErrorInfoImpl tells callers which interface reports through it.
#pragma once

#include "atl/atlconv.h"

ATL_BEGIN_NAMESPACE

// Sets the thread's error information: the interface iid, the source (the ProgID
// registered for clsid, empty when none), the description and the help file and
// context. Returns hRes, or DISP_E_EXCEPTION when hRes is 0.
inline HRESULT WINAPI AtlSetErrorInfo(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID,
                                      LPCOLESTR lpszHelpFile, const IID& iid, HRESULT hRes, HINSTANCE = nullptr) {
  if (hRes == 0) hRes = DISP_E_EXCEPTION;
  ICreateErrorInfo* pCreate = nullptr;
  if (FAILED(CreateErrorInfo(&pCreate))) return hRes;
  LPOLESTR progId = nullptr;
  if (clsid != CLSID_NULL && FAILED(ProgIDFromCLSID(clsid, &progId))) progId = nullptr;
  OLECHAR empty[] = u"";
  pCreate->SetGUID(iid);
  pCreate->SetSource(progId ? progId : empty);
  pCreate->SetDescription(lpszDesc ? const_cast<LPOLESTR>(lpszDesc) : empty);
  pCreate->SetHelpFile(lpszHelpFile ? const_cast<LPOLESTR>(lpszHelpFile) : empty);
  pCreate->SetHelpContext(dwHelpID);
  CoTaskMemFree(progId);
  IErrorInfo* pInfo = nullptr;
  if (SUCCEEDED(pCreate->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pInfo)))) {
    SetErrorInfo(0, pInfo);
    pInfo->Release();
  }
  pCreate->Release();
  return hRes;
}

inline HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL,
                                     HRESULT hRes = 0) {
  return AtlSetErrorInfo(clsid, lpszDesc, 0, nullptr, iid, hRes);
}
inline HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                                     const IID& iid = GUID_NULL, HRESULT hRes = 0) {
  return AtlSetErrorInfo(clsid, lpszDesc, dwHelpID, lpszHelpFile, iid, hRes);
}
// A narrow description (UTF-8).
inline HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid = GUID_NULL,
                                     HRESULT hRes = 0) {
  CA2W desc(lpszDesc, CP_UTF8);
  return AtlSetErrorInfo(clsid, desc, 0, nullptr, iid, hRes);
}

// Reports error information for interface *piid only.
template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
};

ATL_END_NAMESPACE
