/*
 * Creates, copies and compares variant values through the ICVVar interface. The small makers build
 * on New and fill one type each. Assign and Copy both read the source's type and leave the
 * transfer to CopyContent, which pairs each getter with the setter of the same type. Same
 * dispatches on the type in a like way to compare two values.
 */
#include "ValueOps.h"

#include <cstring>

namespace duskmere {

DM::IP<DM::ICVVar> ValueOps::New() { return MakeObject<CVVar>(); }

// When New gives null, this and the other makers pass the null on, so a caller has to test the
// pointer.
DM::IP<DM::ICVVar> ValueOps::Long(LONG value) {
  DM::IP<DM::ICVVar> v = New();
  if (v) v->SetAsLong(value);
  return v;
}

DM::IP<DM::ICVVar> ValueOps::TextA(const char* value) {
  DM::IP<DM::ICVVar> v = New();
  if (v) v->SetAsStringA(value);
  return v;
}

DM::IP<DM::ICVVar> ValueOps::Text(std::u16string_view value) {
  DM::IP<DM::ICVVar> v = New();
  if (v) {
    // A string_view need not end in a null, while SetAsString gets a bare pointer without a
    // length, so a terminated copy is made first.
    std::u16string text(value);
    v->SetAsString(text.c_str());
  }
  return v;
}

DM::IP<DM::ICVVar> ValueOps::Object(IUnknown* value) {
  DM::IP<DM::ICVVar> v = New();
  if (v) v->SetAsObject(value);
  return v;
}

namespace {

// Copies the content of source (of type `type`) into target.
HRESULT CopyContent(DM::ICVVar* source, LONG type, DM::ICVVar* target) {
  switch (type) {
    case DM::CVT_EMPTY: return S_OK;
    case DM::CVT_LONG: {
      LONG v = 0;
      HRESULT hr = source->GetAsLong(&v);
      return FAILED(hr) ? hr : target->SetAsLong(v);
    }
    case DM::CVT_BOOL: {
      bool v = false;
      HRESULT hr = source->GetAsBool(&v);
      return FAILED(hr) ? hr : target->SetAsBool(v);
    }
    case DM::CVT_DOUBLE: {
      double v = 0;
      HRESULT hr = source->GetAsDouble(&v);
      return FAILED(hr) ? hr : target->SetAsDouble(v);
    }
    case DM::CVT_STRINGA: {
      // String, byte and GUID reads hand back pointers that are not freed here; only the object
      // case below has a reference to give back by hand.
      const char* v = nullptr;
      HRESULT hr = source->GetAsStringA(&v);
      return FAILED(hr) ? hr : target->SetAsStringA(v);
    }
    case DM::CVT_STRING: {
      const OLECHAR* v = nullptr;
      HRESULT hr = source->GetAsString(&v);
      return FAILED(hr) ? hr : target->SetAsString(v);
    }
    case DM::CVT_BYTES: {
      const BYTE* data = nullptr;
      ULONG size = 0;
      HRESULT hr = source->GetAsBytes(&data, &size);
      return FAILED(hr) ? hr : target->SetAsBytes(data, size);
    }
    case DM::CVT_GUID: {
      const GUID* v = nullptr;
      HRESULT hr = source->GetAsGUID(&v);
      return FAILED(hr) ? hr : target->SetAsGUID(*v);
    }
    case DM::CVT_HANDLE: {
      void* v = nullptr;
      HRESULT hr = source->GetAsHandle(&v);
      return FAILED(hr) ? hr : target->SetAsHandle(v);
    }
    case DM::CVT_VECTOR: {
      // The smart pointer gives up its reference to the vector on each way out.
      DM::IP<DM::ICVVector> v;
      HRESULT hr = source->GetAsVector(&v);
      return FAILED(hr) ? hr : target->SetAsVector(v, 0);
    }
    case DM::CVT_OBJECT: {
      IUnknown* v = nullptr;
      HRESULT hr = source->GetAsObject(&v);
      if (FAILED(hr)) return hr;
      hr = target->SetAsObject(v);
      // The reference from GetAsObject is released after the set, so the object stays alive during
      // the call, and also when the set fails.
      if (v) v->Release();
      return hr;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace

// Transfers content only; the flags are left alone, unlike in Copy.
HRESULT ValueOps::Assign(DM::ICVVar* target, DM::ICVVar* source) {
  if (!target || !source) return E_POINTER;
  LONG type = DM::CVT_EMPTY;
  HRESULT hr = source->GetType(&type);
  return FAILED(hr) ? hr : CopyContent(source, type, target);
}

// The output is assigned only at the very end, so on an error the caller's pointer keeps what it
// held.
HRESULT ValueOps::Copy(DM::ICVVar* source, DM::IP<DM::ICVVar>& copy) {
  if (!source) return E_POINTER;
  LONG type = DM::CVT_EMPTY;
  HRESULT hr = source->GetType(&type);
  if (FAILED(hr)) return hr;
  DM::IP<DM::ICVVar> made = New();
  if (!made) return E_OUTOFMEMORY;
  hr = CopyContent(source, type, made.get());
  if (FAILED(hr)) return hr;
  LONG flags = 0;
  // Flags that can't be read do not fail the copy, and zero flags are not written.
  if (SUCCEEDED(source->GetFlags(&flags)) && flags) made->SetFlags(flags, 0);
  copy = made;
  return S_OK;
}

// Two nulls are the same, a null and a value are not. Types must agree before content is looked
// at, so a long 1 and a double 1.0 differ. A read that fails makes the values differ.
bool ValueOps::Same(DM::ICVVar* a, DM::ICVVar* b) {
  if (!a || !b) return a == b;
  LONG ta = DM::CVT_EMPTY, tb = DM::CVT_EMPTY;
  if (FAILED(a->GetType(&ta)) || FAILED(b->GetType(&tb)) || ta != tb) return false;
  switch (ta) {
    case DM::CVT_EMPTY: return true;
    case DM::CVT_LONG:
    case DM::CVT_BOOL: {
      LONG x = 0, y = 0;
      return SUCCEEDED(a->GetAsLong(&x)) && SUCCEEDED(b->GetAsLong(&y)) && x == y;
    }
    case DM::CVT_DOUBLE: {
      double x = 0, y = 0;
      // Exact comparison without tolerance: 0.1 + 0.2 and 0.3 differ, and a NaN differs even from
      // itself.
      return SUCCEEDED(a->GetAsDouble(&x)) && SUCCEEDED(b->GetAsDouble(&y)) && x == y;
    }
    case DM::CVT_STRINGA: {
      const char *x = nullptr, *y = nullptr;
      return SUCCEEDED(a->GetAsStringA(&x)) && SUCCEEDED(b->GetAsStringA(&y)) && std::strcmp(x, y) == 0;
    }
    case DM::CVT_STRING: {
      const OLECHAR *x = nullptr, *y = nullptr;
      return SUCCEEDED(a->GetAsString(&x)) && SUCCEEDED(b->GetAsString(&y)) &&
             std::u16string_view(x) == std::u16string_view(y);
    }
    case DM::CVT_BYTES: {
      const BYTE *x = nullptr, *y = nullptr;
      ULONG nx = 0, ny = 0;
      // Sizes are compared first, so memcmp stays within both buffers; with size 0 it is skipped,
      // as the pointers may be null.
      return SUCCEEDED(a->GetAsBytes(&x, &nx)) && SUCCEEDED(b->GetAsBytes(&y, &ny)) && nx == ny &&
             (nx == 0 || std::memcmp(x, y, nx) == 0);
    }
    case DM::CVT_GUID: {
      const GUID *x = nullptr, *y = nullptr;
      return SUCCEEDED(a->GetAsGUID(&x)) && SUCCEEDED(b->GetAsGUID(&y)) && *x == *y;
    }
    default: {
      // Other types are compared by object identity: two separate objects with equal content are
      // not the same.
      IUnknown *x = nullptr, *y = nullptr;
      bool same = SUCCEEDED(a->GetAsObject(&x)) && SUCCEEDED(b->GetAsObject(&y)) && x == y;
      // Each pointer is released on its own, as the first read may have succeeded when the second
      // failed.
      if (x) x->Release();
      if (y) y->Release();
      return same;
    }
  }
}

// A null value, a failed read and a null text all give an empty string, so the caller can't tell
// them from empty text. The result is a copy of its own.
std::u16string ValueOps::TextOf(DM::ICVVar* value) {
  const OLECHAR* text = nullptr;
  if (!value || FAILED(value->GetAsString(&text)) || !text) return {};
  return text;
}

}  // namespace duskmere
