// BSTR: [4 unused bytes][4-byte byte length][characters][NUL character]; the pointer
// handed out points at the characters and is aligned to 8 bytes. A null BSTR is the
// empty string everywhere.
#include <cstdlib>
#include <cstring>

#include "CaseFold.h"
#include "tav/oleauto.h"

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kLengthField = sizeof(uint32_t);

uint8_t* BlockOf(BSTR s) { return reinterpret_cast<uint8_t*>(s) - kHeader; }

// The block size for byteLen bytes of text: the bytes after the text are zero up to the
// next character boundary plus a whole NUL character, so an odd length still reads as a
// terminated string. Zero when the length does not fit in the length field.
uint64_t BlockSize(uint64_t byteLen) {
  if (byteLen > 0xFFFFFFFFull - kHeader - sizeof(OLECHAR) - 1) return 0;
  return kHeader + (byteLen + 1) / 2 * 2 + sizeof(OLECHAR);
}

// Writes the length field and zeroes the block's bytes from text + from up to its end.
void Finish(uint8_t* block, uint64_t byteLen, uint64_t from) {
  const auto len32 = static_cast<uint32_t>(byteLen);
  std::memcpy(block + kHeader - kLengthField, &len32, kLengthField);
  std::memset(block + kHeader + from, 0, BlockSize(byteLen) - kHeader - from);
}

BSTR AllocBytes(const void* data, uint64_t byteLen) {
  const uint64_t size = BlockSize(byteLen);
  if (size == 0) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, kHeader - kLengthField);
  if (data != nullptr) std::memcpy(block + kHeader, data, byteLen);
  Finish(block, byteLen, data != nullptr ? byteLen : 0);
  return reinterpret_cast<BSTR>(block + kHeader);
}

size_t TextLength(const OLECHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Makes *pbstr chars characters long from a source inside it, at character `offset`: the
// text there moves to the front (at most the characters the old string has from there;
// the rest is zero), shrinking in place and growing the same block.
INT ReallocateInPlace(BSTR* pbstr, size_t offset, uint64_t chars) {
  const uint64_t size = BlockSize(chars * sizeof(OLECHAR));
  if (size == 0) return FALSE;
  const uint64_t oldBytes = SysStringByteLen(*pbstr);
  const uint64_t available = oldBytes - offset * sizeof(OLECHAR);
  const uint64_t kept = chars * sizeof(OLECHAR) < available ? chars * sizeof(OLECHAR) : available;
  uint8_t* block = BlockOf(*pbstr);
  std::memmove(block + kHeader, block + kHeader + offset * sizeof(OLECHAR), kept);
  if (size > BlockSize(oldBytes)) {
    block = static_cast<uint8_t*>(std::realloc(block, size));
    if (block == nullptr) return FALSE;
  }
  Finish(block, chars * sizeof(OLECHAR), kept);
  *pbstr = reinterpret_cast<BSTR>(block + kHeader);
  return TRUE;
}

// Replaces *pbstr by a string of chars characters from psz, which may lie inside the old
// string itself. An old string's block is resized (a shorter string keeps its memory);
// without psz it keeps its text as far as it goes.
INT Reallocate(BSTR* pbstr, const OLECHAR* psz, uint64_t chars) {
  if (pbstr == nullptr) return FALSE;
  BSTR old = *pbstr;
  if (old == nullptr) {
    BSTR fresh = AllocBytes(psz, chars * sizeof(OLECHAR));
    if (fresh == nullptr) return FALSE;
    *pbstr = fresh;
    return TRUE;
  }
  if (psz == nullptr || (psz >= old && psz <= old + SysStringLen(old)))
    return ReallocateInPlace(pbstr, psz == nullptr ? 0 : static_cast<size_t>(psz - old), chars);
  const uint64_t bytes = chars * sizeof(OLECHAR);
  const uint64_t size = BlockSize(bytes);
  if (size == 0) return FALSE;
  uint8_t* block = BlockOf(old);
  if (size > BlockSize(SysStringByteLen(old))) {
    block = static_cast<uint8_t*>(std::realloc(block, size));
    if (block == nullptr) return FALSE;
  }
  std::memcpy(block + kHeader, psz, bytes);
  Finish(block, bytes, bytes);
  *pbstr = reinterpret_cast<BSTR>(block + kHeader);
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
  if (bstrString != nullptr) std::free(BlockOf(bstrString));
}

STDAPI_(UINT) SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  uint32_t len;
  std::memcpy(&len, reinterpret_cast<const uint8_t*>(bstr) - kLengthField, kLengthField);
  return len;
}

STDAPI_(UINT) SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

// With LCID 0 the comparison is binary over the byte lengths: an odd trailing byte takes
// part. Otherwise whole characters are compared.
STDAPI VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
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
  UINT leftSize = leftLen, rightSize = rightLen;
  if (lcid == 0) {
    leftSize = SysStringByteLen(bstrLeft);
    rightSize = SysStringByteLen(bstrRight);
    const UINT at = common * sizeof(OLECHAR);
    if (leftSize > at && rightSize > at) {
      const auto a = reinterpret_cast<const uint8_t*>(bstrLeft)[at];
      const auto b = reinterpret_cast<const uint8_t*>(bstrRight)[at];
      if (a != b) return a < b ? VARCMP_LT : VARCMP_GT;
    }
  }
  if (leftSize == rightSize) return VARCMP_EQ;
  return leftSize < rightSize ? VARCMP_LT : VARCMP_GT;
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
