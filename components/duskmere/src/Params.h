// A set of named parameters, each held as a data-container value.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ComObject.h"

namespace duskmere {

class Params final : public TComObject<DM::IParams> {
 public:
  using Interface = DM::IParams;

  STDMETHODIMP AddParam(const char* name, IUnknown* value) override;
  STDMETHODIMP AddParam(const char* name, const OLECHAR* value) override;
  STDMETHODIMP AddParam(const char* name, HWND value) override;
  STDMETHODIMP AddParam(const char* name, LONG value) override;
  STDMETHODIMP AddParam(const char* name, bool value) override;
  STDMETHODIMP SetParam(const char* name, IUnknown* value) override;
  STDMETHODIMP SetParam(const char* name, const OLECHAR* value) override;
  STDMETHODIMP SetParam(const char* name, HWND value) override;
  STDMETHODIMP SetParam(const char* name, LONG value) override;
  STDMETHODIMP GetParam(const char* name, IUnknown** value) override;
  STDMETHODIMP GetParam(const char* name, BSTR* value) override;
  STDMETHODIMP GetParam(const char* name, HWND* value) override;
  STDMETHODIMP GetParam(const char* name, LONG* value) override;
  STDMETHODIMP GetBool(const char* name, bool* value) override;
  STDMETHODIMP GetValue(const char* name, DM::IP<DM::ICVVar>* value) override;
  STDMETHODIMP SetValue(const char* name, DM::ICVVar* value) override;
  STDMETHODIMP AddValue(const char* name, DM::ICVVar* value, LONG flags) override;
  STDMETHODIMP RemoveParam(const char* name) override;
  STDMETHODIMP GetParamCount(LONG* count) override;
  STDMETHODIMP GetParamName(LONG index, const char** name) override;
  STDMETHODIMP GetParamMap(DM::IP<DM::ICVC_Map>* map) override;
  STDMETHODIMP SetParamFlags(const char* name, LONG set, LONG clear) override;

  void Clear();

  // The names and held values of any parameter set, taken at once (its map, made under the
  // set's lock): what walks a set that others may change use, never GetParamName's pointers.
  using Entry = std::pair<std::string, DM::IP<DM::ICVVar>>;
  static HRESULT Snapshot(DM::IParams* params, std::vector<Entry>& entries);

 private:
  // Stores a new value made by fill under name; with replace false a name in use is refused.
  template <class Fill>
  HRESULT Store(const char* name, bool replace, Fill fill);
  // The value held under name, or null (with DM_E_PARAMNOTFOUND) when there is none.
  HRESULT Find(const char* name, DM::IP<DM::ICVVar>& value);
  HRESULT Put(const char* name, DM::ICVVar* value, bool replace);

  std::mutex m_lock;
  std::map<std::string, DM::IP<DM::ICVVar>> m_values;
  std::vector<std::string> m_order;  // the names of m_values in the order added
};

}  // namespace duskmere
