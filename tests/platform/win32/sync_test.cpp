// Critical sections, interlocked operations, thread-local storage, the last error and the
// thread locale.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform.h"

namespace {

// Checks locks, interlocked operations and state kept per thread, using real threads. For
// per-thread state the main thread sets a value, a helper thread looks at its own and may change
// it, and after the join the main thread's value must be unchanged. The contention tests run eight
// threads of 10000 steps and expect exactly 80000. Helper threads capture locals by reference, so
// they are joined before those locals are read or go out of scope.
TEST(Win32CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  ASSERT_TRUE(TryEnterCriticalSection(&cs));
  // Two enters and one successful try make three levels, and each needs its own leave.
  EXPECT_EQ(cs.RecursionCount, 3);

  auto otherThreadEnters = [&] {
    BOOL entered = FALSE;
    // The try has to come from another thread, since the owner would simply enter again. A
    // successful try is undone on that same thread, because ownership belongs to the thread.
    std::thread([&] {
      entered = TryEnterCriticalSection(&cs);
      if (entered) LeaveCriticalSection(&cs);
    }).join();
    return entered;
  };
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherThreadEnters()) << "still held once";
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherThreadEnters());
  DeleteCriticalSection(&cs);
}

TEST(Win32CriticalSection, SerialisesAnUnprotectedCounter) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&cs);
        // The nested enter exercises re-entry under contention; the outer leave is the one that
        // lets another thread in.
        EnterCriticalSection(&cs);
        // A plain read, add and write: without the lock two threads could both read 41 and both
        // write 42, losing a step.
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&cs);
}

TEST(Win32CriticalSection, ExRejectsUnknownFlags) {
  CRITICAL_SECTION cs;
  SetLastError(0);
  EXPECT_FALSE(InitializeCriticalSectionEx(&cs, 0, 0x1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(InitializeCriticalSectionEx(&cs, 0, CRITICAL_SECTION_NO_DEBUG_INFO));
  DeleteCriticalSection(&cs);
}

TEST(Win32Interlocked, ReturnsTheDocumentedValues) {
  volatile LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  // Increment and decrement return the new value, but the exchange calls return the old one: this
  // returns 5 and leaves 15, which the next call returns.
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
  EXPECT_EQ(InterlockedExchange(&v, 1), 15);
  // The new value comes before the comparand: 9 is stored only if the variable holds 2, and it
  // holds 1.
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 2), 1) << "no swap when the comparand differs";
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 1), 1);
  EXPECT_EQ(v, 9);

  int a = 0, b = 0;
  PVOID volatile p = &a;
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, nullptr), &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
  EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &b);
  EXPECT_EQ(p, nullptr);
}

TEST(Win32Interlocked, IncrementIsAtomic) {
  volatile LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(Win32ThreadLocalStorage, ValuesArePerThreadAndAFreedSlotStartsEmpty) {
  const DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 0, theirs = 0;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  std::thread([&] {
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    // Null can also be a stored value, so the last error is what tells an empty slot from an
    // invalid one.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    TlsSetValue(slot, &theirs);
    EXPECT_EQ(TlsGetValue(slot), &theirs);
  }).join();
  EXPECT_EQ(TlsGetValue(slot), &mine);

  ASSERT_TRUE(TlsFree(slot));
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(TlsFree(slot));
  // May hand out the index just freed, where this thread had stored a pointer; that pointer must
  // not reappear.
  const DWORD again = TlsAlloc();
  ASSERT_NE(again, TLS_OUT_OF_INDEXES);
  EXPECT_EQ(TlsGetValue(again), nullptr) << "a new slot holds no old value";
  TlsFree(again);
}

TEST(Win32ThreadLocalStorage, ExhaustionAnswersOutOfIndexes) {
  std::vector<DWORD> slots;
  // The limit of 5000 ends the loop even if allocation never fails.
  for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES && slots.size() < 5000;) slots.push_back(slot);
  EXPECT_LT(slots.size(), 5000u);
  EXPECT_EQ(TlsAlloc(), TLS_OUT_OF_INDEXES);
  // Slots are shared by the whole process, so keeping them would leave none for later tests.
  for (DWORD slot : slots) TlsFree(slot);
}

TEST(Win32LastError, IsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  std::thread([] {
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    SetLastError(ERROR_BUSY);
  }).join();
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Win32LastError, MapsErrno) {
  const std::pair<int, DWORD> cases[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND},     {ENOTDIR, ERROR_PATH_NOT_FOUND},    {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},       {EEXIST, ERROR_FILE_EXISTS},        {ENOSPC, ERROR_DISK_FULL},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},  {EINVAL, ERROR_INVALID_PARAMETER},  {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {EBADF, ERROR_INVALID_HANDLE},     {EBUSY, ERROR_BUSY},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},   {EDOM, ERROR_GEN_FAILURE},
  };
  // Different errno values may share a code: EACCES and EPERM both give ERROR_ACCESS_DENIED.
  for (auto [error, expected] : cases) EXPECT_EQ(tav::Win32ErrorFromErrno(error), expected) << error;
}

TEST(Win32Locale, ThreadLocaleIsPerThread) {
  EXPECT_EQ(GetSystemDefaultLCID(), 0x409u);
  EXPECT_EQ(GetUserDefaultLangID(), 0x409);
  ASSERT_TRUE(SetThreadLocale(0x407));
  EXPECT_EQ(GetThreadLocale(), 0x407u);
  // A new thread starts with the default 0x409 and does not inherit 0x407 from its creator.
  std::thread([] { EXPECT_EQ(GetThreadLocale(), 0x409u); }).join();
  EXPECT_FALSE(SetThreadLocale(0x400000));
  EXPECT_FALSE(SetThreadLocale(0));
  EXPECT_EQ(GetThreadLocale(), 0x407u);
  // Puts the default back, as later tests run on this same thread.
  SetThreadLocale(0x409);
}

TEST(Win32Time, TickCountsAdvanceWithSleep) {
  const ULONGLONG before = GetTickCount64();
  Sleep(20);
  // Only a lower bound, since a sleep may last longer than asked.
  EXPECT_GE(GetTickCount64() - before, 20u);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

}  // namespace
