/*
 * Builds the tags that carry a run's messages and step results. Message and Result fix the texts
 * and ids in the object and put the priority in its parameter bag, where ClassOf reads it back.
 * Extra then decides by kind which tag interface the object answers.
 */
#include "WFInfoTag.h"

#include "../Params.h"
#include "WFResources.h"

namespace duskmere::workflow {

WFInfoTag::WFInfoTag(Kind kind, LONG activity, LONG objectId, std::u16string title, std::u16string explanation)
    : m_kind(kind),
      m_activity(activity),
      m_objectId(objectId),
      m_title(std::move(title)),
      m_explanation(std::move(explanation)),
      m_params(MakeObject<Params>()) {}

// If the bag or its priority can't be made, the tag is dropped and null returned, so callers must
// test for null.
DM::IP<DM::IDMObject> WFInfoTag::Message(LONG priority, LONG activity, std::u16string title, std::u16string text,
                                         LONG objectId) {
  auto* tag = new (std::nothrow) WFInfoTag(Kind::Message, activity, objectId, std::move(title), std::move(text));
  DM::IP<DM::IDMObject> made(static_cast<DM::IDMObject*>(tag));
  if (!tag || !tag->m_params || FAILED(tag->m_params->AddParam("PR_PRI", priority))) made.clear();
  return made;
}

DM::IP<DM::IDMObject> WFInfoTag::Result(HRESULT result, LONG activity, std::u16string title, std::u16string text,
                                        LONG objectId) {
  auto* tag = new (std::nothrow) WFInfoTag(Kind::Result, activity, objectId, std::move(title), std::move(text));
  DM::IP<DM::IDMObject> made(static_cast<DM::IDMObject*>(tag));
  // The priority only tells success from failure, so the exact result is stored beside it: S_OK
  // and S_FALSE both give DM_TAG_INFO, E_FAIL gives DM_TAG_ERROR.
  if (!tag || !tag->m_params || FAILED(tag->m_params->AddParam("prochr", static_cast<LONG>(result))) ||
      FAILED(tag->m_params->AddParam("PR_PRI", FAILED(result) ? DM::DM_TAG_ERROR : DM::DM_TAG_INFO)))
    made.clear();
  return made;
}

// Starts from error, so a null tag or an unlisted priority, 5 for instance, counts as an error and
// is not overlooked.
LONG WFInfoTag::ClassOf(DM::IDMObject* tag) {
  DM::IP<DM::IParams> params;
  LONG priority = DM::DM_TAG_ERROR;
  if (tag && SUCCEEDED(tag->GetParams(&params)) && params) params->GetParam("PR_PRI", &priority);
  return priority == DM::DM_TAG_WARNING || priority == DM::DM_TAG_INFO ? priority : DM::DM_TAG_ERROR;
}

// Only the face matching the kind is answered, so QueryInterface tells messages from results.
void* WFInfoTag::Extra(REFIID riid) {
  if ((riid == IidOf<DM::IDMWFMessageTag>() && m_kind == Kind::Message) ||
      (riid == IidOf<DM::IDMWFResultTag>() && m_kind == Kind::Result))
    return static_cast<DM::IDMObject*>(this);  // faces without members of their own
  return nullptr;
}

STDMETHODIMP WFInfoTag::GetInfo(REFGUID, DM::IP<DM::ICVVector>* info, LONG*) {
  if (!info) return E_POINTER;
  info->clear();
  return DM::DM_E_PARAMNOTFOUND;  // a tag offers no classes
}

STDMETHODIMP WFInfoTag::GetParams(DM::IP<DM::IParams>* params) {
  if (!params) return E_POINTER;
  *params = m_params;
  return S_OK;
}

STDMETHODIMP WFInfoTag::GetResources(DM::IP<DM::IDMResources>* resources) {
  if (!resources) return E_POINTER;
  *resources = MakeObject<WFResources>(m_title, m_explanation);
  return *resources ? S_OK : E_OUTOFMEMORY;
}

// Each out pointer may be null, and page is always -1 because a tag keeps no page.
STDMETHODIMP WFInfoTag::GetOrigin(LONG* kind, LONG* page, LONG* activity) {
  if (kind) *kind = static_cast<LONG>(m_kind);
  if (page) *page = -1;
  if (activity) *activity = m_activity;
  return S_OK;
}

// For a tag about no object, id stays unwritten.
STDMETHODIMP WFInfoTag::GetObjectID(LONG* id) {
  if (!id) return E_POINTER;
  if (m_objectId < 0) return DM::DM_E_PARAMNOTFOUND;
  *id = m_objectId;
  return S_OK;
}

}  // namespace duskmere::workflow
