// A workflow object of a description: its id, class, flags and parameter bag; a
// document-page object also has a page-input component.
#pragma once

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

class WFObject final : public TComObject<DM::IDMWFObject> {
 public:
  using Interface = DM::IDMWFObject;
  WFObject(LONG id, const CLSID& objectClass, DM::IP<DM::IParams> params, DM::IP<IUnknown> component);

  STDMETHODIMP GetIDs(LONG reserved, LONG* id, LONG reserved2) override;
  STDMETHODIMP GetFlags(LONG* flags) override;
  STDMETHODIMP GetParams(DM::IP<DM::IParams>* params) override;
  STDMETHODIMP GetComponent(DM::IP<IUnknown>* component) override;
  STDMETHODIMP GetClass(GUID* objectClass) override;

  LONG Id() const { return m_id; }
  const CLSID& Class() const { return m_class; }
  DM::IParams* Params() const { return m_params.get(); }
  IUnknown* Component() const { return m_component.get(); }

 private:
  static constexpr LONG kHidden = 2;
  const LONG m_id;
  const CLSID m_class;
  const DM::IP<DM::IParams> m_params;
  const DM::IP<IUnknown> m_component;
};

}  // namespace duskmere::workflow
