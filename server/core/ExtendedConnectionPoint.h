// IExtendedConnectionPointImpl<T, piid>: the connection point of a dual event interface. Its
// sinks are called directly on the firing thread. Advise, Unadvise and EnumConnections are
// the class library's; firing (ForEachSink) holds the owner's lock only while it fetches the
// next sink, so a sink may call back into the owner or unadvise itself.
#pragma once

#include "EventRecord.h"
#include "atl/atl.h"

template <class T, const IID* piid, class CDV = ATL::CComDynamicUnkArray>
class IExtendedConnectionPointImpl : public ATL::IConnectionPointImpl<T, piid, CDV> {
 public:
  // Releases every connected sink; a sink whose Release throws does not stop the others.
  ~IExtendedConnectionPointImpl() override {
    for (IUnknown** slot = this->m_vec.begin(); slot != this->m_vec.end(); ++slot) {
      IUnknown* sink = *slot;
      *slot = nullptr;
      if (!sink) continue;
      try {
        sink->Release();
      } catch (...) {
      }
    }
  }

 protected:
  // Calls call(sink) for every sink in a slot that existed when the firing began, in slot
  // order. Sinks added meanwhile beyond those slots are not called; a sink removed before its
  // slot is read is skipped. Sink results are the caller's to ignore.
  template <class Sink, class Call>
  void ForEachSink(Call&& call) {
    T* owner = static_cast<T*>(this);
    owner->Lock();
    const int slots = this->m_vec.GetSize();
    owner->Unlock();
    for (int i = 0; i < slots; ++i) {
      Sink* sink = nullptr;
      owner->Lock();
      if (IUnknown* entry = this->m_vec.GetAt(i)) entry->QueryInterface(*piid, reinterpret_cast<void**>(&sink));
      owner->Unlock();
      if (!sink) continue;
      call(sink);
      sink->Release();
    }
  }
};
