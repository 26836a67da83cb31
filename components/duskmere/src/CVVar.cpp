/*
 * Holds one value whose type can change: m_type tells which member counts, and the typed getters
 * check it before they read. A typed setter takes m_lock, lets Reset drop the old content and note
 * the new type, then stores the new content. Long, bool and double convert into one another on
 * reading. Other kinds must be read as what they are, except that a vector can also be read as an
 * object. The text, byte and GUID getters hand out pointers into this object, good until the value
 * is set again or destroyed.
 */
#include "CVVar.h"

#include <cmath>

namespace duskmere {

CVVar::~CVVar() {
  if (m_object) m_object->Release();
}

bool CVVar::IsNumeric() const {
  return m_type == DM::CVT_LONG || m_type == DM::CVT_BOOL || m_type == DM::CVT_DOUBLE;
}

// Expects IsNumeric to hold, which leaves CVT_DOUBLE as the default case.
double CVVar::Number() const {
  switch (m_type) {
    case DM::CVT_LONG: return m_long;
    case DM::CVT_BOOL: return m_bool ? 1 : 0;
    default: return m_double;
  }
}

// Expects the caller to hold m_lock. The plain members keep their old contents, which m_type hides
// from the getters. m_flags is left alone, so flags survive a change of value or type.
void CVVar::Reset(LONG type) {
  if (m_object) m_object->Release();
  m_object = nullptr;
  m_textA.clear();
  m_text.clear();
  m_bytes.clear();
  m_type = type;
}

STDMETHODIMP CVVar::GetType(LONG* type) {
  if (!type) return E_POINTER;
  std::lock_guard guard(m_lock);
  *type = m_type;
  return S_OK;
}

STDMETHODIMP CVVar::GetAsLong(LONG* value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (!IsNumeric()) return DISP_E_TYPEMISMATCH;
  // The range is tested after rounding and before the cast, which is undefined for a double
  // outside LONG. In the default rounding mode 2.5 gives 2 and 3.5 gives 4; 2147483647.4 still
  // fits, but 2147483647.5 becomes 2147483648 and overflows.
  double n = std::nearbyint(Number());
  if (n < -2147483648.0 || n > 2147483647.0) return DISP_E_OVERFLOW;
  *value = m_type == DM::CVT_LONG ? m_long : static_cast<LONG>(n);
  return S_OK;
}

STDMETHODIMP CVVar::GetAsBool(bool* value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  // The number is tested unrounded, so 0.4 reads as true here although GetAsLong gives 0.
  if (!IsNumeric()) return DISP_E_TYPEMISMATCH;
  *value = Number() != 0;
  return S_OK;
}

STDMETHODIMP CVVar::GetAsDouble(double* value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (!IsNumeric()) return DISP_E_TYPEMISMATCH;
  *value = Number();
  return S_OK;
}

STDMETHODIMP CVVar::GetAsStringA(const char** value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (m_type != DM::CVT_STRINGA) return DISP_E_TYPEMISMATCH;
  *value = m_textA.c_str();
  return S_OK;
}

STDMETHODIMP CVVar::GetAsString(const OLECHAR** value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (m_type != DM::CVT_STRING) return DISP_E_TYPEMISMATCH;
  *value = m_text.c_str();
  return S_OK;
}

STDMETHODIMP CVVar::GetAsObject(IUnknown** value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  *value = nullptr;
  // A vector shares m_object with plain objects, so both types pass. The result can be S_OK with a
  // null pointer, after SetAsObject was given null.
  if (m_type != DM::CVT_OBJECT && m_type != DM::CVT_VECTOR) return DISP_E_TYPEMISMATCH;
  *value = m_object;
  if (m_object) m_object->AddRef();
  return S_OK;
}

STDMETHODIMP CVVar::GetAsHandle(void** value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (m_type != DM::CVT_HANDLE) return DISP_E_TYPEMISMATCH;
  *value = m_handle;
  return S_OK;
}

STDMETHODIMP CVVar::GetAsVector(DM::IP<DM::ICVVector>* value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (m_type != DM::CVT_VECTOR) return DISP_E_TYPEMISMATCH;
  *value = m_object;  // resolves the vector face
  return S_OK;
}

STDMETHODIMP CVVar::SetAsVector(DM::IP<DM::ICVVector> vector, LONG) {
  if (!vector) return E_POINTER;
  IUnknown* held = vector.get();
  held->AddRef();
  std::lock_guard guard(m_lock);
  Reset(DM::CVT_VECTOR);
  m_object = held;
  return S_OK;
}

STDMETHODIMP CVVar::SetAsBytes(const BYTE* data, ULONG size) {
  if (!data && size) return E_POINTER;
  std::lock_guard guard(m_lock);
  Reset(DM::CVT_BYTES);
  m_bytes.assign(data, data + size);
  return S_OK;
}

STDMETHODIMP CVVar::GetAsBytes(const BYTE** data, ULONG* size) {
  if (!data || !size) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (m_type != DM::CVT_BYTES) return DISP_E_TYPEMISMATCH;
  *data = m_bytes.data();
  *size = static_cast<ULONG>(m_bytes.size());
  return S_OK;
}

STDMETHODIMP CVVar::SetAsGUID(REFGUID value) {
  std::lock_guard guard(m_lock);
  Reset(DM::CVT_GUID);
  m_guid = value;
  return S_OK;
}

STDMETHODIMP CVVar::GetAsGUID(const GUID** value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (m_type != DM::CVT_GUID) return DISP_E_TYPEMISMATCH;
  *value = &m_guid;
  return S_OK;
}

STDMETHODIMP CVVar::SetFlags(LONG set, LONG clear) {
  std::lock_guard guard(m_lock);
  // Clearing comes first, so a bit named in both arguments ends up set: flags 5 with set 2 and
  // clear 3 become 4, then 6.
  m_flags = (m_flags & ~clear) | set;
  return S_OK;
}

STDMETHODIMP CVVar::GetFlags(LONG* flags) {
  if (!flags) return E_POINTER;
  std::lock_guard guard(m_lock);
  *flags = m_flags;
  return S_OK;
}

STDMETHODIMP CVVar::SetAsLong(LONG value) {
  std::lock_guard guard(m_lock);
  Reset(DM::CVT_LONG);
  m_long = value;
  return S_OK;
}

STDMETHODIMP CVVar::SetAsBool(bool value) {
  std::lock_guard guard(m_lock);
  Reset(DM::CVT_BOOL);
  m_bool = value;
  return S_OK;
}

STDMETHODIMP CVVar::SetAsDouble(double value) {
  std::lock_guard guard(m_lock);
  Reset(DM::CVT_DOUBLE);
  m_double = value;
  return S_OK;
}

STDMETHODIMP CVVar::SetAsStringA(const char* value) {
  std::lock_guard guard(m_lock);
  Reset(DM::CVT_STRINGA);
  // Null text is accepted and leaves an empty string of this type.
  if (value) m_textA = value;
  return S_OK;
}

STDMETHODIMP CVVar::SetAsString(const OLECHAR* value) {
  std::lock_guard guard(m_lock);
  Reset(DM::CVT_STRING);
  if (value) m_text = value;
  return S_OK;
}

STDMETHODIMP CVVar::SetAsObject(IUnknown* value) {
  // The new reference is taken before Reset releases the old one. If the same object is set again
  // while this is its last holder, its count goes from 1 to 2 and back to 1 instead of dropping to
  // 0.
  if (value) value->AddRef();
  std::lock_guard guard(m_lock);
  Reset(DM::CVT_OBJECT);
  m_object = value;
  return S_OK;
}

STDMETHODIMP CVVar::SetAsHandle(void* value) {
  std::lock_guard guard(m_lock);
  Reset(DM::CVT_HANDLE);
  // The handle is stored as a bare pointer: no reference is taken, and neither Reset nor the
  // destructor closes it.
  m_handle = value;
  return S_OK;
}

}  // namespace duskmere
