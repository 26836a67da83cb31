/*
 * Checks that interface pointers carried between apartments through a stream reach the right
 * object, on the right thread, with balanced reference counts. A test marshals a Sink in one
 * apartment, rewinds the stream and unmarshals it in another, then calls through the pointer it
 * gets and looks at the sink's recorded threads, its count or the returned errors. Objects of a
 * single-threaded apartment are reached through proxies, so their thread must keep dispatching
 * while others call. Events order the threads: data must be written before it is read, and the
 * apartment must outlive the calls meant to succeed. The fixture supplies one stream and requires
 * that no sink is left alive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "TestObjects.h"

namespace {

using test::DIID_TestEvents;
using test::Sink;

// Doubles *value in place through the by-reference argument. Across apartments the new number must
// be copied back into the caller's variable, which is what the callers check. A null result means
// the caller does not want the returned count.
HRESULT CallDouble(IDispatch* target, LONG* value, VARIANT* result) {
  VARIANT arg;
  arg.vt = VT_I4 | VT_BYREF;
  arg.plVal = value;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  return target->Invoke(test::kDouble, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr,
                        nullptr);
}

std::u16string ErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"<none>";
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::u16string description(text ? text : u"");
  SysFreeString(text);
  info->Release();
  return description;
}

class Marshalling : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream_), S_OK); }
  // Runs after the test's threads are joined, so a sink still counted here means a reference was
  // not given back.
  void TearDown() override {
    stream_->Release();
    EXPECT_EQ(Sink::Alive(), 0);
  }
  IStream* stream_ = nullptr;
};

// A dispatch sink of a single-threaded apartment, marshalled table-strong once and
// unmarshalled by three callers in other apartments, while its own thread waits in
// CoWaitForMultipleHandles.
TEST_F(Marshalling, TableStrongDispatchSinkIsCalledOnItsOwnThread) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Sink* sink = nullptr;
  DWORD sinkThread = 0;
  std::thread sta([&] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // The sink starts with one reference, owned by this thread. Marshalling adds the one held by
    // the table.
    sink = Sink::Make();
    sinkThread = GetCurrentThreadId();
    ASSERT_EQ(CoMarshalInterface(stream_, DIID_TestEvents, sink, MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLESTRONG), S_OK);
    // In its own apartment the data gives the object itself.
    test::Rewind(stream_);
    IDispatch* same = nullptr;
    ASSERT_EQ(CoUnmarshalInterface(stream_, DIID_TestEvents, reinterpret_cast<void**>(&same)), S_OK);
    EXPECT_EQ(same, sink);
    same->Release();
    // From here the raw pointer stays usable in the other threads only because the table entry
    // lives until done is set.
    sink->Release();  // the marshalled data keeps it alive
    SetEvent(ready);
    DWORD index = 1;
    EXPECT_EQ(CoWaitForMultipleHandles(0, INFINITE, 1, &done, &index), S_OK);
    EXPECT_EQ(index, 0u);
    // The table entry is released in the apartment that made it, after the callers have finished
    // and before the apartment ends.
    test::Rewind(stream_);
    EXPECT_EQ(CoReleaseMarshalData(stream_), S_OK);
    CoUninitialize();
  });
  WaitForSingleObject(ready, INFINITE);

  // The callers share one stream and thus one seek position. Rewinding and unmarshalling must
  // happen as one step, or one caller would move the position under another.
  std::mutex streamLock;
  auto caller = [&](DWORD model) {
    ASSERT_EQ(CoInitializeEx(nullptr, model), S_OK);
    IDispatch* proxy = nullptr;
    {
      std::lock_guard lock(streamLock);
      test::Rewind(stream_);
      ASSERT_EQ(CoUnmarshalInterface(stream_, DIID_TestEvents, reinterpret_cast<void**>(&proxy)), S_OK);
    }
    // A caller in another apartment must get a proxy. The object's own pointer would run the calls
    // on the wrong thread.
    EXPECT_NE(proxy, static_cast<IDispatch*>(sink));
    LONG value = 21;
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(CallDouble(proxy, &value, &result), S_OK);
    EXPECT_EQ(value, 42);  // the by-reference argument came back
    EXPECT_EQ(result.vt, VT_I4);
    // The sink fails this call before it reads its parameters, so the null parameters also check
    // that the proxy can carry them.
    EXPECT_EQ(proxy->Invoke(test::kFail, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_FAIL);
    // The sink set the error on its own thread. Reading it here shows that it was brought back to
    // the caller's thread along with E_FAIL.
    EXPECT_EQ(ErrorDescription(), u"sink failed");
    LPOLESTR name = const_cast<LPOLESTR>(u"Double");
    DISPID id = 0;
    EXPECT_EQ(proxy->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, test::kDouble);
    proxy->Release();
    CoUninitialize();
  };
  std::thread first(caller, COINIT_MULTITHREADED);
  // This caller has an apartment of its own, so it also covers a call from one single-threaded
  // apartment into another.
  std::thread second(caller, COINIT_APARTMENTTHREADED);
  std::thread third(caller, COINIT_MULTITHREADED);
  first.join();
  second.join();
  third.join();

  auto threads = sink->CallThreads();
  // Three callers make two Invoke calls apiece, 3 x 2 = 6. GetIDsOfNames is not recorded. The sink
  // is still alive here, since done has not been set.
  EXPECT_EQ(threads.size(), 6u);
  for (DWORD t : threads) EXPECT_EQ(t, sinkThread);
  SetEvent(done);
  sta.join();
  CloseHandle(ready);
  CloseHandle(done);
}

// Many callers of the multi-threaded apartment call one object of a single-threaded
// apartment at once, each waiting for its own call; then calls still waiting when the
// apartment ends come back disconnected. No caller is left waiting.
TEST_F(Marshalling, ManyMtaCallersEachGetTheirOwnResultAndNoneIsLeftWaiting) {
  constexpr int kCallers = 8, kCalls = 40;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE serve = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // set: pump; reset: stop pumping
  HANDLE end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD staThread = 0;
  std::atomic<bool> ending{false};
  std::thread sta([&] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    staThread = GetCurrentThreadId();
    Sink* sink = Sink::Make();
    ASSERT_EQ(CoMarshalInterface(stream_, DIID_TestEvents, sink, MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLESTRONG), S_OK);
    sink->Release();
    SetEvent(ready);
    HANDLE both[] = {end, serve};
    MSG msg;
    for (;;) {
      // Only the first handle, end, is waited on. A set serve is manual-reset and would wake the
      // loop at once every time, so it is polled after a message has arrived instead.
      const DWORD woke = MsgWaitForMultipleObjects(1, both, FALSE, INFINITE, QS_ALLINPUT);
      if (woke == WAIT_OBJECT_0) break;
      if (WaitForSingleObject(serve, 0) != WAIT_OBJECT_0) {
        // Stop pumping (a wait of this apartment would dispatch): later calls stay queued.
        while (!ending) std::this_thread::yield();
        break;
      }
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    test::Rewind(stream_);
    CoReleaseMarshalData(stream_);
    CoUninitialize();  // fails the calls still queued
  });
  // Set before ready is awaited, and so before a caller can send a call. The loop then never takes
  // the stop branch during the first phase.
  SetEvent(serve);
  WaitForSingleObject(ready, INFINITE);

  std::mutex streamLock;
  std::atomic<int> served{0}, disconnected{0};
  auto caller = [&](int calls) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IDispatch* proxy = nullptr;
    {
      std::lock_guard lock(streamLock);
      test::Rewind(stream_);
      ASSERT_EQ(CoUnmarshalInterface(stream_, DIID_TestEvents, reinterpret_cast<void**>(&proxy)), S_OK);
    }
    for (int i = 0; i < calls; ++i) {
      LONG value = i;
      const HRESULT hr = CallDouble(proxy, &value, nullptr);
      if (hr == S_OK) {
        // The number differs from call to call, so a reply delivered to the wrong call would show:
        // call 7 must bring back 14.
        EXPECT_EQ(value, 2 * i);
        ++served;
      } else {
        ADD_FAILURE() << std::hex << hr;
      }
    }
    proxy->Release();
    CoUninitialize();
  };
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) callers.emplace_back(caller, kCalls);
  for (auto& t : callers) t.join();
  EXPECT_EQ(served, kCallers * kCalls);

  // The apartment stops pumping; calls made now wait until it ends, then fail (or run, if
  // it served them while ending).
  ResetEvent(serve);
  // An empty message wakes the apartment from its wait so that it notices serve has been reset.
  // Without it the loop would notice only when the first call arrived.
  PostThreadMessageW(staThread, WM_NULL, 0, 0);
  served = 0;
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    std::vector<IDispatch*> proxies(kCallers, nullptr);
    // The proxies are unmarshalled one after another on this thread, so the stream needs no lock
    // here. They are obtained while the table entry still exists.
    for (IDispatch*& proxy : proxies) {
      test::Rewind(stream_);
      ASSERT_EQ(CoUnmarshalInterface(stream_, DIID_TestEvents, reinterpret_cast<void**>(&proxy)), S_OK);
    }
    std::atomic<int> started{0};
    std::vector<std::thread> waiting;
    for (IDispatch* proxy : proxies) {
      waiting.emplace_back([&, proxy] {
        LONG value = 1;
        ++started;
        const HRESULT hr = CallDouble(proxy, &value, nullptr);
        EXPECT_TRUE(hr == S_OK || hr == RPC_E_DISCONNECTED) << std::hex << hr;
        ++(hr == S_OK ? served : disconnected);
      });
    }
    while (started < kCallers) std::this_thread::yield();
    Sleep(20);  // most calls are queued by now; either way each caller must come back
    // The flag releases the spinning loop, and the event ends a loop that is still in its message
    // wait.
    ending = true;
    SetEvent(end);
    // The join comes before the proxies are released, because the waiting threads use them without
    // references of their own.
    for (auto& t : waiting) t.join();
    for (IDispatch* proxy : proxies) proxy->Release();
    CoUninitialize();
  }).join();
  sta.join();
  // Every waiting thread adds to exactly one of the two counters, so the sum proves that none was
  // lost, whichever way a call ended.
  EXPECT_EQ(served + disconnected, kCallers);
  CloseHandle(ready);
  CloseHandle(serve);
  CloseHandle(end);
}

// The shape of a scanner call: a caller on a single-threaded apartment hands work to another
// thread and waits for it without a time limit; the work calls back into the caller.
TEST_F(Marshalling, StaCallerWaitingWithoutTimeLimitServesCallsBack) {
  test::InApartment(COINIT_APARTMENTTHREADED, [&] {
    Sink* sink = Sink::Make();
    IStream* normal = nullptr;
    // The stream is given to the worker, where CoGetInterfaceAndReleaseStream also releases it, so
    // this thread must not touch it again.
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, sink, &normal), S_OK);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
      test::InApartment(COINIT_MULTITHREADED, [&] {
        IDispatch* proxy = nullptr;
        ASSERT_EQ(CoGetInterfaceAndReleaseStream(normal, IID_IDispatch, reinterpret_cast<void**>(&proxy)), S_OK);
        LONG value = 5;
        EXPECT_EQ(CallDouble(proxy, &value, nullptr), S_OK);
        EXPECT_EQ(value, 10);
        proxy->Release();
      });
      SetEvent(done);
    });
    // The worker sets done only after its call into this apartment has returned. The wait must
    // therefore serve that call while it blocks, or neither thread would go on.
    EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
    worker.join();
    // Exactly one call, run on the waiting thread itself.
    EXPECT_EQ(sink->CallThreads(), std::vector<DWORD>{GetCurrentThreadId()});
    sink->Release();
    CloseHandle(done);
  });
}

TEST_F(Marshalling, NormalDataUnmarshalsOnceAndProxiesFailAfterTheApartmentEnds) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  IStream* normal = nullptr;
  std::thread sta([&] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    Sink* sink = Sink::Make();
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, sink, &normal), S_OK);
    // Two independent sets of normal data for one object: the first gives the proxy used for
    // calls, the second is unmarshalled twice.
    ASSERT_EQ(CoMarshalInterface(stream_, IID_IDispatch, sink, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL), S_OK);
    sink->Release();
    SetEvent(ready);
    MSG msg;  // serve calls until told to end
    // With one handle, WAIT_OBJECT_0 + 1 means that messages have arrived. The handle itself gives
    // WAIT_OBJECT_0 and ends the loop.
    while (MsgWaitForMultipleObjects(1, &end, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    CoUninitialize();
  });
  WaitForSingleObject(ready, INFINITE);
  test::InApartment(COINIT_MULTITHREADED, [&] {
    IDispatch* proxy = nullptr;
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(normal, IID_IDispatch, reinterpret_cast<void**>(&proxy)), S_OK);
    test::Rewind(stream_);
    IDispatch* once = nullptr;
    // IID_NULL asks for the interface that was named when the data was written. This first
    // unmarshal uses the data up, so the next one must fail and leave a null pointer.
    ASSERT_EQ(CoUnmarshalInterface(stream_, IID_NULL, reinterpret_cast<void**>(&once)), S_OK);
    test::Rewind(stream_);
    IDispatch* twice = nullptr;
    EXPECT_EQ(CoUnmarshalInterface(stream_, IID_IDispatch, reinterpret_cast<void**>(&twice)), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(twice, nullptr);
    once->Release();

    LONG value = 2;
    EXPECT_EQ(CallDouble(proxy, &value, nullptr), S_OK);
    EXPECT_EQ(value, 4);
    SetEvent(end);
    // Joined before the checks, so the apartment has certainly ended. The proxy is still held at
    // that point, which shows that a proxy does not keep the object alive past its apartment.
    sta.join();
    EXPECT_EQ(Sink::Alive(), 0);  // released when its apartment ended
    EXPECT_EQ(CallDouble(proxy, &value, nullptr), RPC_E_DISCONNECTED);
    proxy->Release();
  });
  CloseHandle(ready);
  CloseHandle(end);
}

TEST_F(Marshalling, FreeThreadedMarshalerGivesTheObjectItselfWithBalancedCounts) {
  test::InApartment(COINIT_APARTMENTTHREADED, [&] {
    Sink* sink = Sink::Make(/*freeThreaded=*/true);
    IMarshal* marshal = nullptr;
    ASSERT_EQ(sink->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
    CLSID clsid{};
    EXPECT_EQ(marshal->GetUnmarshalClass(IID_IDispatch, sink, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_InProcFreeMarshaler);
    IUnknown* identity = nullptr;
    marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, static_cast<IUnknown*>(sink));  // the marshaler delegates to its outer object
    identity->Release();
    marshal->Release();
    // The IMarshal and identity pointers both counted on the sink, so releasing them brings it
    // back to its first reference.
    EXPECT_EQ(sink->Refs(), 1u);

    ASSERT_EQ(CoMarshalInterface(stream_, IID_IDispatch, sink, MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLESTRONG), S_OK);
    // One reference is the test's own and one belongs to the table entry. Unmarshalling twice must
    // not use that one up, so the count is 2 again after the loop and 1 after the data is
    // released.
    EXPECT_EQ(sink->Refs(), 2u);
    test::InApartment(COINIT_MULTITHREADED, [&] {
      for (int i = 0; i < 2; ++i) {
        test::Rewind(stream_);
        IDispatch* same = nullptr;
        ASSERT_EQ(CoUnmarshalInterface(stream_, IID_IDispatch, reinterpret_cast<void**>(&same)), S_OK);
        EXPECT_EQ(same, static_cast<IDispatch*>(sink));
        same->Release();
      }
    });
    EXPECT_EQ(sink->Refs(), 2u);
    test::Rewind(stream_);
    EXPECT_EQ(CoReleaseMarshalData(stream_), S_OK);
    EXPECT_EQ(sink->Refs(), 1u);

    IStream* normal = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, sink, &normal), S_OK);
    test::InApartment(COINIT_APARTMENTTHREADED, [&] {
      IDispatch* same = nullptr;
      ASSERT_EQ(CoGetInterfaceAndReleaseStream(normal, IID_IDispatch, reinterpret_cast<void**>(&same)), S_OK);
      EXPECT_EQ(same, static_cast<IDispatch*>(sink));
      same->Release();
    });
    // Normal data holds one reference and passes it to the pointer that is unmarshalled. Releasing
    // that pointer gives it back, with no CoReleaseMarshalData call.
    EXPECT_EQ(sink->Refs(), 1u);

    // Normal data with another flag beside it is used up by its one unmarshal as well.
    IStream* noPing = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &noPing), S_OK);
    ASSERT_EQ(CoMarshalInterface(noPing, IID_IDispatch, sink, MSHCTX_INPROC, nullptr, MSHLFLAGS_NOPING), S_OK);
    test::Rewind(noPing);
    IDispatch* same = nullptr;
    ASSERT_EQ(CoUnmarshalInterface(noPing, IID_IDispatch, reinterpret_cast<void**>(&same)), S_OK);
    same->Release();
    noPing->Release();
    EXPECT_EQ(sink->Refs(), 1u);
    sink->Release();
  });
}

TEST_F(Marshalling, MtaObjectsUnmarshalToThemselvesAndTheTableEmptiesAtTheLastUninitialize) {
  Sink* sink = nullptr;
  test::InApartment(COINIT_MULTITHREADED, [&] {
    sink = Sink::Make();
    ASSERT_EQ(CoMarshalInterface(stream_, IID_IDispatch, sink, MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLESTRONG), S_OK);
    // This inner apartment begins and ends while the outer thread is still in the multi-threaded
    // one, so its uninitialisation must leave the table entry alone.
    test::InApartment(COINIT_APARTMENTTHREADED, [&] {
      test::Rewind(stream_);
      IDispatch* same = nullptr;
      ASSERT_EQ(CoUnmarshalInterface(stream_, IID_IDispatch, reinterpret_cast<void**>(&same)), S_OK);
      EXPECT_EQ(same, static_cast<IDispatch*>(sink));
      same->Release();
    });
    sink->Release();
    EXPECT_EQ(Sink::Alive(), 1);  // the data never released still holds it
  });
  // The outer body's thread was the last one in the multi-threaded apartment. Its CoUninitialize
  // drops the table entry, and with it the last reference.
  EXPECT_EQ(Sink::Alive(), 0);
}

TEST_F(Marshalling, Errors) {
  Sink* sink = Sink::Make();
  // Starts as a non-null value so that the check for null shows that a failed unmarshal clears the
  // output.
  void* out = reinterpret_cast<void*>(1);
  // Standard marshalling needs an apartment.
  EXPECT_EQ(CoMarshalInterface(stream_, IID_IDispatch, sink, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL),
            CO_E_NOTINITIALIZED);
  test::InApartment(COINIT_MULTITHREADED, [&] {
    EXPECT_EQ(CoMarshalInterface(nullptr, IID_IDispatch, sink, MSHCTX_INPROC, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(CoMarshalInterface(stream_, IID_IDispatch, nullptr, MSHCTX_INPROC, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(CoMarshalInterface(stream_, IID_IStream, sink, MSHCTX_INPROC, nullptr, 0), E_NOINTERFACE);
    EXPECT_EQ(CoMarshalInterface(stream_, IID_IDispatch, sink, MSHCTX_DIFFERENTMACHINE, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(CoUnmarshalInterface(stream_, IID_IDispatch, nullptr), E_INVALIDARG);
    // An empty stream, then data that is not marshalled data.
    EXPECT_TRUE(FAILED(CoUnmarshalInterface(stream_, IID_IDispatch, &out)));
    EXPECT_EQ(out, nullptr);
    // The rest of the array is zero, so 40 bytes are written: enough to be read as data, but
    // without a valid header.
    char junk[40] = "not marshalled data at all";
    stream_->Write(junk, sizeof junk, nullptr);
    test::Rewind(stream_);
    EXPECT_EQ(CoUnmarshalInterface(stream_, IID_IDispatch, &out), RPC_E_INVALID_OBJREF);
    test::Rewind(stream_);
    EXPECT_EQ(CoReleaseMarshalData(stream_), RPC_E_INVALID_OBJREF);
    EXPECT_EQ(CoDisconnectObject(sink, 0), S_OK);
  });
  // The failed attempts must not have kept a reference.
  EXPECT_EQ(sink->Refs(), 1u);
  sink->Release();
}

}  // namespace
