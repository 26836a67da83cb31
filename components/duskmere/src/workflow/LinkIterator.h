// An iterator over a link collection; it holds the collection.
#pragma once

#include <atomic>
#include <vector>

#include "../ComObject.h"
#include "DMLinks.h"
#include "LinkCatalogue.h"

namespace duskmere::workflow {

// Starts on the first link, so callers test IsValid and read GetCurrent before the first Next.
class LinkIterator final : public TComObject<DM::IDMLinkIterator> {
 public:
  using Interface = DM::IDMLinkIterator;
  LinkIterator(DM::IP<DM::IDMLinkCollection> owner, const std::vector<const LinkInfo*>& links)
      : m_owner(std::move(owner)), m_links(links) {}

  STDMETHODIMP IsValid() override;
  STDMETHODIMP Next() override;
  STDMETHODIMP GetCurrent(DM::IP<DM::IDMLinkEntry>* entry) override;

 private:
  // Keeps the collection alive, and with it the vector that m_links refers to.
  DM::IP<DM::IDMLinkCollection> m_owner;
  const std::vector<const LinkInfo*>& m_links;  // the owner's
  // Atomic, so that concurrent calls of Next each advance it by one, up to the end.
  std::atomic<size_t> m_at{0};
};

}  // namespace duskmere::workflow
