// Small COM objects for the apartment and marshalling tests.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform.h"

namespace test {

// A dispatch interface the sink answers with its IDispatch.
inline constexpr IID DIID_TestEvents = tav::MakeGuid("6A1F0E52-3C1B-4D8E-9B7A-2F4C5D6E7F80");

inline constexpr DISPID kDouble = 1;  // doubles the VT_I4 | VT_BYREF argument
inline constexpr DISPID kFail = 2;    // fails with error information "sink failed"

// A counted IDispatch that records the thread of every call. It may aggregate the
// free-threaded marshaler.
class Sink final : public IDispatch {
 public:
  // Passing true aggregates the free-threaded marshaler with this object as its outer unknown. The
  // count already stands at 1 when the body runs, because member initialisers come first.
  explicit Sink(bool freeThreaded = false) {
    if (freeThreaded) CoCreateFreeThreadedMarshaler(this, &marshaler_);
  }
  // Live-object count shared by the tests. It balances only if sinks come from Make, which adds
  // one, and end in the final Release, which takes one away.
  static std::atomic<int>& Alive() {
    static std::atomic<int> alive{0};
    return alive;
  }
  static Sink* Make(bool freeThreaded = false) {
    ++Alive();
    return new Sink(freeThreaded);
  }
  ULONG Refs() const { return refs_; }
  // Returns a copy taken under the lock, so a caller can walk it while other threads still add
  // entries.
  std::vector<DWORD> CallThreads() {
    std::lock_guard lock(mutex_);
    return callThreads_;
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_TestEvents) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    // The marshaler's own unknown answers here, and the pointer it gives out counts on this
    // object. Without a marshaler IMarshal is refused, which leads COM to standard marshalling.
    if (riid == IID_IMarshal && marshaler_) return marshaler_->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      --Alive();
      delete this;
    }
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return E_INVALIDARG;
    *ids = std::u16string_view(names[0]) == u"Double" ? kDouble : DISPID_UNKNOWN;
    return *ids == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    {
      std::lock_guard lock(mutex_);
      callThreads_.push_back(GetCurrentThreadId());
    }
    // Tested before the parameters are looked at, so a caller may pass null for them with kFail.
    if (id == kFail) {
      ICreateErrorInfo* create = nullptr;
      CreateErrorInfo(&create);
      create->SetDescription(const_cast<LPOLESTR>(u"sink failed"));
      IErrorInfo* info = nullptr;
      create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
      // The error object belongs to the thread that runs this call and holds its own reference, so
      // both local ones are dropped afterwards.
      SetErrorInfo(0, info);
      info->Release();
      create->Release();
      return E_FAIL;
    }
    if (id != kDouble || params->cArgs != 1 || params->rgvarg[0].vt != (VT_I4 | VT_BYREF)) return DISP_E_BADPARAMCOUNT;
    *params->rgvarg[0].plVal *= 2;
    // The result is the argument count, 1, while the doubled number goes back through the
    // by-reference argument.
    if (result) {
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(params->cArgs);
    }
    return S_OK;
  }

 private:
  ~Sink() {
    if (marshaler_) marshaler_->Release();
  }
  std::atomic<ULONG> refs_{1};
  IUnknown* marshaler_ = nullptr;
  std::mutex mutex_;
  std::vector<DWORD> callThreads_;
};

// Runs `body` on a new thread inside an apartment of the given model.
template <class F>
void InApartment(DWORD model, F body) {
  // The join keeps the captured references valid and lets the caller read what the body wrote
  // without a lock. If initialisation fails, the assertion leaves the lambda and the body is
  // skipped.
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, model), S_OK);
    body();
    CoUninitialize();
  }).join();
}

// Marshalling and unmarshalling both move the seek position, so a stream must be rewound before
// its data is read again.
inline void Rewind(IStream* stream) {
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

}  // namespace test
