// A list of nodes of the converter manager's tree, fixed when it is made.
#pragma once

#include <vector>

#include "ComObject.h"
#include "DMConverters.h"

namespace duskmere::converters {

class NodeList final : public TComObject<DM::IDMNodeList> {
 public:
  using Interface = DM::IDMNodeList;
  // A list of one node per object, in order.
  static HRESULT Make(const std::vector<DM::IP<IUnknown>>& objects, DM::IP<DM::IDMNodeList>* list);

  STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  STDMETHODIMP GetCount(LONG* count) override;
  STDMETHODIMP GetItem(LONG index, DM::IP<DM::IDMNode>* node, LONG flags) override;

 private:
  std::vector<DM::IP<DM::IDMNode>> m_nodes;
};

}  // namespace duskmere::converters
