// CoWaitForMultipleHandles: a single-threaded apartment's thread keeps dispatching the
// messages of its windows (incoming calls among them) while it waits.
#include "com/Apartment.h"
#include "sync/ModalWait.h"
#include "sync/WaitForHandles.h"
#include "tav/com.h"
#include "tav/win32.h"

HRESULT CoWaitForMultipleHandles(DWORD dwFlags, DWORD dwTimeout, ULONG cHandles, LPHANDLE pHandles,
                                 LPDWORD lpdwindex) {
  if (!lpdwindex || !pHandles || cHandles == 0) return E_INVALIDARG;
  const bool waitAll = (dwFlags & COWAIT_WAITALL) != 0;
  DWORD result = tav::com::CurrentApartment().kind == tav::com::ApartmentKind::Sta
                     ? tav::sync::ModalWait(cHandles, pHandles, waitAll, dwTimeout, {})
                     : tav::sync::WaitForHandles(cHandles, pHandles, waitAll, dwTimeout, {});
  if (result == WAIT_TIMEOUT) return RPC_S_CALLPENDING;
  if (result == WAIT_FAILED) return HRESULT_FROM_WIN32(GetLastError());
  *lpdwindex = result - WAIT_OBJECT_0;
  return S_OK;
}
