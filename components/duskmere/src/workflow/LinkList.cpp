/*
 * Serves as the component through which links are found and made. GetLinks filters the catalogue
 * by direction into a collection, whose entries give interface identifiers, and Create turns such
 * an identifier into the link's object. Any other identifier given to Create is asked of a new
 * list object.
 */
#include "LinkList.h"

#include "../CVVector.h"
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
    // The link is returned as its IUnknown, since riid here only names which link is wanted.
    // QueryInterface takes its own reference, so the object outlives the local pointer.
    return link ? link->QueryInterface(IID_IUnknown, ppv) : E_OUTOFMEMORY;
  }
  DM::IP<DM::IDMLinkList> list = MakeObject<LinkList>();
  return list ? list->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
}

STDMETHODIMP LinkList::GetLinks(REFIID linkInterface, DM::IP<DM::IDMLinkCollection>* links, LONG type) {
  if (!links) return E_POINTER;
  // Cleared before the checks, so a refused call leaves no old collection behind.
  links->clear();
  if (linkInterface != DM::IID_IDMLink) return E_NOINTERFACE;
  if (type != DM::kLinkInput && type != DM::kLinkOutput) return E_INVALIDARG;
  std::vector<const LinkInfo*> chosen;
  // Pointers to the entries are enough, as the catalogue's vector is static and constant.
  for (const LinkInfo& link : LinkCatalogue::All())
    if (link.type == type) chosen.push_back(&link);
  *links = MakeObject<LinkCollection>(std::move(chosen));
  return *links ? S_OK : E_OUTOFMEMORY;
}

// The list offers no classes: an empty list, so that the service's walk over its modules'
// components (for their step classes) goes on past it.
STDMETHODIMP LinkList::GetInfo(REFGUID, DM::IP<DM::ICVVector>* info, LONG*) {
  if (!info) return E_POINTER;
  *info = MakeObject<CVVector>();
  return *info ? S_OK : E_OUTOFMEMORY;
}
STDMETHODIMP LinkList::GetParams(DM::IP<DM::IParams>* params) {
  if (params) params->clear();
  return DM::DM_E_NOTAVAILABLE;
}
STDMETHODIMP LinkList::GetResources(DM::IP<DM::IDMResources>* resources) {
  if (resources) resources->clear();
  return DM::DM_E_NOTAVAILABLE;
}
STDMETHODIMP LinkList::GetOrigin(LONG*, LONG*, LONG*) { return DM::DM_E_NOTAVAILABLE; }
STDMETHODIMP LinkList::GetObjectID(LONG*) { return DM::DM_E_PARAMNOTFOUND; }

namespace {
// Initialising this constant registers Create for the list's class while the module's statics are
// set up, so no other code has to call for it.
const bool g_registered = DLMManager::RegisterComponent(DM::CLSID_DMLinkList, "Duskmere.dll", &LinkList::Create);
}  // namespace

}  // namespace duskmere::workflow
