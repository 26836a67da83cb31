// The error-information object made by CreateErrorInfo.
#pragma once

#include <atomic>
#include <mutex>

#include "tav/oleauto.h"

namespace tav::oleauto {

// Answers ICreateErrorInfo (to fill it) and IErrorInfo (to read it); any thread may use it.
class ErrorInfo final : public ICreateErrorInfo, public IErrorInfo {
 public:
  ErrorInfo() = default;
  // A memberwise copy would hold the same BSTRs, and both destructors would free them.
  ErrorInfo(const ErrorInfo&) = delete;
  ErrorInfo& operator=(const ErrorInfo&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP SetGUID(REFGUID rguid) override;
  STDMETHODIMP SetSource(LPOLESTR szSource) override;
  STDMETHODIMP SetDescription(LPOLESTR szDescription) override;
  STDMETHODIMP SetHelpFile(LPOLESTR szHelpFile) override;
  STDMETHODIMP SetHelpContext(DWORD dwHelpContext) override;

  STDMETHODIMP GetGUID(GUID* pGUID) override;
  STDMETHODIMP GetSource(BSTR* pBstrSource) override;
  STDMETHODIMP GetDescription(BSTR* pBstrDescription) override;
  STDMETHODIMP GetHelpFile(BSTR* pBstrHelpFile) override;
  STDMETHODIMP GetHelpContext(DWORD* pdwHelpContext) override;

 private:
  // Private, so the object can only live on the heap and end through Release.
  ~ErrorInfo();
  // Replaces field with a copy of text and frees the old string; on failure the field keeps its
  // value.
  HRESULT Store(BSTR& field, LPCOLESTR text);
  HRESULT Load(BSTR field, BSTR* out);

  // Starts at 1, the creator's own reference, so CreateErrorInfo does not call AddRef.
  std::atomic<ULONG> refs_{1};
  std::mutex mutex_;
  GUID guid_ = GUID_NULL;
  // The three strings are owned here; null means not set.
  BSTR source_ = nullptr;
  BSTR description_ = nullptr;
  BSTR helpFile_ = nullptr;
  DWORD helpContext_ = 0;
};

}  // namespace tav::oleauto
