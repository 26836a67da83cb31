// A workflow description: ordered steps, objects, a metadata bag, the environment and the
// hub document it works on, and its state (0 new, 1 invalid, 2 ready, 4 processed).
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "../ComObject.h"
#include "WFObject.h"
#include "WFStep.h"

namespace duskmere::workflow {

class WFDescription final : public TComObject<DM::IDMWFDescription> {
 public:
  using Interface = DM::IDMWFDescription;
  // A user-defined description (made empty by a client) makes its environment's workflow
  // user-defined (origin 2) when it is given the environment.
  explicit WFDescription(bool userDefined = false);

  // The hub's own description behind an interface, or null for a foreign object.
  static WFDescription* From(IUnknown* description);

  STDMETHODIMP SetEnvironment(DM::IP<DM::IDuskmere> environment) override;
  STDMETHODIMP Close() override;
  STDMETHODIMP GetState(LONG* state) override;
  STDMETHODIMP GetStepCount(LONG* count) override;
  STDMETHODIMP GetStep(LONG index, DM::IP<DM::IDMWFStep>* step) override;
  STDMETHODIMP GetStepIndex(LONG activity, LONG* step) override;
  STDMETHODIMP GetActivity(LONG index, DM::IP<DM::IDMWFActivity>* activity) override;
  STDMETHODIMP InsertStep(REFCLSID stepClass, LONG position, DM::IP<DM::IDMWFStep>* step) override;
  STDMETHODIMP AddObject(REFGUID category, REFCLSID objectClass, LONG* id) override;
  STDMETHODIMP AttachObject(LONG id, LONG flags, LONG step) override;
  STDMETHODIMP GetObjectByID(LONG id, DM::IP<DM::IDMWFObject>* object) override;
  STDMETHODIMP GetObjectCount(LONG* count) override;
  STDMETHODIMP GetObjectAt(LONG index, DM::IP<DM::IDMWFObject>* object) override;
  STDMETHODIMP RemoveObject(LONG id) override;
  STDMETHODIMP FindObject(LONG step, LONG kind, DM::IP<DM::IDMWFObject>* object) override;
  STDMETHODIMP GetMetaData(DM::IP<DM::IParams>* metadata) override;
  STDMETHODIMP SetDocument(DM::IP<DM::IDMDocument> document) override;
  STDMETHODIMP GetDocument(DM::IP<DM::IDMDocument>* document) override;
  STDMETHODIMP GetObjects(DM::IP<DM::ICVVector>* objects) override;

  // Appends a step of a registered class with its default parameters.
  HRESULT AppendStep(const StepClass& stepClass, WFStep** step = nullptr);
  // Adds an object with an id given by the description (or id when not negative).
  HRESULT AppendObject(const CLSID& objectClass, LONG id, WFObject** object);
  // Snapshots for the run and the file (references held by the vectors).
  std::vector<DM::IP<DM::IDMWFStep>> Steps();
  std::vector<DM::IP<DM::IDMWFObject>> Objects();
  DM::IP<DM::IDuskmere> Environment();
  void SetState(LONG state) { m_state = state; }
  // A new description with copies of the steps, objects and metadata (page inputs shared).
  HRESULT Clone(DM::IP<DM::IDMWFDescription>& copy);
  // Copies every parameter of from into to (replacing).
  static HRESULT CopyParams(DM::IParams* from, DM::IParams* to);

 protected:
  void* Extra(REFIID riid) override;

 private:
  std::mutex m_lock;
  std::vector<DM::IP<DM::IDMWFStep>> m_steps;
  std::vector<DM::IP<DM::IDMWFObject>> m_objects;
  DM::IP<DM::IParams> m_metadata;
  DM::IP<DM::IDuskmere> m_environment;
  DM::IP<DM::IDMDocument> m_document;
  LONG m_nextStepId = 1;
  LONG m_nextObjectId = 1;
  std::atomic<LONG> m_state{DM::DM_WFD_NEW};
  const bool m_userDefined;
};

}  // namespace duskmere::workflow
