// BSTR: [4-byte byte length][characters][NUL character], the pointer handed out points at
// the characters. A null BSTR is the empty string everywhere.
#include <cstdlib>
#include <cstring>

#include "CaseFold.h"
#include "tav/oleauto.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

// Allocates room for byteLen bytes of text; the bytes after the text are zero up to the
// next character boundary plus a whole NUL character, so an odd length still reads as a
// terminated string.
BSTR AllocBytes(const void* data, uint64_t byteLen) {
  const uint64_t padded = (byteLen + 1) / 2 * 2 + sizeof(OLECHAR);
  if (byteLen > 0xFFFFFFFFull - kPrefix - sizeof(OLECHAR) - 1) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(kPrefix + padded));
  if (block == nullptr) return nullptr;
  const auto len32 = static_cast<uint32_t>(byteLen);
  std::memcpy(block, &len32, kPrefix);
  uint8_t* text = block + kPrefix;
  if (data != nullptr)
    std::memcpy(text, data, byteLen);
  else
    std::memset(text, 0, byteLen);
  std::memset(text + byteLen, 0, padded - byteLen);
  return reinterpret_cast<BSTR>(text);
}

size_t TextLength(const OLECHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Replaces *pbstr by a new string; the source may be the old string itself.
INT Reallocate(BSTR* pbstr, const OLECHAR* psz, uint64_t chars) {
  if (pbstr == nullptr) return FALSE;
  BSTR fresh = AllocBytes(psz, chars * sizeof(OLECHAR));
  if (fresh == nullptr) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

int CompareUnits(char16_t a, char16_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

STDAPI_(BSTR) SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  return AllocBytes(psz, uint64_t{TextLength(psz)} * sizeof(OLECHAR));
}

STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  return AllocBytes(strIn, uint64_t{ui} * sizeof(OLECHAR));
}

STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (psz == nullptr) return Reallocate(pbstr, nullptr, 0);
  return Reallocate(pbstr, psz, TextLength(psz));
}

STDAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) { return Reallocate(pbstr, psz, len); }

STDAPI_(void) SysFreeString(BSTR bstrString) {
  if (bstrString != nullptr) std::free(reinterpret_cast<uint8_t*>(bstrString) - kPrefix);
}

STDAPI_(UINT) SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  uint32_t len;
  std::memcpy(&len, reinterpret_cast<const uint8_t*>(bstr) - kPrefix, kPrefix);
  return len;
}

STDAPI_(UINT) SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

STDAPI VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID, ULONG dwFlags) {
  const UINT leftLen = SysStringLen(bstrLeft);
  const UINT rightLen = SysStringLen(bstrRight);
  const bool fold = (dwFlags & NORM_IGNORECASE) != 0;
  const UINT common = leftLen < rightLen ? leftLen : rightLen;
  for (UINT i = 0; i < common; ++i) {
    char16_t a = bstrLeft[i], b = bstrRight[i];
    if (fold) {
      a = tav::oleauto::FoldCase(a);
      b = tav::oleauto::FoldCase(b);
    }
    if (int c = CompareUnits(a, b)) return c < 0 ? VARCMP_LT : VARCMP_GT;
  }
  if (leftLen == rightLen) return VARCMP_EQ;
  return leftLen < rightLen ? VARCMP_LT : VARCMP_GT;
}

STDAPI VarBstrCat(BSTR bstrLeft, BSTR bstrRight, LPBSTR pbstrResult) {
  if (pbstrResult == nullptr) return E_INVALIDARG;
  const uint64_t leftBytes = SysStringByteLen(bstrLeft);
  const uint64_t rightBytes = SysStringByteLen(bstrRight);
  BSTR joined = AllocBytes(nullptr, leftBytes + rightBytes);
  if (joined == nullptr) return E_OUTOFMEMORY;
  auto* out = reinterpret_cast<uint8_t*>(joined);
  if (leftBytes != 0) std::memcpy(out, bstrLeft, leftBytes);
  if (rightBytes != 0) std::memcpy(out + leftBytes, bstrRight, rightBytes);
  *pbstrResult = joined;
  return S_OK;
}
