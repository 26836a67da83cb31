// The links of one direction, in catalogue order, with iterators over them.
#pragma once

#include <vector>

#include "../ComObject.h"
#include "DMLinks.h"
#include "LinkCatalogue.h"

namespace duskmere::workflow {

class LinkCollection final : public TComObject<DM::IDMLinkCollection> {
 public:
  using Interface = DM::IDMLinkCollection;
  explicit LinkCollection(std::vector<const LinkInfo*> links) : m_links(std::move(links)) {}

  STDMETHODIMP GetIterator(DM::IP<DM::IDMLinkIterator>* iterator) override;
  STDMETHODIMP GetCount(LONG* count) override;

 private:
  const std::vector<const LinkInfo*> m_links;  // entries of the catalogue, which lives as long as the module
};

}  // namespace duskmere::workflow
