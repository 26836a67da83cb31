// CStringA: a narrow string (UTF-8 text) with printf-style formatting.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "atl/atlconv.h"

// Wraps a std::string so that null pointers read as empty text, and adds printf-style formatting
// that measures its output before writing it. Format and AppendFormat collect their arguments and
// pass them to AppendFormatV, which does the sizing and writing. Pointers from GetString or the
// LPCSTR conversion refer to the string's own buffer, so changing the text or destroying the
// object invalidates them.
ATL_BEGIN_NAMESPACE

class CStringA {
 public:
  CStringA() = default;
  CStringA(LPCSTR psz) : m_text(psz ? psz : "") {}
  // Takes exactly nLength bytes, embedded nulls included, so psz must have that many readable. A
  // null psz or a length of 0 or less gives empty text.
  CStringA(LPCSTR psz, int nLength) : m_text(psz ? psz : "", psz && nLength > 0 ? static_cast<size_t>(nLength) : 0) {}
  // UTF-16 text converted to the ANSI code page (UTF-8).
  explicit CStringA(LPCWSTR psz) {
    CW2A narrow(psz);
    if (psz) m_text.assign(narrow, static_cast<size_t>(narrow.Length()));
  }

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  LPCSTR GetString() const { return m_text.c_str(); }
  operator LPCSTR() const { return m_text.c_str(); }
  // An index outside the text throws std::out_of_range; a negative one becomes a huge size_t and
  // throws too.
  char GetAt(int i) const { return m_text.at(static_cast<size_t>(i)); }

  // Replaces the text with the formatted arguments (printf rules).
  void __attribute__((format(printf, 2, 3))) Format(LPCSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The old text goes before the arguments are read, so they must not point into this string.
    m_text.clear();
    AppendFormatV(fmt, args);
    va_end(args);
  }
  void __attribute__((format(printf, 2, 3))) AppendFormat(LPCSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    AppendFormatV(fmt, args);
    va_end(args);
  }

  CStringA& operator=(LPCSTR psz) {
    m_text.assign(psz ? psz : "");
    return *this;
  }
  CStringA& operator+=(const CStringA& s) {
    m_text += s.m_text;
    return *this;
  }
  CStringA& operator+=(LPCSTR psz) {
    if (psz) m_text += psz;
    return *this;
  }
  CStringA& operator+=(char ch) {
    m_text += ch;
    return *this;
  }
  friend CStringA operator+(CStringA a, const CStringA& b) { return a += b; }
  friend CStringA operator+(CStringA a, LPCSTR b) { return a += b; }

  // Byte-wise comparison: <0, 0 or >0.
  int Compare(LPCSTR psz) const { return std::strcmp(m_text.c_str(), psz ? psz : ""); }
  // Compares full lengths, embedded nulls included, whereas Compare stops at the first null.
  bool operator==(const CStringA& s) const { return m_text == s.m_text; }
  bool operator==(LPCSTR psz) const { return Compare(psz) == 0; }
  bool operator!=(const CStringA& s) const { return !(*this == s); }
  bool operator!=(LPCSTR psz) const { return !(*this == psz); }
  bool operator<(const CStringA& s) const { return m_text < s.m_text; }

 private:
  void AppendFormatV(LPCSTR fmt, va_list args) {
    if (!fmt) return;
    va_list measure;
    // vsnprintf uses up the list it is given, so measuring works on a copy and args stays unread
    // for the second pass.
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    // A formatting error (negative) or empty output leaves the text as it was.
    if (n <= 0) return;
    const size_t old = m_text.size();
    // One extra byte holds the terminator vsnprintf writes. Appending "123" to "ab" resizes to 6,
    // writes from offset 2, then trims to 5.
    m_text.resize(old + static_cast<size_t>(n) + 1);
    std::vsnprintf(m_text.data() + old, static_cast<size_t>(n) + 1, fmt, args);
    m_text.resize(old + static_cast<size_t>(n));
  }

  std::string m_text;
};

ATL_END_NAMESPACE
