// The notify handler: delivery order and owners, registration changes, and Remove waiting
// for calls running on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Pellwick.h"

namespace {

// Filled by the callbacks, so a test that reads it clears it first. The handler is a single
// instance too, and a callback left registered would be called in the next test.
std::vector<std::pair<int, uint64_t>> g_calls;  // {callback number, owner}

void First(uint64_t code, uint64_t owner, void* data) {
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(data, &g_calls);
  g_calls.push_back({1, owner});
}
void Second(uint64_t, uint64_t owner, void*) { g_calls.push_back({2, owner}); }

TEST(NotifyHandlerTest, CallsEachRegistrationInOrderWithItsOwner) {
  CNotifyHandler& handler = CNotifyHandler::GetInstance();
  EXPECT_EQ(&handler, &CNotifyHandler::GetInstance());
  g_calls.clear();
  ASSERT_EQ(handler.Add(&First, 10), S_OK);
  ASSERT_EQ(handler.Add(&Second, 20), S_OK);
  ASSERT_EQ(handler.Add(&First, 11), S_OK);  // keeps its place, takes the new owner
  // Three calls of Add leave two registrations: the second one for First only changed its owner
  // from 10 to 11.
  EXPECT_EQ(handler.Notify(7, &g_calls), 2);
  EXPECT_EQ(g_calls, (std::vector<std::pair<int, uint64_t>>{{1, 11}, {2, 20}}));

  EXPECT_EQ(handler.Remove(&First), S_OK);
  // Removing what is no longer registered answers S_FALSE, which is not an error code.
  EXPECT_EQ(handler.Remove(&First), S_FALSE);
  g_calls.clear();
  EXPECT_EQ(handler.Notify(7, &g_calls), 1);
  EXPECT_EQ(g_calls, (std::vector<std::pair<int, uint64_t>>{{2, 20}}));
  EXPECT_EQ(handler.Remove(&Second), S_OK);
  EXPECT_EQ(handler.Notify(7, nullptr), 0);
  EXPECT_EQ(handler.Add(nullptr, 1), E_INVALIDARG);
}

// Set as soon as Slow is running, while g_returned is set as its last step.
std::atomic<bool> g_entered{false};
std::atomic<bool> g_returned{false};

void Slow(uint64_t, uint64_t, void*) {
  g_entered = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  g_returned = true;
}

TEST(NotifyHandlerTest, RemoveWaitsForCallsOnOtherThreads) {
  CNotifyHandler& handler = CNotifyHandler::GetInstance();
  ASSERT_EQ(handler.Add(&Slow, 0), S_OK);
  std::thread sender([&] { handler.Notify(pellwick::kHelpNotify, nullptr); });
  while (!g_entered) std::this_thread::yield();
  // Called while Slow is still in its sleep. Remove may return only after Slow has finished, which
  // is why the flag can be checked before the join.
  EXPECT_EQ(handler.Remove(&Slow), S_OK);
  EXPECT_TRUE(g_returned);
  sender.join();
}

void RemovesItself(uint64_t, uint64_t, void*) {
  EXPECT_EQ(CNotifyHandler::GetInstance().Remove(&RemovesItself), S_OK);  // must not wait for itself
  g_calls.push_back({3, 0});
}

TEST(NotifyHandlerTest, ACallbackMayRemoveItself) {
  CNotifyHandler& handler = CNotifyHandler::GetInstance();
  g_calls.clear();
  ASSERT_EQ(handler.Add(&RemovesItself, 0), S_OK);
  ASSERT_EQ(handler.Add(&Second, 5), S_OK);
  // The removal happens in the middle of this round and must not make it skip Second. The next
  // round calls Second alone.
  EXPECT_EQ(handler.Notify(0, nullptr), 2);
  EXPECT_EQ(handler.Notify(0, nullptr), 1);
  EXPECT_EQ(g_calls, (std::vector<std::pair<int, uint64_t>>{{3, 0}, {2, 5}, {2, 5}}));
  // Leaves the shared handler empty for whatever test comes next.
  handler.Remove(&Second);
}

}  // namespace
