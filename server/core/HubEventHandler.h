// The hub event handler: an object registered with the hub's event manager under a name,
// carrying a static table of rows that map a (sender, event) pair of hub names to a member
// function of its owner. The hub calls it on the thread that raises the event.
#pragma once

#include <atomic>
#include <new>

#include "HubPtr.h"
#include "platform.h"

// The number of hub event deliveries this thread is inside (nested deliveries count each).
inline thread_local int t_hubEventDeliveries = 0;

// Whether this thread is inside a hub event delivery: an owner released there is being
// released by its own event's sink, and must not wait for the thread that raised it.
inline bool InsideHubEventDelivery() { return t_hubEventDeliveries > 0; }

// One row of an owner's table. A table ends with a row whose sender is null. A row without a
// member function is a message row: the event is sent or posted to the handler's window.
template <class T>
struct CHubEventRow {
  using Member = long (T::*)(DM::IP<DM::_IDMEvent>, const char*);
  const char* sender;
  const char* event;
  Member member;
  UINT message;
  BYTE post;
  UINT timeout;  // milliseconds for a sent message; 0 sends without a time-out
};

template <class T>
class CHubEventHandler final : public DM::_IDMEventHandler {
 public:
  using Row = CHubEventRow<T>;

  // Creates a handler for owner over rows and registers it with the hub's event manager
  // under name; from then on the hub holds the handler's only reference. E_FAIL when there is
  // no hub; the creation reference is released in every case.
  static HRESULT Register(DM::IDuskmere* hub, const char* name, T* owner, const Row* rows) {
    CHubEventHandler* handler = new (std::nothrow) CHubEventHandler(owner, rows);
    if (!handler) return E_OUTOFMEMORY;
    DM::IP<DM::IDMEventManager> events;
    HRESULT hr = GetEventManager(hub, events);
    if (SUCCEEDED(hr)) hr = events->RegisterEventHandler(name, DM::IP<DM::_IDMEventHandler>(handler));
    handler->Release();
    return hr;
  }

  // Releases the registration made under name; the hub drops its reference.
  static HRESULT Unregister(DM::IDuskmere* hub, const char* name) {
    DM::IP<DM::IDMEventManager> events;
    HRESULT hr = GetEventManager(hub, events);
    return FAILED(hr) ? hr : events->ReleaseEventHandler(name);
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IidOf<DM::_IDMEventHandler>()) {
      *ppv = static_cast<DM::_IDMEventHandler*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG refs = --m_refs;
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  STDMETHODIMP GetEventCount(int* count) override {
    if (!count) return E_POINTER;
    *count = RowCount();
    return S_OK;
  }

  STDMETHODIMP GetEventInfo(int index, const char** sender, const char** event, void** row) override {
    if (!sender || !event || !row) return E_POINTER;
    if (index < 0 || index >= RowCount()) return E_INVALIDARG;
    const Row& r = m_rows[index];
    *sender = r.sender;
    *event = r.event;
    *row = const_cast<Row*>(&r);
    return S_OK;
  }

  // Calls the row's member function (or sends its message) and releases the event; the
  // member function's result is not used. An owner with an EventHolder is held for the
  // delivery: a sink that lets go of the owner's last client reference leaves the owner's
  // end to the end of this frame, on this thread, instead of freeing it under its member.
  STDMETHODIMP OnEvent(DM::IP<DM::_IDMEvent> event, const char* name, void* row) override {
    const Row* r = static_cast<const Row*>(row);
    if (!r) return S_OK;
    if (!r->member) {
      SendRowMessage(*r, event, name);
      return S_OK;
    }
    IUnknown* held = nullptr;
    if constexpr (requires(T* owner) { owner->EventHolder(); }) held = m_owner->EventHolder();
    ++t_hubEventDeliveries;
    if (held) held->AddRef();
    (m_owner->*(r->member))(event, name);
    if (held) held->Release();  // may be the owner's last reference: m_owner is not used after it
    --t_hubEventDeliveries;
    return S_OK;
  }

 private:
  CHubEventHandler(T* owner, const Row* rows) : m_owner(owner), m_rows(rows) {}

  static HRESULT GetEventManager(DM::IDuskmere* hub, DM::IP<DM::IDMEventManager>& events) {
    if (!hub) return E_FAIL;
    HRESULT hr = hub->GetEventManager(&events);
    if (SUCCEEDED(hr) && !events) hr = E_FAIL;
    return hr;
  }

  int RowCount() const {
    int count = 0;
    if (m_rows)
      while (m_rows[count].sender) ++count;
    return count;
  }

  // The event travels as the first message parameter, the name, as a full pointer, as the
  // second. A posted event keeps one reference for the receiver (dropped when the post fails).
  void SendRowMessage(const Row& r, const DM::IP<DM::_IDMEvent>& event, const char* name) {
    WPARAM wParam = reinterpret_cast<WPARAM>(event.get());
    LPARAM lParam = reinterpret_cast<LPARAM>(name);
    if (r.post) {
      if (event) event->KeepForPost();
      if (!PostMessageW(m_window, r.message, wParam, lParam) && event) event->Release();
    } else if (r.timeout) {
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(m_window, r.message, wParam, lParam, SMTO_BLOCK, r.timeout, &answer);
    } else {
      SendMessageW(m_window, r.message, wParam, lParam);
    }
  }

  std::atomic<LONG> m_refs{1};
  T* m_owner;                // not counted: the owner releases the handler by name first
  HWND m_window = nullptr;   // target of message rows; no registration of the system sets one
  const Row* m_rows;
};
