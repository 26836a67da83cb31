/*
 * Answers queries about one step from its StepClass entry, id and parameter bag, all fixed at
 * construction. The state and the activity index change later through the header's setters.
 */
#include "WFStep.h"

#include "WFComponent.h"

namespace duskmere::workflow {

// m_class is a reference, so the StepClass passed in must outlive the step; a temporary would
// leave it dangling.
WFStep::WFStep(const StepClass& stepClass, LONG id, DM::IP<DM::IParams> params)
    : m_class(stepClass), m_id(id), m_params(std::move(params)) {}

STDMETHODIMP WFStep::GetIDs(LONG, LONG* id, LONG) {
  if (!id) return E_POINTER;
  *id = m_id;
  return S_OK;
}

STDMETHODIMP WFStep::GetState(LONG* state) {
  if (!state) return E_POINTER;
  *state = m_state.load();
  return S_OK;
}

STDMETHODIMP WFStep::GetParams(DM::IP<DM::IParams>* params) {
  if (!params) return E_POINTER;
  *params = m_params;
  return S_OK;
}

// A step covers a single activity, so both ends are the same index: 4 gives 4 to 4, and -1 to -1
// until SetActivity is called.
STDMETHODIMP WFStep::GetActivityRange(LONG* first, LONG* last) {
  if (!first || !last) return E_POINTER;
  *first = m_activity;
  *last = m_activity;
  return S_OK;
}

STDMETHODIMP WFStep::GetClass(GUID* stepClass) {
  if (!stepClass) return E_POINTER;
  *stepClass = m_class.clsid;
  return S_OK;
}

STDMETHODIMP WFStep::GetComponent(DM::IP<DM::IDMComponent>* component) {
  if (!component) return E_POINTER;
  *component = MakeObject<WFComponent>(m_class.clsid, tav::ToUtf16(m_class.name), u"A step of a workflow.",
                                       StepClasses::IconColour(m_class.kind));
  return *component ? S_OK : E_OUTOFMEMORY;
}

}  // namespace duskmere::workflow
