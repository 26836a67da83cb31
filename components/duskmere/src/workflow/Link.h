// One link's object: its texts, capability bits and icons from the link catalogue.
#pragma once

#include <atomic>

#include "../ComObject.h"
#include "DMLinks.h"
#include "LinkCatalogue.h"

namespace duskmere::workflow {

class Link final : public TComObject<DM::IDMLink> {
 public:
  using Interface = DM::IDMLink;
  explicit Link(const LinkInfo& info) : m_info(info) {}

  STDMETHODIMP SetLanguage(LONG language) override;
  STDMETHODIMP GetLargeImage(HBITMAP* colour, HBITMAP* mask) override;
  STDMETHODIMP GetSmallImage(HBITMAP* colour, HBITMAP* mask) override;
  STDMETHODIMP GetName(DM::IP<DM::ICVVar>* name) override;
  STDMETHODIMP GetDescription(DM::IP<DM::ICVVar>* description) override;
  STDMETHODIMP GetCapabilities(LONG* capabilities) override;

 private:
  HRESULT Icon(LONG side, HBITMAP* colour, HBITMAP* mask) const;
  static HRESULT TextValue(const std::u16string& text, DM::IP<DM::ICVVar>* value);

  const LinkInfo& m_info;  // the catalogue's, which lives as long as the module
  std::atomic<LONG> m_language{0};  // the texts exist in English only
};

}  // namespace duskmere::workflow
