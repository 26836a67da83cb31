// Class activation of in-process servers through the registry: HKEY_CLASSES_ROOT\CLSID\{clsid}
// \InprocServer32 names the module, whose DllGetClassObject makes the class object.
// No apartment is required (CoInitializeEx is not checked). docs/platform/registry.md.
#pragma once

#include "tav/interfaces.h"

// Remote activation is not supported; a server description is accepted and ignored.
struct COSERVERINFO;

// The exports an in-process server module provides.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)();

STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid, LPVOID* ppv);
STDAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// The ProgID text comes from CoTaskMemAlloc; free it with CoTaskMemFree.
STDAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

// Asks every module loaded by activation whether it can be unloaded (DllCanUnloadNow) and
// frees those answering S_OK, at once (the unload delay is not kept).
STDAPI_(void) CoFreeUnusedLibraries();
STDAPI_(void) CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved);
