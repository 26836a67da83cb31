/*
 * Holds a chosen set of catalogue entries and hands out iterators, each with its own position. The
 * iterator is given this collection as owner because it reads m_links by reference.
 */
#include "LinkCollection.h"

#include "LinkIterator.h"

namespace duskmere::workflow {

STDMETHODIMP LinkCollection::GetIterator(DM::IP<DM::IDMLinkIterator>* iterator) {
  if (!iterator) return E_POINTER;
  *iterator = MakeObject<LinkIterator>(DM::IP<DM::IDMLinkCollection>(this), m_links);
  return *iterator ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP LinkCollection::GetCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(m_links.size());
  return S_OK;
}

}  // namespace duskmere::workflow
