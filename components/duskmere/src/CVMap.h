// The data container's map: entries in the order their keys were first inserted, each with a
// sequence number that iterators hold, so that iterators survive changes of the map. The map
// also answers IDMClientDataMap, its stored form.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "ComObject.h"
#include "DMClientData.h"

namespace duskmere {

class CVMap final : public TComObject<DM::ICVC_Map, DM::IDMClientDataMap> {
 public:
  using Interface = DM::ICVC_Map;
  struct Entry {
    DM::IP<DM::ICVVar> key;
    DM::IP<DM::ICVVar> value;
    unsigned long long seq;
  };
  static constexpr unsigned long long kEnd = ~0ull;

  STDMETHODIMP GetCount(LONG* count) override;
  STDMETHODIMP GetIterator(DM::IP<DM::ICVIter>* iterator) override;
  STDMETHODIMP GetEnd(DM::IP<DM::ICVIter>* iterator) override;
  STDMETHODIMP Find(DM::IP<DM::ICVVar> key, DM::IP<DM::ICVIter>* iterator, DM::IP<DM::ICVVar>* value) override;
  STDMETHODIMP Find(LONG key, DM::IP<DM::ICVIter>* iterator, DM::IP<DM::ICVVar>* value) override;
  STDMETHODIMP Find(const char* key, DM::IP<DM::ICVIter>* iterator, DM::IP<DM::ICVVar>* value) override;
  STDMETHODIMP Find(const OLECHAR* key, DM::IP<DM::ICVIter>* iterator, DM::IP<DM::ICVVar>* value) override;
  STDMETHODIMP InsertAt(DM::IP<DM::ICVVar> key, DM::IP<DM::ICVVar> value, LONG replace, LONG hold) override;
  STDMETHODIMP InsertAt(LONG key, DM::IP<DM::ICVVar> value, LONG replace, LONG hold) override;
  STDMETHODIMP InsertAt(const char* key, DM::IP<DM::ICVVar> value, LONG replace, LONG hold) override;
  STDMETHODIMP InsertAt(const OLECHAR* key, DM::IP<DM::ICVVar> value, LONG replace, LONG hold) override;
  STDMETHODIMP RemoveAt(DM::IP<DM::ICVVar> key) override;
  STDMETHODIMP RemoveAt(LONG key) override;
  STDMETHODIMP RemoveAt(const char* key) override;
  STDMETHODIMP RemoveAll() override;
  STDMETHODIMP Save(DM::IP<DM::ICVVar>* bytes) override;
  STDMETHODIMP Load(const BYTE* data, ULONG size) override;

  // Iterator support: the entry at sequence seq, or the first entry after / the last before it.
  bool EntryAt(unsigned long long seq, Entry& entry);
  unsigned long long After(unsigned long long seq);
  unsigned long long Before(unsigned long long seq);
  // A copy of the entries, in order.
  std::vector<Entry> Entries();

 private:
  // The index of key in m_entries, or -1.
  long IndexOf(DM::ICVVar* key);
  HRESULT MakeIterator(unsigned long long seq, DM::IP<DM::ICVIter>* iterator);
  HRESULT Put(DM::IP<DM::ICVVar> key, DM::IP<DM::ICVVar> value, bool replace);

  std::mutex m_lock;
  std::vector<Entry> m_entries;  // ascending seq
  unsigned long long m_nextSeq = 1;
};

}  // namespace duskmere
