/*
 * Answers what the engine reports about one module, whose number doubles as its index in the
 * engine's module list. The state and version getters go through Record, which fetches the list
 * anew by way of Modules and picks the entry, so nothing is cached between calls. The identifier
 * alone needs no engine call.
 */
#include "ModuleInfo.h"

#include "../core/FuncTrace.h"
#include "LanguageOwner.h"
#include "Quenbase.h"

CModuleInfo::CModuleInfo() { TAV_RECORD(morlisk::kInformation, "CModuleInfo.CModuleInfo Return ", 0); }
CModuleInfo::~CModuleInfo() { TAV_RECORD(morlisk::kInformation, "CModuleInfo.~CModuleInfo Return ", 0); }

HRESULT CModuleInfo::Modules(const CFuncTrace& _tavTrace, const MODULE_INFO*& modules, int& count) {
  // Cleared first, so both outputs have defined values whatever the engine does with them on
  // failure.
  modules = nullptr;
  count = 0;
  const HRESULT hr = kRecGetModulesInfo(&modules, &count);
  if (FAILED(hr)) TAV_ERROR(": function kRecGetModulesInfo failed! HRESULT = ", hr);
  return hr;
}

HRESULT CModuleInfo::Record(const CFuncTrace& trace, const MODULE_INFO*& record) const {
  const MODULE_INFO* modules = nullptr;
  int count = 0;
  const HRESULT hr = Modules(trace, modules, count);
  if (FAILED(hr)) return hr;
  // Also stops an item on which Init was never called if the list has no more than INFO_SIZE
  // entries. With a count of 5, module 4 is the last one accepted.
  if (m_module >= count) return DISP_E_BADINDEX;
  // Points into the engine's list and is not a copy; the getters read it at once and do not keep
  // it.
  record = &modules[m_module];
  return S_OK;
}

STDMETHODIMP CModuleInfo::get_ID(KRECMODULES* ID) {
  TAV_TRACE("ModuleInfo.get_ID", "KRECMODULES=0x%x", ID);
  TAV_RETURN(tav::languages::AnswerValue(_tavTrace, ID, m_module, "ID"));
}

// The record's initialisation result: 0 ready, a module that is absent or cannot be
// loaded missing, anything else (warnings too) an initialisation error.
STDMETHODIMP CModuleInfo::get_InitCode(MODULESTATUS* InitCode) {
  TAV_TRACE("ModuleInfo.get_InitCode", "MODULESTATUS=0x%x", InitCode);
  if (!InitCode) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const MODULE_INFO* record = nullptr;
  const HRESULT hr = Record(_tavTrace, record);
  if (FAILED(hr)) TAV_RETURN(hr);
  const int32_t result = record->initResult;
  *InitCode = result == 0                                                                  ? MODULE_OK
              : result == quenbase::API_MODULEMISSING_ERR || result == quenbase::API_MODULELOAD_ERR ? MODULE_MISSING
                                                                                           : MODULE_INITERROR;
  TAV_VALUE("InitCode", *InitCode);
  TAV_RETURN(S_OK);
}

// Gives the version only when initResult is 0. With any other result the answer is 0 and still
// S_OK, so get_InitCode is what tells the reason.
STDMETHODIMP CModuleInfo::get_Version(LONG* Version) {
  TAV_TRACE("ModuleInfo.get_Version", "Version=0x%x", Version);
  if (!Version) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const MODULE_INFO* record = nullptr;
  const HRESULT hr = Record(_tavTrace, record);
  if (FAILED(hr)) TAV_RETURN(hr);
  *Version = record->initResult == 0 ? static_cast<LONG>(record->version) : 0;
  TAV_VALUE("Version", *Version);
  TAV_RETURN(S_OK);
}

STDMETHODIMP CModuleInfo::get_Engine(IEngine** Engine) {
  TAV_TRACE("ModuleInfo.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}
