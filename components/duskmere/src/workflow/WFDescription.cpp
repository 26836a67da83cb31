/*
 * Keeps a workflow's steps and objects under one mutex and hands out copies of the lists, so that
 * callers can walk them without holding the lock. InsertStep and Clone both add steps through
 * AppendStep, which makes a step's position its activity number and turns a new description ready.
 * AddObject goes through AppendObject, while Clone builds its objects itself to keep their ids and
 * components. Close empties the lists and drops the environment and document, but leaves the
 * metadata and the state.
 */
#include "WFDescription.h"

#include <algorithm>

#include "../CVVector.h"
#include "../Params.h"
#include "../ValueOps.h"
#include "WFActivity.h"
#include "WFManager.h"
#include "WFPageInput.h"

namespace duskmere::workflow {
namespace {

// Identifies the hub's own descriptions (an interface of this module only).
struct IOwnDescription : IUnknown {};

}  // namespace
}  // namespace duskmere::workflow

TAV_INTERFACE_ID(duskmere::workflow::IOwnDescription, "5B0E3C5F-8A5F-4C7E-9D0B-2E61A4C7F301");

namespace duskmere::workflow {

// A bag that could not be made leaves m_metadata null; GetMetaData and Clone report that as
// E_OUTOFMEMORY, since a constructor has no result to give.
WFDescription::WFDescription(bool userDefined) : m_metadata(MakeObject<Params>()), m_userDefined(userDefined) {}

// Answers the private id with the IDMWFDescription pointer, not an IOwnDescription one. From casts
// back along the same path, so the two must change together.
void* WFDescription::Extra(REFIID riid) {
  return riid == IidOf<IOwnDescription>() ? static_cast<DM::IDMWFDescription*>(this) : nullptr;
}

// Asks for the private interface first, because the downcast is only valid for an object of this
// class. The result is a borrowed pointer, and null means a null or foreign description.
WFDescription* WFDescription::From(IUnknown* description) {
  if (!description) return nullptr;
  void* own = nullptr;
  if (FAILED(description->QueryInterface(IidOf<IOwnDescription>(), &own)) || !own) return nullptr;
  auto* result = static_cast<WFDescription*>(static_cast<DM::IDMWFDescription*>(own));
  result->Release();  // the caller holds the description
  return result;
}

// For a user-defined description this also reaches the environment's manager, which WFManager::For
// makes if there is none yet. That happens before m_lock is taken, so the lock is not held during
// calls into other objects. Failing to get the manager does not fail the call, and a null
// environment clears the stored one.
STDMETHODIMP WFDescription::SetEnvironment(DM::IP<DM::IDuskmere> environment) {
  environment.resolve();
  if (m_userDefined && environment) {
    DM::IP<IWFManager> manager;
    if (SUCCEEDED(WFManager::For(environment.get(), manager))) WFManager::Of(manager)->SetOrigin(DM::DM_WO_USERDEFINED, u"");
  }
  std::lock_guard guard(m_lock);
  m_environment = std::move(environment);
  return S_OK;
}

// The references move into locals that outlive the guard's scope, so they are released after
// m_lock is free. A release can run a destructor that calls back into this description, and a
// std::mutex must not be locked twice by one thread.
STDMETHODIMP WFDescription::Close() {
  std::vector<DM::IP<DM::IDMWFStep>> steps;
  std::vector<DM::IP<DM::IDMWFObject>> objects;
  DM::IP<DM::IDuskmere> environment;
  DM::IP<DM::IDMDocument> document;
  {
    std::lock_guard guard(m_lock);
    steps.swap(m_steps);
    objects.swap(m_objects);
    environment = std::move(m_environment);
    document = std::move(m_document);
    // Leaves both members empty whatever state the moves left them in.
    m_environment.clear();
    m_document.clear();
  }
  return S_OK;
}

// Needs no lock because m_state is atomic.
STDMETHODIMP WFDescription::GetState(LONG* state) {
  if (!state) return E_POINTER;
  *state = m_state.load();
  return S_OK;
}

STDMETHODIMP WFDescription::GetStepCount(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard guard(m_lock);
  *count = static_cast<LONG>(m_steps.size());
  return S_OK;
}

// With three steps, 0 to 2 are accepted; 3 or -1 gives DISP_E_BADINDEX and leaves step untouched.
STDMETHODIMP WFDescription::GetStep(LONG index, DM::IP<DM::IDMWFStep>* step) {
  if (!step) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_steps.size()) return DISP_E_BADINDEX;
  *step = m_steps[static_cast<size_t>(index)];
  return S_OK;
}

// Each step has one activity, with the step's index.
STDMETHODIMP WFDescription::GetStepIndex(LONG activity, LONG* step) {
  if (!step) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (activity < 0 || static_cast<size_t>(activity) >= m_steps.size()) return DISP_E_BADINDEX;
  *step = activity;
  return S_OK;
}

// Each call makes a new WFActivity, so activities can't be compared by pointer. The lock covers
// only the range check.
STDMETHODIMP WFDescription::GetActivity(LONG index, DM::IP<DM::IDMWFActivity>* activity) {
  if (!activity) return E_POINTER;
  {
    std::lock_guard guard(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_steps.size()) return DISP_E_BADINDEX;
  }
  *activity = MakeObject<WFActivity>();
  return *activity ? S_OK : E_OUTOFMEMORY;
}

// Id, activity and place in the list are settled under one lock, so that they agree when threads
// append together: the first step gets id 1 and activity 0, the next id 2 and activity 1. After
// Close the ids count on while activities start again from 0. The pointer in made is borrowed from
// m_steps.
HRESULT WFDescription::AppendStep(const StepClass& stepClass, WFStep** made) {
  DM::IP<DM::IParams> params;
  HRESULT hr = StepClasses::NewParams(stepClass, params);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(m_lock);
  auto* step = new (std::nothrow) WFStep(stepClass, m_nextStepId++, params);
  if (!step) return E_OUTOFMEMORY;
  step->SetActivity(static_cast<LONG>(m_steps.size()));
  m_steps.emplace_back(static_cast<DM::IDMWFStep*>(step));
  if (made) *made = step;
  // Only a new description changes; a processed one, for example, keeps its state.
  if (m_state == DM::DM_WFD_NEW) m_state = DM::DM_WFD_READY;
  return S_OK;
}

STDMETHODIMP WFDescription::InsertStep(REFCLSID stepClass, LONG position, DM::IP<DM::IDMWFStep>* step) {
  const StepClass* known = StepClasses::Find(stepClass);
  if (!known) return DM::DM_E_NOTAVAILABLE;  // only classes the hub registered
  // Steps can only go at the end, and -3 is the one position accepted for that.
  if (position != -3) return E_INVALIDARG;
  WFStep* made = nullptr;
  HRESULT hr = AppendStep(*known, &made);
  if (SUCCEEDED(hr) && step) *step = DM::IP<DM::IDMWFStep>(made);
  return hr;
}

// Makes the bag and component before taking the lock. A caller that gives its own id must pick one
// not in use, because GetObjectByID stops at the first match.
HRESULT WFDescription::AppendObject(const CLSID& objectClass, LONG id, WFObject** made) {
  if (!StepClasses::IsObjectClass(objectClass)) return DM::DM_E_NOTAVAILABLE;
  DM::IP<DM::IParams> params = MakeObject<Params>();
  DM::IP<IUnknown> component;
  if (objectClass == DM::CLSID_DMWFDocPage) component = DM::IP<IUnknown>(static_cast<DM::IDMWFPageInput*>(new (std::nothrow) WFPageInput()));
  if (!params || (objectClass == DM::CLSID_DMWFDocPage && !component)) return E_OUTOFMEMORY;
  std::lock_guard guard(m_lock);
  // With the counter at 3, an id of -1 becomes 3 and leaves 4; a given id of 10 then leaves 11. A
  // given id below the counter does not move it back.
  if (id < 0) id = m_nextObjectId;
  m_nextObjectId = std::max(m_nextObjectId, id + 1);
  auto* object = new (std::nothrow) WFObject(id, objectClass, params, component);
  if (!object) return E_OUTOFMEMORY;
  m_objects.emplace_back(static_cast<DM::IDMWFObject*>(object));
  if (made) *made = object;
  return S_OK;
}

STDMETHODIMP WFDescription::AddObject(REFGUID category, REFCLSID objectClass, LONG* id) {
  if (!id) return E_POINTER;
  if (category != DM::GUID_WFObjectCategory) return E_INVALIDARG;
  WFObject* made = nullptr;
  HRESULT hr = AppendObject(objectClass, -1, &made);
  if (SUCCEEDED(hr)) *id = made->Id();
  return hr;
}

// Objects belong to every step.
STDMETHODIMP WFDescription::AttachObject(LONG id, LONG, LONG) {
  // The lookup only checks that the id exists; an unknown one gives DISP_E_BADINDEX, and nothing
  // is changed.
  DM::IP<DM::IDMWFObject> object;
  return GetObjectByID(id, &object);
}

STDMETHODIMP WFDescription::GetObjectByID(LONG id, DM::IP<DM::IDMWFObject>* object) {
  if (!object) return E_POINTER;
  std::lock_guard guard(m_lock);
  for (const auto& held : m_objects)
    if (static_cast<WFObject*>(held.get())->Id() == id) {
      *object = held;
      return S_OK;
    }
  return DISP_E_BADINDEX;
}

STDMETHODIMP WFDescription::GetObjectCount(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard guard(m_lock);
  *count = static_cast<LONG>(m_objects.size());
  return S_OK;
}

STDMETHODIMP WFDescription::GetObjectAt(LONG index, DM::IP<DM::IDMWFObject>* object) {
  if (!object) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_objects.size()) return DISP_E_BADINDEX;
  *object = m_objects[static_cast<size_t>(index)];
  return S_OK;
}

STDMETHODIMP WFDescription::RemoveObject(LONG id) {
  // Declared before the guard and so destroyed after it: if this is the last reference, the object
  // goes once m_lock is free.
  DM::IP<DM::IDMWFObject> removed;
  std::lock_guard guard(m_lock);
  auto it = std::find_if(m_objects.begin(), m_objects.end(),
                         [id](const DM::IP<DM::IDMWFObject>& o) { return static_cast<WFObject*>(o.get())->Id() == id; });
  if (it == m_objects.end()) return DISP_E_BADINDEX;
  removed = *it;
  m_objects.erase(it);
  return S_OK;
}

// The one object kind registered with the component service is the scanning component's
// scanner source (kind 0): a description with a scanning step (any step, -2, or the step
// given) answers a hidden scanner-source object; other kinds find nothing.
STDMETHODIMP WFDescription::FindObject(LONG step, LONG kind, DM::IP<DM::IDMWFObject>* object) {
  if (!object) return E_POINTER;
  object->clear();
  if (kind != 0) return S_OK;
  auto steps = Steps();
  for (size_t i = 0; i < steps.size(); ++i) {
    // An index that matches no step ends in S_OK with a null object, so callers must test the
    // object too.
    if (step != -2 && static_cast<LONG>(i) != step) continue;
    if (static_cast<WFStep*>(steps[i].get())->Class().kind != StepKind::ScanImage) continue;
    // The object made here is not added to m_objects, so each call gives a new one and
    // GetObjectCount does not see it.
    DM::IP<DM::IParams> params = MakeObject<Params>();
    if (!params) return E_OUTOFMEMORY;
    *object = MakeObject<WFObject>(-1, DM::CLSID_DMScannerSource, params, DM::IP<IUnknown>());
    return *object ? S_OK : E_OUTOFMEMORY;
  }
  return S_OK;
}

// Hands out the live bag and not a copy, so a caller's changes show in the description.
STDMETHODIMP WFDescription::GetMetaData(DM::IP<DM::IParams>* metadata) {
  if (!metadata) return E_POINTER;
  *metadata = m_metadata;
  return m_metadata ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP WFDescription::SetDocument(DM::IP<DM::IDMDocument> document) {
  std::lock_guard guard(m_lock);
  m_document = std::move(document);
  return S_OK;
}

STDMETHODIMP WFDescription::GetDocument(DM::IP<DM::IDMDocument>* document) {
  if (!document) return E_POINTER;
  std::lock_guard guard(m_lock);
  *document = m_document;
  return S_OK;
}

// Fills a local vector first, so a failure halfway leaves the caller's pointer as it was.
STDMETHODIMP WFDescription::GetObjects(DM::IP<DM::ICVVector>* objects) {
  if (!objects) return E_POINTER;
  DM::IP<DM::ICVVector> vector = MakeObject<CVVector>();
  if (!vector) return E_OUTOFMEMORY;
  for (const auto& object : Objects()) {
    DM::IP<DM::ICVVar> value = ValueOps::Object(object.get());
    HRESULT hr = value ? vector->Add(value, 0) : E_OUTOFMEMORY;
    if (FAILED(hr)) return hr;
  }
  *objects = vector;
  return S_OK;
}

std::vector<DM::IP<DM::IDMWFStep>> WFDescription::Steps() {
  std::lock_guard guard(m_lock);
  return m_steps;
}

std::vector<DM::IP<DM::IDMWFObject>> WFDescription::Objects() {
  std::lock_guard guard(m_lock);
  return m_objects;
}

DM::IP<DM::IDuskmere> WFDescription::Environment() {
  std::lock_guard guard(m_lock);
  return m_environment;
}

// Stops at the first failure, leaving what was already copied in place. Parameters that only the
// target has are kept.
HRESULT WFDescription::CopyParams(DM::IParams* from, DM::IParams* to) {
  std::vector<Params::Entry> entries;
  HRESULT hr = Params::Snapshot(from, entries);
  for (size_t i = 0; SUCCEEDED(hr) && i < entries.size(); ++i) {
    DM::IP<DM::ICVVar> copy;
    hr = ValueOps::Copy(entries[i].second.get(), copy);
    if (SUCCEEDED(hr)) hr = to->SetValue(entries[i].first.c_str(), copy.get());
  }
  return hr;
}

// The environment, document and state are not carried over: the copy starts new and turns ready
// with its first step. It is not user-defined, so giving it an environment leaves the workflow's
// origin alone. The result is set only when everything was copied.
HRESULT WFDescription::Clone(DM::IP<DM::IDMWFDescription>& result) {
  auto* made = new (std::nothrow) WFDescription();
  if (!made) return E_OUTOFMEMORY;
  // Holds the new description from here on, so that an early return frees it.
  DM::IP<DM::IDMWFDescription> copy(static_cast<DM::IDMWFDescription*>(made));
  HRESULT hr = made->m_metadata ? CopyParams(m_metadata.get(), made->m_metadata.get()) : E_OUTOFMEMORY;
  for (const auto& held : Steps()) {
    auto* step = static_cast<WFStep*>(held.get());
    WFStep* added = nullptr;
    // Steps are numbered afresh from 1, whatever ids the source has. AppendStep fills in the class
    // defaults, which CopyParams then overwrites.
    if (SUCCEEDED(hr)) hr = made->AppendStep(step->Class(), &added);
    if (SUCCEEDED(hr)) hr = CopyParams(step->Params(), added->Params());
  }
  for (const auto& held : Objects()) {
    auto* object = static_cast<WFObject*>(held.get());
    if (FAILED(hr)) break;
    std::lock_guard guard(made->m_lock);
    // AppendObject would make a fresh page input here, whereas the copy has to share the source's
    // component.
    auto* added = new (std::nothrow) WFObject(object->Id(), object->Class(), MakeObject<Params>(), DM::IP<IUnknown>(object->Component()));
    if (!added) return E_OUTOFMEMORY;
    made->m_objects.emplace_back(static_cast<DM::IDMWFObject*>(added));
    made->m_nextObjectId = std::max(made->m_nextObjectId, object->Id() + 1);
    hr = added->Params() ? CopyParams(object->Params(), added->Params()) : E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr)) result = copy;
  return hr;
}

}  // namespace duskmere::workflow
