/*
 * Holds the values of one event as a short list searched by name. Readers use GetParam, writers
 * GetParamForWrite, which adds a missing value; both hand out the held object itself, so what a
 * handler writes is seen by later handlers and by the raiser. The lock covers the list, not the
 * contents of the values.
 */
#include "Event.h"

#include "CVMap.h"
#include "CVVar.h"

namespace duskmere {

STDMETHODIMP Event::GetSender(const char** sender) {
  if (!sender) return E_POINTER;
  *sender = m_sender.c_str();
  // The text belongs to the event and lasts as long as it does.
  return S_OK;
}

STDMETHODIMP Event::GetName(const char** name) {
  if (!name) return E_POINTER;
  *name = m_name.c_str();
  return S_OK;
}

STDMETHODIMP Event::GetParam(const char* name, DM::IP<DM::ICVVar>* value) {
  if (!name || !value) return E_POINTER;
  std::lock_guard guard(m_lock);
  for (auto& [key, held] : m_values) {
    if (key == name) {
      *value = held;
      return S_OK;
    }
  }
  return DM::DM_E_PARAMNOTFOUND;
}

STDMETHODIMP Event::GetParamForWrite(const char* name, DM::IP<DM::ICVVar>* value) {
  if (!name || !value) return E_POINTER;
  if (!*name) return E_INVALIDARG;
  // GetParam takes the lock itself and std::mutex is not recursive, so it must be called before
  // the lock is taken below.
  if (SUCCEEDED(GetParam(name, value))) return S_OK;
  DM::IP<DM::ICVVar> created = MakeObject<CVVar>();
  if (!created) return E_OUTOFMEMORY;
  std::lock_guard guard(m_lock);
  for (auto& [key, held] : m_values) {  // another writer may have added it meanwhile
    if (key == name) {
      *value = held;
      return S_OK;
    }
  }
  // Added at the end, so the indexes of existing parameters stay the same.
  m_values.emplace_back(name, created);
  *value = created;
  return S_OK;
}

STDMETHODIMP Event::GetParamCount(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard guard(m_lock);
  *count = static_cast<LONG>(m_values.size());
  return S_OK;
}

STDMETHODIMP Event::GetParamName(LONG index, const char** name) {
  if (!name) return E_POINTER;
  std::lock_guard guard(m_lock);
  // Indexes run from 0 in the order the parameters were added.
  if (index < 0 || static_cast<size_t>(index) >= m_values.size()) return E_INVALIDARG;
  *name = m_values[static_cast<size_t>(index)].first.c_str();
  return S_OK;
}

STDMETHODIMP Event::KeepForPost() {
  // Nothing in this class drops this reference again; whoever calls must release the event later,
  // or it stays alive.
  AddRef();
  return S_OK;
}

}  // namespace duskmere

namespace duskmere {

STDMETHODIMP Event::GetParams(DM::IP<DM::ICVC_Map>* values) {
  if (!values) return E_POINTER;
  DM::IP<DM::ICVC_Map> map = MakeObject<CVMap>();
  if (!map) return E_OUTOFMEMORY;
  std::lock_guard guard(m_lock);
  for (auto& [key, held] : m_values) {
    HRESULT hr = map->InsertAt(key.c_str(), held, 1, 1);
    // The partly filled map is dropped and the caller's pointer is left untouched.
    if (FAILED(hr)) return hr;
  }
  *values = map;
  return S_OK;
}

}  // namespace duskmere
