// Apartments and in-process marshalling: CoInitializeEx, CoWaitForMultipleHandles, the
// free-threaded marshaler and the marshal table behind CoMarshalInterface.
#pragma once

#include "tav/interfaces.h"
#include "tav/sync.h"

// ---------------------------------------------------------------------------
// Apartments.
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u
#define COINIT_SPEED_OVER_MEMORY 0x8u

// CoWaitForMultipleHandles flags.
#define COWAIT_DEFAULT 0x0u
#define COWAIT_WAITALL 0x1u
#define COWAIT_ALERTABLE 0x2u
#define COWAIT_INPUTAVAILABLE 0x4u
#define COWAIT_DISPATCH_CALLS 0x8u
#define COWAIT_DISPATCH_WINDOW_MESSAGES 0x10u

inline constexpr HRESULT RPC_S_CALLPENDING = static_cast<HRESULT>(0x80010115u);
inline constexpr HRESULT RPC_E_INVALID_OBJREF = static_cast<HRESULT>(0x8001011Du);

// The unmarshal class of the free-threaded marshaler.
inline constexpr CLSID CLSID_InProcFreeMarshaler = tav::MakeGuid("0000033A-0000-0000-C000-000000000046");

STDAPI CoInitialize(LPVOID pvReserved);
// COINIT_APARTMENTTHREADED makes a single-threaded apartment (with the thread's message
// queue); otherwise the thread joins the process's multi-threaded apartment. S_OK first,
// S_FALSE for a repeated compatible call (counted), RPC_E_CHANGED_MODE for another model.
STDAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
STDAPI_(void) CoUninitialize();

// Waits for the handles; on a single-threaded apartment's thread it keeps dispatching
// messages sent or posted to the thread's windows (incoming cross-apartment calls among
// them) while it waits. RPC_S_CALLPENDING on time-out.
STDAPI CoWaitForMultipleHandles(DWORD dwFlags, DWORD dwTimeout, ULONG cHandles, LPHANDLE pHandles,
                                LPDWORD lpdwindex);

// ---------------------------------------------------------------------------
// Marshalling (in-process only: other contexts give E_NOTIMPL). An object that answers
// IMarshal marshals itself; any other is kept in the process's marshal table. Unmarshalling
// gives the object itself, except that an IDispatch (or a dispatch interface) of a
// single-threaded apartment becomes, in another apartment, a proxy that runs each call on
// the object's thread. Table-weak data is kept as table-strong.
STDAPI CoCreateFreeThreadedMarshaler(LPUNKNOWN punkOuter, LPUNKNOWN* ppunkMarshal);
STDAPI CoMarshalInterface(LPSTREAM pStm, REFIID riid, LPUNKNOWN pUnk, DWORD dwDestContext, LPVOID pvDestContext,
                          DWORD mshlflags);
STDAPI CoUnmarshalInterface(LPSTREAM pStm, REFIID riid, LPVOID* ppv);
STDAPI CoReleaseMarshalData(LPSTREAM pStm);
STDAPI CoMarshalInterThreadInterfaceInStream(REFIID riid, LPUNKNOWN pUnk, LPSTREAM* ppStm);
STDAPI CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID* ppv);
// Does nothing here (S_OK): proxies fail once their apartment has ended.
STDAPI CoDisconnectObject(LPUNKNOWN pUnk, DWORD dwReserved);
