// GUID text in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include "tav/oleauto.h"

namespace {

// Converts GUIDs to braced upper-case hex text and back. FormatGuid writes the text either into a
// caller's buffer or into task memory from AllocGuidText. Both parsing entry points go through
// ParseGuidText and differ only in the error code they pass for malformed text. The two directions
// use the same fixed character offsets, so a change to the layout must be made in both.
constexpr int kGuidChars = TAV_GUID_STRING_CHARS - 1;  // without the NUL

// Offsets of the 16 bytes' hex pairs after Data1..Data3 within the braced text.
constexpr int kData4Offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};

// Fills from the last digit backwards, which pads with leading zeros: 0x1F in 4 digits becomes
// 001F.
void PutHex(OLECHAR* out, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = static_cast<OLECHAR>(kHex[value & 0xF]);
}

int HexValue(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Accepts both letter cases. At most 8 digits fit in value, which is left partly built when a
// character is not hex.
bool ReadHex(const OLECHAR* in, int digits, uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(in[i]);
    if (v < 0) return false;
    value = value * 16 + static_cast<uint32_t>(v);
  }
  return true;
}

void FormatGuid(const GUID& g, OLECHAR* out) {
  out[0] = u'{';
  PutHex(out + 1, g.Data1, 8);
  out[9] = u'-';
  PutHex(out + 10, g.Data2, 4);
  out[14] = u'-';
  PutHex(out + 15, g.Data3, 4);
  out[19] = u'-';
  // This dash falls inside Data4, after its second byte, which is why kData4Offsets jumps from 22
  // to 25.
  out[24] = u'-';
  for (int i = 0; i < 8; ++i) PutHex(out + kData4Offsets[i], g.Data4[i], 2);
  out[37] = u'}';
  out[38] = 0;
}

// Reads the braced form; the text must end right after the closing brace.
bool ParseGuid(const OLECHAR* s, GUID& g) {
  // Looking for an early NUL first keeps the fixed-offset reads below inside a text that is too
  // short.
  for (int i = 0; i < kGuidChars; ++i)
    if (s[i] == 0) return false;
  if (s[kGuidChars] != 0 || s[0] != u'{' || s[37] != u'}' || s[9] != u'-' || s[14] != u'-' || s[19] != u'-' ||
      s[24] != u'-')
    return false;
  uint32_t d1, d2, d3;
  if (!ReadHex(s + 1, 8, d1) || !ReadHex(s + 10, 4, d2) || !ReadHex(s + 15, 4, d3)) return false;
  // Built in a local so that a bad digit in the last bytes still leaves g unchanged.
  GUID parsed{d1, static_cast<uint16_t>(d2), static_cast<uint16_t>(d3), {}};
  for (int i = 0; i < 8; ++i) {
    uint32_t b;
    if (!ReadHex(s + kData4Offsets[i], 2, b)) return false;
    parsed.Data4[i] = static_cast<uint8_t>(b);
  }
  g = parsed;
  return true;
}

// On success the caller owns the text and releases it with CoTaskMemFree.
HRESULT AllocGuidText(REFGUID g, LPOLESTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc(TAV_GUID_STRING_CHARS * sizeof(OLECHAR)));
  if (*out == nullptr) return E_OUTOFMEMORY;
  FormatGuid(g, *out);
  return S_OK;
}

// A null text gives GUID_NULL, as the originals do.
HRESULT ParseGuidText(LPCOLESTR text, GUID* out, HRESULT malformed) {
  if (out == nullptr) return E_INVALIDARG;
  if (text == nullptr) {
    *out = GUID_NULL;
    return S_OK;
  }
  return ParseGuid(text, *out) ? S_OK : malformed;
}

}  // namespace

STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // cchMax counts characters, not bytes, and must leave room for the NUL, which the returned count
  // includes too.
  if (lpsz == nullptr || cchMax < TAV_GUID_STRING_CHARS) return 0;
  FormatGuid(rguid, lpsz);
  return TAV_GUID_STRING_CHARS;
}

STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) { return AllocGuidText(rclsid, lplpsz); }

STDAPI StringFromIID(REFIID riid, LPOLESTR* lplpsz) { return AllocGuidText(riid, lplpsz); }

STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) { return ParseGuidText(lpsz, pclsid, CO_E_CLASSSTRING); }

STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) { return ParseGuidText(lpsz, lpiid, E_INVALIDARG); }
