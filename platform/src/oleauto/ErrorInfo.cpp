// The error-information object.
#include "ErrorInfo.h"

#include <new>

namespace tav::oleauto {

// Holds one error record that is filled through ICreateErrorInfo and read back through IErrorInfo.
// Store copies strings on the way in and Load copies them on the way out, so the object owns its
// three BSTRs and a caller owns the ones it receives. The setters change the fields under one
// mutex, while the reference count is a separate atomic. CreateErrorInfo returns the object
// holding one reference, and the Release that drops the last one deletes it, which frees the
// strings here.
ErrorInfo::~ErrorInfo() {
  SysFreeString(source_);
  SysFreeString(description_);
  SysFreeString(helpFile_);
}

STDMETHODIMP ErrorInfo::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // Both base interfaces derive from IUnknown, so that request must settle on one of them: COM
  // identity needs the same IUnknown pointer on each query.
  if (riid == IID_IUnknown || riid == IID_ICreateErrorInfo) {
    *ppv = static_cast<ICreateErrorInfo*>(this);
  } else if (riid == IID_IErrorInfo) {
    *ppv = static_cast<IErrorInfo*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) ErrorInfo::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) ErrorInfo::Release() {
  // The count is kept in a local because refs_ no longer exists once the object is deleted.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT ErrorInfo::Store(BSTR& field, LPCOLESTR text) {
  // The copy comes before the old string is freed, so running out of memory leaves the field as it
  // was. A null text clears the field.
  BSTR copy = SysAllocString(text);
  if (text != nullptr && copy == nullptr) return E_OUTOFMEMORY;
  std::lock_guard lock(mutex_);
  SysFreeString(field);
  field = copy;
  return S_OK;
}

HRESULT ErrorInfo::Load(BSTR field, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  *out = field == nullptr ? nullptr : SysAllocStringLen(field, SysStringLen(field));
  // An unset string is handed out as null with S_OK; only a failed copy is an error.
  return (field != nullptr && *out == nullptr) ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP ErrorInfo::SetGUID(REFGUID rguid) {
  std::lock_guard lock(mutex_);
  guid_ = rguid;
  return S_OK;
}

STDMETHODIMP ErrorInfo::SetSource(LPOLESTR szSource) { return Store(source_, szSource); }
STDMETHODIMP ErrorInfo::SetDescription(LPOLESTR szDescription) { return Store(description_, szDescription); }
STDMETHODIMP ErrorInfo::SetHelpFile(LPOLESTR szHelpFile) { return Store(helpFile_, szHelpFile); }

STDMETHODIMP ErrorInfo::SetHelpContext(DWORD dwHelpContext) {
  std::lock_guard lock(mutex_);
  helpContext_ = dwHelpContext;
  return S_OK;
}

STDMETHODIMP ErrorInfo::GetGUID(GUID* pGUID) {
  if (pGUID == nullptr) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  *pGUID = guid_;
  return S_OK;
}

STDMETHODIMP ErrorInfo::GetSource(BSTR* pBstrSource) { return Load(source_, pBstrSource); }
STDMETHODIMP ErrorInfo::GetDescription(BSTR* pBstrDescription) { return Load(description_, pBstrDescription); }
STDMETHODIMP ErrorInfo::GetHelpFile(BSTR* pBstrHelpFile) { return Load(helpFile_, pBstrHelpFile); }

STDMETHODIMP ErrorInfo::GetHelpContext(DWORD* pdwHelpContext) {
  if (pdwHelpContext == nullptr) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  *pdwHelpContext = helpContext_;
  return S_OK;
}

}  // namespace tav::oleauto

STDAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  *pperrinfo = new (std::nothrow) tav::oleauto::ErrorInfo();
  return *pperrinfo == nullptr ? E_OUTOFMEMORY : S_OK;
}
