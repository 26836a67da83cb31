// The notify handler: registrations in order, each with a count of the calls running on it,
// so that Remove can wait for them.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Pellwick.h"

namespace {

struct Registration {
  PELLWICK_NOTIFY_CALLBACK callback = nullptr;
  uint64_t owner = 0;
  // Tells a Notify still walking its snapshot to skip an entry the list no longer holds.
  bool removed = false;
  int running = 0;                       // calls in progress, under the handler's lock
  // A thread is listed once per call, so nested calls repeat it.
  std::vector<std::thread::id> callers;  // the threads making them
};

}  // namespace

struct CNotifyHandler::State {
  std::mutex lock;
  std::condition_variable idle;  // signalled when a call returns
  std::vector<std::shared_ptr<Registration>> registrations;
};

CNotifyHandler::CNotifyHandler() : m_state(new State) {}
CNotifyHandler::~CNotifyHandler() { delete m_state; }

CNotifyHandler& CNotifyHandler::GetInstance() {
  static CNotifyHandler instance;
  return instance;
}

HRESULT CNotifyHandler::Add(PELLWICK_NOTIFY_CALLBACK callback, uint64_t owner) {
  if (!callback) return E_INVALIDARG;
  std::lock_guard guard(m_state->lock);
  for (const auto& entry : m_state->registrations)
    if (entry->callback == callback) {
      // A call already running keeps the owner it copied; later calls get this one.
      entry->owner = owner;
      return S_OK;
    }
  auto entry = std::make_shared<Registration>();
  entry->callback = callback;
  entry->owner = owner;
  m_state->registrations.push_back(std::move(entry));
  return S_OK;
}

HRESULT CNotifyHandler::Remove(PELLWICK_NOTIFY_CALLBACK callback) {
  std::unique_lock guard(m_state->lock);
  auto& list = m_state->registrations;
  auto found = std::find_if(list.begin(), list.end(), [callback](const auto& e) { return e->callback == callback; });
  if (found == list.end()) return S_FALSE;
  std::shared_ptr<Registration> entry = *found;
  list.erase(found);
  entry->removed = true;
  const std::thread::id self = std::this_thread::get_id();
  // Waiting releases the lock, which lets other threads finish. This thread's own calls are left
  // out because they cannot return before Remove does: with running 3 and this thread listed once,
  // the wait ends at running 1.
  m_state->idle.wait(guard, [&] {
    long own = std::count(entry->callers.begin(), entry->callers.end(), self);
    return entry->running == own;
  });
  return S_OK;
}

int CNotifyHandler::Notify(uint64_t code, void* data) {
  std::unique_lock guard(m_state->lock);
  // Callbacks may add or remove entries while the lock is released, so the loop walks a copy whose
  // pointers keep removed entries alive; an entry added meanwhile is not called in this round.
  std::vector<std::shared_ptr<Registration>> snapshot = m_state->registrations;
  const std::thread::id self = std::this_thread::get_id();
  int called = 0;
  for (const auto& entry : snapshot) {
    if (entry->removed) continue;
    ++entry->running;
    entry->callers.push_back(self);
    const PELLWICK_NOTIFY_CALLBACK callback = entry->callback;
    const uint64_t owner = entry->owner;
    // The mutex is not recursive: a callback using the handler would deadlock if it were still
    // held.
    guard.unlock();
    callback(code, owner, data);
    guard.lock();
    --entry->running;
    // Erases one occurrence only, so an outer call by this thread stays counted.
    entry->callers.erase(std::find(entry->callers.begin(), entry->callers.end(), self));
    ++called;
    m_state->idle.notify_all();
  }
  return called;
}
