/*
 * Hands out the wrapped object with a reference the caller must release.
 */
#include "Node.h"

namespace duskmere::converters {

STDMETHODIMP Node::GetObject(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = m_object.get();
  if (!*object) return E_FAIL;
  (*object)->AddRef();
  return S_OK;
}

}  // namespace duskmere::converters
