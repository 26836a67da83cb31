// The converter manager component (CLSID_DMConverterManager): lists the converters, hands
// out their nodes, removes copies, resets, loads and saves every converter's settings of a
// session, and writes pages through a converter for the hub's export step.
#pragma once

#include <atomic>

#include "ComObject.h"
#include "ConverterOutput.h"
#include "DMConverters.h"

namespace duskmere::converters {

class ConverterManager final : public TComObject<DM::IDMConverterManager, IDMConverterOutput> {
 public:
  using Interface = DM::IDMConverterManager;

  STDMETHODIMP Init(LONG reserved1, LONG reserved2, DM::IP<DM::IDuskmere> hub) override;
  STDMETHODIMP SetUILang(LONG language) override;
  STDMETHODIMP GetConverter(BSTR name, DM::IP<DM::IDMConverter>* converter) override;
  STDMETHODIMP GetRoot(LONG reserved, DM::IP<DM::IDMNodeList>* list) override;
  STDMETHODIMP RemoveConverter(BSTR name) override;
  STDMETHODIMP LoadSettings(LONG sid, BSTR file) override;
  STDMETHODIMP SaveSettings(LONG sid, BSTR file) override;
  STDMETHODIMP SetDefaults(LONG sid) override;

  STDMETHODIMP WritePages(const OLECHAR* converter, LONG sid, const writers::DocumentView& view,
                          const PageChoice& pages, const OLECHAR* target, BSTR* message) override;

 private:
  std::atomic<LONG> m_language{0};  // the texts are English in every language
  DM::IP<DM::IDuskmere> m_hub;
};

}  // namespace duskmere::converters
