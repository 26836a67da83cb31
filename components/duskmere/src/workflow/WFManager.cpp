/*
 * Keeps the state of one environment's workflow: origin, execution state, active step, pages and
 * tags. For stores the manager in the environment's parameters, so that callers asking for the
 * same environment share it. Each method locks for itself alone, so two calls in a row can see
 * different states.
 */
#include "WFManager.h"

namespace duskmere::workflow {

HRESULT WFManager::For(DM::IDuskmere* environment, DM::IP<IWFManager>& manager) {
  if (!environment) return E_INVALIDARG;
  DM::IP<DM::IParams> params;
  HRESULT hr = environment->GetParams(&params);
  if (FAILED(hr) || !params) return FAILED(hr) ? hr : E_FAIL;
  // If another thread adds its manager first, AddParam refuses this one and the second round picks
  // up the other.
  for (int attempt = 0; attempt < 2; ++attempt) {
    IUnknown* held = nullptr;
    if (SUCCEEDED(params->GetParam("wfmgr", &held)) && held) {
      manager = held;
      // Gives back the reference GetParam handed out; manager holds its own by now.
      held->Release();
      return manager ? S_OK : E_NOINTERFACE;
    }
    DM::IP<IWFManager> made = MakeObject<WFManager>();
    if (!made) return E_OUTOFMEMORY;
    hr = params->AddParam("wfmgr", static_cast<IUnknown*>(made.get()));
    if (SUCCEEDED(hr)) {
      manager = made;
      return S_OK;
    }
    if (hr != DM::DM_E_ALREADYEXISTS) return hr;  // made at the same time by another thread
  }
  return E_FAIL;
}

void WFManager::SetOrigin(LONG origin, std::u16string file) {
  std::lock_guard guard(m_lock);
  m_origin = origin;
  m_file = std::move(file);
}

LONG WFManager::Origin(std::u16string& file) {
  std::lock_guard guard(m_lock);
  file = m_file;
  return m_origin;
}

void WFManager::SetExecState(LONG state) {
  std::lock_guard guard(m_lock);
  m_execState = state;
  // StepBusy and StepClassBusy then answer no.
  if (state < DM::DM_WFS_ACTIVE || state > DM::DM_WFS_PAUSING) m_activeStep = -1;
}

LONG WFManager::ExecState() {
  std::lock_guard guard(m_lock);
  return m_execState;
}

void WFManager::SetPageStep(LONG pageId, LONG step) {
  std::lock_guard guard(m_lock);
  // A page set to step 2 and then to -1 has no step, but stays in m_runPages until ClearPages.
  if (step < 0) {
    m_pageSteps.erase(pageId);
  } else {
    m_pageSteps[pageId] = step;
    m_runPages.insert(pageId);
  }
}

LONG WFManager::PageStep(LONG pageId) {
  std::lock_guard guard(m_lock);
  auto it = m_pageSteps.find(pageId);
  return it == m_pageSteps.end() ? -1 : it->second;
}

void WFManager::ClearPages() {
  std::lock_guard guard(m_lock);
  m_pageSteps.clear();
  m_runPages.clear();
  m_stepClasses.clear();
}

void WFManager::SetStepClass(LONG step, const CLSID& stepClass) {
  std::lock_guard guard(m_lock);
  m_activeStep = step;
  m_activeClass = stepClass;
  m_stepClasses[step] = stepClass;
}

bool WFManager::StepBusy(LONG step) {
  std::lock_guard guard(m_lock);
  // Without the first test, -1 would match the idle value of m_activeStep.
  return step >= 0 && step == m_activeStep;
}

bool WFManager::StepClassBusy(REFCLSID stepClass) {
  std::lock_guard guard(m_lock);
  return m_activeStep >= 0 && m_activeClass == stepClass;
}

void WFManager::AddTag(DM::IP<DM::IDMObject> tag, LONG tagClass) {
  std::lock_guard guard(m_lock);
  m_tags.emplace_back(std::move(tag), tagClass);
}

std::vector<DM::IP<DM::IDMObject>> WFManager::Tags(LONG mask) {
  std::vector<DM::IP<DM::IDMObject>> tags;
  std::lock_guard guard(m_lock);
  // A mask of 48 picks warnings (16) and errors (32), in the order they were added.
  for (const auto& [tag, tagClass] : m_tags)
    if (tagClass & mask) tags.push_back(tag);
  return tags;
}

void WFManager::ClearTags() {
  // Destroyed after the guard, so the tags are released outside the lock.
  std::vector<std::pair<DM::IP<DM::IDMObject>, LONG>> old;
  std::lock_guard guard(m_lock);
  old.swap(m_tags);
}

}  // namespace duskmere::workflow
