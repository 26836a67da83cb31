// One module of the engine: its identifier, and its state and version as the engine
// reports them at the moment of the call.
#pragma once

#include "LanguageObject.h"
#include "QuenbaseLanguages.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CModuleInfos;

class CModuleInfo : public CLanguageObject<IModuleInfo, &IID_IModuleInfo, &CLSID_ModuleInfo, CModuleInfos> {
 public:
  CModuleInfo();
  ~CModuleInfo();

  void Init(KRECMODULES module) { m_module = module; }

  // The engine's module records, with the failure's record for the calling method (trace).
  static HRESULT Modules(const CFuncTrace& trace, const MODULE_INFO*& modules, int& count);

  STDMETHOD(get_ID)(KRECMODULES* ID) override;
  STDMETHOD(get_InitCode)(MODULESTATUS* InitCode) override;
  STDMETHOD(get_Version)(LONG* Version) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;

 private:
  // This module's record: the engine's failure, or DISP_E_BADINDEX past the engine's list.
  HRESULT Record(const CFuncTrace& trace, const MODULE_INFO*& record) const;

  KRECMODULES m_module = INFO_SIZE;
};
