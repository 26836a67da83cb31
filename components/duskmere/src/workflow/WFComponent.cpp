/*
 * Answers what class a step or object has and supplies its display texts. The values are fixed at
 * construction; GetResources wraps them in a new resources object at each call, and ForObject
 * picks the texts by class from a table.
 */
#include "WFComponent.h"

#include "WFResources.h"

namespace duskmere::workflow {

WFComponent::WFComponent(const CLSID& clsid, std::u16string title, std::u16string explanation,
                         std::optional<DWORD> iconColour)
    : m_class(clsid), m_title(std::move(title)), m_explanation(std::move(explanation)), m_iconColour(iconColour) {}

STDMETHODIMP WFComponent::GetClassInfo(LONG* reserved, const GUID** clsid) {
  if (!clsid) return E_POINTER;
  if (reserved) *reserved = 0;
  *clsid = &m_class;
  // The pointer leads into this component, so it is valid only while the component lives and is
  // not the caller's to free.
  return S_OK;
}

STDMETHODIMP WFComponent::GetResources(DM::IP<DM::IDMResources>* resources) {
  if (!resources) return E_POINTER;
  *resources = MakeObject<WFResources>(m_title, m_explanation, m_iconColour);
  return *resources ? S_OK : E_OUTOFMEMORY;
}

DM::IP<DM::IDMComponent> WFComponent::ForObject(const CLSID& objectClass) {
  struct Title {
    const CLSID* clsid;
    const char16_t* title;
    const char16_t* explanation;
  };
  // Classes are compared by value, and one without an entry here gets the generic "Object" texts
  // below but keeps its own class id.
  static const Title kTitles[] = {
      {&DM::CLSID_FilePages, u"File pages", u"Every page of an image file."},
      {&DM::CLSID_DMWFFilePage, u"File page", u"One page of an image file."},
      {&DM::CLSID_DMWFDocPage, u"Document pages", u"Pages of the document the workflow works on."},
      {&DM::CLSID_FileName, u"File name", u"A file the workflow reads or writes."},
      {&DM::CLSID_DocFilePages, u"Document file pages", u"The pages of a document file."},
  };
  for (const Title& t : kTitles)
    if (*t.clsid == objectClass) return MakeObject<WFComponent>(objectClass, t.title, t.explanation);
  return MakeObject<WFComponent>(objectClass, u"Object", u"A workflow object.");
}

}  // namespace duskmere::workflow
