// The data container's vector of values.
#pragma once

#include <mutex>
#include <vector>

#include "ComObject.h"

namespace duskmere {

class CVVector final : public TComObject<DM::ICVVector> {
 public:
  using Interface = DM::ICVVector;

  STDMETHODIMP Count(LONG* count) override;
  STDMETHODIMP Item(LONG index, DM::IP<DM::ICVVar>* value, LONG flags) override;
  STDMETHODIMP Add(DM::IP<DM::ICVVar> value, LONG flags) override;
  STDMETHODIMP RemoveAll() override;

  // A new vector of integer values.
  static DM::IP<DM::ICVVector> OfLongs(const std::vector<LONG>& values);

 private:
  std::mutex m_lock;
  std::vector<DM::IP<DM::ICVVar>> m_items;
};

}  // namespace duskmere
