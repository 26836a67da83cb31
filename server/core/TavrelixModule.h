// The server's module object: the type library, the application-identifier
// script and the replacements every registry script of the module sees
// (%MODULE%, %APPID%, %LIBID%). Registration and unregistration run in the
// system default locale.
#pragma once

#include "Tavrelix.h"
#include "atl/atl.h"
#include "resource.h"

class CTavrelixModule : public ATL::CAtlDllModuleT<CTavrelixModule> {
  typedef ATL::CAtlDllModuleT<CTavrelixModule> Base;

 public:
  DECLARE_LIBID(LIBID_Tavrelix)
  DECLARE_REGISTRY_APPID_RESOURCEID(IDR_TAVRELIX, u"{7FC6FFFF-BA8F-40B7-8909-A247E58145FB}")

  HRESULT AddReplacements(ATL::IRegistrarBase* registrar);
  HRESULT DllRegisterServer();
  HRESULT DllUnregisterServer();

  // Set when the module object could not be built; DllMain then refuses the
  // attach.
  bool InitFailed() const { return m_initFailed; }

 private:
  bool m_initFailed = false;
};

extern CTavrelixModule _AtlModule;
