// CComBSTR: owns one BSTR (m_str, null meaning empty) and frees it on destruction.
#pragma once

#include <algorithm>

#include <memory>

#include "atl/atlconv.h"

// Wraps the system's BSTR allocator so that one object holds one string, and copies, moves and
// assignments keep each buffer with a single owner. Every change that needs a new buffer allocates
// it before the old one is freed, so a failed allocation leaves the old string in place.
// Constructors, assignments and += report that failure by throwing std::bad_alloc, while Append
// and CopyTo return an HRESULT. The wide and single-character appends, and those from another
// string, all end in the Append that takes a length.
ATL_BEGIN_NAMESPACE

class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  CComBSTR(std::nullptr_t) noexcept {}
  // A string of nSize characters, copied from sz when given (else zero-filled).
  CComBSTR(int nSize, LPCOLESTR sz = nullptr) {
    // Checked before the cast to UINT, which would turn -1 into 4294967295.
    if (nSize < 0) throw std::bad_alloc();
    m_str = SysAllocStringLen(sz, static_cast<UINT>(nSize));
    if (!m_str) throw std::bad_alloc();
    // SysAllocStringLen leaves the characters uninitialised when it has no source.
    if (!sz) std::fill_n(m_str, nSize, u'\0');
  }
  CComBSTR(LPCOLESTR psz) {
    // A null source allocates nothing, while "" gives an allocated string of length 0.
    if (!psz) return;
    m_str = SysAllocString(psz);
    if (!m_str) throw std::bad_alloc();
  }
  // Narrow text in the ANSI code page (UTF-8).
  CComBSTR(LPCSTR psz) {
    if (!psz) return;
    CA2W wide(psz);
    m_str = SysAllocStringLen(wide, static_cast<UINT>(wide.Length()));
    if (!m_str) throw std::bad_alloc();
  }
  CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {
    if (src.m_str && !m_str) throw std::bad_alloc();
  }
  CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& src) {
    if (this != std::addressof(src)) {
      BSTR copy = src.Copy();
      if (src.m_str && !copy) throw std::bad_alloc();
      SysFreeString(m_str);
      m_str = copy;
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& src) noexcept {
    if (this != std::addressof(src)) {
      SysFreeString(m_str);
      m_str = src.m_str;
      src.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR psz) {
    // Assigning the string's own pointer changes nothing; a pointer further into its buffer also
    // works, because the copy is made before the free.
    if (psz != m_str) {
      BSTR copy = psz ? SysAllocString(psz) : nullptr;
      if (psz && !copy) throw std::bad_alloc();
      SysFreeString(m_str);
      m_str = copy;
    }
    return *this;
  }
  CComBSTR& operator=(LPCSTR psz) { return *this = CComBSTR(psz); }

  operator BSTR() const noexcept { return m_str; }
  // For out parameters: the string must be empty, or it would leak.
  BSTR* operator&() noexcept { return &m_str; }
  // Tests the pointer, not the length: an allocated string of length 0 gives false here, yet
  // equals nullptr.
  bool operator!() const noexcept { return m_str == nullptr; }

  unsigned int Length() const noexcept { return SysStringLen(m_str); }
  unsigned int ByteLength() const noexcept { return SysStringByteLen(m_str); }

  // A new BSTR with the same bytes (an odd byte length is kept).
  BSTR Copy() const noexcept {
    if (!m_str) return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), SysStringByteLen(m_str));
  }
  HRESULT CopyTo(BSTR* pbstr) const noexcept {
    if (!pbstr) return E_POINTER;
    *pbstr = Copy();
    return (m_str && !*pbstr) ? E_OUTOFMEMORY : S_OK;
  }
  // Stores a copy as VT_BSTR in a variant the caller has initialised or cleared.
  HRESULT CopyTo(VARIANT* pvarDest) const noexcept {
    if (!pvarDest) return E_POINTER;
    pvarDest->vt = VT_BSTR;
    pvarDest->bstrVal = Copy();
    if (m_str && !pvarDest->bstrVal) {
      // The variant must not claim to hold a string that was never allocated.
      pvarDest->vt = VT_EMPTY;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  // Takes ownership of src without copying; attaching the string already held must not free it.
  void Attach(BSTR src) noexcept {
    if (src != m_str) {
      SysFreeString(m_str);
      m_str = src;
    }
  }
  // The caller becomes the owner and must free the result with SysFreeString.
  BSTR Detach() noexcept {
    BSTR s = m_str;
    m_str = nullptr;
    return s;
  }
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }

  HRESULT Append(LPCOLESTR lpsz, int nLen) noexcept {
    if (nLen < 0) return E_INVALIDARG;
    // Nothing to add succeeds and leaves m_str as it was, even null; a null text with a positive
    // length is refused.
    if (!lpsz || nLen == 0) return (lpsz || nLen == 0) ? S_OK : E_INVALIDARG;
    const UINT old = Length();
    const uint64_t total = static_cast<uint64_t>(old) + static_cast<uint64_t>(nLen);
    // The sum is 64-bit so that it cannot wrap; with two-byte characters the limit is 1073741823.
    if (total > 0x7FFFFFFFu / sizeof(OLECHAR)) return E_OUTOFMEMORY;
    BSTR joined = SysAllocStringLen(nullptr, static_cast<UINT>(total));
    if (!joined) return E_OUTOFMEMORY;
    if (old) std::copy_n(m_str, old, joined);
    std::copy_n(lpsz, nLen, joined + old);
    // Freed only after both copies, since lpsz may point into this very string, as in s += s.
    SysFreeString(m_str);
    m_str = joined;
    return S_OK;
  }
  HRESULT Append(LPCOLESTR lpsz) noexcept {
    if (!lpsz) return S_OK;
    int n = 0;
    while (lpsz[n]) ++n;
    return Append(lpsz, n);
  }
  HRESULT Append(const CComBSTR& bstrSrc) noexcept { return AppendBSTR(bstrSrc.m_str); }
  HRESULT Append(OLECHAR ch) noexcept { return Append(&ch, 1); }
  HRESULT Append(char ch) noexcept {
    // Through unsigned char, byte 0xE9 becomes 0x00E9; a signed char would extend to 0xFFE9. No
    // code page is applied.
    OLECHAR wide = static_cast<unsigned char>(ch);
    return Append(&wide, 1);
  }
  HRESULT Append(LPCSTR lpsz) noexcept {
    if (!lpsz) return S_OK;
    CA2W wide(lpsz);
    return Append(wide, wide.Length());
  }
  // Takes the length from the BSTR, so embedded NULs are appended too; a null p has length 0 and
  // adds nothing.
  HRESULT AppendBSTR(BSTR p) noexcept { return Append(p, static_cast<int>(SysStringLen(p))); }

  CComBSTR& operator+=(const CComBSTR& bstrSrc) {
    if (FAILED(Append(bstrSrc))) throw std::bad_alloc();
    return *this;
  }
  CComBSTR& operator+=(LPCOLESTR pszSrc) {
    if (FAILED(Append(pszSrc))) throw std::bad_alloc();
    return *this;
  }

  // Comparisons are exact (code unit by code unit); null and empty are equal.
  bool operator==(const CComBSTR& other) const noexcept { return CompareBSTR(other.m_str) == VARCMP_EQ; }
  bool operator==(LPCOLESTR psz) const noexcept { return Compare(psz) == VARCMP_EQ; }
  bool operator==(std::nullptr_t) const noexcept { return Length() == 0; }
  bool operator!=(const CComBSTR& other) const noexcept { return !(*this == other); }
  bool operator!=(LPCOLESTR psz) const noexcept { return !(*this == psz); }
  bool operator!=(std::nullptr_t) const noexcept { return Length() != 0; }
  bool operator<(const CComBSTR& other) const noexcept { return CompareBSTR(other.m_str) == VARCMP_LT; }
  bool operator<(LPCOLESTR psz) const noexcept { return Compare(psz) == VARCMP_LT; }
  bool operator>(const CComBSTR& other) const noexcept { return CompareBSTR(other.m_str) == VARCMP_GT; }
  bool operator>(LPCOLESTR psz) const noexcept { return Compare(psz) == VARCMP_GT; }

  BSTR m_str = nullptr;

 private:
  // Both lengths count, so embedded NULs compare too.
  int CompareBSTR(BSTR other) const noexcept { return VarBstrCmp(m_str, other, LOCALE_USER_DEFAULT, 0); }
  // VARCMP_LT/EQ/GT over the BSTR's length and a NUL-terminated text.
  int Compare(LPCOLESTR psz) const noexcept {
    const UINT n = Length();
    UINT i = 0;
    for (; i < n; ++i) {
      const OLECHAR b = psz ? psz[i] : u'\0';
      // The text ended first, so this string is greater, even if its own character here is an
      // embedded NUL. Stopping here also keeps psz from being read past its terminator.
      if (b == u'\0') return VARCMP_GT;
      if (m_str[i] != b) return m_str[i] < b ? VARCMP_LT : VARCMP_GT;
    }
    // All n characters matched: "ab" against "abc" finds 'c' at index 2 and is less; a null psz
    // equals an empty string.
    return (psz && psz[i]) ? VARCMP_LT : VARCMP_EQ;
  }
};

ATL_END_NAMESPACE
