// Type libraries of the module: registration of the module's own library, and the
// type-information holder behind IDispatchImpl and IProvideClassInfo2Impl.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "atl/atlmodulebase.h"

// Finds the module's type library through the module's own file path, then registers it,
// unregisters it or serves type information from it. AtlLoadTypeLib is the common step: both
// registration functions and CComTypeInfoHolder go through it. The holder loads its ITypeInfo on
// the first call that needs it, tries the registered library if the module's own does not deliver,
// and shares the one cached pointer between threads.
ATL_BEGIN_NAMESPACE

// The full path of module hInst.
inline HRESULT _AtlGetModulePath(HINSTANCE hInst, std::u16string& path) {
  // GetModuleFileNameW cuts a path that does not fit and returns the buffer size, so only n below
  // the size proves the path complete. Otherwise the buffer doubles and the call is repeated.
  std::u16string buffer(MAX_PATH, u'\0');
  while (true) {
    DWORD n = GetModuleFileNameW(hInst, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      DWORD error = GetLastError();
      // HRESULT_FROM_WIN32(0) is S_OK, so a last error of 0 has to become E_FAIL or the failure
      // would pass for success with no path set.
      return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      path = std::move(buffer);
      return S_OK;
    }
    // Ends the growth. With MAX_PATH at 260 the sizes run 260, 520, 1040 and on to 16640 and
    // 33280, which is the last try.
    if (buffer.size() >= 32768) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(buffer.size() * 2);
  }
}

// Loads the type library embedded in module hInst (its type-library resource 1).
inline HRESULT AtlLoadTypeLib(HINSTANCE hInst, LPCOLESTR lpszIndex, BSTR* pbstrPath, ITypeLib** ppTypeLib) {
  if (!ppTypeLib) return E_POINTER;
  *ppTypeLib = nullptr;
  if (pbstrPath) *pbstrPath = nullptr;
  if (lpszIndex && *lpszIndex) return E_INVALIDARG;  // only the module's first library
  std::u16string path;
  HRESULT hr = _AtlGetModulePath(hInst, path);
  if (FAILED(hr)) return hr;
  hr = LoadTypeLib(path.c_str(), ppTypeLib);
  if (SUCCEEDED(hr) && pbstrPath) {
    *pbstrPath = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    // On failure the caller must own nothing, so the loaded library is given back when its path
    // cannot be returned.
    if (!*pbstrPath) {
      (*ppTypeLib)->Release();
      *ppTypeLib = nullptr;
      hr = E_OUTOFMEMORY;
    }
  }
  return hr;
}

// Registers the module's type library (LoadTypeLib on the module path, RegisterTypeLib).
inline HRESULT AtlRegisterTypeLib(HINSTANCE hInst, LPCOLESTR lpszIndex) {
  BSTR path = nullptr;
  ITypeLib* pTypeLib = nullptr;
  HRESULT hr = AtlLoadTypeLib(hInst, lpszIndex, &path, &pTypeLib);
  if (SUCCEEDED(hr)) {
    hr = RegisterTypeLib(pTypeLib, path, nullptr);
    pTypeLib->Release();
  }
  // Reached on success and failure alike; path is still null if loading failed, which
  // SysFreeString accepts.
  SysFreeString(path);
  return hr;
}

// The identity to unregister (GUID, version, locale, system kind) is read from the library itself,
// so the module file must still be loadable.
inline HRESULT AtlUnRegisterTypeLib(HINSTANCE hInst, LPCOLESTR lpszIndex) {
  ITypeLib* pTypeLib = nullptr;
  HRESULT hr = AtlLoadTypeLib(hInst, lpszIndex, nullptr, &pTypeLib);
  if (FAILED(hr)) return hr;
  TLIBATTR* pAttr = nullptr;
  hr = pTypeLib->GetLibAttr(&pAttr);
  if (SUCCEEDED(hr)) {
    hr = UnRegisterTypeLib(pAttr->guid, pAttr->wMajorVerNum, pAttr->wMinorVerNum, pAttr->lcid, pAttr->syskind);
    // The attributes belong to the library and must be returned to it before it is released.
    pTypeLib->ReleaseTLibAttr(pAttr);
  }
  pTypeLib->Release();
  return hr;
}

// The type information of one interface or class, loaded on first use from the
// module's own type library (falling back to the registered library m_plibid of version
// m_wMajor.m_wMinor) and kept until the module unloads.
class CComTypeInfoHolder {
 public:
  // Only the GUID addresses are stored, so both GUIDs must outlive the holder.
  constexpr CComTypeInfoHolder(const GUID* pguid, const GUID* plibid, WORD wMajor, WORD wMinor)
      : m_pguid(pguid), m_plibid(plibid), m_wMajor(wMajor), m_wMinor(wMinor) {}
  ~CComTypeInfoHolder() {
    if (ITypeInfo* p = m_pInfo.exchange(nullptr)) p->Release();
  }
  CComTypeInfoHolder(const CComTypeInfoHolder&) = delete;
  CComTypeInfoHolder& operator=(const CComTypeInfoHolder&) = delete;

  // The caller gets a reference of its own and must release it; the cached one stays with the
  // holder.
  HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo) {
    if (!ppInfo) return E_POINTER;
    *ppInfo = nullptr;
    HRESULT hr = EnsureTI(lcid);
    if (FAILED(hr)) return hr;
    *ppInfo = m_pInfo.load(std::memory_order_acquire);
    (*ppInfo)->AddRef();
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) {
    if (!pptinfo) return E_POINTER;
    *pptinfo = nullptr;
    // There is one type description per holder, so 0 is the only valid index.
    if (itinfo != 0) return DISP_E_BADINDEX;
    return GetTI(lcid, pptinfo);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!rgszNames || !rgdispid) return E_POINTER;
    HRESULT hr = EnsureTI(lcid);
    if (FAILED(hr)) return hr;
    return m_pInfo.load(std::memory_order_acquire)->GetIDsOfNames(rgszNames, cNames, rgdispid);
  }
  // p is the interface pointer whose vtable the type information describes.
  HRESULT Invoke(void* p, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                 VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = EnsureTI(lcid);
    if (FAILED(hr)) return hr;
    return m_pInfo.load(std::memory_order_acquire)
        ->Invoke(p, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
  }

 private:
  // Once m_pInfo is set it stays unchanged until the destructor, so callers use it without the
  // lock. lcid matters only for a load from the registry; later calls get the cached pointer
  // whatever their locale.
  HRESULT EnsureTI(LCID lcid) {
    if (m_pInfo.load(std::memory_order_acquire)) return S_OK;
    std::lock_guard<std::mutex> guard(m_lock);
    // Another thread may have finished loading while this one waited for the lock. Relaxed order
    // is enough here because the mutex already orders the accesses.
    if (m_pInfo.load(std::memory_order_relaxed)) return S_OK;
    ITypeInfo* pInfo = nullptr;
    HRESULT hr = LoadFromModule(&pInfo);
    // Also reached when the module's library loads but does not describe m_pguid.
    if (FAILED(hr)) hr = LoadFromRegistry(lcid, &pInfo);
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // the finished object. A failure stores nothing, and the next call tries again.
    if (SUCCEEDED(hr)) m_pInfo.store(pInfo, std::memory_order_release);
    return hr;
  }
  HRESULT LoadFromModule(ITypeInfo** ppInfo) {
    ITypeLib* pTypeLib = nullptr;
    HRESULT hr = AtlLoadTypeLib(_AtlBaseModule.GetModuleInstance(), nullptr, nullptr, &pTypeLib);
    if (FAILED(hr)) return hr;
    hr = pTypeLib->GetTypeInfoOfGuid(*m_pguid, ppInfo);
    pTypeLib->Release();
    return hr;
  }
  HRESULT LoadFromRegistry(LCID lcid, ITypeInfo** ppInfo) {
    ITypeLib* pTypeLib = nullptr;
    HRESULT hr = LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, lcid, &pTypeLib);
    if (FAILED(hr)) return hr;
    hr = pTypeLib->GetTypeInfoOfGuid(*m_pguid, ppInfo);
    pTypeLib->Release();
    return hr;
  }

  const GUID* m_pguid;
  const GUID* m_plibid;
  WORD m_wMajor;
  WORD m_wMinor;
  std::atomic<ITypeInfo*> m_pInfo{nullptr};
  std::mutex m_lock;
};

ATL_END_NAMESPACE
