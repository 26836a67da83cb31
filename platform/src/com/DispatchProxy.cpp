/*
 * Carries IDispatch calls from other apartments to the thread that owns the object. Each IDispatch
 * method wraps its call in a function and passes it to Forward, which has the StaChannel run it on
 * the stub's object and then moves the error information over to the caller. The proxy owns one
 * holder of the stub from construction to destruction, which keeps the stub in place until the
 * apartment disconnects.
 */
#include "com/DispatchProxy.h"

#include <new>
#include <vector>

#include "com/FreeThreadedMarshaler.h"
#include "tav/oleauto.h"

namespace tav::com {
namespace {

// Runs `work` with the thread's error information set aside; what `work` leaves becomes
// `*produced` and the thread's own information is put back.
HRESULT CaptureErrorInfo(IErrorInfo** produced, const std::function<HRESULT()>& work) {
  // GetErrorInfo takes the error object off the thread and leaves none, so the second call sees
  // only what the work set. Restoring the saved object any earlier would report it as the work's
  // own error.
  IErrorInfo* saved = nullptr;
  GetErrorInfo(0, &saved);
  HRESULT hr = work();
  GetErrorInfo(0, produced);
  SetErrorInfo(0, saved);
  if (saved) saved->Release();
  return hr;
}

// Copies of the caller's arguments for the call (by-reference arguments keep pointing at
// the caller's variables, so results written through them come back).
class ArgumentCopy {
 public:
  HRESULT CopyFrom(const DISPPARAMS* params) {
    if (!params) return S_OK;
    if (params->cArgs != 0 && !params->rgvarg) return E_INVALIDARG;
    // New elements are zeroed, which is VT_EMPTY, so the destructor can clear the whole array even
    // when a copy fails halfway.
    args_.resize(params->cArgs);
    for (UINT i = 0; i < params->cArgs; ++i) {
      VariantInit(&args_[i]);
      HRESULT hr = VariantCopy(&args_[i], &params->rgvarg[i]);
      if (FAILED(hr)) return hr;
    }
    // The ids of named arguments are not copied. They stay in the caller's array, which lasts
    // because the caller waits inside Invoke.
    copy_ = DISPPARAMS{args_.data(), params->rgdispidNamedArgs, params->cArgs, params->cNamedArgs};
    params_ = &copy_;
    return S_OK;
  }
  ~ArgumentCopy() {
    for (VARIANT& arg : args_) VariantClear(&arg);
  }
  DISPPARAMS* Params() { return params_; }

 private:
  std::vector<VARIANT> args_;
  DISPPARAMS copy_{};
  DISPPARAMS* params_ = nullptr;
};

}  // namespace

IDispatch* DispatchProxy::Create(std::shared_ptr<StaChannel> sta, ULONGLONG stub, REFIID iid) {
  return new (std::nothrow) DispatchProxy(std::move(sta), stub, iid);
}

DispatchProxy::DispatchProxy(std::shared_ptr<StaChannel> sta, ULONGLONG stub, REFIID iid)
    : sta_(std::move(sta)), stub_(stub), iid_(iid) {
  // The marshaler keeps an uncounted pointer back to the proxy, so the two do not hold each other
  // alive.
  marshaler_ = FreeThreadedMarshaler::Create(this);
}

DispatchProxy::~DispatchProxy() {
  marshaler_->Release();
  sta_->ReleaseStub(stub_);
}

STDMETHODIMP DispatchProxy::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid_) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  // The IMarshal returned counts on this proxy. Marshalling the proxy again therefore passes on
  // its own pointer and makes no second proxy.
  if (riid == IID_IMarshal) return marshaler_->QueryInterface(riid, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) DispatchProxy::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) DispatchProxy::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT DispatchProxy::Forward(const std::function<HRESULT(IDispatch*)>& work) {
  IErrorInfo* error = nullptr;
  HRESULT hr = sta_->Call(stub_, [&](IUnknown* object) {
    IDispatch* dispatch = nullptr;
    HRESULT found = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(found)) return found;
    HRESULT result = CaptureErrorInfo(&error, [&] { return work(dispatch); });
    dispatch->Release();
    return result;
  });
  // Set even when null, so that an error left by an earlier call does not seem to belong to this
  // one.
  SetErrorInfo(0, error);
  if (error) error->Release();
  return hr;
}

STDMETHODIMP DispatchProxy::GetTypeInfoCount(UINT* pctinfo) {
  return Forward([&](IDispatch* object) { return object->GetTypeInfoCount(pctinfo); });
}

STDMETHODIMP DispatchProxy::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
  return Forward([&](IDispatch* object) { return object->GetTypeInfo(iTInfo, lcid, ppTInfo); });
}

STDMETHODIMP DispatchProxy::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) {
  return Forward([&](IDispatch* object) { return object->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId); });
}

STDMETHODIMP DispatchProxy::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  ArgumentCopy arguments;
  HRESULT hr = arguments.CopyFrom(pDispParams);
  if (FAILED(hr)) return hr;
  return Forward([&](IDispatch* object) {
    return object->Invoke(dispIdMember, riid, lcid, wFlags, arguments.Params(), pVarResult, pExcepInfo, puArgErr);
  });
}

}  // namespace tav::com
