// What the workflow tests share: the engine started in the test's apartment, the event
// sinks they advise on a handler (a dual sink that records the handler's events by name, a
// dispatch sink that records the DISPIDs of the dispatch events and the threads they arrive
// on), and the advising itself.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "LateBound.h"

namespace workflow_sinks {

// Joins the apartment and starts an engine made through the registry, late bound. Call it
// under ASSERT_NO_FATAL_FAILURE.
inline void StartEngine(DWORD apartment, ATL::CComPtr<IDispatch>& engine) {
  ASSERT_EQ(CoInitializeEx(nullptr, apartment), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_Engine, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&engine)),
            S_OK);
  ASSERT_EQ(late_bound::Call(engine, u"Init", {}), S_OK);
}

// The handler's events by name in order (progress left out): "Begin", "End", "Info",
// "Enter", "Leave", "Object" and "State" with the state's number. A test that reads an
// event's arguments overrides its member.
class HandlerEvents : public late_bound::Sink<IWFHandlerEvents, &IID_IWFHandlerEvents> {
 public:
  STDMETHODIMP WorkflowBegin(IWFHandler*) override { return Note("Begin"); }
  STDMETHODIMP WorkflowEnd(IWFHandler*) override { return Note("End"); }
  STDMETHODIMP WorkflowInfo(IWFHandler*, WFSEVERITY, IWFInfoTag*) override { return Note("Info"); }
  STDMETHODIMP EnterInteractiveMode(IWFHandler*, LONG) override { return Note("Enter"); }
  STDMETHODIMP LeaveInteractiveMode(IWFHandler*, LONG) override { return Note("Leave"); }
  STDMETHODIMP NewWorkflowObject(IWFHandler*, IWFObject*, LONG) override { return Note("Object"); }
  STDMETHODIMP WorkflowStateChanged(IWFHandler*, WFEXEC_STATE state) override {
    return Note("State" + std::to_string(state));
  }

  // The events seen so far, forgotten once taken.
  std::vector<std::string> Take() {
    std::lock_guard guard(m_lock);
    return std::move(m_events);
  }
  // The same with an event repeated in a row counted once.
  std::vector<std::string> TakeDistinct() {
    std::vector<std::string> distinct;
    for (auto& event : Take())
      if (distinct.empty() || distinct.back() != event) distinct.push_back(std::move(event));
    return distinct;
  }

 protected:
  HRESULT Note(std::string name) {
    std::lock_guard guard(m_lock);
    m_events.push_back(std::move(name));
    return S_OK;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_events;
};

// Records the DISPIDs of a dispatch event interface's events and the threads they arrive
// on. A test that acts on an event overrides Event.
class DispatchEvents : public IDispatch {
 public:
  explicit DispatchEvents(REFIID events = DIID_DWFHandlerEvents) : m_iid(events) {}
  virtual ~DispatchEvents() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != m_iid) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    {
      std::lock_guard guard(m_lock);
      ids.push_back(id);
      threads.push_back(GetCurrentThreadId());
    }
    return Event(id, params);
  }

  // Called after the event is recorded.
  virtual HRESULT Event(DISPID, DISPPARAMS*) { return S_OK; }

  std::atomic<ULONG> refs{1};
  std::vector<DISPID> ids;
  std::vector<DWORD> threads;

 private:
  IID m_iid;
  std::mutex m_lock;
};

// Advises sink on source's connection point for iid: the cookie, 0 when that failed.
inline DWORD Advise(IUnknown* source, REFIID iid, IUnknown* sink) {
  ATL::CComPtr<IConnectionPointContainer> container;
  ATL::CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  EXPECT_EQ(source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  if (container) {
    EXPECT_EQ(container->FindConnectionPoint(iid, &point), S_OK);
  }
  if (point) {
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
  }
  return cookie;
}

inline void Unadvise(IUnknown* source, REFIID iid, DWORD cookie) {
  ATL::CComPtr<IConnectionPointContainer> container;
  ATL::CComPtr<IConnectionPoint> point;
  if (SUCCEEDED(source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) &&
      SUCCEEDED(container->FindConnectionPoint(iid, &point))) {
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
  }
}

}  // namespace workflow_sinks
