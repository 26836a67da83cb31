/*
 * Makes the Params object behind the bag and adds the calls that do more than forward to it.
 */
#include "WFSupport.h"

#include "../Params.h"

namespace duskmere::workflow {

WFSupport::WFSupport() : m_params(MakeObject<Params>()) {}

void* WFSupport::Extra(REFIID riid) {
  return riid == IidOf<DM::IParams>() ? static_cast<DM::IParams*>(this) : nullptr;
}

STDMETHODIMP WFSupport::SetMode(LONG, LONG) { return m_params ? S_OK : E_OUTOFMEMORY; }

STDMETHODIMP WFSupport::Find(const char* name) {
  if (!name || !*name) return E_INVALIDARG;
  DM::IP<DM::ICVVar> value;
  // The value is fetched only for the result code and dropped on return.
  return m_params->GetValue(name, &value);
}

STDMETHODIMP WFSupport::Clear() {
  static_cast<Params*>(m_params.get())->Clear();
  return S_OK;
}

}  // namespace duskmere::workflow
