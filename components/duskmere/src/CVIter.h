// A position in a data-container map: the sequence number of an entry, or the end.
#pragma once

#include "CVMap.h"

namespace duskmere {

class CVIter final : public TComObject<DM::ICVIter> {
 public:
  using Interface = DM::ICVIter;
  CVIter(CVMap* map, unsigned long long seq);
  ~CVIter() override;

  STDMETHODIMP Next() override;
  STDMETHODIMP Prev() override;
  STDMETHODIMP IsEnd() override;
  STDMETHODIMP GetName(DM::IP<DM::ICVVar>* key) override;
  STDMETHODIMP GetValue(DM::IP<DM::ICVVar>* value) override;

 private:
  CVMap* m_map;  // counted
  unsigned long long m_seq;
};

}  // namespace duskmere
