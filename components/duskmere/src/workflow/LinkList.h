// The hub's link list component (CLSID_DMLinkList, made for IID_IDMObject): hands out the
// links of a direction, and makes a link's object when the component service is asked for
// that link's identifier. As an object it holds no information, parameters or resources.
#pragma once

#include "../ComObject.h"
#include "DMLinks.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

class LinkList final : public TComObject<DM::IDMLinkList, DM::IDMObject> {
 public:
  using Interface = DM::IDMLinkList;
  // The component service's creator for CLSID_DMLinkList.
  static HRESULT Create(REFIID riid, void** ppv);

  STDMETHODIMP GetLinks(REFIID linkInterface, DM::IP<DM::IDMLinkCollection>* links, LONG type) override;

  STDMETHODIMP GetInfo(REFGUID key, DM::IP<DM::ICVVector>* info, LONG* reserved) override;
  STDMETHODIMP GetParams(DM::IP<DM::IParams>* params) override;
  STDMETHODIMP GetResources(DM::IP<DM::IDMResources>* resources) override;
  STDMETHODIMP GetOrigin(LONG* kind, LONG* page, LONG* activity) override;
  STDMETHODIMP GetObjectID(LONG* id) override;
};

}  // namespace duskmere::workflow
