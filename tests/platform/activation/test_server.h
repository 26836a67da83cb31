// The test server's interface and classes, shared by the server module and the tests.
#pragma once

#include "platform.h"

struct ITestValue : IUnknown {
  STDMETHOD(GetValue)(LONG* value) = 0;
};
TAV_INTERFACE_ID(ITestValue, "6A1C0001-7E57-4A11-9C0D-000000000001");

// Aggregatable; GetValue answers 42.
inline constexpr CLSID CLSID_TestValue = tav::MakeGuid("6A1C0002-7E57-4A11-9C0D-000000000002");
// Refuses aggregation; GetValue answers 7.
inline constexpr CLSID CLSID_TestPlain = tav::MakeGuid("6A1C0003-7E57-4A11-9C0D-000000000003");
