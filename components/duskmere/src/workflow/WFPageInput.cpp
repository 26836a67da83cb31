#include "WFPageInput.h"

namespace duskmere::workflow {

STDMETHODIMP WFPageInput::AddPage(DM::IP<DM::IDMPage> page) {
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
  if (index < 0 || static_cast<size_t>(index) >= m_pages.size()) return DISP_E_BADINDEX;
  *page = m_pages[static_cast<size_t>(index)];
  return S_OK;
}

}  // namespace duskmere::workflow
