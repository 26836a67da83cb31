// An ordinary client process: creates the test server's counter by ProgID from a registry
// written by another process, makes one late-bound call, releases it and exits. Exits 0
// when every step succeeded; the sanitizers report anything that goes wrong at exit.
#include "platform.h"

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
  CLSID clsid{};
  IDispatch* counter = nullptr;
  if (FAILED(CLSIDFromProgID(u"AtlTest.Counter", &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&counter))))
    return 3;
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr = counter->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
  counter->Release();
  CoUninitialize();
  return SUCCEEDED(hr) && result.vt == VT_I4 ? 0 : 4;
}
