// What the documents tests share: an initialised engine with its Documents collection, late
// binding by name, a document's private face, and hub events raised on a document's own
// environment.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "DMDocument.h"
#include "DMPages.h"
#include "EngineClient.h"

namespace documents_test {

using namespace engine_test;

// Calls member name of object by late binding; result may be null.
inline HRESULT Call(IDispatch* object, const OLECHAR* name, WORD kind, std::vector<VARIANT> args = {},
                    VARIANT* result = nullptr) {
  // The name is looked up afresh on each call, and a failed lookup is returned before anything is
  // invoked, so a caller sees the same HRESULT whether the name or the call itself was refused.
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // Invoke reads its arguments last first, so callers pass them in declared order and they are
  // turned round here: {nameOut, embeddedOut} goes in as {embeddedOut, nameOut}. The copies are
  // shallow; strings and objects inside the VARIANTs still belong to the caller.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // A property put must pass its new value as the one named argument DISPID_PROPERTYPUT. Other
  // kinds of call name no arguments.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reversed.data(), kind == DISPATCH_PROPERTYPUT ? &named : nullptr,
                       static_cast<UINT>(reversed.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
  // No exception or argument-error details are collected, so a failure shows only in the HRESULT.
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr, nullptr);
}

// A selection getter called by late binding, GetXxx(&Name, &Embedded): the name, and
// whether it names stored custom data.
inline std::pair<std::u16string, bool> Selected(IDispatch* object, const OLECHAR* getter) {
  BSTR name = nullptr;
  VARIANT_BOOL embedded = VARIANT_FALSE;
  VARIANT nameOut, embeddedOut;
  VariantInit(&nameOut);
  VariantInit(&embeddedOut);
  // Both outputs travel as by-reference VARIANTs that point at the locals above. The getter writes
  // straight into those, and the VARIANTs themselves own nothing and need no clearing.
  nameOut.vt = VT_BYREF | VT_BSTR;
  nameOut.pbstrVal = &name;
  embeddedOut.vt = VT_BYREF | VT_BOOL;
  embeddedOut.pboolVal = &embedded;
  EXPECT_EQ(Call(object, getter, DISPATCH_METHOD, {nameOut, embeddedOut}), S_OK) << tav::ToUtf8(getter);
  // A null BSTR is a valid empty string but cannot build a u16string, hence the substitute. The
  // text is copied here, before the BSTR is freed.
  std::pair<std::u16string, bool> selected(name ? name : u"", embedded == VARIANT_TRUE);
  SysFreeString(name);
  return selected;
}

// A VT_I4 VARIANT owns no memory, so the result can be used as a temporary argument and never
// cleared.
inline VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// The caller owns the returned reference and must release it. A refused query records a test
// failure but does not stop the test, so the result may be null.
template <class I>
I* Query(IUnknown* object, REFIID iid) {
  I* face = nullptr;
  EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
  return face;
}

inline LONG UniqueIdOf(IDocument* document) {
  LONG id = 0;
  EXPECT_EQ(document->get_UniqueID(&id), S_OK);
  return id;
}

// Returns 0 when the session cannot be read. 0 is also the session the settings tests use for the
// engine's own collection, so a test that relies on a document's session should check that it is
// not 0.
inline LONG SessionOf(IDocument* document) {
  _IPrivateDocument* face = Query<_IPrivateDocument>(document, IID__IPrivateDocument);
  LONG session = 0;
  if (face) {
    EXPECT_EQ(face->get_SessionID(&session), S_OK);
  }
  if (face) face->Release();
  return session;
}

// The document's own hub environment and hub document.
inline DM::IP<DM::IDuskmere> EnvironmentOf(IDocument* document) {
  DM::IP<DM::IDuskmere> environment;
  _IPrivateDocument* face = Query<_IPrivateDocument>(document, IID__IPrivateDocument);
  IUnknown* unknown = nullptr;
  if (face) {
    EXPECT_EQ(face->get_DMPtr(&unknown), S_OK);
  }
  if (face) face->Release();
  // The getter's reference is released only after the assignment, so the object stays alive while
  // the smart pointer takes a reference of its own.
  environment = unknown;
  if (unknown) unknown->Release();
  return environment;
}
// Works as EnvironmentOf does, but through get_DOCPtr; the result is empty if the document gives
// no hub document.
inline DM::IP<DM::IDMDocument> HubDocumentOf(IDocument* document) {
  DM::IP<DM::IDMDocument> hub;
  _IPrivateDocument* face = Query<_IPrivateDocument>(document, IID__IPrivateDocument);
  IUnknown* unknown = nullptr;
  if (face) {
    EXPECT_EQ(face->get_DOCPtr(&unknown), S_OK);
  }
  if (face) face->Release();
  hub = unknown;
  if (unknown) unknown->Release();
  return hub;
}

// An event of the document's environment with its integer values set, ready to raise.
inline DM::IP<DM::_IDMEvent> MakeEvent(IDocument* document, const char* sender, const char* name,
                                       std::vector<std::pair<const char*, LONG>> values = {}) {
  // The event is made but not raised, so a test can keep the pointer, pass it to Raise and then
  // read back with EventLongValue what the handlers wrote. Without an environment or event manager
  // the result is empty.
  DM::IP<DM::_IDMEvent> event;
  DM::IP<DM::IDuskmere> environment = EnvironmentOf(document);
  DM::IP<DM::IDMEventManager> events;
  if (!environment || FAILED(environment->GetEventManager(&events)) || !events) return event;
  EXPECT_EQ(events->CreateEvent(sender, name, &event), S_OK);
  for (auto& [key, value] : values) {
    DM::IP<DM::ICVVar> slot;
    EXPECT_EQ(event->GetParamForWrite(key, &slot), S_OK);
    slot->SetAsLong(value);
  }
  return event;
}
// The event goes through the manager of this document's environment, so it should come from
// MakeEvent for the same document. A failed ASSERT here leaves only this helper; the calling test
// runs on.
inline void Raise(IDocument* document, const DM::IP<DM::_IDMEvent>& event) {
  DM::IP<DM::IDuskmere> environment = EnvironmentOf(document);
  DM::IP<DM::IDMEventManager> events;
  ASSERT_EQ(environment->GetEventManager(&events), S_OK);
  ASSERT_EQ(events->RaiseEvent(event), S_OK);
}
inline LONG EventLongValue(const DM::IP<DM::_IDMEvent>& event, const char* name) {
  DM::IP<DM::ICVVar> value;
  // -100 stands for a value that could not be read, so a test should not use it as a real event
  // value.
  LONG read = -100;
  if (SUCCEEDED(event->GetParam(name, &value)) && value) value->GetAsLong(&read);
  return read;
}

// A document event sink that lives on the test's stack (no reference counting) and answers
// every event with S_OK; a test overrides the events it watches.
struct DocumentEventsSink : IDocumentEvents {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The comma expression clears the output and returns the error in one statement, as COM asks
    // of a refused query.
    if (riid != IID_IUnknown && riid != IID_IDocumentEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<IDocumentEvents*>(this);
    return S_OK;
  }
  // The counts are constants and Release destroys nothing. The sink must therefore outlive its
  // connection: a test has to disconnect it before it goes out of scope.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP DocumentLoaded(IDocument*, LONG) override { return S_OK; }
  STDMETHODIMP DocumentSaved(IDocument*, LONG) override { return S_OK; }
  STDMETHODIMP DocumentClosed(IDocument*, LONG) override { return S_OK; }
  STDMETHODIMP ThumbnailsChanged(IDocument*, LONG, LONG, LONG, OLE_COLOR) override { return S_OK; }
  STDMETHODIMP StatisticsChanged(IDocument*, LONG) override { return S_OK; }
  STDMETHODIMP TitleChanged(IDocument*, LONG, BSTR) override { return S_OK; }
  STDMETHODIMP ZoningSettingsChanged(IDocument*, LONG) override { return S_OK; }
  // The flag is left unwritten, so the caller's own value stands unless a test overrides this.
  STDMETHODIMP CanContinue(IDocument*, LONG, VARIANT_BOOL*) override { return S_OK; }
};

// A log of events that sinks on any thread append to.
class EventLog {
 public:
  void Add(std::string entry) {
    std::lock_guard guard(m_lock);
    m_entries.push_back(std::move(entry));
  }
  // Reading and emptying happen under one lock, so an entry is returned by exactly one Take.
  // Whatever is added later waits for the next one.
  std::vector<std::string> Take() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_entries, {});
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_entries;
};

// Gives each test a fresh, initialised engine and its collection. Both pointers are counted
// references that the fixture owns; tests release only what they obtain themselves.
class DocumentsTest : public ::testing::Test {
 protected:
  // The order matters: COM comes first, and the engine must be initialised before it hands out its
  // collection. The first failing step ends SetUp and leaves the later pointers null, which
  // TearDown allows for.
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CreateEngine(&engine), S_OK);
    ASSERT_EQ(InitEngine(engine, u"Maker", u"Product"), S_OK);
    ASSERT_EQ(engine->get_Documents(&documents), S_OK);
  }
  // Interfaces are released before CoUninitialize, since none may be used after it.
  void TearDown() override {
    if (documents) documents->Release();
    if (engine) engine->Release();
    CoUninitialize();
  }
  LONG Count() {
    // Starting at -1 keeps a failed call from looking like an empty list.
    LONG count = -1;
    EXPECT_EQ(documents->get_Count(&count), S_OK);
    return count;
  }
  // The test owns the returned reference; on failure the result is null if Add wrote nothing.
  IDocument* Add() {
    IDocument* document = nullptr;
    EXPECT_EQ(documents->Add(&document), S_OK);
    return document;
  }
  IEngine* engine = nullptr;
  IDocuments* documents = nullptr;
};

}  // namespace documents_test
