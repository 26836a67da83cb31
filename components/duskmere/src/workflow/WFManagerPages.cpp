// The workflow manager's answers to the page and component queries.
#include <algorithm>

#include "StepClasses.h"
#include "WFManager.h"

namespace duskmere::workflow {
namespace {

// The component whose links the load, open, export, save and conversion steps go through.
constexpr CLSID kLinks = tav::MakeGuid("BEF51190-AA85-4D18-B55E-F213A97C3F69");

// This is a range test, so it relies on the numeric order of the DM_WFS_ values; a paused run
// still counts as running.
bool Running(LONG state) { return state >= DM::DM_WFS_ACTIVE && state <= DM::DM_WFS_PAUSED; }

// Scanning pairs with ScanImage alone, kLinks with the kinds listed in the switch. A new step kind
// that goes through links must be added there, or ComponentBusy answers false for it.
bool OfComponent(REFCLSID component, StepKind kind) {
  if (component == DM::CLSID_DMScanning) return kind == StepKind::ScanImage;
  if (component != kLinks) return false;
  switch (kind) {
    case StepKind::LoadImage:
    case StepKind::OpenDocument:
    case StepKind::ExportDocument:
    case StepKind::SaveDocument:
    case StepKind::DocToDoc:
    case StepKind::QuickConvert:
    case StepKind::LoadCameraImage:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool WFManager::PageInWorkflow(LONG pageId) {
  std::vector<DM::IP<DM::IDMPage>> pages;
  {
    std::lock_guard guard(m_lock);
    if (m_runPages.count(pageId)) return true;
    // The copy holds its own references, so the pages can still be asked once the lock is
    // released.
    pages = m_instant.pages;
  }
  // Asked outside the lock: a page answers under its own.
  return std::any_of(pages.begin(), pages.end(), [pageId](const DM::IP<DM::IDMPage>& page) {
    // A null page, or one that fails to give its id, counts as no match.
    LONG id = -1;
    return page && SUCCEEDED(page->GetUniqueID(&id)) && id == pageId;
  });
}

bool WFManager::PageInRun(LONG pageId) {
  {
    std::lock_guard guard(m_lock);
    if (!Running(m_execState)) return false;
    if (m_runPages.count(pageId)) return true;
    if (m_origin != DM::DM_WO_INSTANT) return false;
  }
  // PageInWorkflow takes m_lock itself and std::mutex is not recursive, so the guard above must
  // have ended by here.
  return PageInWorkflow(pageId);
}

CLSID WFManager::PageStepClass(LONG pageId) {
  std::lock_guard guard(m_lock);
  auto step = m_pageSteps.find(pageId);
  if (step == m_pageSteps.end()) return GUID_NULL;
  // The lookup goes from page to step index to class; an index with no recorded class gives
  // GUID_NULL, just as a page without a step does.
  auto known = m_stepClasses.find(step->second);
  return known == m_stepClasses.end() ? GUID_NULL : known->second;
}

bool WFManager::ComponentBusy(REFCLSID component, REFCLSID stepClass) {
  std::lock_guard guard(m_lock);
  if (!Running(m_execState) || m_activeStep < 0) return false;
  if (stepClass != GUID_NULL && stepClass != m_activeClass) return false;
  const StepClass* active = StepClasses::Find(m_activeClass);
  return active && OfComponent(component, active->kind);
}

}  // namespace duskmere::workflow
