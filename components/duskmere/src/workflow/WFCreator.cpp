/*
 * Collects the parts of an instant workflow and has them built into a description, and passes on
 * questions about the running state. The parts are kept in the manager's InstantWorkflow, not in
 * this object, and are read and changed under the manager's lock. The usual order is Init, Create
 * with a nonzero type, the calls that add pages and files, then Finalize. A type of 0 means that
 * no workflow is started: adding pages or files, or naming a document file, then gives
 * kInvalidError, and Finalize gives kCreationError.
 */
#include "WFCreator.h"

#include "LinkCatalogue.h"

#include "../CVVector.h"
#include "../ValueOps.h"
#include "InstantBuilder.h"
#include "WFEvents.h"

namespace duskmere::workflow {
namespace {

constexpr HRESULT kCreationError = static_cast<HRESULT>(0x8004DD06u);
constexpr HRESULT kInvalidError = static_cast<HRESULT>(0x8004DD09u);

bool Empty(const OLECHAR* text) { return !text || !*text; }

}  // namespace

// Accepts 1 to 18, or a value with the bit 0x10000000 set: 18 passes, 19 does not, 0x10000013
// does. 0 is refused here, and Create lets it through by a test of its own.
bool WFCreator::ValidType(LONG type) { return (type & 0x10000000) != 0 || (type >= 1 && type <= 18); }

// The pointer handed out is borrowed from m_manager, so it must not be kept beyond the call.
HRESULT WFCreator::Manager(WFManager*& manager) {
  manager = WFManager::Of(m_manager);
  return manager ? S_OK : E_UNEXPECTED;
}

STDMETHODIMP WFCreator::Init(DM::IP<DM::IDuskmere> environment) {
  if (FAILED(environment.resolve())) return E_INVALIDARG;
  DM::IP<IWFManager> manager;
  HRESULT hr = WFManager::For(environment.get(), manager);
  if (FAILED(hr)) return hr;
  // Both members are set only once the manager is found, so a failed Init leaves the earlier pair
  // in place.
  m_environment = environment;
  m_manager = manager;
  return S_OK;
}

STDMETHODIMP WFCreator::Uninit() {
  m_manager.clear();
  m_environment.clear();
  return S_OK;
}

STDMETHODIMP WFCreator::GetOrigin(LONG* origin, DM::IP<DM::ICVVar>* file) {
  if (!origin) return E_POINTER;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  std::u16string name;
  *origin = manager->Origin(name);
  // Origin fills name as it returns, so the text can be made only after that call.
  if (file) *file = ValueOps::Text(name);
  return S_OK;
}

STDMETHODIMP WFCreator::GetExecState(LONG* state) {
  if (!state) return E_POINTER;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (SUCCEEDED(hr)) *state = manager->ExecState();
  return hr;
}

STDMETHODIMP WFCreator::IsStepBusy(LONG step, bool* busy) {
  if (!busy) return E_POINTER;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (SUCCEEDED(hr)) *busy = manager->StepBusy(step);
  return hr;
}

STDMETHODIMP WFCreator::IsStepClassBusy(const GUID*, const GUID* stepClass, LONG) {
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  // Both answers are success codes, so a caller must compare with S_OK; SUCCEEDED would also take
  // "not busy" for busy. A null class counts as not busy.
  return stepClass && manager->StepClassBusy(*stepClass) ? S_OK : S_FALSE;
}

STDMETHODIMP WFCreator::GetActiveUIStep(DM::IP<DM::IDMWFActiveStep>* step) {
  if (!step) return E_POINTER;
  step->clear();  // no step waits for the user
  return S_OK;
}

STDMETHODIMP WFCreator::CountInfoTags(LONG mask, LONG* count) {
  if (!count) return E_POINTER;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (SUCCEEDED(hr)) *count = static_cast<LONG>(manager->Tags(mask).size());
  return hr;
}

STDMETHODIMP WFCreator::GetInfoTags(LONG mask, DM::IP<DM::ICVVector>* tags) {
  if (!tags) return E_POINTER;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  // The tags are gathered in a local vector and handed out only when all were added, so a failure
  // never yields a partial list.
  DM::IP<DM::ICVVector> vector = MakeObject<CVVector>();
  if (!vector) return E_OUTOFMEMORY;
  for (const auto& tag : manager->Tags(mask)) {
    DM::IP<DM::ICVVar> value = ValueOps::Object(tag.get());
    hr = value ? vector->Add(value, 0) : E_OUTOFMEMORY;
    if (FAILED(hr)) return hr;
  }
  *tags = vector;
  return S_OK;
}

STDMETHODIMP WFCreator::Clear() {
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(manager->Lock());
  // Type, links, bag and document stay, so parts can be added again without another Create.
  InstantWorkflow& instant = manager->Instant();
  instant.pages.clear();
  instant.inputs.clear();
  instant.outputs.clear();
  instant.documentFile.clear();
  instant.converter.clear();
  return S_OK;
}

// The link types name links of the hub's catalogue: an input and an output link.
STDMETHODIMP WFCreator::Create(LONG type, const GUID* inLink, const GUID* outLink) {
  // Type 0 is allowed and leaves the manager with no workflow started, dropping the parts gathered
  // so far.
  if (type != 0 && !ValidType(type)) return E_INVALIDARG;
  // A null link and GUID_NULL both mean that no link is named. One that is named must be in the
  // catalogue with the right direction, so an input link passed as outLink is refused, and the
  // previous workflow stays untouched.
  const GUID in = inLink ? *inLink : GUID_NULL, out = outLink ? *outLink : GUID_NULL;
  const LinkInfo* input = in == GUID_NULL ? nullptr : LinkCatalogue::Find(in);
  const LinkInfo* output = out == GUID_NULL ? nullptr : LinkCatalogue::Find(out);
  if ((in != GUID_NULL && (!input || input->type != DM::kLinkInput)) ||
      (out != GUID_NULL && (!output || output->type != DM::kLinkOutput)))
    return E_INVALIDARG;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  {
    std::lock_guard guard(manager->Lock());
    InstantWorkflow& instant = manager->Instant();
    // Bag and document are carried over the reset, so SetContext may come before or after Create;
    // everything else starts afresh.
    DM::IP<DM::IDMWFSupport> bag = instant.bag;
    DM::IP<DM::IDMDocument> document = instant.document;
    instant = InstantWorkflow{};
    instant.type = type;
    instant.inLink = in;
    instant.outLink = out;
    instant.bag = bag;
    instant.document = document;
  }
  // Raised after the guard's scope has ended, so the manager's lock is not held by this call while
  // the event goes out.
  auto event = WFEvents::Make("QVWFCreate", "newiwf");
  event.Set("iwfType", type);
  WFEvents::Raise(m_environment.get(), event);
  return S_OK;
}

STDMETHODIMP WFCreator::SetContext(DM::IP<DM::IDMWFSupport> bag, DM::IP<DM::IDMDocument> document) {
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  // The results are not checked: either argument may be empty, and storing it then replaces the
  // earlier context.
  bag.resolve();
  document.resolve();
  std::lock_guard guard(manager->Lock());
  manager->Instant().bag = bag;
  manager->Instant().document = document;
  return S_OK;
}

STDMETHODIMP WFCreator::AddPagesByState(DM::IP<DM::IDMDocument> document, LONG set, LONG notSet) {
  if (FAILED(document.resolve())) return static_cast<HRESULT>(0x8004DD0Au);
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  DM::IP<DM::IDMPages> pages;
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = document->GetPages(&pages);
  if (SUCCEEDED(hr) && !pages) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = pages->Count(&count);
  // Matches are gathered first and added only if the whole walk succeeds, so an error on a later
  // page adds none of them.
  std::vector<DM::IP<DM::IDMPage>> chosen;
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    DM::IP<DM::IDMPage> page;
    LONG state = 0;
    hr = pages->Item(i, &page);
    if (SUCCEEDED(hr)) hr = page->GetState(&state);
    // One bit of set is enough, and one bit of notSet rules a page out. With set 6 and notSet 8,
    // state 4 is taken, while 1 and 12 are not. A set of 0 asks for nothing.
    if (SUCCEEDED(hr) && (set == 0 || (state & set)) && !(state & notSet)) chosen.push_back(page);
  }
  if (FAILED(hr)) return hr;
  std::lock_guard guard(manager->Lock());
  // Tested under the same lock as the insertion, so another Create cannot change the type between
  // the two.
  if (manager->Instant().type == 0) return kInvalidError;
  for (auto& page : chosen) manager->Instant().pages.push_back(std::move(page));
  return S_OK;
}

STDMETHODIMP WFCreator::AddPageByIndex(DM::IP<DM::IDMDocument> document, LONG index) {
  if (FAILED(document.resolve())) return static_cast<HRESULT>(0x8004DD0Au);
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  DM::IP<DM::IDMPages> pages;
  DM::IP<DM::IDMPage> page;
  if (SUCCEEDED(hr)) hr = document->GetPages(&pages);
  if (SUCCEEDED(hr) && !pages) hr = E_FAIL;
  // The index counts from 0, as in AddPagesByState, and its range is left to Item, whose failure
  // leaves the list unchanged.
  if (SUCCEEDED(hr)) hr = pages->Item(index, &page);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(manager->Lock());
  if (manager->Instant().type == 0) return kInvalidError;
  manager->Instant().pages.push_back(page);
  return S_OK;
}

STDMETHODIMP WFCreator::GetType(LONG* type) {
  if (!type) return E_POINTER;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(manager->Lock());
  *type = manager->Instant().type;
  return S_OK;
}

HRESULT WFCreator::AddInput(const OLECHAR* file, LONG page) {
  if (Empty(file)) return E_INVALIDARG;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(manager->Lock());
  if (manager->Instant().type == 0) return kInvalidError;
  // Inputs are appended in call order without a check for duplicates; page -1 stands for the whole
  // file.
  manager->Instant().inputs.push_back({file, page});
  return S_OK;
}

STDMETHODIMP WFCreator::AddInputFile(const OLECHAR* file, DM::IP<IUnknown>* object) {
  if (object) object->clear();  // the file becomes an object of the description at Finalize
  return AddInput(file, -1);
}

STDMETHODIMP WFCreator::AddInputFilePage(const OLECHAR* file, DM::IP<IUnknown>* object, LONG page) {
  if (object) object->clear();
  // Negative pages are refused because -1 would turn the request into one for the whole file.
  if (page < 0) return E_INVALIDARG;
  return AddInput(file, page);
}

STDMETHODIMP WFCreator::SetDocumentFile(const OLECHAR* file, LONG load) {
  if (Empty(file)) return E_INVALIDARG;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(manager->Lock());
  if (manager->Instant().type == 0) return kInvalidError;
  // There is one document file, so a later call replaces both the name and the load flag.
  manager->Instant().documentFile = file;
  manager->Instant().loadDocument = load != 0;
  return S_OK;
}

STDMETHODIMP WFCreator::AddOutputFile(const OLECHAR*, const OLECHAR* file) {
  if (Empty(file)) return E_INVALIDARG;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(manager->Lock());
  if (manager->Instant().type == 0) return kInvalidError;
  // Unlike the document file, outputs add up: each call appends one name.
  manager->Instant().outputs.emplace_back(file);
  return S_OK;
}

STDMETHODIMP WFCreator::SetConverter(const OLECHAR* converter, LONG) {
  if (Empty(converter)) return E_INVALIDARG;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(manager->Lock());
  // No type is required here, but a converter set before Create is lost when Create resets the
  // workflow.
  manager->Instant().converter = converter;
  return S_OK;
}

STDMETHODIMP WFCreator::Finalize(bool apply, DM::IP<DM::IDMWFDescription>* description) {
  if (!description) return E_POINTER;
  WFManager* manager = nullptr;
  HRESULT hr = Manager(manager);
  if (FAILED(hr)) return hr;
  InstantWorkflow instant;
  {
    std::lock_guard guard(manager->Lock());
    // The build works on a copy, so the lock is not held during it. The manager's parts are not
    // cleared, and a second Finalize starts from them again.
    instant = manager->Instant();
  }
  if (instant.type == 0) return kCreationError;
  DM::IP<DM::IDMWFDescription> made;
  hr = InstantBuilder::Build(instant, apply, m_environment, made);
  if (FAILED(hr)) return hr;
  // The origin changes only after a successful build, so a failed one leaves the previous origin
  // standing.
  manager->SetOrigin(DM::DM_WO_INSTANT, u"");
  *description = made;
  return S_OK;
}

// The saved form is a copy of the description, which the caller closes.
STDMETHODIMP WFCreator::ExportDescription(DM::IP<DM::IDMWFDescription> description,
                                          DM::IP<DM::IDMWFDescription>* saved) {
  if (!saved) return E_POINTER;
  if (FAILED(description.resolve())) return kInvalidError;
  // Only a description of this module's own class can be cloned; for another implementation From
  // gives null and the call is refused.
  WFDescription* own = WFDescription::From(description.get());
  if (!own) return kInvalidError;
  return own->Clone(*saved);
}

}  // namespace duskmere::workflow
