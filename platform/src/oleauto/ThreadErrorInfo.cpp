// The calling thread's current error information.
#include "tav/oleauto.h"

namespace {

// Holds one reference; released when replaced, taken, or when the thread ends.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() { Put(nullptr); }

  void Put(IErrorInfo* info) {
    // The new reference is taken before the old one is released, so storing the object already
    // held cannot destroy it.
    if (info != nullptr) info->AddRef();
    IErrorInfo* old = info_;
    info_ = info;
    // Releasing comes last: if this runs a destructor that sets error information itself, it finds
    // the slot already holding the new pointer.
    if (old != nullptr) old->Release();
  }

  // The slot's reference passes to the caller without an AddRef, so a second GetErrorInfo in a row
  // gives S_FALSE.
  IErrorInfo* Take() {
    IErrorInfo* info = info_;
    info_ = nullptr;
    return info;
  }

 private:
  IErrorInfo* info_ = nullptr;
};

ErrorSlot& ThreadSlot() {
  thread_local ErrorSlot slot;
  return slot;
}

}  // namespace

STDAPI SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  ThreadSlot().Put(perrinfo);
  return S_OK;
}

STDAPI GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr || dwReserved != 0) return E_INVALIDARG;
  *pperrinfo = ThreadSlot().Take();
  return *pperrinfo == nullptr ? S_FALSE : S_OK;
}
