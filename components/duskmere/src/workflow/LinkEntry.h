// The entry a link iterator gives for a link: its interface identifier.
#pragma once

#include "../ComObject.h"
#include "DMLinks.h"
#include "LinkCatalogue.h"

namespace duskmere::workflow {

class LinkEntry final : public TComObject<DM::IDMLinkEntry> {
 public:
  using Interface = DM::IDMLinkEntry;
  explicit LinkEntry(const LinkInfo& link) : m_link(link) {}
  STDMETHODIMP GetIID(const GUID** iid) override;

 private:
  const LinkInfo& m_link;
};

}  // namespace duskmere::workflow
