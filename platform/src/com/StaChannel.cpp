/*
 * Lets other threads run work on a single-threaded apartment's objects through a hidden window of
 * its thread. Call queues the work, posts a message and waits; the window procedure then runs one
 * queued call per message and wakes the caller. Stubs hold the objects under ids with a count of
 * holders, and a last release from another thread is queued and posted in the same way. Disconnect
 * ends it all: it fails the calls still queued and releases the remaining objects.
 */
#include "com/StaChannel.h"

#include "com/Apartment.h"
#include "kernel/KernelObject.h"
#include "sync/ModalWait.h"

namespace tav::com {
namespace {

constexpr UINT kRunCall = WM_USER + 0x100;
constexpr UINT kReleaseStubs = WM_USER + 0x101;
constexpr char16_t kClassName[] = u"TavrelixApartmentWindow";

bool RegisterWindowClass(WNDPROC proc) {
  static const bool registered = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  return registered;
}

}  // namespace

std::shared_ptr<StaChannel> StaChannel::Create() {
  if (!RegisterWindowClass(WindowProc)) return nullptr;
  // The window belongs to the thread that creates it, so this must run on the apartment's own
  // thread.
  HWND window = CreateWindowExW(0, kClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window) return nullptr;
  std::shared_ptr<StaChannel> channel(new StaChannel(GetCurrentThreadId(), window));
  // An uncounted pointer, which Disconnect clears before it destroys the window.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(channel.get()));
  return channel;
}

StaChannel::~StaChannel() = default;

LRESULT CALLBACK StaChannel::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* channel = reinterpret_cast<StaChannel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (channel && message == kRunCall) {
    channel->RunNextCall();
    return 0;
  }
  if (channel && message == kReleaseStubs) {
    channel->ReleasePending();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

ULONGLONG StaChannel::AddStub(IUnknown* object) {
  std::lock_guard lock(stubsMutex_);
  ULONGLONG id = ++nextStub_;
  stubs_.emplace(id, Stub{object, 1});
  return id;
}

bool StaChannel::RetainStub(ULONGLONG id) {
  std::lock_guard lock(stubsMutex_);
  auto it = stubs_.find(id);
  if (!connected_ || it == stubs_.end()) return false;
  ++it->second.holders;
  return true;
}

void StaChannel::ReleaseStub(ULONGLONG id) {
  IUnknown* object = nullptr;
  {
    std::lock_guard lock(stubsMutex_);
    auto it = stubs_.find(id);
    if (it == stubs_.end() || --it->second.holders != 0) return;
    object = it->second.object;
    stubs_.erase(it);
    // The object must be released on its own thread, so from elsewhere it is only queued and a
    // message is posted.
    if (GetCurrentThreadId() != threadId_) {
      releases_.push_back(object);
      object = nullptr;
    }
  }
  if (object)
    object->Release();
  else
    PostMessageW(window_, kReleaseStubs, 0, 0);
}

HRESULT StaChannel::QueryStub(ULONGLONG id, REFIID riid, void** ppv) {
  IUnknown* object = TakeStubObject(id);
  if (!object) return CO_E_OBJNOTCONNECTED;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

IUnknown* StaChannel::TakeStubObject(ULONGLONG id) {
  std::lock_guard lock(stubsMutex_);
  auto it = stubs_.find(id);
  if (it == stubs_.end()) return nullptr;
  // This extra reference keeps the object alive after the lock is dropped, even if its stub is
  // released during the call.
  it->second.object->AddRef();
  return it->second.object;
}

void StaChannel::ReleasePending() {
  std::vector<IUnknown*> releases;
  {
    std::lock_guard lock(stubsMutex_);
    releases.swap(releases_);
  }
  for (IUnknown* object : releases) object->Release();
}

HRESULT StaChannel::Call(ULONGLONG stubId, const Work& work) {
  // Runs directly on the home thread, where waiting for a posted message would mean waiting for
  // itself.
  if (GetCurrentThreadId() == threadId_) {
    IUnknown* object = TakeStubObject(stubId);
    if (!object) return CO_E_OBJNOTCONNECTED;
    HRESULT hr = work(object);
    object->Release();
    return hr;
  }
  auto call = std::make_shared<PendingCall>();
  call->stubId = stubId;
  // Only a pointer to the caller's function. It stays valid because Call does not return before
  // the call is done or abandoned, and the work is not used after either.
  call->work = &work;
  call->modal = CurrentApartment().kind == ApartmentKind::Sta;
  {
    std::lock_guard lock(kernel::WaitLock());
    // Tested under the same lock as the queueing, so a call is either refused here or seen by
    // Disconnect, and no caller is left waiting.
    if (!connected_) return RPC_E_DISCONNECTED;
    calls_.push_back(call);
  }
  PostMessageW(window_, kRunCall, 0, 0);
  auto finished = [&] { return call->state == CallState::Done || call->state == CallState::Abandoned; };
  if (call->modal) {
    sync::ModalWait(0, nullptr, false, INFINITE, finished);
  } else {
    // Woken by this call's end alone, so that callers on many threads do not wake each other;
    // a short call ends while the caller still spins.
    if (!kernel::SpinBriefly([&] { return call->ended.load(std::memory_order_acquire); })) {
      std::unique_lock lock(kernel::WaitLock());
      call->finished.wait(lock, finished);
    }
  }
  std::lock_guard lock(kernel::WaitLock());
  return call->state == CallState::Done ? call->result : RPC_E_DISCONNECTED;
}

void StaChannel::RunNextCall() {
  std::shared_ptr<PendingCall> call;
  {
    std::lock_guard lock(kernel::WaitLock());
    if (calls_.empty()) return;
    call = std::move(calls_.front());
    calls_.pop_front();
    call->state = CallState::Running;
  }
  IUnknown* object = TakeStubObject(call->stubId);
  HRESULT result = object ? (*call->work)(object) : CO_E_OBJNOTCONNECTED;
  if (object) object->Release();
  {
    std::lock_guard lock(kernel::WaitLock());
    call->result = result;
    call->state = CallState::Done;
  }
  WakeCaller(*call);
}

void StaChannel::WakeCaller(PendingCall& call) {
  // Set after the state, for callers that are still spinning. A modal caller waits inside
  // ModalWait and not on the condition variable, so it needs the general signal.
  call.ended.store(true, std::memory_order_release);
  if (call.modal)
    kernel::SignalChanged();
  else
    call.finished.notify_one();
}

void StaChannel::Disconnect() {
  std::vector<IUnknown*> releases;
  std::deque<std::shared_ptr<PendingCall>> abandoned;
  {
    // connected_ changes under both locks, so holding either is enough to read it. The stubs lock
    // is taken first, and other code that needs both must keep that order.
    std::lock_guard stubsLock(stubsMutex_);
    {
      std::lock_guard lock(kernel::WaitLock());
      connected_ = false;
      // Only queued calls are abandoned. A running one has already left the queue and still
      // reports its own result.
      for (auto& call : calls_) call->state = CallState::Abandoned;
      abandoned.swap(calls_);
    }
    releases.swap(releases_);
    for (auto& [id, stub] : stubs_) releases.push_back(stub.object);
    stubs_.clear();
  }
  for (auto& call : abandoned) WakeCaller(*call);
  kernel::SignalChanged();
  // Runs after both locks are dropped, as a release can run the object's own code, which may call
  // back into this channel.
  for (IUnknown* object : releases) object->Release();
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

}  // namespace tav::com
