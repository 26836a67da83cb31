// The workflow manager's list of the step classes it offers (IDMObject::GetInfo under
// GUID_StepClassesKey), as the component service and clients query it. It is no tag: the
// other members answer E_NOTIMPL.
#pragma once

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

class StepCatalog final : public TComObject<DM::IDMObject> {
 public:
  using Interface = DM::IDMObject;

  STDMETHODIMP GetInfo(REFGUID key, DM::IP<DM::ICVVector>* info, LONG* reserved) override;
  STDMETHODIMP GetParams(DM::IP<DM::IParams>* params) override;
  STDMETHODIMP GetResources(DM::IP<DM::IDMResources>* resources) override;
  STDMETHODIMP GetOrigin(LONG* kind, LONG* page, LONG* activity) override;
  STDMETHODIMP GetObjectID(LONG* id) override;
};

}  // namespace duskmere::workflow
