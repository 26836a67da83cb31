// A node of the converter manager's tree: stands for one converter or one property.
#pragma once

#include "ComObject.h"
#include "DMConverters.h"

namespace duskmere::converters {

class Node final : public TComObject<DM::IDMNode> {
 public:
  using Interface = DM::IDMNode;
  explicit Node(IUnknown* object) : m_object(object) {}

  STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP GetObject(IUnknown** object) override;

 private:
  DM::IP<IUnknown> m_object;
};

}  // namespace duskmere::converters
