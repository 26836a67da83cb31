// The DLL module: the object map, class objects, the module's registry scripts and type
// library, and the DLL entry points built on them.
//
// A module declares one object map, in one source file, listing its classes in the order
// they are registered:
//   BEGIN_OBJECT_MAP(ObjectMap)
//     OBJECT_ENTRY(CLSID_Engine, CEngine)
//   END_OBJECT_MAP()
// and one module object of a class derived from CAtlDllModuleT<itself>.
#pragma once

#include "atl/atlcomptr.h"
#include "atl/atlreg.h"
#include "atl/atltypelib.h"

ATL_BEGIN_NAMESPACE

// Component categories a class implements or requires (BEGIN_CATEGORY_MAP).
typedef GUID CATID;
#define _ATL_CATMAP_ENTRY_END 0
#define _ATL_CATMAP_ENTRY_IMPLEMENTED 1
#define _ATL_CATMAP_ENTRY_REQUIRED 2
struct _ATL_CATMAP_ENTRY {
  int iType;
  const CATID* pcatid;
};

// One class of the object map. pCF is the class object once it has been made.
struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CREATORFUNC* pfnGetClassObject;
  _ATL_CREATORFUNC* pfnCreateInstance;
  IUnknown* pCF;
  LPCOLESTR(WINAPI* pfnGetObjectDescription)();
  const _ATL_CATMAP_ENTRY* (*pfnGetCategoryMap)();
};

// The module's object map, handed over by END_OBJECT_MAP at start-up.
inline _ATL_OBJMAP_ENTRY* _pAtlObjectMap = nullptr;
struct _AtlObjectMapSetter {
  explicit _AtlObjectMapSetter(_ATL_OBJMAP_ENTRY* pMap) { _pAtlObjectMap = pMap; }
};

inline HRESULT CAtlModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister,
                                                      const _ATL_REGMAP_ENTRY* pMapEntries) {
  CRegObject registrar;
  HRESULT hr = AddCommonRGSReplacements(&registrar);
  for (; SUCCEEDED(hr) && pMapEntries && pMapEntries->szKey; ++pMapEntries)
    hr = registrar.AddReplacement(pMapEntries->szKey, pMapEntries->szData);
  if (FAILED(hr)) return hr;
  HINSTANCE hInst = _AtlBaseModule.GetResourceInstance();
  return bRegister ? registrar.ResourceRegister(hInst, nResID, u"REGISTRY")
                   : registrar.ResourceUnregister(hInst, nResID, u"REGISTRY");
}

// Writes or removes the category keys of class clsid:
// HKCR\CLSID\{clsid}\Implemented Categories\{catid} (or Required Categories).
inline HRESULT AtlRegisterClassCategoriesHelper(REFCLSID clsid, const _ATL_CATMAP_ENTRY* pCatMap, BOOL bRegister) {
  for (; pCatMap && pCatMap->iType != _ATL_CATMAP_ENTRY_END; ++pCatMap) {
    OLECHAR clsidText[TAV_GUID_STRING_CHARS], catidText[TAV_GUID_STRING_CHARS];
    StringFromGUID2(clsid, clsidText, TAV_GUID_STRING_CHARS);
    StringFromGUID2(*pCatMap->pcatid, catidText, TAV_GUID_STRING_CHARS);
    const char16_t* kind = pCatMap->iType == _ATL_CATMAP_ENTRY_IMPLEMENTED ? u"Implemented Categories"
                                                                           : u"Required Categories";
    std::u16string key = std::u16string(u"CLSID\\") + clsidText + u"\\" + kind;
    std::u16string subkey = key + u"\\" + catidText;
    LONG error;
    if (bRegister) {
      HKEY hkey = nullptr;
      error = RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &hkey, nullptr);
      if (error == ERROR_SUCCESS) RegCloseKey(hkey);
    } else {
      error = RegDeleteKeyW(HKEY_CLASSES_ROOT, subkey.c_str());
      if (error == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) error = ERROR_SUCCESS;
      RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());  // only goes when empty of subkeys
    }
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(error));
  }
  return S_OK;
}

template <class T>
class CAtlModuleT : public CAtlModule {
 public:
  CAtlModuleT() { T::InitLibId(); }

  static void InitLibId() {}
  // The module's own replacements (a module class redefines it, e.g. to add %APPID%).
  HRESULT AddReplacements(IRegistrarBase*) { return S_OK; }
  // The application-identifier script (DECLARE_REGISTRY_APPID_RESOURCEID redefines it).
  static HRESULT WINAPI UpdateRegistryAppId(BOOL) { return S_OK; }

  // %MODULE% (and %MODULE_RAW%): the module's path; then the module's own.
  HRESULT AddCommonRGSReplacements(IRegistrarBase* pRegistrar) override {
    std::u16string path;
    HRESULT hr = _AtlGetModulePath(_AtlBaseModule.GetModuleInstance(), path);
    if (SUCCEEDED(hr)) hr = pRegistrar->AddReplacement(u"MODULE", path.c_str());
    if (SUCCEEDED(hr)) hr = pRegistrar->AddReplacement(u"MODULE_RAW", path.c_str());
    if (SUCCEEDED(hr)) hr = static_cast<T*>(this)->AddReplacements(pRegistrar);
    return hr;
  }

  // Every class of the map (or only *pCLSID) in map order: its script, then its
  // categories; then the type library. The first failure stops the walk.
  HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
    for (_ATL_OBJMAP_ENTRY* entry = _pAtlObjectMap; entry && entry->pclsid; ++entry) {
      if (pCLSID && *pCLSID != *entry->pclsid) continue;
      HRESULT hr = entry->pfnUpdateRegistry(TRUE);
      if (SUCCEEDED(hr)) hr = AtlRegisterClassCategoriesHelper(*entry->pclsid, entry->pfnGetCategoryMap(), TRUE);
      if (FAILED(hr)) return hr;
    }
    return bRegTypeLib ? AtlRegisterTypeLib(_AtlBaseModule.GetModuleInstance(), nullptr) : S_OK;
  }
  // The reverse: each class's categories, then its script's keys; then the type library.
  HRESULT UnregisterServer(BOOL bUnRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
    for (_ATL_OBJMAP_ENTRY* entry = _pAtlObjectMap; entry && entry->pclsid; ++entry) {
      if (pCLSID && *pCLSID != *entry->pclsid) continue;
      HRESULT hr = AtlRegisterClassCategoriesHelper(*entry->pclsid, entry->pfnGetCategoryMap(), FALSE);
      if (SUCCEEDED(hr)) hr = entry->pfnUpdateRegistry(FALSE);
      if (FAILED(hr)) return hr;
    }
    return bUnRegTypeLib ? AtlUnRegisterTypeLib(_AtlBaseModule.GetModuleInstance(), nullptr) : S_OK;
  }
};

template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
 public:
  // Class objects live until the module goes away.
  ~CAtlDllModuleT() override {
    for (_ATL_OBJMAP_ENTRY* entry = _pAtlObjectMap; entry && entry->pclsid; ++entry) {
      if (entry->pCF) {
        IUnknown* pCF = entry->pCF;
        entry->pCF = nullptr;
        pCF->Release();
      }
    }
  }

  HRESULT DllCanUnloadNow() { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return static_cast<T*>(this)->GetClassObject(rclsid, riid, ppv);
  }
  // The application-identifier script first, then the classes and the type library.
  HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) {
    HRESULT hr = T::UpdateRegistryAppId(TRUE);
    if (SUCCEEDED(hr)) hr = this->RegisterServer(bRegTypeLib);
    return hr;
  }
  // The classes and the type library first, the application-identifier script last.
  HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) {
    HRESULT hr = this->UnregisterServer(bUnRegTypeLib);
    if (SUCCEEDED(hr)) hr = T::UpdateRegistryAppId(FALSE);
    return hr;
  }

  // The class object of rclsid, made on the first request and kept by the module.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (_ATL_OBJMAP_ENTRY* entry = _pAtlObjectMap; entry && entry->pclsid; ++entry) {
      if (*entry->pclsid != rclsid) continue;
      if (!entry->pfnGetClassObject) return CLASS_E_CLASSNOTAVAILABLE;
      CComCritSecLock<CComAutoCriticalSection> lock(m_csObjMap);
      if (!entry->pCF) {
        HRESULT hr = entry->pfnGetClassObject(reinterpret_cast<void*>(entry->pfnCreateInstance), IID_IUnknown,
                                              reinterpret_cast<void**>(&entry->pCF));
        if (FAILED(hr)) return hr;
      }
      return entry->pCF->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  }

 private:
  CComAutoCriticalSection m_csObjMap;
};

ATL_END_NAMESPACE

// ---------------------------------------------------------------------------
// The object map (one per module; the name given to BEGIN_OBJECT_MAP is not used).
#define BEGIN_OBJECT_MAP(x) static ATL::_ATL_OBJMAP_ENTRY _atlObjectMap[] = {
#define OBJECT_ENTRY(clsid, class)                                                                    \
  {&(clsid), class ::UpdateRegistry, class ::_ClassFactoryCreatorClass::CreateInstance,                \
   class ::_CreatorClass::CreateInstance, nullptr, class ::GetObjectDescription, class ::GetCategoryMap},
// A class that is registered but has no class object.
#define OBJECT_ENTRY_NON_CREATEABLE_EX(clsid, class) \
  {&(clsid), class ::UpdateRegistry, nullptr, nullptr, nullptr, class ::GetObjectDescription, class ::GetCategoryMap},
#define END_OBJECT_MAP()                                             \
  { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr }  \
  }                                                                  \
  ;                                                                  \
  static ATL::_AtlObjectMapSetter _atlObjectMapSetter(_atlObjectMap);

// The registry script resource of a class, applied with the module's replacements.
#define DECLARE_REGISTRY_RESOURCEID(x)                             \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {           \
    return ATL::_pAtlModule->UpdateRegistryFromResource(x, bRegister); \
  }
#define DECLARE_NO_REGISTRY() \
  static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }

// In the module class: its type library, and its application-identifier script with
// %APPID% replaced by appid (text such as u"{...}").
#define DECLARE_LIBID(libid) \
  static void InitLibId() { ATL::CAtlModule::m_libid = libid; }
#define DECLARE_REGISTRY_APPID_RESOURCEID(resid, appid)                               \
  static LPCOLESTR GetAppId() { return appid; }                                       \
  static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister) {                         \
    const ATL::_ATL_REGMAP_ENTRY entries[] = {{u"APPID", GetAppId()}, {nullptr, nullptr}}; \
    return ATL::_pAtlModule->UpdateRegistryFromResource(resid, bRegister, entries);  \
  }

// Component categories of a class (an empty map is allowed).
#define BEGIN_CATEGORY_MAP(x)                                 \
  static const ATL::_ATL_CATMAP_ENTRY* GetCategoryMap() {     \
    static const ATL::_ATL_CATMAP_ENTRY pMap[] = {
#define IMPLEMENTED_CATEGORY(catid) {_ATL_CATMAP_ENTRY_IMPLEMENTED, &(catid)},
#define REQUIRED_CATEGORY(catid) {_ATL_CATMAP_ENTRY_REQUIRED, &(catid)},
#define END_CATEGORY_MAP()          \
  { _ATL_CATMAP_ENTRY_END, nullptr } \
  }                                  \
  ;                                  \
  return pMap;                       \
  }
