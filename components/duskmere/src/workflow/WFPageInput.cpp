/*
 * Keeps the pages of a document-page object in the order they were added, with m_lock guarding the
 * list. Its class and texts are those of CLSID_DMWFDocPage, the texts coming from a WFComponent
 * requested on each call.
 */
#include "WFPageInput.h"

#include "WFComponent.h"

namespace duskmere::workflow {

STDMETHODIMP WFPageInput::AddPage(DM::IP<DM::IDMPage> page) {
  // The page is resolved before the lock is taken, and a failure leaves the list unchanged.
  if (FAILED(page.resolve())) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  m_pages.push_back(std::move(page));
  return S_OK;
}

STDMETHODIMP WFPageInput::GetPageCount(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard guard(m_lock);
  *count = static_cast<LONG>(m_pages.size());
  return S_OK;
}

STDMETHODIMP WFPageInput::GetPage(LONG index, DM::IP<DM::IDMPage>* page) {
  if (!page) return E_POINTER;
  std::lock_guard guard(m_lock);
  // Indexes run from 0: with three pages, 2 is the last and 3 gives DISP_E_BADINDEX.
  if (index < 0 || static_cast<size_t>(index) >= m_pages.size()) return DISP_E_BADINDEX;
  *page = m_pages[static_cast<size_t>(index)];
  return S_OK;
}

STDMETHODIMP WFPageInput::GetClassInfo(LONG* reserved, const GUID** clsid) {
  if (!clsid) return E_POINTER;
  if (reserved) *reserved = 0;
  *clsid = &DM::CLSID_DMWFDocPage;
  return S_OK;
}

STDMETHODIMP WFPageInput::GetResources(DM::IP<DM::IDMResources>* resources) {
  DM::IP<DM::IDMComponent> described = WFComponent::ForObject(DM::CLSID_DMWFDocPage);
  return described ? described->GetResources(resources) : E_OUTOFMEMORY;
}

}  // namespace duskmere::workflow
