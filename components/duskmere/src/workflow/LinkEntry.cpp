/*
 * Hands out a pointer into the catalogue entry, which callers must not free.
 */
#include "LinkEntry.h"

namespace duskmere::workflow {

STDMETHODIMP LinkEntry::GetIID(const GUID** iid) {
  if (!iid) return E_POINTER;
  *iid = &m_link.iid;
  return S_OK;
}

}  // namespace duskmere::workflow
