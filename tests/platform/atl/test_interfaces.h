// Interfaces and helpers shared by the class-library tests.
#pragma once

#include "atl/atl.h"

struct ITestA : IUnknown {
  STDMETHOD(GetA)(LONG* value) = 0;
};
TAV_INTERFACE_ID(ITestA, "5B1E0A01-0000-4000-8000-00000000A001");

struct ITestB : IUnknown {
  STDMETHOD(GetB)(LONG* value) = 0;
};
TAV_INTERFACE_ID(ITestB, "5B1E0A01-0000-4000-8000-00000000A002");

struct ITestC : IUnknown {
  STDMETHOD(GetC)(LONG* value) = 0;
};
TAV_INTERFACE_ID(ITestC, "5B1E0A01-0000-4000-8000-00000000A003");

// An event interface for connection-point tests.
struct ITestEvents : IUnknown {
  STDMETHOD(Ping)(LONG value) = 0;
};
TAV_INTERFACE_ID(ITestEvents, "5B1E0A01-0000-4000-8000-00000000A004");
inline constexpr IID IID_ITestEvents = IidOf<ITestEvents>();

inline constexpr IID IID_Unused = tav::MakeGuid("5B1E0A01-0000-4000-8000-00000000AFFF");

// The reference count an interface reports: AddRef then Release.
inline ULONG RefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

// The module lock count of the test program's module.
inline LONG ModuleLocks() { return ATL::_pAtlModule->GetLockCount(); }
