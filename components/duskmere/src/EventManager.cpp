/*
 * Keeps the registered handlers and delivers events to them on the raising thread. RaiseEvent
 * collects the matching rows under the lock, then calls each handler without it, so handlers may
 * raise, register or release in turn. Each registration records the threads now delivering to it,
 * and releasing waits for those on other threads. After a release returns, the manager therefore
 * starts no call to that handler, and only calls further up the releasing thread's own stack can
 * still be running.
 */
#include "EventManager.h"

#include <algorithm>
#include <cstring>

#include "Event.h"

namespace duskmere {

EventManager::~EventManager() { ReleaseAll(); }

STDMETHODIMP EventManager::CreateEvent(const char* sender, const char* name, DM::IP<DM::_IDMEvent>* event) {
  if (!event) return E_POINTER;
  if (!sender || !name) return E_INVALIDARG;
  *event = MakeObject<Event>(sender, name);
  return *event ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP EventManager::RaiseEvent(DM::IP<DM::_IDMEvent> event) {
  if (!event) return E_POINTER;
  const char* sender = nullptr;
  const char* name = nullptr;
  HRESULT hr = event->GetSender(&sender);
  if (SUCCEEDED(hr)) hr = event->GetName(&name);
  if (FAILED(hr)) return hr;
  if (!sender || !name) return E_INVALIDARG;
  // The matches are a snapshot: handlers registered during the delivery do not get this event.
  // What a handler answers is ignored, and an event without handlers succeeds too.
  for (const Match& match : Matches(sender, name)) Deliver(match, event, name);
  return S_OK;
}

std::vector<EventManager::Match> EventManager::Matches(const char* sender, const char* event) {
  std::vector<Match> matches;
  std::lock_guard guard(m_lock);
  // Order of delivery is order of registration, then of rows. A handler with two matching rows is
  // called twice, each time with its own row value.
  for (const RegistrationPtr& registration : m_registrations)
    for (const Row& row : registration->rows)
      if (row.sender == sender && row.event == event) matches.push_back({registration, row.row});
  return matches;
}

void EventManager::Deliver(const Match& match, const DM::IP<DM::_IDMEvent>& event, const char* name) {
  Registration& registration = *match.registration;
  DM::IP<DM::_IDMEventHandler> handler;
  {
    std::lock_guard guard(m_lock);
    // The handler may have been released after the matches were collected, for instance by a
    // handler called just before.
    if (registration.released) return;
    handler = registration.handler;
    // Recorded under the same lock as the test above, so Retire either stops this delivery or sees
    // it and waits.
    registration.deliveringOn.push_back(std::this_thread::get_id());
  }
  handler->OnEvent(event, name, match.row);
  std::lock_guard guard(m_lock);
  auto& on = registration.deliveringOn;
  // Removes one entry only: a handler that raises an event to itself has its thread listed twice,
  // and the outer call is still running.
  on.erase(std::find(on.begin(), on.end(), std::this_thread::get_id()));
  m_deliveryEnded.notify_all();
}

STDMETHODIMP EventManager::IsRegistered(const char* name) {
  if (!name) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  for (const RegistrationPtr& registration : m_registrations)
    if (registration->name == name) return S_OK;
  return S_FALSE;
}

HRESULT EventManager::ReadRows(DM::_IDMEventHandler* handler, std::vector<Row>& rows) {
  int count = 0;
  HRESULT hr = handler->GetEventCount(&count);
  if (FAILED(hr)) return hr;
  // A negative count is treated as no rows.
  rows.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const char* sender = nullptr;
    const char* event = nullptr;
    void* row = nullptr;
    hr = handler->GetEventInfo(i, &sender, &event, &row);
    if (FAILED(hr)) return hr;
    if (!sender || !event) return E_INVALIDARG;
    rows.push_back({sender, event, row});
  }
  return S_OK;
}

STDMETHODIMP EventManager::RegisterEventHandler(const char* name, DM::IP<DM::_IDMEventHandler> handler) {
  if (!handler) return E_POINTER;
  if (!name || !*name) return E_INVALIDARG;
  auto registration = std::make_shared<Registration>();
  registration->name = name;
  registration->handler = handler;
  // The handler is asked for its rows before the lock is taken, so it may call the manager
  // meanwhile.
  HRESULT hr = ReadRows(handler.get(), registration->rows);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(m_lock);
  // Checked in the same locked section as the insertion, so two threads cannot both register one
  // name.
  for (const RegistrationPtr& existing : m_registrations)
    if (existing->name == name) return DM::DM_E_ALREADYEXISTS;
  m_registrations.push_back(std::move(registration));
  return S_OK;
}

DM::IP<DM::_IDMEventHandler> EventManager::Retire(std::unique_lock<std::mutex>& lock, Registration& registration) {
  // Set before waiting, because the wait gives up the lock and no new delivery may begin then.
  registration.released = true;
  const auto self = std::this_thread::get_id();
  m_deliveryEnded.wait(lock, [&] {
    const auto& on = registration.deliveringOn;
    // Deliveries on the calling thread do not count; a handler that releases itself from OnEvent
    // would otherwise wait for its own return.
    return std::all_of(on.begin(), on.end(), [&](std::thread::id id) { return id == self; });
  });
  // The last reference is handed to the caller instead of being dropped here, where the lock is
  // held.
  DM::IP<DM::_IDMEventHandler> handler = registration.handler;
  registration.handler.clear();
  return handler;
}

STDMETHODIMP EventManager::ReleaseEventHandler(const char* name) {
  if (!name) return E_INVALIDARG;
  DM::IP<DM::_IDMEventHandler> handler;  // dropped after the lock is left
  std::unique_lock lock(m_lock);
  auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                         [name](const RegistrationPtr& r) { return r->name == name; });
  if (it == m_registrations.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  // This copy keeps the registration alive through Retire after its entry has been erased.
  RegistrationPtr registration = *it;
  m_registrations.erase(it);
  handler = Retire(lock, *registration);
  lock.unlock();
  return S_OK;
}

void EventManager::ReleaseAll() {
  // Declared before the lock, so the handlers are let go only after it is left, and their
  // destructors may call the manager.
  std::vector<DM::IP<DM::_IDMEventHandler>> handlers;
  std::unique_lock lock(m_lock);
  std::vector<RegistrationPtr> registrations;
  // The list is emptied before the first wait. Other threads can change m_registrations while
  // Retire waits, and this loop must not run over it; a handler registered during that time stays.
  registrations.swap(m_registrations);
  for (const RegistrationPtr& registration : registrations) handlers.push_back(Retire(lock, *registration));
  lock.unlock();
}

}  // namespace duskmere
