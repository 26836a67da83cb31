/*
 * Checks message queues that belong to single threads: when a queue exists, in which order
 * messages leave it, how peeks filter it and how waits report it. Receiving is done on a thread
 * started inside the test, so its queue begins empty and ends with that thread. Where one thread
 * posts to another, an event tells the poster that the receiver has published its id. Tests that
 * expect a post to arrive first touch the queue with a message call, because posting to a thread
 * without a queue fails.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform.h"

namespace {

// Lies above WM_APP, the range left to applications, so no system message can be mistaken for it.
constexpr UINT kWork = WM_APP + 100;

TEST(ThreadMessages, PostingNeedsTheTargetsQueue) {
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> id{0};
  std::thread worker([&] {
    // The id is stored before the event is set, so the main thread reads a real id after its wait.
    // This thread makes no message call, so it is alive but has no queue.
    id = GetCurrentThreadId();
    SetEvent(started);
    WaitForSingleObject(finish, INFINITE);
  });
  WaitForSingleObject(started, INFINITE);
  // Clearing the last error shows that the value checked below was set by the failed post.
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(id, kWork, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  SetEvent(finish);
  worker.join();
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, kWork, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  CloseHandle(started);
  CloseHandle(finish);
}

// The shape of a worker thread: create the queue, signal ready, loop until WM_QUIT.
TEST(ThreadMessages, WorkerRunsPostedWorkInOrderAndEndsOnQuit) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<LPARAM> received;
  // GetMessageW does not return -2, so finding 0 at the end shows that the loop ran and ended on
  // WM_QUIT.
  BOOL lastResult = -2;
  std::atomic<DWORD> id{0};
  std::thread worker([&] {
    MSG msg;
    // Peeking creates the queue. It must come before SetEvent, or the first posts could fail as in
    // the test above.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    id = GetCurrentThreadId();
    SetEvent(ready);
    BOOL got;
    // Comparing with 0 also ends the loop on -1, the error result, which a plain truth test would
    // take for a message.
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
      if (msg.message == kWork && msg.hwnd == nullptr) received.push_back(msg.lParam);
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    lastResult = got;
  });
  WaitForSingleObject(ready, INFINITE);
  for (LPARAM i = 0; i < 200; ++i) ASSERT_TRUE(PostThreadMessageW(id, kWork, 0, i));
  // Posted like any other message, so it waits behind the 200 work items instead of overtaking
  // them.
  ASSERT_TRUE(PostThreadMessageW(id, WM_QUIT, 0, 0));
  worker.join();
  ASSERT_EQ(received.size(), 200u);
  for (LPARAM i = 0; i < 200; ++i) EXPECT_EQ(received[i], i);
  EXPECT_EQ(lastResult, 0);
  CloseHandle(ready);
}

TEST(ThreadMessages, PeekFiltersAndNoRemove) {
  std::thread([] {
    MSG msg;
    // Shows that the queue is empty and also creates it, so that the posts to this same thread
    // succeed.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DWORD self = GetCurrentThreadId();
    PostThreadMessageW(self, WM_USER + 1, 1, 0);
    PostThreadMessageW(self, WM_USER + 5, 5, 0);
    // The range skips the older WM_USER + 1 message. PM_NOREMOVE leaves the match queued, so the
    // second peek finds it again and the third finds nothing.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 5, WM_USER + 9, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 5, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER + 5, WM_USER + 9, PM_REMOVE));
    EXPECT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));  // thread messages only
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // An unknown window gives the same FALSE as an empty queue; just the last error tells them
    // apart.
    EXPECT_FALSE(PeekMessageW(&msg, reinterpret_cast<HWND>(0x5555), 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  }).join();
}

TEST(ThreadMessages, QuitComesAfterThePostedMessages) {
  std::thread([] {
    DWORD self = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // Quitting is kept as a state of the queue and not as a queued message, so kWork is delivered
    // first although it is posted later.
    PostQuitMessage(7);
    PostThreadMessageW(self, kWork, 0, 0);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, kWork);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    // WM_QUIT is reported once; taking it clears the quit state.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
  }).join();
}

TEST(ThreadMessages, MsgWaitReportsQueuedMessagesAfterTheHandles) {
  std::thread([] {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    DWORD self = GetCurrentThreadId();
    std::thread poster([self] { PostThreadMessageW(self, kWork, 0, 0); });
    // With one handle, index 0 means the event and index 1 means a message. The post may land
    // before or during the wait, and either must end it.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    // A message already in the queue still counts (it has not been taken out).
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
    // The handles come first, and a mask without posted messages ignores them.
    SetEvent(event);
    // kWork is still queued here, yet the set event wins with index 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_SENDMESSAGE), WAIT_TIMEOUT);
    // Without handles the message index is itself 0, so WAIT_OBJECT_0 here means that a message is
    // queued.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    CloseHandle(event);
  }).join();
}

}  // namespace
