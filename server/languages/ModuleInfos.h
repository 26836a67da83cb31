// The modules of the engine, read from the engine afresh on every call.
#pragma once

#include "LanguageObject.h"
#include "ModuleInfo.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CEngine;

class CModuleInfos : public CLanguageObject<IModuleInfos, &IID_IModuleInfos, &CLSID_ModuleInfos, CEngine> {
 public:
  CModuleInfos();
  ~CModuleInfos();

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(LONG Index, IModuleInfo** ModuleInfo) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;

 private:
  HRESULT MakeItem(LONG module, IModuleInfo** out);
};
