// A thread's message queue: posted messages, messages sent from other threads and the quit
// flag. Its state is guarded by kernel::WaitLock(), so a wait can test it as its wake
// condition. Only the owning thread takes messages out.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "tav/sync.h"

namespace tav::sync {

// A message sent from another thread, answered by the owner of the window.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;      // guarded by WaitLock()
  bool answered = false;  // false when the receiving thread ended first
};

class MessageQueue {
 public:
  explicit MessageQueue(DWORD threadId) : threadId_(threadId) {}

  DWORD ThreadId() const { return threadId_; }

  // From any thread; false once the queue's thread has ended.
  bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool Send(const std::shared_ptr<SentMessage>& message);

  // With WaitLock() held.
  bool IsAliveLocked() const { return alive_; }
  bool HasSentLocked() const { return !sent_.empty(); }
  bool HasInputLocked(DWORD wakeMask) const;
  bool HasMatchLocked(HWND hwnd, UINT first, UINT last) const;
  bool HasWindowMessageLocked() const;

  // On the owning thread only.
  void PostQuit(int exitCode);
  // Answers every message sent to this thread's windows; true when there was one.
  bool AnswerSent();
  // The first posted message that matches the filter (WM_QUIT when nothing else is queued).
  bool Take(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove);
  // The first posted message addressed to a window (thread messages stay queued).
  bool TakeWindowMessage(MSG* msg);
  void AddWindow(HWND hwnd) { windows_.push_back(hwnd); }
  // Forgets the window and drops the messages posted to it.
  void RemoveWindow(HWND hwnd);
  // The thread has ended: its windows go, pending senders are released.
  void End();

 private:
  const DWORD threadId_;
  // Guarded by WaitLock().
  std::deque<MSG> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  bool quit_ = false;
  int quitCode_ = 0;
  bool alive_ = true;
  // Owner thread only.
  std::vector<HWND> windows_;
};

// The calling thread's queue, created by the first call.
MessageQueue& CurrentQueue();
// Makes the calling thread's queue holder exist (without creating a queue), so thread-local
// objects constructed after this call are destroyed before the thread's queue ends.
void PrepareThreadQueue();
// The calling thread's queue, or null when it has none yet.
MessageQueue* CurrentQueueIfAny();
// A thread's queue, or null when the thread has no queue (or has ended).
std::shared_ptr<MessageQueue> QueueOf(DWORD threadId);

// The matching rule of PeekMessage/GetMessage filters.
bool Matches(const MSG& msg, HWND hwnd, UINT first, UINT last);

}  // namespace tav::sync
