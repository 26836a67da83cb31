/*
 * Presents the engine's module list as a collection of CModuleInfo items. Enumeration, Item and
 * Count each ask the engine again through CModuleInfo::Modules, and an item stores only its index,
 * so a later read of its state goes back to the engine too.
 */
#include "ModuleInfos.h"

#include "ChildItems.h"
#include "../core/FuncTrace.h"
#include "LanguageOwner.h"
#include "Quenbase.h"

CModuleInfos::CModuleInfos() { TAV_RECORD(morlisk::kInformation, "CModuleInfos.CModuleInfos Return ", 0); }
CModuleInfos::~CModuleInfos() { TAV_RECORD(morlisk::kInformation, "CModuleInfos.~CModuleInfos Return ", 0); }

// Does no range check of its own; get_Item and the enumeration give it only indexes below the
// engine's count.
HRESULT CModuleInfos::MakeItem(LONG module, IModuleInfo** out) {
  return tav::languages::MakeChild<CModuleInfo>(this, out,
                                                [&](CModuleInfo& item) { item.Init(static_cast<KRECMODULES>(module)); });
}

STDMETHODIMP CModuleInfos::get__NewEnum(IUnknown** NewEnum) {
  TAV_TRACE("ModuleInfos.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
  const HRESULT hr = tav::languages::NewChildEnum(_tavTrace, NewEnum, [&](CEnum::Items& items) {
    const MODULE_INFO* modules = nullptr;
    int count = 0;
    // A failed engine call yields an empty enumeration and not an error. Modules has already
    // recorded the failure.
    if (FAILED(CModuleInfo::Modules(_tavTrace, modules, count))) count = 0;
    for (int module = 0; module < count; ++module) {
      IModuleInfo* item = nullptr;
      // An item that cannot be made is skipped, and the rest are still listed.
      if (SUCCEEDED(MakeItem(module, &item))) tav::languages::AppendChild(items, item);
    }
    return S_OK;
  });
  TAV_RETURN(hr);
}

STDMETHODIMP CModuleInfos::get_Item(LONG Index, IModuleInfo** ModuleInfo) {
  TAV_TRACE("ModuleInfos.get_Item", "lIndex=%i, LPIMODULEINFO=0x%x", Index, ModuleInfo);
  const MODULE_INFO* modules = nullptr;
  int count = 0;
  const HRESULT hr = CModuleInfo::Modules(_tavTrace, modules, count);
  if (FAILED(hr)) TAV_RETURN(hr);
  // With a count of 3, indexes 0 to 2 are accepted, while -1 and 3 give DISP_E_BADINDEX.
  if (Index < 0 || Index >= count) TAV_RETURN(DISP_E_BADINDEX);
  const HRESULT made = MakeItem(Index, ModuleInfo);
  // When the item is made, the result is the engine's own from Modules, which may be a success
  // code other than S_OK.
  TAV_RETURN(FAILED(made) ? made : hr);
}

STDMETHODIMP CModuleInfos::get_Count(LONG* Count) {
  TAV_TRACE("ModuleInfos.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const MODULE_INFO* modules = nullptr;
  // The count goes to a local first, so *Count stays untouched when the engine call fails.
  int count = 0;
  const HRESULT hr = CModuleInfo::Modules(_tavTrace, modules, count);
  if (FAILED(hr)) TAV_RETURN(hr);
  *Count = count;
  TAV_VALUE("Count", *Count);
  TAV_RETURN(hr);
}

STDMETHODIMP CModuleInfos::get_Engine(IEngine** Engine) {
  TAV_TRACE("ModuleInfos.get_Engine", "LPIENGINE=0x%x", Engine);
  ObjectLock lock(this);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}
