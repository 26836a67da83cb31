// A single-threaded apartment as the rest of the process reaches it. The apartment holds
// the references that marshalled data and proxies need on its objects ("stubs"), runs calls
// that other apartments post to its hidden window, and releases everything when it ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "tav/interfaces.h"
#include "tav/sync.h"

namespace tav::com {

class StaChannel {
 public:
  using Work = std::function<HRESULT(IUnknown* object)>;

  // On the apartment's thread: makes its hidden window. Null when that fails.
  static std::shared_ptr<StaChannel> Create();
  ~StaChannel();

  DWORD ThreadId() const { return threadId_; }

  // On the apartment's thread: keeps `object`, adopting the caller's reference; the stub
  // starts with one holder. Returns the stub's id.
  ULONGLONG AddStub(IUnknown* object);
  // Any thread: one more holder of a stub; false when it is gone or the apartment ended.
  bool RetainStub(ULONGLONG id);
  // Any thread: drops a holder; the last one releases the object on the apartment's thread.
  void ReleaseStub(ULONGLONG id);
  // Any thread: QueryInterface on the stub's object, made on the calling thread.
  HRESULT QueryStub(ULONGLONG id, REFIID riid, void** ppv);

  // Runs `work` on the stub's object on the apartment's thread and waits for it; a caller on
  // a single-threaded apartment keeps dispatching its own messages meanwhile.
  // RPC_E_DISCONNECTED once the apartment has ended.
  HRESULT Call(ULONGLONG stubId, const Work& work);

  // On the apartment's thread when it ends: fails the calls not yet run, releases every
  // stub and destroys the window.
  void Disconnect();

 private:
  enum class CallState { Pending, Running, Done, Abandoned };
  struct PendingCall {
    ULONGLONG stubId = 0;
    const Work* work = nullptr;
    bool modal = false;  // the caller dispatches its messages while it waits
    HRESULT result = S_OK;
    CallState state = CallState::Pending;  // guarded by kernel::WaitLock()
    // A caller that does not dispatch waits on its own call alone, with kernel::WaitLock(),
    // after spinning on ended (set once the state is Done or Abandoned).
    std::condition_variable finished;
    std::atomic<bool> ended{false};
  };
  struct Stub {
    IUnknown* object;
    ULONG holders;
  };

  StaChannel(DWORD threadId, HWND window) : threadId_(threadId), window_(window) {}
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void RunNextCall();
  // Wakes the caller waiting for the call, after its state changed under kernel::WaitLock().
  static void WakeCaller(PendingCall& call);
  void ReleasePending();
  IUnknown* TakeStubObject(ULONGLONG id);  // counted, or null

  const DWORD threadId_;
  const HWND window_;
  std::mutex stubsMutex_;
  std::unordered_map<ULONGLONG, Stub> stubs_;  // guarded by stubsMutex_
  std::vector<IUnknown*> releases_;          // guarded by stubsMutex_: to release on the apartment's thread
  ULONGLONG nextStub_ = 0;                     // guarded by stubsMutex_
  std::deque<std::shared_ptr<PendingCall>> calls_;  // guarded by kernel::WaitLock()
  bool connected_ = true;  // written with both locks held, read with either
};

}  // namespace tav::com
