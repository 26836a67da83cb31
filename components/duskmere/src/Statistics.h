// Statistics of a page, or of a document (the sum over its pages), read when asked.
#pragma once

#include "ComObject.h"
#include "DMPages.h"

namespace duskmere {

class Statistics final : public TComObject<DM::IDMStatistics> {
 public:
  using Interface = DM::IDMStatistics;
  Statistics(DM::IP<DM::IDMPage> page, DM::IP<DM::IDMDocument> document)
      : m_page(std::move(page)), m_document(std::move(document)) {}
  STDMETHODIMP GetData(void* record) override;

  static void AddTo(DM::DMStatisticsData& total, const DM::DMStatisticsData& part);

 private:
  DM::IP<DM::IDMPage> m_page;
  DM::IP<DM::IDMDocument> m_document;
};

}  // namespace duskmere
