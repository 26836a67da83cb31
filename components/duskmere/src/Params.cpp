/*
 * Holds named values in a map for lookup and keeps their names in a vector for counting, numbering
 * and listing. One mutex guards both, and they change together, so a name is in one just when it
 * is in the other. The typed setters build a container value first and then store it through one
 * shared routine. The typed getters take a counted reference under the lock and convert after
 * leaving it.
 */
#include "Params.h"

#include <algorithm>

#include "CVMap.h"
#include "CVVar.h"

namespace duskmere {

// The value is made and filled before Put takes the lock, so a failed fill leaves the set as it
// was. fill runs before Store returns, so the callers' lambdas can hold a raw pointer to their
// argument.
template <class Fill>
HRESULT Params::Store(const char* name, bool replace, Fill fill) {
  if (!name || !*name) return E_INVALIDARG;
  DM::IP<DM::ICVVar> value = MakeObject<CVVar>();
  if (!value) return E_OUTOFMEMORY;
  HRESULT hr = fill(value.get());
  if (FAILED(hr)) return hr;
  return Put(name, value.get(), replace);
}

HRESULT Params::Put(const char* name, DM::ICVVar* value, bool replace) {
  if (!name || !*name || !value) return E_INVALIDARG;
  DM::IP<DM::ICVVar> held(value);
  std::lock_guard guard(m_lock);
  // try_emplace leaves an entry in use alone, and only a new name goes into m_order. Setting "a"
  // again after adding "a" and "b" swaps its value, and the order stays a, b.
  auto [it, added] = m_values.try_emplace(name, held);
  if (added) {
    m_order.emplace_back(name);
    return S_OK;
  }
  if (!replace) return DM::DM_E_ALREADYEXISTS;
  it->second = held;
  return S_OK;
}

// Copies the counted pointer while the lock is held, so the caller can go on using the value after
// another thread has removed the name.
HRESULT Params::Find(const char* name, DM::IP<DM::ICVVar>& value) {
  if (!name) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  auto it = m_values.find(name);
  if (it == m_values.end()) return DM::DM_E_PARAMNOTFOUND;
  value = it->second;
  return S_OK;
}

STDMETHODIMP Params::AddParam(const char* name, IUnknown* value) {
  return Store(name, false, [value](DM::ICVVar* v) { return v->SetAsObject(value); });
}
STDMETHODIMP Params::AddParam(const char* name, const OLECHAR* value) {
  return Store(name, false, [value](DM::ICVVar* v) { return v->SetAsString(value); });
}
STDMETHODIMP Params::AddParam(const char* name, HWND value) {
  return Store(name, false, [value](DM::ICVVar* v) { return v->SetAsHandle(value); });
}
STDMETHODIMP Params::AddParam(const char* name, LONG value) {
  return Store(name, false, [value](DM::ICVVar* v) { return v->SetAsLong(value); });
}
STDMETHODIMP Params::AddParam(const char* name, bool value) {
  return Store(name, false, [value](DM::ICVVar* v) { return v->SetAsBool(value); });
}
STDMETHODIMP Params::SetParam(const char* name, IUnknown* value) {
  return Store(name, true, [value](DM::ICVVar* v) { return v->SetAsObject(value); });
}
STDMETHODIMP Params::SetParam(const char* name, const OLECHAR* value) {
  return Store(name, true, [value](DM::ICVVar* v) { return v->SetAsString(value); });
}
STDMETHODIMP Params::SetParam(const char* name, HWND value) {
  return Store(name, true, [value](DM::ICVVar* v) { return v->SetAsHandle(value); });
}
STDMETHODIMP Params::SetParam(const char* name, LONG value) {
  return Store(name, true, [value](DM::ICVVar* v) { return v->SetAsLong(value); });
}

STDMETHODIMP Params::GetParam(const char* name, IUnknown** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  DM::IP<DM::ICVVar> held;
  HRESULT hr = Find(name, held);
  return FAILED(hr) ? hr : held->GetAsObject(value);
}

// held keeps the value referenced until its text is copied. The caller owns the BSTR and frees it
// with SysFreeString.
STDMETHODIMP Params::GetParam(const char* name, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  DM::IP<DM::ICVVar> held;
  HRESULT hr = Find(name, held);
  const OLECHAR* text = nullptr;
  if (SUCCEEDED(hr)) hr = held->GetAsString(&text);
  if (FAILED(hr)) return hr;
  *value = SysAllocString(text);
  return *value ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Params::GetParam(const char* name, HWND* value) {
  if (!value) return E_POINTER;
  DM::IP<DM::ICVVar> held;
  HRESULT hr = Find(name, held);
  void* handle = nullptr;
  if (SUCCEEDED(hr)) hr = held->GetAsHandle(&handle);
  if (SUCCEEDED(hr)) *value = static_cast<HWND>(handle);
  return hr;
}

STDMETHODIMP Params::GetParam(const char* name, LONG* value) {
  if (!value) return E_POINTER;
  DM::IP<DM::ICVVar> held;
  HRESULT hr = Find(name, held);
  return FAILED(hr) ? hr : held->GetAsLong(value);
}

STDMETHODIMP Params::GetBool(const char* name, bool* value) {
  if (!value) return E_POINTER;
  DM::IP<DM::ICVVar> held;
  HRESULT hr = Find(name, held);
  return FAILED(hr) ? hr : held->GetAsBool(value);
}

STDMETHODIMP Params::GetValue(const char* name, DM::IP<DM::ICVVar>* value) {
  if (!value) return E_POINTER;
  DM::IP<DM::ICVVar> held;
  HRESULT hr = Find(name, held);
  if (SUCCEEDED(hr)) *value = held;
  return hr;
}

STDMETHODIMP Params::SetValue(const char* name, DM::ICVVar* value) { return Put(name, value, true); }

STDMETHODIMP Params::AddValue(const char* name, DM::ICVVar* value, LONG) { return Put(name, value, false); }

STDMETHODIMP Params::RemoveParam(const char* name) {
  if (!name) return E_INVALIDARG;
  DM::IP<DM::ICVVar> removed;  // released after the lock is left
  std::lock_guard guard(m_lock);
  auto it = m_values.find(name);
  if (it == m_values.end()) return DM::DM_E_PARAMNOTFOUND;
  removed = it->second;
  m_values.erase(it);
  // m_order has each name of m_values, so find cannot miss and its result is erased unchecked.
  // Later names move down one index.
  m_order.erase(std::find(m_order.begin(), m_order.end(), name));
  return S_OK;
}

STDMETHODIMP Params::GetParamCount(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard guard(m_lock);
  *count = static_cast<LONG>(m_order.size());
  return S_OK;
}

STDMETHODIMP Params::GetParamName(LONG index, const char** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  std::lock_guard guard(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_order.size()) return E_INVALIDARG;
  *name = m_order[static_cast<size_t>(index)].c_str();
  return S_OK;
}

STDMETHODIMP Params::GetParamMap(DM::IP<DM::ICVC_Map>* map) {
  if (!map) return E_POINTER;
  DM::IP<DM::ICVC_Map> made = MakeObject<CVMap>();
  if (!made) return E_OUTOFMEMORY;
  std::lock_guard guard(m_lock);
  // Walking m_order inserts the names in the order added. Each has an entry in m_values, so
  // operator[] creates none here. map is set only once the inserts have succeeded.
  for (const std::string& name : m_order) {
    HRESULT hr = made->InsertAt(name.c_str(), m_values[name], 1, 1);
    if (FAILED(hr)) return hr;
  }
  *map = made;
  return S_OK;
}

// A failure part-way leaves the entries already read in the vector, so check the result before
// using them.
HRESULT Params::Snapshot(DM::IParams* params, std::vector<Entry>& entries) {
  entries.clear();
  DM::IP<DM::ICVC_Map> map;
  HRESULT hr = params->GetParamMap(&map);
  DM::IP<DM::ICVIter> it;
  if (SUCCEEDED(hr) && map) hr = map->GetIterator(&it);
  for (; SUCCEEDED(hr) && it && it->IsEnd() == S_OK; it->Next()) {
    DM::IP<DM::ICVVar> key, value;
    const char* name = nullptr;
    hr = it->GetName(&key);
    if (SUCCEEDED(hr)) hr = it->GetValue(&value);
    if (SUCCEEDED(hr)) hr = key->GetAsStringA(&name);
    if (SUCCEEDED(hr)) entries.emplace_back(name ? name : "", value);
  }
  return hr;
}

// Changes the flags on the stored value itself, so whoever got it through GetValue shares the
// change.
STDMETHODIMP Params::SetParamFlags(const char* name, LONG set, LONG clear) {
  DM::IP<DM::ICVVar> held;
  HRESULT hr = Find(name, held);
  return FAILED(hr) ? hr : held->SetFlags(set, clear);
}

void Params::Clear() {
  // Declared before the guard, so destroyed after the lock is left: releasing a value may run code
  // that calls this set again, and one thread cannot lock a std::mutex twice.
  std::map<std::string, DM::IP<DM::ICVVar>> removed;
  std::lock_guard guard(m_lock);
  removed.swap(m_values);
  m_order.clear();
}

}  // namespace duskmere
