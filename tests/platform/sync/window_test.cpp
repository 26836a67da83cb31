/*
 * Checks message-only windows: their stored values, their class, and how posted and sent messages
 * reach the window procedure. The tests share one window class whose procedure answers with its
 * thread id or a sum, so a result shows both that the procedure ran and where. Posted messages
 * wait for the owner's loop, while a send from another thread blocks until the owner takes it
 * while fetching messages or waiting in a send of its own. A helper class supplies an owner thread
 * whose loop can be held back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform.h"

namespace {

constexpr UINT kWhoAmI = WM_USER + 1;   // answers the thread the procedure runs on
constexpr UINT kAdd = WM_USER + 2;      // answers wParam + lParam
constexpr UINT kAskBack = WM_USER + 3;  // sends kWhoAmI to the window in wParam and answers that
constexpr char16_t kClass[] = u"SyncTestWindow";
// Atomic because windows end on several threads. Tests compare it with an earlier reading, since
// the count carries over from test to test.
std::atomic<int> g_destroyed{0};

LRESULT CALLBACK TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kWhoAmI: return GetCurrentThreadId();
    case kAdd: return static_cast<LRESULT>(wParam) + lParam;
    // Sends from inside a procedure, so the thread blocks while it is itself answering a send.
    case kAskBack: return SendMessageW(reinterpret_cast<HWND>(wParam), kWhoAmI, 0, 0);
    case WM_DESTROY: ++g_destroyed; return 0;
    // Creation messages must get here: answering WM_NCCREATE with 0 would refuse the window.
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

class Windows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A static local registers the class once per process. Running the suite again in the same
    // process would otherwise fail with ERROR_CLASS_ALREADY_EXISTS.
    static const ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = TestProc;
      // Room for the offsets used below: 4 to 7 for a 32-bit value and 8 to 15 for a pointer-sized
      // one.
      wc.cbWndExtra = 16;
      wc.lpszClassName = kClass;
      return RegisterClassExW(&wc);
    }();
    ASSERT_NE(atom, 0);
  }
  // The window belongs to the calling thread. The id travels in the menu parameter, which is where
  // GetDlgCtrlID gets it from.
  static HWND Create(int id = 0) {
    return CreateWindowExW(0, kClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, reinterpret_cast<HMENU>(id), nullptr,
                           nullptr);
  }
};

// A thread that owns one window and runs a message loop until WM_QUIT.
class WindowThread {
 public:
  // With pump set, release_ starts signalled and the loop begins at once. Otherwise the thread
  // stops before its loop until Release is called, and sends to its window stay unanswered.
  explicit WindowThread(bool pump = true) : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    release_ = CreateEventW(nullptr, TRUE, pump, nullptr);
    // Started after both events exist, because the thread uses them straight away.
    thread_ = std::thread([this] {
      // Created on the new thread, which makes that thread the owner and the place where the
      // procedure runs.
      hwnd_ = CreateWindowExW(0, kClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      id_ = GetCurrentThreadId();
      SetEvent(ready_);
      WaitForSingleObject(release_, INFINITE);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    // hwnd_ and id_ are written before ready_ is set and not changed afterwards, so the accessors
    // can read them without a lock.
    WaitForSingleObject(ready_, INFINITE);
  }
  // Releasing comes first so that a held thread can reach its loop and find WM_QUIT. The events
  // are closed after the join, because the thread may still be waiting on one.
  ~WindowThread() {
    SetEvent(release_);
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    thread_.join();
    CloseHandle(ready_);
    CloseHandle(release_);
  }
  void Release() { SetEvent(release_); }
  HWND hwnd() const { return hwnd_; }
  DWORD id() const { return id_; }

 private:
  HANDLE ready_;
  HANDLE release_;
  HWND hwnd_ = nullptr;
  DWORD id_ = 0;
  std::thread thread_;
};

TEST_F(Windows, ValuesIdsAndExtraBytes) {
  HWND hwnd = Create(7);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(GetDlgCtrlID(hwnd), 7);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_ID), 7);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&TestProc));
  // Setting a value returns the one it replaces, at first 0. 0x123456789 needs more than 32 bits,
  // so reading it back shows that nothing was cut off.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0x123456789), 0);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 5), 0x123456789);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 5);
  EXPECT_EQ(SetWindowLongW(hwnd, GWL_STYLE, 0x10), 0);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE), 0x10);
  // Indexes from 0 up address the extra bytes. This one fills bytes 8 to 15 and the 32-bit write
  // below fills 4 to 7, so they do not overlap.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, 8, -2), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, 8), -2);
  EXPECT_EQ(SetWindowLongW(hwnd, 4, 9), 0);
  EXPECT_EQ(GetWindowLongW(hwnd, 4), 9);
  // Out of the 16 extra bytes, and pointer-sized values through the 32-bit functions.
  SetLastError(0);
  // A pointer-sized read at 12 would end at byte 20, past the 16 available. 0 is also a valid
  // value, so the last error has to be cleared first and checked after.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, 12), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongW(hwnd, GWLP_WNDPROC), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, static_cast<DWORD>(getpid()));

  int destroyed = g_destroyed;
  EXPECT_TRUE(DestroyWindow(hwnd));
  // WM_DESTROY is handled before DestroyWindow returns, so the count has already gone up by one.
  EXPECT_EQ(g_destroyed, destroyed + 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(GetDlgCtrlID(hwnd), 0);
}

TEST_F(Windows, ClassErrors) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = kClass;
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  wc.cbSize = 0;
  // A new name rules out the duplicate-class error, leaving the zero cbSize as the cause.
  wc.lpszClassName = u"Other";
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  // A procedure that refuses WM_NCCREATE refuses the window.
  wc.cbSize = sizeof wc;
  wc.lpszClassName = u"Refusing";
  wc.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  // Registration must succeed, so that the null window below comes from the procedure's answer.
  ASSERT_NE(RegisterClassExW(&wc), 0);
  EXPECT_EQ(CreateWindowExW(0, u"Refusing", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr), nullptr);
  EXPECT_TRUE(UnregisterClassW(u"Refusing", nullptr));
}

TEST_F(Windows, PostedWindowMessagesAreDispatchedThreadMessagesAreNot) {
  HWND hwnd = Create();
  ASSERT_TRUE(PostMessageW(hwnd, kAdd, 2, 3));
  ASSERT_TRUE(PostMessageW(nullptr, kAdd, 2, 3));  // no window: a thread message
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, hwnd);
  // Dispatching calls the window's procedure and returns its answer, 2 + 3 = 5.
  EXPECT_EQ(DispatchMessageW(&msg), 5);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  // The same message without a window has no procedure to go to, so dispatching it gives 0.
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  // Messages posted to a window that is destroyed go with it.
  ASSERT_TRUE(PostMessageW(hwnd, kAdd, 1, 1));
  DestroyWindow(hwnd);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(hwnd, kAdd, 1, 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, SendMessageRunsOnTheOwnersThread) {
  WindowThread owner;
  EXPECT_EQ(static_cast<DWORD>(SendMessageW(owner.hwnd(), kWhoAmI, 0, 0)), owner.id());
  EXPECT_EQ(SendMessageW(owner.hwnd(), kAdd, 40, 2), 42);
  DWORD_PTR result = 0;
  // The return value 1 only says that the call was answered; the answer itself, 1 + 2, is stored
  // in result.
  EXPECT_EQ(SendMessageTimeoutW(owner.hwnd(), kAdd, 1, 2, SMTO_ABORTIFHUNG, 1000, &result), 1);
  EXPECT_EQ(result, 3u);
  // On the owner's own thread the procedure is called directly.
  HWND local = Create();
  EXPECT_EQ(static_cast<DWORD>(SendMessageW(local, kWhoAmI, 0, 0)), GetCurrentThreadId());
  DestroyWindow(local);
}

// Both threads are inside a send at once. It ends only because a thread waiting for an answer
// still runs its own windows' procedures for sends that come in.
TEST_F(Windows, ThreadsSendingToEachOtherDoNotDeadlock) {
  WindowThread owner;
  std::thread([&] {
    HWND mine = Create();
    // The owner's procedure sends back to `mine` while this thread waits for its answer.
    EXPECT_EQ(static_cast<DWORD>(SendMessageW(owner.hwnd(), kAskBack, reinterpret_cast<WPARAM>(mine), 0)),
              GetCurrentThreadId());
    DestroyWindow(mine);
  }).join();
}

TEST_F(Windows, SendMessageTimeoutTimesOutOnAThreadThatDoesNotPump) {
  WindowThread owner(/*pump=*/false);
  // 99 is neither the sum nor 0, so finding it afterwards shows that a timed-out send leaves the
  // result alone.
  DWORD_PTR result = 99;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendMessageTimeoutW(owner.hwnd(), kAdd, 1, 1, SMTO_BLOCK, 50, &result), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(result, 99u);
  owner.Release();
  // Once released, the thread enters its loop and answers a new send, so the timeout did not leave
  // the window unusable.
  EXPECT_EQ(SendMessageW(owner.hwnd(), kAdd, 2, 2), 4);
}

TEST_F(Windows, WindowsEndWithTheirThread) {
  HWND hwnd = nullptr;
  // The thread ends without destroying its window. After the join the handle is expected to be
  // dead.
  std::thread([&] { hwnd = Create(); }).join();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(SendMessageW(hwnd, kAdd, 1, 1), 0);

  // A sender waiting on a thread that ends without answering is released.
  HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    hwnd = Create();
    SetEvent(created);
    // The thread sleeps without fetching messages, so the send below stays pending until the
    // thread ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  });
  WaitForSingleObject(created, INFINITE);
  DWORD_PTR result = 0;
  // The 10-second limit is far longer than the 30 ms sleep. A quick failure with the window error,
  // and not ERROR_TIMEOUT, shows that the end of the thread released the sender.
  EXPECT_EQ(SendMessageTimeoutW(hwnd, kAdd, 1, 1, SMTO_NORMAL, 10000, &result), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  owner.join();
  CloseHandle(created);
}

}  // namespace
