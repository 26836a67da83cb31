// CComVariant: a VARIANT that clears itself. Constructors and assignments take the
// automation types; interface values hold a reference, strings and arrays a copy.
#pragma once

#include "atl/atlbstr.h"

// Adds ownership to a plain VARIANT: vt says what the union holds, and VariantClear frees it
// accordingly, so vt and the value must always change together. Constructors and assignments
// cannot return an HRESULT, so a failed copy is recorded in the object as VT_ERROR with the code
// in scode. Copy, CopyTo, Attach, Detach and ChangeType return theirs instead. Moving, attaching
// and detaching transfer the raw bytes and mark the source VT_EMPTY, which leaves one owner.
ATL_BEGIN_NAMESPACE

class CComVariant : public VARIANT {
 public:
  CComVariant() noexcept { ::VariantInit(this); }
  ~CComVariant() { Clear(); }

  CComVariant(const VARIANT& src) {
    ::VariantInit(this);
    // VariantCopy clears its destination first, so without the VariantInit above it would try to
    // free whatever the raw memory seemed to hold.
    InternalCopy(&src);
  }
  CComVariant(const CComVariant& src) {
    ::VariantInit(this);
    InternalCopy(&src);
  }
  CComVariant(CComVariant&& src) noexcept {
    static_cast<VARIANT&>(*this) = src;
    // Both objects now hold the same pointer or value; emptying the source keeps its destructor
    // from freeing it a second time.
    src.vt = VT_EMPTY;
  }
  CComVariant(LPCOLESTR psz) {
    ::VariantInit(this);
    *this = psz;
  }
  CComVariant(LPCSTR psz) {
    ::VariantInit(this);
    *this = psz;
  }
  CComVariant(const CComBSTR& bstr) {
    ::VariantInit(this);
    *this = static_cast<LPCOLESTR>(bstr.m_str);
  }
  CComVariant(bool b) noexcept { SetScalar(VT_BOOL, &VARIANT::boolVal, b ? VARIANT_TRUE : VARIANT_FALSE); }
  // A 32-bit integer as VT_I4, or as VT_INT or VT_ERROR when asked.
  CComVariant(int n, VARTYPE vtSrc = VT_I4) noexcept {
    ::VariantInit(this);
    // A vtSrc other than the two named falls back to VT_I4. VT_ERROR works through lVal because
    // scode shares its storage.
    vt = (vtSrc == VT_INT || vtSrc == VT_ERROR) ? vtSrc : static_cast<VARTYPE>(VT_I4);
    lVal = n;
  }
  CComVariant(unsigned int n, VARTYPE vtSrc = VT_UI4) noexcept {
    ::VariantInit(this);
    vt = (vtSrc == VT_UINT) ? static_cast<VARTYPE>(VT_UINT) : static_cast<VARTYPE>(VT_UI4);
    ulVal = n;
  }
  CComVariant(char c) noexcept { SetScalar(VT_I1, &VARIANT::cVal, c); }
  CComVariant(BYTE b) noexcept { SetScalar(VT_UI1, &VARIANT::bVal, b); }
  CComVariant(short n) noexcept { SetScalar(VT_I2, &VARIANT::iVal, n); }
  CComVariant(unsigned short n) noexcept { SetScalar(VT_UI2, &VARIANT::uiVal, n); }
  // Stored as 64 bits, so a long of either width keeps its value. The type differs from that of an
  // int: 5 gives VT_I4 and 5L gives VT_I8, and operator== treats them as unequal.
  CComVariant(long n) noexcept { SetScalar(VT_I8, &VARIANT::llVal, static_cast<LONGLONG>(n)); }
  CComVariant(unsigned long n) noexcept { SetScalar(VT_UI8, &VARIANT::ullVal, static_cast<ULONGLONG>(n)); }
  CComVariant(long long n) noexcept { SetScalar(VT_I8, &VARIANT::llVal, static_cast<LONGLONG>(n)); }
  CComVariant(unsigned long long n) noexcept {
    SetScalar(VT_UI8, &VARIANT::ullVal, static_cast<ULONGLONG>(n));
  }
  CComVariant(float f) noexcept { SetScalar(VT_R4, &VARIANT::fltVal, f); }
  CComVariant(double d, VARTYPE vtSrc = VT_R8) noexcept {
    ::VariantInit(this);
    // VT_DATE only changes the tag; d must already be an automation date, as nothing is converted.
    vt = (vtSrc == VT_DATE) ? static_cast<VARTYPE>(VT_DATE) : static_cast<VARTYPE>(VT_R8);
    dblVal = d;
  }
  CComVariant(IDispatch* p) noexcept {
    ::VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    // Balanced by the Release that VariantClear makes. A null pointer is kept as VT_DISPATCH with
    // no object.
    if (p) p->AddRef();
  }
  CComVariant(IUnknown* p) noexcept {
    ::VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p) p->AddRef();
  }
  // A copy of the array, typed VT_ARRAY | its element type.
  CComVariant(const SAFEARRAY* psa) {
    ::VariantInit(this);
    *this = psa;
  }

  CComVariant& operator=(const CComVariant& src) {
    if (this != &src) InternalCopy(&src);
    return *this;
  }
  CComVariant& operator=(CComVariant&& src) noexcept {
    // On self-assignment Clear would destroy the value before it could be taken over.
    if (this != &src) {
      Clear();
      static_cast<VARIANT&>(*this) = src;
      src.vt = VT_EMPTY;
    }
    return *this;
  }
  CComVariant& operator=(const VARIANT& src) {
    if (static_cast<const VARIANT*>(this) != &src) InternalCopy(&src);
    return *this;
  }
  CComVariant& operator=(LPCOLESTR psz) {
    // Copied before Clear because psz may point into the string this variant holds. The copy ends
    // at the first null character, and a null psz gives VT_BSTR with a null string.
    BSTR copy = psz ? SysAllocString(psz) : nullptr;
    Clear();
    vt = VT_BSTR;
    bstrVal = copy;
    // Separates a failed allocation from a null psz, as both leave copy null.
    if (psz && !copy) SetError(E_OUTOFMEMORY);
    return *this;
  }
  CComVariant& operator=(LPCSTR psz) {
    // Converted before Clear for the same reason: psz may depend on the old value.
    CComBSTR wide(psz);
    Clear();
    vt = VT_BSTR;
    // Detach hands the string over, so the destructor of wide does not free it.
    bstrVal = wide.Detach();
    return *this;
  }
  CComVariant& operator=(const CComBSTR& bstr) { return *this = static_cast<LPCOLESTR>(bstr.m_str); }
  CComVariant& operator=(bool b) noexcept { return Assign(VT_BOOL, &VARIANT::boolVal, b ? VARIANT_TRUE : VARIANT_FALSE); }
  CComVariant& operator=(int n) noexcept { return Assign(VT_I4, &VARIANT::lVal, n); }
  CComVariant& operator=(unsigned int n) noexcept { return Assign(VT_UI4, &VARIANT::ulVal, n); }
  CComVariant& operator=(char c) noexcept { return Assign(VT_I1, &VARIANT::cVal, c); }
  CComVariant& operator=(BYTE b) noexcept { return Assign(VT_UI1, &VARIANT::bVal, b); }
  CComVariant& operator=(short n) noexcept { return Assign(VT_I2, &VARIANT::iVal, n); }
  CComVariant& operator=(unsigned short n) noexcept { return Assign(VT_UI2, &VARIANT::uiVal, n); }
  CComVariant& operator=(long n) noexcept { return Assign(VT_I8, &VARIANT::llVal, static_cast<LONGLONG>(n)); }
  CComVariant& operator=(unsigned long n) noexcept {
    return Assign(VT_UI8, &VARIANT::ullVal, static_cast<ULONGLONG>(n));
  }
  CComVariant& operator=(long long n) noexcept {
    return Assign(VT_I8, &VARIANT::llVal, static_cast<LONGLONG>(n));
  }
  CComVariant& operator=(unsigned long long n) noexcept {
    return Assign(VT_UI8, &VARIANT::ullVal, static_cast<ULONGLONG>(n));
  }
  CComVariant& operator=(float f) noexcept { return Assign(VT_R4, &VARIANT::fltVal, f); }
  CComVariant& operator=(double d) noexcept { return Assign(VT_R8, &VARIANT::dblVal, d); }
  CComVariant& operator=(IDispatch* p) noexcept {
    // AddRef comes before Clear: if p is the object already held, Clear could otherwise drop its
    // last reference.
    if (p) p->AddRef();
    Clear();
    vt = VT_DISPATCH;
    pdispVal = p;
    return *this;
  }
  CComVariant& operator=(IUnknown* p) noexcept {
    if (p) p->AddRef();
    Clear();
    vt = VT_UNKNOWN;
    punkVal = p;
    return *this;
  }
  CComVariant& operator=(const SAFEARRAY* psa) {
    Clear();
    // A null array leaves the variant VT_EMPTY, not an array type without data.
    if (!psa) return *this;
    SAFEARRAY* copy = nullptr;
    VARTYPE vtElem = VT_EMPTY;
    // The element type is needed for the tag: an array of VT_I4 (3) becomes VT_ARRAY | VT_I4,
    // 0x2003.
    HRESULT hr = SafeArrayGetVartype(const_cast<SAFEARRAY*>(psa), &vtElem);
    if (SUCCEEDED(hr)) hr = SafeArrayCopy(const_cast<SAFEARRAY*>(psa), &copy);
    if (FAILED(hr)) return SetError(hr);
    vt = static_cast<VARTYPE>(VT_ARRAY | vtElem);
    parray = copy;
    return *this;
  }

  // Equal when the types match and the values compare equal (strings exactly).
  bool operator==(const VARIANT& other) const noexcept {
    if (this == &other) return true;
    // No conversion is tried, so a VT_I2 of 1 and a VT_I4 of 1 are unequal.
    if (vt != other.vt) return false;
    switch (vt) {
      case VT_EMPTY:
      case VT_NULL:
        return true;
      case VT_BSTR:
        return VarBstrCmp(bstrVal, other.bstrVal, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
      case VT_BOOL:
        return boolVal == other.boolVal;
      case VT_I1:
      case VT_UI1:
        // The types already match, so comparing the shared byte serves signed and unsigned alike.
        return bVal == other.bVal;
      case VT_I2:
      case VT_UI2:
        return iVal == other.iVal;
      case VT_I4:
      case VT_UI4:
      case VT_INT:
      case VT_UINT:
      case VT_ERROR:
      case VT_R4:
        // VT_R4 occupies the same four bytes and is compared by bit pattern, not as a
        // floating-point number.
        return lVal == other.lVal;
      default:
        // Interfaces and arrays compare by pointer here, so two copies of one array are unequal.
        return llVal == other.llVal;
    }
  }
  bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }

  HRESULT Clear() noexcept { return ::VariantClear(this); }
  HRESULT Copy(const VARIANT* pSrc) {
    if (!pSrc) return E_POINTER;
    // A failure is returned to the caller and not turned into VT_ERROR, unlike in InternalCopy.
    return ::VariantCopy(this, pSrc);
  }
  // Copies into a variant the caller has initialised; the destination is cleared first.
  HRESULT CopyTo(VARIANT* pDest) const noexcept {
    if (!pDest) return E_POINTER;
    return ::VariantCopy(pDest, this);
  }
  // Copies by byte length, so embedded nulls survive. The caller frees the result with
  // SysFreeString.
  HRESULT CopyTo(BSTR* pstrDest) const noexcept {
    if (!pstrDest) return E_POINTER;
    *pstrDest = nullptr;
    if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    *pstrDest = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstrVal), SysStringByteLen(bstrVal));
    // A null result means lack of memory only if there was a string to copy.
    return (bstrVal && !*pstrDest) ? E_OUTOFMEMORY : S_OK;
  }
  // Takes over the source's value and leaves the source VT_EMPTY.
  HRESULT Attach(VARIANT* pSrc) noexcept {
    if (!pSrc) return E_INVALIDARG;
    // If the old value cannot be cleared, the source keeps its own.
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    static_cast<VARIANT&>(*this) = *pSrc;
    pSrc->vt = VT_EMPTY;
    return S_OK;
  }
  // Hands the value to pDest (cleared first) and leaves this variant VT_EMPTY.
  HRESULT Detach(VARIANT* pDest) noexcept {
    if (!pDest) return E_POINTER;
    // pDest must already be initialised, since its old value is freed here. On failure this
    // variant keeps its value.
    HRESULT hr = ::VariantClear(pDest);
    if (FAILED(hr)) return hr;
    *pDest = static_cast<VARIANT&>(*this);
    // Only the tag changes; clearing would free what pDest now owns.
    vt = VT_EMPTY;
    return S_OK;
  }
  // Converts pSrc (this variant when null) to vtNew into this variant.
  HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = nullptr) noexcept {
    VARIANT* dest = this;
    return ::VariantChangeType(dest, pSrc ? pSrc : dest, 0, vtNew);
  }

 private:
  // For constructors, where the storage is still raw and there is no old value to free. The member
  // pointer picks the union field, which must be the one that belongs to type.
  template <class Field, class Value>
  void SetScalar(VARTYPE type, Field VARIANT::*field, Value value) noexcept {
    ::VariantInit(this);
    vt = type;
    this->*field = static_cast<Field>(value);
  }
  template <class Field, class Value>
  CComVariant& Assign(VARTYPE type, Field VARIANT::*field, Value value) noexcept {
    // Unlike SetScalar, this works on a live variant, so a string, array or reference it holds
    // must be freed before the union is overwritten.
    Clear();
    vt = type;
    this->*field = static_cast<Field>(value);
    return *this;
  }
  CComVariant& SetError(HRESULT hr) noexcept {
    // Frees any remaining value before scode overwrites the union.
    Clear();
    vt = VT_ERROR;
    scode = hr;
    return *this;
  }
  void InternalCopy(const VARIANT* pSrc) {
    HRESULT hr = ::VariantCopy(this, pSrc);
    if (FAILED(hr)) SetError(hr);
  }
};

ATL_END_NAMESPACE
