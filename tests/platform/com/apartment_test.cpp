/*
 * Checks how threads enter and leave COM apartments and how CoWaitForMultipleHandles behaves in
 * them. Apartment state belongs to a thread, so the tests do their work on short-lived threads,
 * either bare or started through InApartment, and leave the test runner's own thread alone. The
 * first tests follow the initialisation count and the kind reported by CurrentApartment. The later
 * ones check the wait's results and that a single-threaded apartment serves its windows while it
 * waits.
 */
#include <gtest/gtest.h>

#include <thread>

#include "src/com/Apartment.h"
#include "TestObjects.h"

namespace {

using tav::com::ApartmentKind;
using tav::com::CurrentApartment;

TEST(Apartment, InitialisationCountsAndRefusesAnotherModel) {
  std::thread([] {
    EXPECT_EQ(CurrentApartment().kind, ApartmentKind::None);
    EXPECT_EQ(CoInitializeEx(reinterpret_cast<LPVOID>(1), COINIT_MULTITHREADED), E_INVALIDARG);
    // The extra flag does not affect the model. This call and the S_FALSE one below both count, so
    // two CoUninitialize calls are needed: the first leaves the thread in its apartment, the
    // second takes it out.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);  // not counted
    EXPECT_EQ(CurrentApartment().kind, ApartmentKind::Sta);
    EXPECT_EQ(CurrentApartment().threadId, GetCurrentThreadId());
    // A single-threaded apartment has its thread's message queue.
    EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0));
    CoUninitialize();
    EXPECT_EQ(CurrentApartment().kind, ApartmentKind::Sta);
    CoUninitialize();
    EXPECT_EQ(CurrentApartment().kind, ApartmentKind::None);
    CoUninitialize();  // unbalanced: ignored

    // With the count back at zero, the same thread is free to choose the other model. The refused
    // call in between is not counted, so two uninitialisations balance the two successes.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_SPEED_OVER_MEMORY), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CurrentApartment().kind, ApartmentKind::Mta);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CurrentApartment().kind, ApartmentKind::None);
  }).join();
}

TEST(Apartment, ThreadsShareTheOneMta) {
  test::InApartment(COINIT_MULTITHREADED, [] {
    test::InApartment(COINIT_MULTITHREADED, [] { EXPECT_EQ(CurrentApartment().kind, ApartmentKind::Mta); });
    // A thread that did not initialise COM counts as in the MTA for marshalling only.
    std::thread([] {
      // The enclosing InApartment body is still running, so the multi-threaded apartment exists
      // while this thread looks.
      EXPECT_EQ(CurrentApartment().kind, ApartmentKind::None);
      EXPECT_EQ(tav::com::EffectiveApartment().kind, ApartmentKind::Mta);
    }).join();
  });
}

TEST(CoWait, ArgumentsTimeoutAndWaitAll) {
  test::InApartment(COINIT_MULTITHREADED, [] {
    // Manual-reset events stay signalled after a satisfied wait, so events[1] still counts in the
    // wait-all calls further down.
    HANDLE events[] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    DWORD index = 99;
    EXPECT_EQ(CoWaitForMultipleHandles(0, 0, 2, events, nullptr), E_INVALIDARG);
    EXPECT_EQ(CoWaitForMultipleHandles(0, 0, 0, events, &index), E_INVALIDARG);
    // A timeout is reported as RPC_S_CALLPENDING, not as a failure of the arguments.
    EXPECT_EQ(CoWaitForMultipleHandles(0, 10, 2, events, &index), RPC_S_CALLPENDING);
    SetEvent(events[1]);
    EXPECT_EQ(CoWaitForMultipleHandles(0, 0, 2, events, &index), S_OK);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(CoWaitForMultipleHandles(COWAIT_WAITALL, 0, 2, events, &index), RPC_S_CALLPENDING);
    SetEvent(events[0]);
    EXPECT_EQ(CoWaitForMultipleHandles(COWAIT_WAITALL, 0, 2, events, &index), S_OK);
    HANDLE bogus = reinterpret_cast<HANDLE>(0x4444);
    EXPECT_EQ(CoWaitForMultipleHandles(0, 0, 1, &bogus, &index), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
    CloseHandle(events[0]);
    CloseHandle(events[1]);
  });
}

constexpr UINT kSignal = WM_USER + 7;

TEST(CoWait, StaDispatchesItsWindowsMessagesAndKeepsThreadMessages) {
  // The class is registered once per process through the static, because registering the same name
  // a second time would fail if the test were repeated.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      // The event to set travels in lParam, so one window procedure serves both the posted and the
      // sent message.
      if (message == kSignal) return SetEvent(reinterpret_cast<HANDLE>(lParam));
      return DefWindowProcW(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = u"CoWaitTestWindow";
    return RegisterClassExW(&wc);
  }();
  ASSERT_NE(atom, 0);
  test::InApartment(COINIT_APARTMENTTHREADED, [] {
    HWND hwnd = CreateWindowExW(0, u"CoWaitTestWindow", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
    HANDLE posted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE sent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Queued before the wait starts. It has no window to be dispatched to, so a wait that removed
    // it would lose it.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 100, 0, 0);
    std::thread other([&] {
      PostMessageW(hwnd, kSignal, 0, reinterpret_cast<LPARAM>(posted));
      // SendMessageW returns only once the window's thread has handled the message, so this thread
      // is stuck until the wait below dispatches.
      SendMessageW(hwnd, kSignal, 0, reinterpret_cast<LPARAM>(sent));
    });
    HANDLE both[] = {posted, sent};
    DWORD index = 0;
    // Both events are set only by the window procedure on this very thread. The wait can therefore
    // succeed only by dispatching messages, and the time limit turns a wait that does not into a
    // failure instead of a hang.
    EXPECT_EQ(CoWaitForMultipleHandles(COWAIT_WAITALL, 5000, 2, both, &index), S_OK);
    other.join();
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // the thread message is still queued
    EXPECT_EQ(msg.message, WM_APP + 100u);
    DestroyWindow(hwnd);
    CloseHandle(posted);
    CloseHandle(sent);
  });
}

}  // namespace
