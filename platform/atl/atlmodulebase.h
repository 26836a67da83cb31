// The module object's core: the module lock count that DllCanUnloadNow tests, the
// module's instance handle, and the global pointer every object shell reaches it by.
#pragma once

#include "atl/atldef.h"

ATL_BEGIN_NAMESPACE

struct IRegistrarBase;
struct _ATL_REGMAP_ENTRY;
class CAtlModule;

// The module object of this module (set by its constructor); null before that.
inline CAtlModule* _pAtlModule = nullptr;

class CAtlModule {
 public:
  CAtlModule() { _pAtlModule = this; }
  virtual ~CAtlModule() {
    if (_pAtlModule == this) _pAtlModule = nullptr;
  }
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;

  // Every live object and every LockServer(TRUE) holds one lock.
  virtual LONG Lock() { return InterlockedIncrement(&m_nLockCnt); }
  virtual LONG Unlock() { return InterlockedDecrement(&m_nLockCnt); }
  virtual LONG GetLockCount() { return InterlockedCompareExchange(&m_nLockCnt, 0, 0); }

  // The replacements every registry script of the module sees (%MODULE% and the
  // module's own).
  virtual HRESULT AddCommonRGSReplacements(IRegistrarBase* pRegistrar) = 0;

  // Applies (bRegister) or removes the registry script resource nResID of this module,
  // with the common replacements and those of pMapEntries (ending with a null key).
  HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, const _ATL_REGMAP_ENTRY* pMapEntries = nullptr);

  // The module's type library (DECLARE_LIBID).
  static inline GUID m_libid = GUID_NULL;

 protected:
  LONG m_nLockCnt = 0;
};

// Object shells lock the module while they live; a program may create objects without a
// module object, so a missing one is allowed.
inline void _AtlModuleLock() {
  if (_pAtlModule) _pAtlModule->Lock();
}
inline void _AtlModuleUnlock() {
  if (_pAtlModule) _pAtlModule->Unlock();
}

// An address inside this module's code, to find the module's handle by.
inline void _AtlModuleAnchor() {}

// The module's instance handle, found from an address inside the module.
class CAtlBaseModule {
 public:
  CAtlBaseModule() {
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&_AtlModuleAnchor), &m_hInst);
    m_hInstResource = m_hInst;
  }
  HINSTANCE GetModuleInstance() const { return m_hInst; }
  HINSTANCE GetResourceInstance() const { return m_hInstResource; }
  HINSTANCE SetResourceInstance(HINSTANCE hInst) {
    HINSTANCE old = m_hInstResource;
    m_hInstResource = hInst;
    return old;
  }

 private:
  HINSTANCE m_hInst = nullptr;
  HINSTANCE m_hInstResource = nullptr;
};

inline CAtlBaseModule _AtlBaseModule;

ATL_END_NAMESPACE
