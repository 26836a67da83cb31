// The proxy another apartment gets for an IDispatch of a single-threaded apartment: every
// call runs on the object's own thread while the caller waits.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "com/StaChannel.h"
#include "tav/interfaces.h"

namespace tav::com {

class DispatchProxy final : public IDispatch {
 public:
  // Takes over one holder of the stub. `iid` is the interface the object was marshalled
  // as, which the proxy answers besides IUnknown and IDispatch. Null without memory.
  static IDispatch* Create(std::shared_ptr<StaChannel> sta, ULONGLONG stub, REFIID iid);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

 private:
  DispatchProxy(std::shared_ptr<StaChannel> sta, ULONGLONG stub, REFIID iid);
  ~DispatchProxy();
  // Runs `work` on the object's thread; the error information it leaves there comes to
  // the calling thread.
  HRESULT Forward(const std::function<HRESULT(IDispatch*)>& work);

  std::atomic<ULONG> refs_{1};
  const std::shared_ptr<StaChannel> sta_;
  const ULONGLONG stub_;
  const IID iid_;
  IUnknown* marshaler_ = nullptr;  // free-threaded: the proxy itself works from any apartment
};

}  // namespace tav::com
