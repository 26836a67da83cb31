/*
 * Wraps each object in a node of its own while the list is built; later reads only index that
 * vector and share its nodes.
 */
#include "NodeList.h"

#include "Node.h"

namespace duskmere::converters {

HRESULT NodeList::Make(const std::vector<DM::IP<IUnknown>>& objects, DM::IP<DM::IDMNodeList>* list) {
  if (!list) return E_POINTER;
  auto* made = new (std::nothrow) NodeList();
  if (!made) return E_OUTOFMEMORY;
  // Held before the loop, so a failed node lets go of the half-built list and the caller's pointer
  // stays as it was.
  DM::IP<DM::IDMNodeList> held(made);
  for (const auto& object : objects) {
    DM::IP<DM::IDMNode> node = MakeObject<Node>(object.get());
    if (!node) return E_OUTOFMEMORY;
    made->m_nodes.push_back(node);
  }
  *list = held;
  return S_OK;
}

STDMETHODIMP NodeList::GetCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(m_nodes.size());
  return S_OK;
}

STDMETHODIMP NodeList::GetItem(LONG index, DM::IP<DM::IDMNode>* node, LONG) {
  if (!node) return E_POINTER;
  node->clear();
  if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return DISP_E_BADINDEX;
  *node = m_nodes[static_cast<size_t>(index)];
  return S_OK;
}

}  // namespace duskmere::converters
