/*
 * Checks waits on events and threads: which index is reported, what a successful wait consumes,
 * when a timeout ends it and which error a bad call leaves. Most checks use a timeout of 0 to read
 * an object's state without blocking. Helper threads are joined, or waited for through their
 * handles, before the objects they use go away. Since a wait can change an auto-reset event, the
 * order of the checks within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform.h"

namespace {

// Events closed at the end of the test.
struct Events {
  // Events start clear. Passing FALSE makes them auto-reset, so that a successful wait clears them
  // again.
  explicit Events(int count, BOOL manualReset = TRUE) {
    for (int i = 0; i < count; ++i) handles.push_back(CreateEventW(nullptr, manualReset, FALSE, nullptr));
  }
  // Threads that wait on these handles must be joined before the object goes out of scope.
  ~Events() {
    for (HANDLE h : handles) CloseHandle(h);
  }
  std::vector<HANDLE> handles;
};

TEST(Wait, WaitAnyReportsLowestSignalledIndex) {
  Events events(4);
  SetEvent(events.handles[3]);
  SetEvent(events.handles[1]);
  // Events 1 and 3 are both set. The lower index is reported, although 3 was set first.
  EXPECT_EQ(WaitForMultipleObjects(4, events.handles.data(), FALSE, 0), WAIT_OBJECT_0 + 1);
  // Manual-reset events stay signalled.
  EXPECT_EQ(WaitForMultipleObjects(4, events.handles.data(), FALSE, 0), WAIT_OBJECT_0 + 1);
  ResetEvent(events.handles[1]);
  EXPECT_EQ(WaitForMultipleObjects(4, events.handles.data(), FALSE, 0), WAIT_OBJECT_0 + 3);
}

TEST(Wait, WaitAllNeedsEveryHandleAndConsumesAutoResetOnlyThen) {
  Events manual(1);
  Events automatic(1, FALSE);
  HANDLE both[] = {manual.handles[0], automatic.handles[0]};
  SetEvent(automatic.handles[0]);
  // The manual event is still clear, so the wait runs out its 20 ms even though the other handle
  // is ready.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
  // The failed wait-all took nothing from the auto-reset event.
  SetEvent(manual.handles[0]);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  // The successful wait-all cleared the auto-reset event and left the manual-reset one set.
  EXPECT_EQ(WaitForSingleObject(automatic.handles[0], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual.handles[0], 0), WAIT_OBJECT_0);
}

TEST(Wait, WaitAllWakesWhenLastHandleIsSignalledByAnotherThread) {
  Events events(3);
  SetEvent(events.handles[0]);
  SetEvent(events.handles[2]);
  std::thread setter([&] {
    // The delay gives the main thread time to block with just handle 1 missing, so the wake-up
    // path is exercised and not the immediate return.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(events.handles[1]);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, events.handles.data(), TRUE, INFINITE), WAIT_OBJECT_0);
  setter.join();
}

TEST(Wait, AutoResetEventReleasesOneWaiterPerSignal) {
  Events event(1, FALSE);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event.handles[0], INFINITE) == WAIT_OBJECT_0) ++woken;
    });
  for (int expected = 1; expected <= 3; ++expected) {
    // The next signal is sent after the last one has been taken. Setting an auto-reset event that
    // is still set adds nothing, so two quick signals could wake a single waiter.
    SetEvent(event.handles[0]);
    // Polls for at most 200 times 5 ms, about one second, so a lost wake-up fails the check below
    // after a bounded delay.
    for (int spin = 0; spin < 200 && woken < expected; ++spin) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room for a wrong second wake-up
    EXPECT_EQ(woken, expected);
  }
  for (auto& t : waiters) t.join();
  // Three signals met three waiters, so none is left over.
  EXPECT_EQ(WaitForSingleObject(event.handles[0], 0), WAIT_TIMEOUT);
}

TEST(Wait, TimeoutsAndInitialState) {
  HANDLE signalled = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE clear = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(signalled, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(clear, 0), WAIT_TIMEOUT);
  // A steady clock is not moved by changes of the system time, so the 50 ms lower bound holds.
  // There is no upper bound, because a busy machine may wake the thread late.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(clear, 50), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  CloseHandle(signalled);
  CloseHandle(clear);
}

TEST(Wait, BadHandlesAndCounts) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE bogus = reinterpret_cast<HANDLE>(0x7777);
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // One bad handle fails the whole call, even though the other one is valid.
  HANDLE mixed[] = {event, bogus};
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The entries are all the same valid handle, so the failure comes from the count, one above the
  // limit. The error is therefore about the parameter and not about a handle.
  std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, event);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, tooMany.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForMultipleObjects(0, mixed, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetEvent(bogus));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Events with a name are refused: the call gives null and ERROR_NOT_SUPPORTED.
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"named"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);  // a closed handle is not live
}

TEST(Thread, HandleIsSignalledAtExitWithTheExitCode) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Lives on the test's stack and is used by the thread, so the test must not return before the
  // thread has ended. The infinite wait below sees to that.
  struct Start {
    HANDLE go;
    DWORD seenId;
  } start{go, 0};
  DWORD id = 0;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* s = static_cast<Start*>(p);
        s->seenId = GetCurrentThreadId();
        WaitForSingleObject(s->go, INFINITE);
        return 42;
      },
      &start, 0, &id);
  ASSERT_NE(thread, nullptr);
  // The thread is blocked on go, so its handle is not signalled yet.
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // A running thread reports STILL_ACTIVE. The thread returns 42, a different value, so the two
  // states cannot be confused.
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  // seenId is written by the thread and read after the wait on its handle, so it needs no lock.
  EXPECT_EQ(start.seenId, id);
  EXPECT_EQ(GetThreadId(thread), id);
  EXPECT_NE(id, GetCurrentThreadId());
  CloseHandle(thread);
  CloseHandle(go);
}

TEST(Thread, IdsAreUniqueAndHandlesOutliveClosing) {
  std::vector<DWORD> ids;
  std::vector<HANDLE> threads;
  for (int i = 0; i < 8; ++i) {
    DWORD id = 0;
    threads.push_back(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, &id));
    ids.push_back(id);
  }
  // The handles stay open until all eight ids are collected, even if the first threads end before
  // the last one starts.
  EXPECT_EQ(WaitForMultipleObjects(8, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
  for (HANDLE t : threads) CloseHandle(t);
  // Sorting puts equal ids side by side, where adjacent_find would see them.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  // A thread without a start routine is refused with a null handle.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
