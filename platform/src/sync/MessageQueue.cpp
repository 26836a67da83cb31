/*
 * Moves messages between threads through one queue per thread, found by thread id in a shared map.
 * Posted messages wait until the owner takes them; sent ones are run by the owner in AnswerSent,
 * which stores the result and marks them done for the sender. Each change that can end a wait is
 * made under WaitLock() and then announced with SignalChanged(). A queue is made on its thread's
 * first CurrentQueue() call and leaves the map in End(), after which it accepts nothing.
 */
#include "sync/MessageQueue.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "kernel/KernelObject.h"
#include "sync/Window.h"

namespace tav::sync {
namespace {

// Every live queue by thread id; guarded by WaitLock().
std::unordered_map<DWORD, std::shared_ptr<MessageQueue>>& Queues() {
  // Allocated once and not destroyed, so threads that end during process exit can still reach the
  // map.
  static auto* queues = new std::unordered_map<DWORD, std::shared_ptr<MessageQueue>>;
  return *queues;
}

// Ends the thread's queue when the thread ends.
struct QueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~QueueHolder() {
    if (queue) queue->End();
  }
};
thread_local QueueHolder t_holder;

// The millisecond count is cut to 32 bits, so it wraps to zero about every 49.7 days.
DWORD MessageTime() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

bool Matches(const MSG& msg, HWND hwnd, UINT first, UINT last) {
  // A filter of -1 accepts only messages without a window, while a null filter accepts both kinds.
  if (hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
    if (msg.hwnd != nullptr) return false;
  } else if (hwnd != nullptr && msg.hwnd != hwnd) {
    return false;
  }
  // Zero for both bounds means no range; otherwise both ends count, so 0x100 to 0x102 accepts
  // 0x102.
  return (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
}

bool MessageQueue::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(kernel::WaitLock());
    // Tested under the same lock that End() takes, so no message can slip into a queue that has
    // already been emptied.
    if (!alive_) return false;
    posted_.push_back(MSG{hwnd, message, wParam, lParam, MessageTime(), POINT{0, 0}});
  }
  kernel::SignalChanged();
  return true;
}

bool MessageQueue::Send(const std::shared_ptr<SentMessage>& message) {
  {
    std::lock_guard lock(kernel::WaitLock());
    if (!alive_) return false;
    sent_.push_back(message);
  }
  kernel::SignalChanged();
  return true;
}

bool MessageQueue::HasInputLocked(DWORD wakeMask) const {
  if ((wakeMask & QS_SENDMESSAGE) && !sent_.empty()) return true;
  // A pending quit counts as posted input although it is kept as a flag, not in posted_.
  return (wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!posted_.empty() || quit_);
}

bool MessageQueue::HasMatchLocked(HWND hwnd, UINT first, UINT last) const {
  // Sent messages and a quit end the wait whatever the filter, because the first must be answered
  // and Take() returns the second unfiltered.
  if (!sent_.empty() || quit_) return true;
  return std::any_of(posted_.begin(), posted_.end(), [&](const MSG& m) { return Matches(m, hwnd, first, last); });
}

bool MessageQueue::HasWindowMessageLocked() const {
  return std::any_of(posted_.begin(), posted_.end(), [](const MSG& m) { return m.hwnd != nullptr; });
}

void MessageQueue::PostQuit(int exitCode) {
  {
    std::lock_guard lock(kernel::WaitLock());
    quit_ = true;
    quitCode_ = exitCode;
  }
  kernel::SignalChanged();
}

bool MessageQueue::AnswerSent() {
  bool answered = false;
  for (;;) {
    std::shared_ptr<SentMessage> message;
    {
      std::lock_guard lock(kernel::WaitLock());
      if (sent_.empty()) break;
      message = std::move(sent_.front());
      sent_.pop_front();
    }
    // Called without WaitLock(), so the window procedure can itself post messages or use the
    // queue. The message has already left sent_, so a nested AnswerSent() does not run it twice.
    LRESULT result = CallWindow(message->hwnd, message->message, message->wParam, message->lParam);
    {
      std::lock_guard lock(kernel::WaitLock());
      message->result = result;
      message->answered = true;
      // The result is stored in the same locked section as done, so a sender that sees done under
      // the lock also sees the result.
      message->done = true;
    }
    kernel::SignalChanged();
    answered = true;
  }
  return answered;
}

bool MessageQueue::Take(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove) {
  std::lock_guard lock(kernel::WaitLock());
  auto it = std::find_if(posted_.begin(), posted_.end(), [&](const MSG& m) { return Matches(m, hwnd, first, last); });
  if (it != posted_.end()) {
    *msg = *it;
    if (remove) posted_.erase(it);
    return true;
  }
  // Quit comes only after no posted message matches, so posting 1, quitting and posting 2 yields
  // 1, 2, then WM_QUIT.
  if (!quit_) return false;
  *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, MessageTime(), POINT{0, 0}};
  // Peeking without removal leaves the flag set, so the quit is reported again.
  if (remove) quit_ = false;
  return true;
}

bool MessageQueue::TakeWindowMessage(MSG* msg) {
  std::lock_guard lock(kernel::WaitLock());
  auto it = std::find_if(posted_.begin(), posted_.end(), [](const MSG& m) { return m.hwnd != nullptr; });
  if (it == posted_.end()) return false;
  *msg = *it;
  posted_.erase(it);
  return true;
}

void MessageQueue::RemoveWindow(HWND hwnd) {
  // This list needs no lock because only the owner thread touches it.
  windows_.erase(std::remove(windows_.begin(), windows_.end(), hwnd), windows_.end());
  std::lock_guard lock(kernel::WaitLock());
  posted_.erase(std::remove_if(posted_.begin(), posted_.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                posted_.end());
}

void MessageQueue::End() {
  {
    std::lock_guard lock(kernel::WaitLock());
    alive_ = false;
    // Marked done with answered still false, which tells a waiting sender that its message was
    // dropped.
    for (auto& message : sent_) message->done = true;
    sent_.clear();
    posted_.clear();
    auto it = Queues().find(threadId_);
    // The entry is erased only if it is still this queue, so a newer queue registered under the
    // same thread id survives.
    if (it != Queues().end() && it->second.get() == this) Queues().erase(it);
  }
  kernel::SignalChanged();
  // The thread's windows go with it, without further messages.
  for (HWND hwnd : windows_) kernel::Remove(hwnd);
  windows_.clear();
}

MessageQueue& CurrentQueue() {
  if (!t_holder.queue) {
    t_holder.queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
    std::lock_guard lock(kernel::WaitLock());
    Queues()[t_holder.queue->ThreadId()] = t_holder.queue;
  }
  return *t_holder.queue;
}

MessageQueue* CurrentQueueIfAny() { return t_holder.queue.get(); }

void PrepareThreadQueue() { (void)t_holder.queue; }

std::shared_ptr<MessageQueue> QueueOf(DWORD threadId) {
  std::lock_guard lock(kernel::WaitLock());
  auto it = Queues().find(threadId);
  return it == Queues().end() ? nullptr : it->second;
}

}  // namespace tav::sync
