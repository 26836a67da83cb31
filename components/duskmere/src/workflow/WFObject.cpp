/*
 * Hands out the id, class, parameter bag and component fixed at construction. The fields are
 * const, so the getters take no lock. Only GetComponent may have to make its answer, from the
 * object's class.
 */
#include "WFObject.h"

#include "WFComponent.h"

namespace duskmere::workflow {

WFObject::WFObject(LONG id, const CLSID& objectClass, DM::IP<DM::IParams> params, DM::IP<IUnknown> component)
    : m_id(id), m_class(objectClass), m_params(std::move(params)), m_component(std::move(component)) {}

STDMETHODIMP WFObject::GetIDs(LONG, LONG* id, LONG) {
  if (!id) return E_POINTER;
  *id = m_id;
  return S_OK;
}

STDMETHODIMP WFObject::GetFlags(LONG* flags) {
  if (!flags) return E_POINTER;
  *flags = m_class == DM::CLSID_DMWFDocPage ? kHidden : 0;  // a run's pages, never in a file
  return S_OK;
}

STDMETHODIMP WFObject::GetParams(DM::IP<DM::IParams>* params) {
  if (!params) return E_POINTER;
  *params = m_params;
  return S_OK;
}

STDMETHODIMP WFObject::GetComponent(DM::IP<IUnknown>* component) {
  if (!component) return E_POINTER;
  // A component given at construction is handed out itself, so its callers share its state.
  // Otherwise one is requested from WFComponent on each call and not stored here.
  if (m_component) {
    *component = m_component;
    return S_OK;
  }
  DM::IP<DM::IDMComponent> made = WFComponent::ForObject(m_class);
  if (!made) return E_OUTOFMEMORY;
  *component = DM::IP<IUnknown>(static_cast<IUnknown*>(made.get()));
  return S_OK;
}

STDMETHODIMP WFObject::GetClass(GUID* objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = m_class;
  return S_OK;
}

}  // namespace duskmere::workflow
