// The hub's own data-container value.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "CVMap.h"
#include "ComObject.h"

namespace duskmere {

// Keeps one value whose kind can change: m_type carries the tag, starting at CVT_EMPTY, and the
// content sits in separate fields rather than a union. Narrow and wide text have a string each.
// The text, byte and GUID getters give the caller a pointer instead of filling a caller's buffer,
// so ClientData, for one, copies the bytes while it still holds the value.
class CVVar final : public TComObject<DM::ICVVar> {
 public:
  using Interface = DM::ICVVar;
  ~CVVar() override;

  STDMETHODIMP GetType(LONG* type) override;
  STDMETHODIMP GetAsLong(LONG* value) override;
  STDMETHODIMP GetAsBool(bool* value) override;
  STDMETHODIMP GetAsStringA(const char** value) override;
  STDMETHODIMP GetAsString(const OLECHAR** value) override;
  STDMETHODIMP GetAsDouble(double* value) override;
  STDMETHODIMP GetAsObject(IUnknown** value) override;
  STDMETHODIMP SetAsLong(LONG value) override;
  STDMETHODIMP SetAsBool(bool value) override;
  STDMETHODIMP SetAsStringA(const char* value) override;
  STDMETHODIMP SetAsString(const OLECHAR* value) override;
  STDMETHODIMP GetAsVector(DM::IP<DM::ICVVector>* value) override;
  STDMETHODIMP SetAsDouble(double value) override;
  STDMETHODIMP SetAsObject(IUnknown* value) override;
  STDMETHODIMP GetAsHandle(void** value) override;
  STDMETHODIMP SetAsHandle(void* value) override;
  STDMETHODIMP SetAsBytes(const BYTE* data, ULONG size) override;
  STDMETHODIMP GetAsBytes(const BYTE** data, ULONG* size) override;
  STDMETHODIMP SetAsVector(DM::IP<DM::ICVVector> vector, LONG flags) override;
  STDMETHODIMP SetAsGUID(REFGUID value) override;
  STDMETHODIMP GetAsGUID(const GUID** value) override;
  STDMETHODIMP SetFlags(LONG set, LONG clear) override;
  STDMETHODIMP GetFlags(LONG* flags) override;

 private:
  // Being const, this and Number cannot lock the non-mutable m_lock, so a caller that needs a
  // steady value must hold it already.
  bool IsNumeric() const;
  double Number() const;
  void Reset(LONG type);  // drops the old content, under the lock

  std::mutex m_lock;
  LONG m_type = DM::CVT_EMPTY;
  LONG m_flags = 0;
  GUID m_guid{};
  std::vector<BYTE> m_bytes;
  LONG m_long = 0;
  bool m_bool = false;
  double m_double = 0;
  void* m_handle = nullptr;
  // A raw pointer counts no reference by itself, unlike DM::IP, so any reference kept here has to
  // be added and released by hand.
  IUnknown* m_object = nullptr;  // an object, or the vector of CVT_VECTOR
  std::string m_textA;
  std::u16string m_text;
};

}  // namespace duskmere
