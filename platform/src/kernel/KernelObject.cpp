#include "kernel/KernelObject.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <unordered_map>

#include "tav/sync.h"

namespace tav::kernel {
namespace {

// Handle values are multiples of 4 from 0x100 on, so they are never null, never
// INVALID_HANDLE_VALUE and never reused while the process runs.
class Table {
 public:
  HANDLE Insert(std::shared_ptr<Object> object) {
    std::lock_guard lock(mutex_);
    next_ += 4;
    objects_.emplace(next_, std::move(object));
    return reinterpret_cast<HANDLE>(next_);
  }
  std::shared_ptr<Object> Find(HANDLE handle) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second;
  }
  std::shared_ptr<Object> Take(HANDLE handle) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects_.end()) return nullptr;
    auto object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  std::mutex mutex_;
  uintptr_t next_ = 0xFC;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects_;
};

Table& Objects() {
  static Table* table = new Table;  // never destroyed: handles may be closed during exit
  return *table;
}

std::condition_variable& Changed() {
  static std::condition_variable* changed = new std::condition_variable;
  return *changed;
}

// Counts the calls of SignalChanged, so that a spinning waiter sees a change without the lock.
std::atomic<uint64_t> g_changes{0};

constexpr auto kSpinTime = std::chrono::microseconds(50);

using Waitables = std::array<std::shared_ptr<Object>, MAXIMUM_WAIT_OBJECTS>;

// The index of the object that satisfies the wait (0 for wait-all), or -1. Consumes the
// signal of what satisfied it.
int TrySatisfy(DWORD count, Waitables& objects, bool waitAll) {
  if (waitAll) {
    for (DWORD i = 0; i < count; ++i)
      if (!objects[i]->IsSignaled()) return -1;
    for (DWORD i = 0; i < count; ++i) objects[i]->OnWaitSatisfied();
    return count ? 0 : -1;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (objects[i]->IsSignaled()) {
      objects[i]->OnWaitSatisfied();
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

HANDLE Insert(std::shared_ptr<Object> object) { return Objects().Insert(std::move(object)); }

std::shared_ptr<Object> Find(HANDLE handle) { return Objects().Find(handle); }

bool Remove(HANDLE handle) {
  // The object is destroyed here, outside the table's lock.
  return Objects().Take(handle) != nullptr;
}

std::mutex& WaitLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void SignalChanged() {
  g_changes.fetch_add(1, std::memory_order_release);
  Changed().notify_all();
}

bool SpinBriefly(const std::function<bool()>& ready) {
  static const bool worthIt = std::thread::hardware_concurrency() > 1;
  if (!worthIt) return false;
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  do {
    for (int i = 0; i < 32; ++i) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  } while (std::chrono::steady_clock::now() < until);
  return ready();
}

DWORD Wait(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs, const std::function<bool()>& wake) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count != 0 && handles == nullptr)) return WAIT_FAILED;
  Waitables objects;
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = Find(handles[i]);
    if (!objects[i] || !objects[i]->IsWaitable()) return WAIT_FAILED;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(WaitLock());
  for (bool timedOut = false, spun = false;; ) {
    if (int index = TrySatisfy(count, objects, waitAll); index >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(index);
    if (wake && wake()) return kWoken;
    if (timedOut || timeoutMs == 0) return WAIT_TIMEOUT;
    // Before the first sleep only: a waiter woken by the signals of others sleeps again at once.
    if (!spun) {
      spun = true;
      const uint64_t seen = g_changes.load(std::memory_order_acquire);
      lock.unlock();
      SpinBriefly([seen] { return g_changes.load(std::memory_order_acquire) != seen; });
      lock.lock();
      continue;  // what changed meanwhile is seen under the lock, before any sleep
    }
    if (timeoutMs == INFINITE)
      Changed().wait(lock);
    else
      timedOut = Changed().wait_until(lock, deadline) == std::cv_status::timeout;
  }
}

}  // namespace tav::kernel
