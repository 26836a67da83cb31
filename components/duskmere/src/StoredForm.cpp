/*
 * Turns map entries into one flat byte block and back. Write puts down each key and value through
 * WriteValue, which calls itself for vector elements, and fills in the count at the end. Read
 * takes the same path in reverse through ReadValue, with one shared pointer that moves past each
 * piece after the remaining length has been checked. A single malformed value fails the whole
 * read, while Write merely leaves out an entry it cannot store.
 */
#include "StoredForm.h"

#include <cstring>

#include "CVVector.h"
#include "ValueOps.h"

namespace duskmere {
namespace {

constexpr HRESULT kBadForm = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
constexpr int kMaxDepth = 16;  // vectors inside vectors

// Shifting out the low byte first gives the same order on any machine: 0x01020304 becomes 04 03 02
// 01.
void Put32(std::vector<BYTE>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutBlock(std::vector<BYTE>& out, const void* data, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(data);
  out.insert(out.end(), p, p + size);
}

// On failure p stays where it was.
bool Get32(const BYTE*& p, const BYTE* end, uint32_t& v) {
  if (end - p < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  p += 4;
  return true;
}

// Write uses this to drop a whole entry, while WriteValue alone would put an empty value in its
// place.
bool Storable(DM::ICVVar* value) {
  LONG type = DM::CVT_EMPTY;
  return SUCCEEDED(value->GetType(&type)) && type != DM::CVT_OBJECT && type != DM::CVT_HANDLE;
}

}  // namespace

// On false, out may already hold part of the value, so the caller has to cut it back.
bool StoredForm::WriteValue(DM::ICVVar* value, std::vector<BYTE>& out) {
  LONG type = DM::CVT_EMPTY;
  if (FAILED(value->GetType(&type))) return false;
  // Writing an empty value keeps a vector's element count and the positions of its other elements
  // right.
  if (type == DM::CVT_OBJECT || type == DM::CVT_HANDLE) type = DM::CVT_EMPTY;
  Put32(out, static_cast<uint32_t>(type));
  switch (type) {
    case DM::CVT_LONG: {
      LONG v = 0;
      value->GetAsLong(&v);
      Put32(out, static_cast<uint32_t>(v));
      return true;
    }
    case DM::CVT_BOOL: {
      bool v = false;
      value->GetAsBool(&v);
      out.push_back(v ? 1 : 0);
      return true;
    }
    case DM::CVT_DOUBLE: {
      double v = 0;
      value->GetAsDouble(&v);
      PutBlock(out, &v, sizeof v);
      return true;
    }
    case DM::CVT_STRINGA: {
      const char* v = "";
      value->GetAsStringA(&v);
      // The text ends at its first zero byte.
      size_t n = std::strlen(v);
      Put32(out, static_cast<uint32_t>(n));
      PutBlock(out, v, n);
      return true;
    }
    case DM::CVT_STRING: {
      std::u16string v = ValueOps::TextOf(value);
      // The length counts UTF-16 units, not bytes: "ab" is stored as 2, then 61 00 62 00.
      Put32(out, static_cast<uint32_t>(v.size()));
      for (char16_t c : v) {
        out.push_back(static_cast<BYTE>(c));
        out.push_back(static_cast<BYTE>(c >> 8));
      }
      return true;
    }
    case DM::CVT_BYTES: {
      const BYTE* data = nullptr;
      ULONG size = 0;
      value->GetAsBytes(&data, &size);
      Put32(out, size);
      PutBlock(out, data, size);
      return true;
    }
    case DM::CVT_GUID: {
      const GUID* v = nullptr;
      value->GetAsGUID(&v);
      PutBlock(out, v, sizeof(GUID));
      return true;
    }
    case DM::CVT_VECTOR: {
      DM::IP<DM::ICVVector> vector;
      LONG count = 0;
      if (FAILED(value->GetAsVector(&vector)) || FAILED(vector->Count(&count))) return false;
      Put32(out, static_cast<uint32_t>(count));
      for (LONG i = 0; i < count; ++i) {
        DM::IP<DM::ICVVar> item;
        if (FAILED(vector->Item(i, &item, 0)) || !WriteValue(item.get(), out)) return false;
      }
      return true;
    }
    default: return true;  // empty
  }
}

// Moves p past the value and sets value only on success. The outermost value has depth 0; one at
// depth 16 is still read and one at 17 is refused, which bounds the recursion.
HRESULT StoredForm::ReadValue(const BYTE*& p, const BYTE* end, DM::IP<DM::ICVVar>& value, int depth) {
  uint32_t type = 0, n = 0;
  if (depth > kMaxDepth || !Get32(p, end, type)) return kBadForm;
  DM::IP<DM::ICVVar> v = ValueOps::New();
  if (!v) return E_OUTOFMEMORY;
  switch (static_cast<LONG>(type)) {
    case DM::CVT_EMPTY: break;
    case DM::CVT_LONG:
      if (!Get32(p, end, n)) return kBadForm;
      v->SetAsLong(static_cast<LONG>(n));
      break;
    case DM::CVT_BOOL:
      if (end - p < 1 || *p > 1) return kBadForm;
      v->SetAsBool(*p++ != 0);
      break;
    case DM::CVT_DOUBLE: {
      double d = 0;
      if (end - p < 8) return kBadForm;
      std::memcpy(&d, p, 8);
      p += 8;
      v->SetAsDouble(d);
      break;
    }
    case DM::CVT_STRINGA: {
      // Comparing n with the bytes left, instead of adding it to p, avoids overflow for a huge
      // length.
      if (!Get32(p, end, n) || static_cast<size_t>(end - p) < n) return kBadForm;
      std::string text(reinterpret_cast<const char*>(p), n);
      p += n;
      v->SetAsStringA(text.c_str());
      break;
    }
    case DM::CVT_STRING: {
      // Halving the rest avoids overflow in 2 * n; with 7 bytes left, at most 3 units are
      // accepted.
      if (!Get32(p, end, n) || static_cast<size_t>(end - p) / 2 < n) return kBadForm;
      std::u16string text(n, u'\0');
      for (uint32_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
      p += 2 * static_cast<size_t>(n);
      v->SetAsString(text.c_str());
      break;
    }
    case DM::CVT_BYTES:
      if (!Get32(p, end, n) || static_cast<size_t>(end - p) < n) return kBadForm;
      v->SetAsBytes(p, n);
      p += n;
      break;
    case DM::CVT_GUID: {
      GUID g{};
      if (end - p < static_cast<ptrdiff_t>(sizeof g)) return kBadForm;
      std::memcpy(&g, p, sizeof g);
      p += sizeof g;
      v->SetAsGUID(g);
      break;
    }
    case DM::CVT_VECTOR: {
      // An element takes at least the 4 bytes of its type code, so 40 remaining bytes allow no
      // more than 10. An impossible count fails before the loop.
      if (!Get32(p, end, n) || static_cast<size_t>(end - p) / 4 < n) return kBadForm;
      DM::IP<DM::ICVVector> vector = MakeObject<CVVector>();
      if (!vector) return E_OUTOFMEMORY;
      for (uint32_t i = 0; i < n; ++i) {
        DM::IP<DM::ICVVar> item;
        HRESULT hr = ReadValue(p, end, item, depth + 1);
        if (FAILED(hr)) return hr;
        vector->Add(item, 1);
      }
      v->SetAsVector(vector, 0);
      break;
    }
    default: return kBadForm;
  }
  value = v;
  return S_OK;
}

void StoredForm::Write(const std::vector<CVMap::Entry>& entries, std::vector<BYTE>& out) {
  out.clear();
  PutBlock(out, "CVM1", 4);
  // The count is known only after the loop, as entries may be skipped, so its place is held with
  // zero and overwritten at the end.
  size_t countAt = out.size();
  Put32(out, 0);
  uint32_t count = 0;
  for (const CVMap::Entry& entry : entries) {
    if (!Storable(entry.key.get()) || !Storable(entry.value.get())) continue;
    // Going back to this point removes a half-written entry, including a key whose value failed.
    size_t mark = out.size();
    if (!WriteValue(entry.key.get(), out) || !WriteValue(entry.value.get(), out)) {
      out.resize(mark);
      continue;
    }
    ++count;
  }
  for (int i = 0; i < 4; ++i) out[countAt + i] = static_cast<BYTE>(count >> (8 * i));
}

HRESULT StoredForm::Read(const BYTE* data, size_t size, std::vector<CVMap::Entry>& entries) {
  const BYTE* p = data;
  const BYTE* end = data + size;
  uint32_t count = 0;
  if (size < 8 || std::memcmp(p, "CVM1", 4) != 0) return kBadForm;
  p += 4;
  // Cannot fail here: the size check above covers the tag and the count.
  Get32(p, end, count);
  if (static_cast<size_t>(end - p) / 8 < count) return kBadForm;  // each entry takes 8 bytes at least
  // Earlier contents survive a bad header, but a later failure leaves the entries read up to then.
  entries.clear();
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    CVMap::Entry entry{{}, {}, 0};
    HRESULT hr = ReadValue(p, end, entry.key);
    if (SUCCEEDED(hr)) hr = ReadValue(p, end, entry.value);
    if (FAILED(hr)) return hr;
    entries.push_back(std::move(entry));
  }
  // Leftover bytes after the last entry are an error too.
  return p == end ? S_OK : kBadForm;
}

}  // namespace duskmere
