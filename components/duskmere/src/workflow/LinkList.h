// The hub's link list component (CLSID_DMLinkList): hands out the links of a direction, and
// makes a link's object when the component service is asked for that link's identifier.
#pragma once

#include "../ComObject.h"
#include "DMLinks.h"

namespace duskmere::workflow {

class LinkList final : public TComObject<DM::IDMLinkList> {
 public:
  using Interface = DM::IDMLinkList;
  // The component service's creator for CLSID_DMLinkList.
  static HRESULT Create(REFIID riid, void** ppv);

  STDMETHODIMP GetLinks(REFIID linkInterface, DM::IP<DM::IDMLinkCollection>* links, LONG type) override;
};

}  // namespace duskmere::workflow
