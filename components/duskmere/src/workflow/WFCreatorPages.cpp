// The workflow creator's page and component queries, answered by the environment's manager.
#include "WFCreator.h"

namespace duskmere::workflow {

STDMETHODIMP WFCreator::IsComponentClassBusy(const GUID* component, const GUID* stepClass, LONG) {
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  if (!component) return S_FALSE;
  return manager->ComponentBusy(*component, stepClass ? *stepClass : GUID_NULL) ? S_OK : S_FALSE;
}

STDMETHODIMP WFCreator::CountPageUses(LONG pageId, LONG* count) {
  if (!count) return E_POINTER;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (SUCCEEDED(hr)) *count = manager->PageInWorkflow(pageId) ? 1 : 0;
  return hr;
}

STDMETHODIMP WFCreator::CountPageJobs(LONG pageId, LONG* count) {
  if (!count) return E_POINTER;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (SUCCEEDED(hr)) *count = manager->PageInRun(pageId) ? 1 : 0;
  return hr;
}

// The step working on the page and its class; a page no step works on leaves both as
// they were.
STDMETHODIMP WFCreator::GetPageStep(LONG pageId, LONG* step, GUID*, GUID* stepClass) {
  if (!step) return E_POINTER;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  const LONG index = manager->PageStep(pageId);
  if (index < 0) return S_OK;
  *step = index;
  if (stepClass) *stepClass = manager->PageStepClass(pageId);
  return S_OK;
}

}  // namespace duskmere::workflow
