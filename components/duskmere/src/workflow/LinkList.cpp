#include "LinkList.h"

#include "../DLMManager.h"
#include "Link.h"
#include "LinkCatalogue.h"
#include "LinkCollection.h"

namespace duskmere::workflow {

HRESULT LinkList::Create(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (const LinkInfo* info = LinkCatalogue::Find(riid)) {
    DM::IP<DM::IDMLink> link = MakeObject<Link>(*info);
    return link ? link->QueryInterface(IID_IUnknown, ppv) : E_OUTOFMEMORY;
  }
  DM::IP<DM::IDMLinkList> list = MakeObject<LinkList>();
  return list ? list->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
}

STDMETHODIMP LinkList::GetLinks(REFIID linkInterface, DM::IP<DM::IDMLinkCollection>* links, LONG type) {
  if (!links) return E_POINTER;
  links->clear();
  if (linkInterface != DM::IID_IDMLink) return E_NOINTERFACE;
  if (type != DM::kLinkInput && type != DM::kLinkOutput) return E_INVALIDARG;
  std::vector<const LinkInfo*> chosen;
  for (const LinkInfo& link : LinkCatalogue::All())
    if (link.type == type) chosen.push_back(&link);
  *links = MakeObject<LinkCollection>(std::move(chosen));
  return *links ? S_OK : E_OUTOFMEMORY;
}

namespace {
const bool g_registered = DLMManager::RegisterComponent(DM::CLSID_DMLinkList, "Duskmere.dll", &LinkList::Create);
}  // namespace

}  // namespace duskmere::workflow
