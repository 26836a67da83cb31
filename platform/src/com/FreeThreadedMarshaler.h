// The free-threaded marshaler: an aggregatable IMarshal whose marshalled data is the
// interface pointer itself, so every apartment of the process gets the object directly.
#pragma once

#include <atomic>

#include "tav/interfaces.h"

namespace tav::com {

class FreeThreadedMarshaler final : public IMarshal {
 public:
  // Makes the marshaler with `outer` as its controlling unknown (itself when null); the
  // result is the non-delegating unknown, with one reference.
  static IUnknown* Create(IUnknown* outer);

  // The marshaler's data, read by CoUnmarshalInterface and CoReleaseMarshalData.
  static HRESULT Unmarshal(IStream* stream, REFIID riid, void** ppv);
  static HRESULT ReleaseData(IStream* stream);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

  STDMETHODIMP GetUnmarshalClass(REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext, DWORD mshlflags,
                                 CLSID* pCid) override;
  STDMETHODIMP GetMarshalSizeMax(REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext, DWORD mshlflags,
                                 DWORD* pSize) override;
  STDMETHODIMP MarshalInterface(IStream* pStm, REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext,
                                DWORD mshlflags) override;
  STDMETHODIMP UnmarshalInterface(IStream* pStm, REFIID riid, void** ppv) override;
  STDMETHODIMP ReleaseMarshalData(IStream* pStm) override;
  STDMETHODIMP DisconnectObject(DWORD dwReserved) override;

 private:
  // The non-delegating unknown that owns the marshaler's life.
  struct Inner final : IUnknown {
    explicit Inner(FreeThreadedMarshaler* marshaler) : owner(marshaler) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    FreeThreadedMarshaler* owner;
    std::atomic<ULONG> refs{1};
  };

  explicit FreeThreadedMarshaler(IUnknown* outer) : inner_(this), outer_(outer ? outer : &inner_) {}

  Inner inner_;
  IUnknown* const outer_;
};

}  // namespace tav::com
