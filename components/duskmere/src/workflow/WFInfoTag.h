// An information tag of a run: a message (with its priority "PR_PRI": 16 warning, 32 error,
// 64 information) or a step's result (with "prochr", the step's HRESULT), its texts, the
// activity that raised it and the workflow object it concerns.
#pragma once

#include <string>

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

class WFInfoTag final : public TComObject<DM::IDMObject> {
 public:
  using Interface = DM::IDMObject;
  enum class Kind { Message, Result };
  WFInfoTag(Kind kind, LONG activity, LONG objectId, std::u16string title, std::u16string explanation);

  // A message tag of a priority, or a result tag of a step's result (its priority follows
  // from the result: an error for a failure, an information otherwise); objectId names the
  // description's object the tag is about (-1: none).
  static DM::IP<DM::IDMObject> Message(LONG priority, LONG activity, std::u16string title, std::u16string text,
                                       LONG objectId = -1);
  static DM::IP<DM::IDMObject> Result(HRESULT result, LONG activity, std::u16string title, std::u16string text,
                                      LONG objectId = -1);
  // The tag class (DM_TAG_*) of a tag made here.
  static LONG ClassOf(DM::IDMObject* tag);

  STDMETHODIMP GetInfo(REFGUID key, DM::IP<DM::ICVVector>* info, LONG* reserved) override;
  STDMETHODIMP GetParams(DM::IP<DM::IParams>* params) override;
  STDMETHODIMP GetResources(DM::IP<DM::IDMResources>* resources) override;
  STDMETHODIMP GetOrigin(LONG* kind, LONG* page, LONG* activity) override;
  STDMETHODIMP GetObjectID(LONG* id) override;

 protected:
  void* Extra(REFIID riid) override;

 private:
  const Kind m_kind;
  const LONG m_activity;
  const LONG m_objectId;
  const std::u16string m_title;
  const std::u16string m_explanation;
  DM::IP<DM::IParams> m_params;
};

}  // namespace duskmere::workflow
