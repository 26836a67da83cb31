// CComSafeArray<T>: owns a SAFEARRAY of element type T and keeps it locked while it holds
// it, so element references stay valid. Elements are BSTR, VARIANT, the integer and
// floating types, or interface pointers; setting an element copies it by default.
#pragma once

#include <stdexcept>

#include "atl/atldef.h"

ATL_BEGIN_NAMESPACE

// The variant type of an element type, and how an element is stored and freed.
template <class T>
struct CComSafeArrayElement;

template <class T, VARTYPE vtElem>
struct CComSafeArrayPlainElement {
  static constexpr VARTYPE vt = vtElem;
  static HRESULT Store(T& slot, const T& value, BOOL) noexcept {
    slot = value;
    return S_OK;
  }
};
template <>
struct CComSafeArrayElement<CHAR> : CComSafeArrayPlainElement<CHAR, VT_I1> {};
template <>
struct CComSafeArrayElement<BYTE> : CComSafeArrayPlainElement<BYTE, VT_UI1> {};
template <>
struct CComSafeArrayElement<SHORT> : CComSafeArrayPlainElement<SHORT, VT_I2> {};
template <>
struct CComSafeArrayElement<USHORT> : CComSafeArrayPlainElement<USHORT, VT_UI2> {};
template <>
struct CComSafeArrayElement<LONG> : CComSafeArrayPlainElement<LONG, VT_I4> {};
template <>
struct CComSafeArrayElement<ULONG> : CComSafeArrayPlainElement<ULONG, VT_UI4> {};
template <>
struct CComSafeArrayElement<LONGLONG> : CComSafeArrayPlainElement<LONGLONG, VT_I8> {};
template <>
struct CComSafeArrayElement<ULONGLONG> : CComSafeArrayPlainElement<ULONGLONG, VT_UI8> {};
template <>
struct CComSafeArrayElement<FLOAT> : CComSafeArrayPlainElement<FLOAT, VT_R4> {};
template <>
struct CComSafeArrayElement<DOUBLE> : CComSafeArrayPlainElement<DOUBLE, VT_R8> {};

template <>
struct CComSafeArrayElement<BSTR> {
  static constexpr VARTYPE vt = VT_BSTR;
  // With bCopy the array gets its own copy; without it the array takes the string over.
  static HRESULT Store(BSTR& slot, const BSTR& value, BOOL bCopy) noexcept {
    BSTR stored = value;
    if (bCopy && value) {
      stored = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(value), SysStringByteLen(value));
      if (!stored) return E_OUTOFMEMORY;
    }
    SysFreeString(slot);
    slot = stored;
    return S_OK;
  }
};

template <>
struct CComSafeArrayElement<VARIANT> {
  static constexpr VARTYPE vt = VT_VARIANT;
  static HRESULT Store(VARIANT& slot, const VARIANT& value, BOOL bCopy) noexcept {
    if (bCopy) return VariantCopy(&slot, &value);
    HRESULT hr = VariantClear(&slot);
    if (SUCCEEDED(hr)) slot = value;
    return hr;
  }
};

template <class I, VARTYPE vtElem>
struct CComSafeArrayInterfaceElement {
  static constexpr VARTYPE vt = vtElem;
  static HRESULT Store(I*& slot, I* const& value, BOOL bCopy) noexcept {
    if (bCopy && value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
    return S_OK;
  }
};
template <>
struct CComSafeArrayElement<IUnknown*> : CComSafeArrayInterfaceElement<IUnknown, VT_UNKNOWN> {};
template <>
struct CComSafeArrayElement<IDispatch*> : CComSafeArrayInterfaceElement<IDispatch, VT_DISPATCH> {};

template <class T, VARTYPE _vartype = CComSafeArrayElement<T>::vt>
class CComSafeArray {
  typedef CComSafeArrayElement<T> Element;

 public:
  CComSafeArray() noexcept = default;
  explicit CComSafeArray(ULONG cElements, LONG lLBound = 0) {
    if (FAILED(Create(cElements, lLBound))) throw std::bad_alloc();
  }
  explicit CComSafeArray(const SAFEARRAY* psaSrc) {
    if (FAILED(CopyFrom(psaSrc))) throw std::bad_alloc();
  }
  CComSafeArray(const CComSafeArray& src) {
    if (src.m_psa && FAILED(CopyFrom(src.m_psa))) throw std::bad_alloc();
  }
  CComSafeArray(CComSafeArray&& src) noexcept : m_psa(src.m_psa) { src.m_psa = nullptr; }
  ~CComSafeArray() { Destroy(); }

  CComSafeArray& operator=(const CComSafeArray& src) {
    if (this != &src) {
      if (!src.m_psa) {
        Destroy();
      } else if (FAILED(CopyFrom(src.m_psa))) {
        throw std::bad_alloc();
      }
    }
    return *this;
  }
  CComSafeArray& operator=(CComSafeArray&& src) noexcept {
    if (this != &src) {
      Destroy();
      m_psa = src.m_psa;
      src.m_psa = nullptr;
    }
    return *this;
  }

  // A one-dimensional array; E_FAIL when this object already holds one.
  HRESULT Create(ULONG cElements = 0, LONG lLBound = 0) {
    SAFEARRAYBOUND bound{cElements, lLBound};
    return Create(&bound, 1);
  }
  // Bounds in the order SafeArrayCreate takes them (the first dimension first).
  HRESULT Create(const SAFEARRAYBOUND* pBound, UINT uDims = 1) {
    if (m_psa) return E_FAIL;
    if (!pBound || uDims == 0) return E_INVALIDARG;
    SAFEARRAY* psa = SafeArrayCreate(_vartype, uDims, const_cast<SAFEARRAYBOUND*>(pBound));
    if (!psa) return E_OUTOFMEMORY;
    return Hold(psa);
  }
  // Destroys the array and every element in it.
  HRESULT Destroy() {
    if (!m_psa) return S_OK;
    SafeArrayUnlock(m_psa);
    HRESULT hr = SafeArrayDestroy(m_psa);
    m_psa = nullptr;
    return hr;
  }
  // Takes over psaSrc, which must have this element type.
  HRESULT Attach(const SAFEARRAY* psaSrc) {
    if (!psaSrc) return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    HRESULT hr = SafeArrayGetVartype(const_cast<SAFEARRAY*>(psaSrc), &vt);
    if (FAILED(hr)) return hr;
    if (vt != _vartype) return E_INVALIDARG;
    hr = Destroy();
    if (FAILED(hr)) return hr;
    return Hold(const_cast<SAFEARRAY*>(psaSrc));
  }
  // Hands the array to the caller, unlocked.
  SAFEARRAY* Detach() {
    SAFEARRAY* psa = m_psa;
    if (psa) SafeArrayUnlock(psa);
    m_psa = nullptr;
    return psa;
  }
  HRESULT CopyFrom(const SAFEARRAY* psaSrc) {
    if (!psaSrc) return E_INVALIDARG;
    SAFEARRAY* copy = nullptr;
    HRESULT hr = SafeArrayCopy(const_cast<SAFEARRAY*>(psaSrc), &copy);
    if (FAILED(hr)) return hr;
    hr = Attach(copy);
    if (FAILED(hr)) SafeArrayDestroy(copy);
    return hr;
  }
  HRESULT CopyTo(SAFEARRAY** ppArray) const {
    if (!ppArray) return E_POINTER;
    *ppArray = nullptr;
    if (!m_psa) return S_OK;
    return SafeArrayCopy(m_psa, ppArray);
  }

  UINT GetDimensions() const { return m_psa ? SafeArrayGetDim(m_psa) : 0; }
  // nDim counts from 0 (the first dimension of Create's bounds).
  LONG GetLowerBound(UINT nDim = 0) const {
    LONG bound = 0;
    if (m_psa) SafeArrayGetLBound(m_psa, nDim + 1, &bound);
    return bound;
  }
  LONG GetUpperBound(UINT nDim = 0) const {
    LONG bound = -1;
    if (m_psa) SafeArrayGetUBound(m_psa, nDim + 1, &bound);
    return bound;
  }
  ULONG GetCount(UINT nDim = 0) const {
    if (!m_psa) return 0;
    return static_cast<ULONG>(static_cast<int64_t>(GetUpperBound(nDim)) - GetLowerBound(nDim) + 1);
  }
  VARTYPE GetType() const { return _vartype; }

  // The element at lIndex of a one-dimensional array; std::out_of_range outside it.
  T& GetAt(LONG lIndex) const { return Data()[Offset(lIndex)]; }
  T& operator[](LONG lIndex) const { return GetAt(lIndex); }

  HRESULT SetAt(LONG lIndex, const T& t, BOOL bCopy = TRUE) {
    if (!m_psa || !InRange(lIndex)) return DISP_E_BADINDEX;
    return Element::Store(Data()[lIndex - GetLowerBound()], t, bCopy);
  }
  // Appends one element, creating a one-element array when there is none.
  HRESULT Add(const T& t, BOOL bCopy = TRUE) {
    HRESULT hr = m_psa ? Resize(GetCount() + 1, GetLowerBound()) : Create(1, 0);
    if (FAILED(hr)) return hr;
    return SetAt(GetUpperBound(), t, bCopy);
  }
  // New size of a one-dimensional array; dropped elements are freed.
  HRESULT Resize(ULONG cElements, LONG lLBound = 0) {
    if (!m_psa) return Create(cElements, lLBound);
    SAFEARRAYBOUND bound{cElements, lLBound};
    HRESULT hr = SafeArrayUnlock(m_psa);
    if (FAILED(hr)) return hr;
    hr = SafeArrayRedim(m_psa, &bound);
    SafeArrayLock(m_psa);
    return hr;
  }

  operator SAFEARRAY*() const { return m_psa; }
  SAFEARRAY** GetSafeArrayPtr() { return &m_psa; }

  SAFEARRAY* m_psa = nullptr;

 private:
  HRESULT Hold(SAFEARRAY* psa) {
    HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) return hr;
    m_psa = psa;
    return S_OK;
  }
  T* Data() const { return static_cast<T*>(m_psa->pvData); }
  bool InRange(LONG lIndex) const { return lIndex >= GetLowerBound() && lIndex <= GetUpperBound(); }
  LONG Offset(LONG lIndex) const {
    if (!m_psa || !InRange(lIndex)) throw std::out_of_range("CComSafeArray index");
    return lIndex - GetLowerBound();
  }
};

ATL_END_NAMESPACE
