// Thread-local storage slots over pthread keys. A new key holds null in every thread, so
// a slot freed and allocated again starts empty everywhere, as the original's does.
#include <atomic>

#include "tav/win32.h"

namespace {

constexpr DWORD kSlots = PTHREAD_KEYS_MAX;
std::atomic<bool> g_allocated[kSlots];

bool IsAllocated(DWORD index) { return index < kSlots && g_allocated[index].load(std::memory_order_acquire); }

}  // namespace

EXTERN_C DWORD WINAPI TlsAlloc() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0 || key >= kSlots) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
  }
  g_allocated[key].store(true, std::memory_order_release);
  return key;
}

EXTERN_C LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex) {
  if (!IsAllocated(dwTlsIndex)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return pthread_getspecific(dwTlsIndex);
}

EXTERN_C BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue) {
  if (!IsAllocated(dwTlsIndex) || pthread_setspecific(dwTlsIndex, lpTlsValue) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

EXTERN_C BOOL WINAPI TlsFree(DWORD dwTlsIndex) {
  if (!IsAllocated(dwTlsIndex)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_allocated[dwTlsIndex].store(false, std::memory_order_release);
  pthread_key_delete(dwTlsIndex);
  return TRUE;
}
