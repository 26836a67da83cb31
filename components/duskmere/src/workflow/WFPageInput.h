// The component of a document-page input object: the hub pages a workflow works on.
#pragma once

#include <mutex>
#include <vector>

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

class WFPageInput final : public TComObject<DM::IDMWFPageInput, DM::IDMComponent> {
 public:
  using Interface = DM::IDMWFPageInput;

  STDMETHODIMP AddPage(DM::IP<DM::IDMPage> page) override;
  STDMETHODIMP GetPageCount(LONG* count) override;
  STDMETHODIMP GetPage(LONG index, DM::IP<DM::IDMPage>* page) override;
  // The component's class and texts: those of a document-page object.
  STDMETHODIMP GetClassInfo(LONG* reserved, const GUID** clsid) override;
  STDMETHODIMP GetResources(DM::IP<DM::IDMResources>* resources) override;

 private:
  std::mutex m_lock;
  std::vector<DM::IP<DM::IDMPage>> m_pages;
};

}  // namespace duskmere::workflow
