// The description of a page image, as it was when asked for.
#pragma once

#include "ComObject.h"
#include "DMPages.h"

namespace duskmere {

class PageImage final : public TComObject<DM::IDMImage> {
 public:
  using Interface = DM::IDMImage;
  explicit PageImage(const DM::DMImageInfo& info) : m_info(info) {}
  STDMETHODIMP GetInfo(DM::DMImageInfo* info) override {
    if (!info) return E_POINTER;
    *info = m_info;
    return S_OK;
  }

 private:
  const DM::DMImageInfo m_info;
};

}  // namespace duskmere
