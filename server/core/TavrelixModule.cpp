#include "TavrelixModule.h"

#include "../pages/ImageInfo.h"
#include "Engine.h"

// The classes clients can create, in the order they are registered.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_ImageInfo, CImageInfo)
OBJECT_ENTRY(CLSID_Engine, CEngine)
END_OBJECT_MAP()

// Built before the module's DllMain runs (that runs from a load-time
// constructor of default priority), so that DllMain can ask it whether it was
// built.
__attribute__((init_priority(200))) CTavrelixModule _AtlModule;

namespace {

// Holds the system default locale on the calling thread for a scope.
class DefaultLocaleScope {
 public:
  DefaultLocaleScope() : m_saved(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
  ~DefaultLocaleScope() { SetThreadLocale(m_saved); }
  DefaultLocaleScope(const DefaultLocaleScope&) = delete;
  DefaultLocaleScope& operator=(const DefaultLocaleScope&) = delete;

 private:
  LCID m_saved;
};

}  // namespace

HRESULT CTavrelixModule::AddReplacements(ATL::IRegistrarBase* registrar) {
  OLECHAR libid[TAV_GUID_STRING_CHARS];
  if (!StringFromGUID2(LIBID_Tavrelix, libid, TAV_GUID_STRING_CHARS)) return E_FAIL;
  HRESULT hr = registrar->AddReplacement(u"LIBID", libid);
  if (SUCCEEDED(hr)) hr = registrar->AddReplacement(u"APPID", GetAppId());
  return hr;
}

HRESULT CTavrelixModule::DllRegisterServer() {
  DefaultLocaleScope locale;
  return Base::DllRegisterServer(TRUE);
}

HRESULT CTavrelixModule::DllUnregisterServer() {
  DefaultLocaleScope locale;
  return Base::DllUnregisterServer(TRUE);
}
