/*
 * Fills a statistics record from the page, or without one from the sum over the document's pages,
 * taken under the document's lock.
 */
#include "Statistics.h"

#include <mutex>

#include "Document.h"
#include "Page.h"

namespace duskmere {

// Walks the record as an array of LONG, so suspectWords must stay its first member and each member
// a LONG.
void Statistics::AddTo(DM::DMStatisticsData& total, const DM::DMStatisticsData& part) {
  LONG* t = &total.suspectWords;
  const LONG* p = &part.suspectWords;
  for (size_t i = 0; i < sizeof total / sizeof(LONG); ++i) t[i] += p[i];
}

STDMETHODIMP Statistics::GetData(void* record) {
  if (!record) return E_POINTER;
  DM::DMStatisticsData data{};
  if (m_page) {
    data = Page::From(m_page.get())->Statistics();
  } else {
    Document* document = Document::From(m_document.get());
    std::lock_guard guard(document->Lock());
    PageList& pages = document->Pages();
    for (size_t i = 0; i < pages.Count(); ++i) AddTo(data, pages.At(i)->Statistics());
  }
  *static_cast<DM::DMStatisticsData*>(record) = data;
  return S_OK;
}

}  // namespace duskmere
