// CMarshalledConnectionPoint<T, piid>: the connection point of a dispatch event interface.
// Each sink is kept as a stream holding it marshalled in process, table-strong, for the
// dispatch interface; every firing unmarshals it on the firing thread (a sink living in
// another apartment is reached through its apartment's proxy) and calls Invoke.
#pragma once

#include "EventRecord.h"
#include "atl/atl.h"

namespace tav::events {

// Stores a copy of text (null stays null) as a VT_BSTR argument.
inline void SetBstrArg(VARIANT& slot, BSTR text) {
  slot.vt = VT_BSTR;
  slot.bstrVal = text ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text)) : nullptr;
}

// Stores object, with one added reference, as a VT_DISPATCH or VT_UNKNOWN argument.
template <class I>
void SetObjectArg(VARIANT& slot, VARTYPE vt, I* object) {
  slot.vt = vt;
  slot.punkVal = object;
  if (object) object->AddRef();
}

}  // namespace tav::events

static_assert(sizeof(ATL::CComVariant) == sizeof(VARIANT), "event arguments are passed as an array of VARIANT");

template <class T, const IID* piid>
class CMarshalledConnectionPoint : public ATL::IConnectionPointImpl<T, piid, ATL::CComDynamicUnkArray> {
 public:
  // Frees every stream and its marshalled reference.
  ~CMarshalledConnectionPoint() override {
    for (IUnknown** slot = this->m_vec.begin(); slot != this->m_vec.end(); ++slot) {
      IUnknown* stream = *slot;
      *slot = nullptr;
      if (stream) ATL::AtlFreeMarshalStream(static_cast<IStream*>(stream));
    }
  }

  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    if (pdwCookie) *pdwCookie = 0;
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    IUnknown* sink = nullptr;  // only proves the interface; not kept
    HRESULT hr = pUnkSink->QueryInterface(*piid, reinterpret_cast<void**>(&sink));
    if (FAILED(hr)) return hr == E_NOINTERFACE ? CONNECT_E_CANNOTCONNECT : hr;
    IStream* stream = nullptr;
    hr = ATL::AtlMarshalPtrInProc(pUnkSink, *piid, &stream);
    sink->Release();
    if (FAILED(hr)) return hr == E_NOINTERFACE ? CONNECT_E_CANNOTCONNECT : hr;
    T* owner = Owner();
    owner->Lock();
    DWORD cookie = this->m_vec.Add(stream);
    owner->Unlock();
    if (!cookie) {
      ATL::AtlFreeMarshalStream(stream);
      return CONNECT_E_ADVISELIMIT;
    }
    *pdwCookie = cookie;
    return S_OK;
  }

  HRESULT Unadvise(DWORD dwCookie) override {
    T* owner = Owner();
    owner->Lock();
    IUnknown* stream = this->m_vec.GetUnknown(dwCookie);
    if (stream) this->m_vec.Remove(dwCookie);
    owner->Unlock();
    if (!stream) return CONNECT_E_NOCONNECTION;
    ATL::AtlFreeMarshalStream(static_cast<IStream*>(stream));
    return S_OK;
  }

  // The connected sinks, each unmarshalled for the dispatch interface (a stream that cannot
  // be unmarshalled yields no entry), with their cookies, in slot order.
  HRESULT EnumConnections(IEnumConnections** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    ATL::CComObject<ATL::CComEnumConnections>* enumerator = nullptr;
    if (FAILED(ATL::CComObject<ATL::CComEnumConnections>::CreateInstance(&enumerator))) return E_OUTOFMEMORY;
    T* owner = Owner();
    owner->Lock();
    const int slots = this->m_vec.GetSize();
    CONNECTDATA* entries = new (std::nothrow) CONNECTDATA[slots > 0 ? slots : 1];
    int count = 0;
    for (int i = 0; entries && i < slots; ++i) {
      IUnknown* sink = nullptr;
      IUnknown* stream = this->m_vec.GetAt(i);
      if (!stream || FAILED(ATL::AtlUnmarshalPtr(static_cast<IStream*>(stream), *piid, &sink))) continue;
      entries[count].pUnk = sink;
      entries[count].dwCookie = static_cast<DWORD>(i + 1);
      ++count;
    }
    owner->Unlock();
    if (!entries) {
      delete enumerator;
      return E_OUTOFMEMORY;
    }
    HRESULT hr = enumerator->Init(entries, entries + count, nullptr, ATL::AtlFlagTakeOwnership);
    if (FAILED(hr)) {
      for (int i = 0; i < count; ++i) entries[i].pUnk->Release();
      delete[] entries;
    } else {
      hr = enumerator->_InternalQueryInterface(IID_IEnumConnections, reinterpret_cast<void**>(ppEnum));
    }
    if (FAILED(hr)) delete enumerator;
    return hr;
  }

  // Invokes every sink in a slot that existed when the call began, in slot order, with
  // DISPATCH_METHOD. The owner's lock is held only while a slot is read. Each slot's stream
  // is cloned under the lock, so that firings on several threads do not share a stream's
  // position. Failures to unmarshal or to invoke are ignored. A sink writes *result as an
  // out parameter, so what the previous sink left there is freed first; *result holds the
  // last sink's value.
  virtual void InvokeAll(DISPID dispid, DISPPARAMS* params, VARIANT* result) {
    T* owner = Owner();
    owner->Lock();
    const int slots = this->m_vec.GetSize();
    owner->Unlock();
    for (int i = 0; i < slots; ++i) {
      IStream* stream = nullptr;
      owner->Lock();
      if (IUnknown* entry = this->m_vec.GetAt(i)) static_cast<IStream*>(entry)->Clone(&stream);
      owner->Unlock();
      if (!stream) continue;
      IUnknown* sink = nullptr;
      if (SUCCEEDED(ATL::AtlUnmarshalPtr(stream, *piid, &sink)) && sink) {
        if (result) VariantClear(result);
        static_cast<IDispatch*>(sink)->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params,
                                              result, nullptr, nullptr);
        sink->Release();
      }
      stream->Release();
    }
  }

 private:
  T* Owner() { return static_cast<T*>(this); }
};
