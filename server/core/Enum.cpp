/*
 * Ties a free-threaded marshaler to the enumerator's lifetime and starts enumeration over items it
 * owns.
 */
#include "Enum.h"

HRESULT CEnum::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pMarshaler); }

void CEnum::FinalRelease() {
  if (m_pMarshaler) m_pMarshaler->Release();
  m_pMarshaler = nullptr;
}

void CEnum::Fill(Items&& items) {
  m_items = std::move(items);
  // Init refers to m_items itself, so the move comes first; null means no outside owner to hold.
  Init(nullptr, m_items);
}
