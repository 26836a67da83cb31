// Text converters between UTF-16 (OLECHAR/WCHAR) and narrow text (the ANSI code page,
// which is UTF-8). Each converter owns its buffer: the pointer it gives is valid for the
// converter's lifetime. A null source converts to a null pointer.
#pragma once

#include <string>

#include "atl/atldef.h"

ATL_BEGIN_NAMESPACE

// The code page the converters use when none is named.
inline UINT _AtlGetConversionACP() { return CP_ACP; }

// UTF-16 to narrow text in code page cp.
class CW2A {
 public:
  explicit CW2A(LPCWSTR psz, UINT cp = _AtlGetConversionACP()) {
    if (!psz) return;
    m_null = false;
    int n = WideCharToMultiByte(cp, 0, psz, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return;
    m_text.resize(static_cast<size_t>(n));
    WideCharToMultiByte(cp, 0, psz, -1, m_text.data(), n, nullptr, nullptr);
    m_text.resize(static_cast<size_t>(n - 1));
  }
  CW2A(const CW2A&) = delete;
  CW2A& operator=(const CW2A&) = delete;

  operator LPSTR() { return m_null ? nullptr : m_text.data(); }
  operator LPCSTR() const { return m_null ? nullptr : m_text.c_str(); }
  int Length() const { return static_cast<int>(m_text.size()); }

 private:
  std::string m_text;
  bool m_null = true;
};

// Narrow text in code page cp to UTF-16.
class CA2W {
 public:
  explicit CA2W(LPCSTR psz, UINT cp = _AtlGetConversionACP()) {
    if (!psz) return;
    m_null = false;
    int n = MultiByteToWideChar(cp, 0, psz, -1, nullptr, 0);
    if (n <= 1) return;
    m_text.resize(static_cast<size_t>(n));
    MultiByteToWideChar(cp, 0, psz, -1, m_text.data(), n);
    m_text.resize(static_cast<size_t>(n - 1));
  }
  CA2W(const CA2W&) = delete;
  CA2W& operator=(const CA2W&) = delete;

  operator LPWSTR() { return m_null ? nullptr : m_text.data(); }
  operator LPCWSTR() const { return m_null ? nullptr : m_text.c_str(); }
  int Length() const { return static_cast<int>(m_text.size()); }

 private:
  std::u16string m_text;
  bool m_null = true;
};

// Conversions between equal types hand the source through.
template <class Char>
class CPassThrough {
 public:
  explicit CPassThrough(const Char* psz, UINT = 0) : m_psz(psz) {}
  operator const Char*() const { return m_psz; }

 private:
  const Char* m_psz;
};

// The library's generic text (TCHAR) is wide: the system calls the wide functions.
typedef CPassThrough<WCHAR> CW2CT;
typedef CPassThrough<WCHAR> CW2T;
typedef CPassThrough<WCHAR> COLE2T;
typedef CPassThrough<WCHAR> COLE2CT;
typedef CPassThrough<WCHAR> CT2OLE;
typedef CPassThrough<WCHAR> CT2COLE;
typedef CPassThrough<WCHAR> CT2CW;
typedef CPassThrough<WCHAR> CT2W;
typedef CPassThrough<WCHAR> COLE2CW;
typedef CPassThrough<WCHAR> CW2COLE;
typedef CA2W CA2T;
typedef CA2W CA2CT;
typedef CA2W CA2OLE;
typedef CA2W CA2COLE;
typedef CW2A CT2A;
typedef CW2A CT2CA;
typedef CW2A COLE2A;
typedef CW2A COLE2CA;

ATL_END_NAMESPACE
