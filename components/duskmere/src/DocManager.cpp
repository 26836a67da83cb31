/*
 * Creates documents, tracks the live ones and decides which are active. The list holds raw
 * pointers, so the manager does not keep documents alive; Live turns them into strong references
 * before other methods use them. Calls into documents are made after m_lock is released, so they
 * may come back to the manager.
 */
#include "DocManager.h"

#include <algorithm>

#include "Document.h"
#include "EventBatch.h"

namespace duskmere {
namespace {
constexpr IID kManagerIdentity = tav::MakeGuid("5B0E3CF2-8A5F-4C7E-9D0B-2E61A4C7F301");
}  // namespace

// Must answer this as a DocManager pointer, because From casts the void pointer straight back to
// that type.
void* DocManager::Extra(REFIID riid) { return riid == kManagerIdentity ? this : nullptr; }

DocManager* DocManager::From(IUnknown* manager) {
  void* self = nullptr;
  if (!manager || FAILED(manager->QueryInterface(kManagerIdentity, &self))) return nullptr;
  // Undoes the reference QueryInterface added, so the result is borrowed and valid only while the
  // caller keeps its own reference.
  static_cast<DocManager*>(self)->Release();  // the caller holds the manager
  return static_cast<DocManager*>(self);
}

STDMETHODIMP DocManager::Init() { return S_OK; }

STDMETHODIMP DocManager::Uninit() {
  for (const DM::IP<DM::IDMDocument>& document : Live()) document->Close(1);
  return S_OK;
}

std::vector<DM::IP<DM::IDMDocument>> DocManager::Live() {
  std::vector<DM::IP<DM::IDMDocument>> live;
  std::lock_guard guard(m_lock);
  for (Document* document : m_documents) {
    // A listed document may already have count 0 and be on its way out; it is skipped rather than
    // revived.
    if (!document->TryAddRef()) continue;
    live.emplace_back(static_cast<DM::IDMDocument*>(document));
    // Drops the temporary reference once the smart pointer has taken its own.
    document->Release();
  }
  return live;
}

HRESULT DocManager::Make(DM::IP<DM::IDuskmere> environment, int sid, DM::IP<DM::IDMDocument>& document) {
  if (!environment) return E_INVALIDARG;
  std::u16string temp;
  {
    std::lock_guard guard(m_lock);
    temp = m_tempPath;
  }
  auto* made = new (std::nothrow) Document(this, environment, sid, temp);
  if (!made) return E_OUTOFMEMORY;
  // A new object starts at count 0, so this takes the first reference. On the early return below,
  // releasing it deletes the document before it was ever listed.
  DM::IP<DM::IDMDocument> held(static_cast<DM::IDMDocument*>(made));
  if (made->WorkingFileName().empty()) return HRESULT_FROM_WIN32(ERROR_CANTWRITE);
  {
    std::lock_guard guard(m_lock);
    m_documents.push_back(made);
  }
  document = held;
  return S_OK;
}

// A new document is announced with ("DocMan", "NewDoc"), "Document" the document.
STDMETHODIMP DocManager::CreateDocument(DM::IP<DM::IDuskmere> environment, DM::IP<DM::IDMDocument>* document, int sid) {
  if (!document) return E_POINTER;
  environment.resolve();
  HRESULT hr = Make(environment, sid, *document);
  if (FAILED(hr)) return hr;
  EventBatch events;
  events.Add("NewDoc").Set("Document", DM::IP<IUnknown>(document->get()));
  Document::From(document->get())->Raise(events);
  return S_OK;
}

void DocManager::Forget(const Document* document) {
  std::lock_guard guard(m_lock);
  m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), document), m_documents.end());
}

STDMETHODIMP DocManager::SetTempPath(const OLECHAR* folder) {
  if (!folder) return E_POINTER;
  std::lock_guard guard(m_lock);
  m_tempPath = folder;
  return S_OK;
}

STDMETHODIMP DocManager::SetActiveDocumentMode(bool all) {
  std::lock_guard guard(m_lock);
  m_all = all;
  return S_OK;
}

STDMETHODIMP DocManager::GetActiveDocumentMode(LONG* mode) {
  if (!mode) return E_POINTER;
  std::lock_guard guard(m_lock);
  *mode = m_all ? 1 : 0;
  return S_OK;
}

bool DocManager::AllActive() {
  std::lock_guard guard(m_lock);
  return m_all;
}

// In all-active mode the flags stay untouched: activation simply succeeds and deactivation is
// refused. Otherwise activating one document switches off the others, while deactivating one
// leaves the rest alone. done becomes 1 even when no flag had to change.
HRESULT DocManager::Activate(Document* document, bool active, LONG* done) {
  if (done) *done = 0;
  if (AllActive()) {
    if (!active) return E_ACCESSDENIED;
    if (done) *done = 1;
    return S_OK;
  }
  std::vector<DM::IP<DM::IDMDocument>> changed;
  for (const DM::IP<DM::IDMDocument>& other : Live()) {
    Document* d = Document::From(other.get());
    // With A active and B being activated, A wants false and B true, so both are collected. When B
    // is deactivated instead, A wants the flag it has and is left out.
    bool wanted = d == document ? active : (active ? false : d->ActiveFlag());
    if (d->ActiveFlag() != wanted) changed.push_back(other);
  }
  if (document->ActiveFlag() != active &&
      std::none_of(changed.begin(), changed.end(), [&](const auto& d) { return Document::From(d.get()) == document; }))
    changed.emplace_back(static_cast<DM::IDMDocument*>(document));  // a closed document
  // Changes start only after the whole set is known, and each document raises its own batch once
  // its flag is set, in list order.
  for (const DM::IP<DM::IDMDocument>& other : changed) {
    Document* d = Document::From(other.get());
    EventBatch events;
    d->SetActiveFlag(d == document ? active : false, events);
    d->Raise(events);
  }
  if (done) *done = 1;
  return S_OK;
}

}  // namespace duskmere
