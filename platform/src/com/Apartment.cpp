// CoInitializeEx and CoUninitialize: each thread is in no apartment, in a single-threaded
// apartment of its own, or in the process's one multi-threaded apartment.
#include "com/Apartment.h"

#include <mutex>

#include "com/MarshalTable.h"
#include "com/StaChannel.h"
#include "sync/MessageQueue.h"
#include "sync/ModalWait.h"
#include "tav/com.h"

namespace tav::com {
namespace {

constexpr DWORD kKnownFlags =
    COINIT_APARTMENTTHREADED | COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

// Threads in an apartment; the marshal table is emptied when the count returns to 0.
class ProcessApartments {
 public:
  void Join(bool mta) {
    std::lock_guard lock(mutex_);
    ++threads_;
    if (mta) ++mtaThreads_;
  }
  // True when this was the last thread of the process in an apartment.
  bool Leave(bool mta) {
    std::lock_guard lock(mutex_);
    if (mta) --mtaThreads_;
    return --threads_ == 0;
  }
  bool MtaExists() {
    std::lock_guard lock(mutex_);
    return mtaThreads_ > 0;
  }

 private:
  std::mutex mutex_;
  int threads_ = 0;
  int mtaThreads_ = 0;
};

ProcessApartments& Process() {
  static auto* process = new ProcessApartments;
  return *process;
}

struct ThreadApartment {
  ULONG count = 0;
  ApartmentKind kind = ApartmentKind::None;
  std::shared_ptr<StaChannel> sta;

  // A thread that ends inside its apartment leaves it.
  ~ThreadApartment() {
    if (count != 0) Leave();
  }
  void Leave() {
    count = 0;
    bool mta = kind == ApartmentKind::Mta;
    kind = ApartmentKind::None;
    sync::SetWaitsDispatch(false);
    if (auto channel = std::move(sta)) channel->Disconnect();
    if (Process().Leave(mta)) MarshalTable::Instance().ReleaseAll();
  }
};

ThreadApartment& ThisThread() {
  // The queue holder exists first, so this thread's apartment ends before its queue does.
  sync::PrepareThreadQueue();
  thread_local ThreadApartment apartment;
  return apartment;
}

}  // namespace

ApartmentId CurrentApartment() {
  ThreadApartment& thread = ThisThread();
  if (thread.kind == ApartmentKind::Sta) return {ApartmentKind::Sta, thread.sta->ThreadId()};
  return {thread.kind, 0};
}

ApartmentId EffectiveApartment() {
  ApartmentId apartment = CurrentApartment();
  if (apartment.kind == ApartmentKind::None && Process().MtaExists()) apartment.kind = ApartmentKind::Mta;
  return apartment;
}

std::shared_ptr<StaChannel> CurrentStaChannel() { return ThisThread().sta; }

}  // namespace tav::com

using namespace tav::com;

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved != nullptr || (dwCoInit & ~kKnownFlags) != 0) return E_INVALIDARG;
  const ApartmentKind wanted = (dwCoInit & COINIT_APARTMENTTHREADED) ? ApartmentKind::Sta : ApartmentKind::Mta;
  ThreadApartment& thread = ThisThread();
  if (thread.count != 0) {
    if (thread.kind != wanted) return RPC_E_CHANGED_MODE;
    ++thread.count;
    return S_FALSE;
  }
  if (wanted == ApartmentKind::Sta) {
    thread.sta = StaChannel::Create();
    if (!thread.sta) return E_OUTOFMEMORY;
    tav::sync::SetWaitsDispatch(true);
  }
  thread.kind = wanted;
  thread.count = 1;
  Process().Join(wanted == ApartmentKind::Mta);
  return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  ThreadApartment& thread = ThisThread();
  if (thread.count == 0) return;
  if (--thread.count == 0) thread.Leave();
}
