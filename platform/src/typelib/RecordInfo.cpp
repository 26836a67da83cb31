/*
 * Walks a list of fields, resolved by Build from the library's type data, and treats each one by
 * its shape kind. Creating, copying and destroying records rest on ClearFields and CopyFields,
 * which recurse into nested records. Writes by name go through Convert, which makes an owned
 * value, then Store, which moves it in. Build must run first: with fields_ empty, clearing and
 * copying do nothing and no name is found. Zeroed memory counts as a valid empty record, a rule
 * that creation, clearing and failure handling share.
 */
#include "RecordInfo.h"

#include <cstring>

#include "Text.h"
#include "TypeInfo.h"
#include "TypeLib.h"

namespace tav::typelib {

namespace {

// The caller picks T from the field's shape; nothing here checks that the offset or type fits the
// record.
template <class T>
T& At(void* record, ULONG offset) {
  return *reinterpret_cast<T*>(static_cast<uint8_t*>(record) + offset);
}

template <class T>
const T& At(const void* record, ULONG offset) {
  return *reinterpret_cast<const T*>(static_cast<const uint8_t*>(record) + offset);
}

}  // namespace

RecordInfo::RecordInfo(TypeLib* lib, UINT index)
    : lib_(lib), index_(index), size_(lib->Data().types[index].size) {}

// Each Field keeps a pointer to the name inside the library data, so that data must not move or
// change afterwards.
void RecordInfo::Build() {
  for (const VarData& v : lib_->Data().types[index_].vars)
    fields_.push_back(Field{&v.name, v.payload, ShapeOf(*lib_, lib_->Desc(v.desc))});
}

const GUID& RecordInfo::Guid() const { return lib_->Data().types[index_].guid; }

// The answer is worked out once and kept: an early return inside the lambda leaves ffiOk_ false,
// so later calls also give null.
ffi_type* RecordInfo::FfiType() {
  std::call_once(ffiOnce_, [this] {
    for (const Field& f : fields_) {
      ffi_type* t = FfiTypeOf(f.shape);
      if (t == nullptr || t == &ffi_type_void) return;
      ffiElements_.push_back(t);
    }
    // libffi expects a null-terminated element list. data() is taken only after this last push, as
    // growing the vector would move the list.
    ffiElements_.push_back(nullptr);
    ffi_.type = FFI_TYPE_STRUCT;
    ffi_.elements = ffiElements_.data();
    std::vector<size_t> offsets(fields_.size());
    // Both size and offsets must agree. A packed record with an int8 at 0 and an int32 at 1 has
    // size 5, while libffi puts the int32 at 4 and gets 8, so it is refused.
    if (ffi_get_struct_offsets(FFI_DEFAULT_ABI, &ffi_, offsets.data()) != FFI_OK || ffi_.size != size_) return;
    for (size_t i = 0; i < fields_.size(); ++i)
      if (offsets[i] != fields_[i].offset) return;
    ffiOk_ = true;
  });
  return ffiOk_ ? &ffi_ : nullptr;
}

STDMETHODIMP RecordInfo::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IRecordInfo) {
    *ppv = static_cast<IRecordInfo*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The count belongs to the library, so a held IRecordInfo pointer keeps the whole library alive
// and Release never deletes this object by itself.
STDMETHODIMP_(ULONG) RecordInfo::AddRef() { return lib_->AddRef(); }
STDMETHODIMP_(ULONG) RecordInfo::Release() { return lib_->Release(); }

// Meant for raw memory: nothing is released, so calling it on a record that owns strings or
// references would lose them.
STDMETHODIMP RecordInfo::RecordInit(PVOID pvNew) {
  if (pvNew == nullptr) return E_INVALIDARG;
  std::memset(pvNew, 0, size_);
  return S_OK;
}

// Owned pointers are set to null once freed, so clearing the same record twice does no harm. Kinds
// that fall to the default case keep their old bytes.
void RecordInfo::ClearFields(uint8_t* record) const {
  for (const Field& f : fields_) {
    switch (f.shape.kind) {
      case ShapeKind::kBstr:
        SysFreeString(At<BSTR>(record, f.offset));
        At<BSTR>(record, f.offset) = nullptr;
        break;
      case ShapeKind::kVariant:
        VariantClear(&At<VARIANT>(record, f.offset));
        break;
      case ShapeKind::kInterface:
        if (IUnknown*& p = At<IUnknown*>(record, f.offset)) {
          p->Release();
          p = nullptr;
        }
        break;
      case ShapeKind::kArray:
        if (SAFEARRAY*& a = At<SAFEARRAY*>(record, f.offset)) {
          SafeArrayDestroy(a);
          a = nullptr;
        }
        break;
      case ShapeKind::kRecord:
        f.shape.record->ClearFields(record + f.offset);
        break;
      default:
        break;
    }
  }
}

STDMETHODIMP RecordInfo::RecordClear(PVOID pvExisting) {
  if (pvExisting == nullptr) return E_INVALIDARG;
  ClearFields(static_cast<uint8_t*>(pvExisting));
  return S_OK;
}

// Copies field by field into `to`, which is treated as raw memory; on failure the fields
// not copied are zero, so the copy can be cleared.
HRESULT RecordInfo::CopyFields(const uint8_t* from, uint8_t* to) const {
  for (const Field& f : fields_) {
    HRESULT hr = S_OK;
    switch (f.shape.kind) {
      case ShapeKind::kBstr: {
        const BSTR s = At<BSTR>(from, f.offset);
        BSTR copy = nullptr;
        if (s != nullptr) {
          // Copying by byte length keeps embedded nulls and odd lengths, which a copy up to the
          // terminator would lose.
          copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
          if (copy == nullptr) hr = E_OUTOFMEMORY;
        }
        At<BSTR>(to, f.offset) = copy;
        break;
      }
      case ShapeKind::kVariant:
        // VariantCopy clears its destination first, so raw memory must become VT_EMPTY before the
        // call.
        VariantInit(&At<VARIANT>(to, f.offset));
        hr = VariantCopy(&At<VARIANT>(to, f.offset), &At<VARIANT>(from, f.offset));
        break;
      case ShapeKind::kInterface: {
        IUnknown* p = At<IUnknown*>(from, f.offset);
        if (p != nullptr) p->AddRef();
        At<IUnknown*>(to, f.offset) = p;
        break;
      }
      case ShapeKind::kArray: {
        SAFEARRAY* a = At<SAFEARRAY*>(from, f.offset);
        // Set before the copy so that a failed SafeArrayCopy leaves null here and not stray bytes.
        At<SAFEARRAY*>(to, f.offset) = nullptr;
        if (a != nullptr) hr = SafeArrayCopy(a, &At<SAFEARRAY*>(to, f.offset));
        break;
      }
      case ShapeKind::kRecord:
        // The nested copy writes fields only; zeroing first also gives the padding between them a
        // defined value.
        std::memset(to + f.offset, 0, f.shape.record->Size());
        hr = f.shape.record->CopyFields(from + f.offset, to + f.offset);
        break;
      default:
        // A bitwise copy: a raw pointer field ends up pointing to the same target in both records.
        std::memcpy(to + f.offset, from + f.offset, SizeOf(f.shape));
        break;
    }
    if (FAILED(hr)) {
      // Leave the rest zero so that the partial copy can be cleared.
      for (const Field* rest = &f + 1; rest != fields_.data() + fields_.size(); ++rest)
        std::memset(to + rest->offset, 0, SizeOf(rest->shape));
      return hr;
    }
  }
  return S_OK;
}

// pvNew holds a record (zeroed or valid): what it held is released before the copy.
STDMETHODIMP RecordInfo::RecordCopy(PVOID pvExisting, PVOID pvNew) {
  if (pvExisting == nullptr || pvNew == nullptr) return E_INVALIDARG;
  // Without this test, ClearFields would free the source's own fields before they were copied.
  if (pvExisting == pvNew) return S_OK;
  ClearFields(static_cast<uint8_t*>(pvNew));
  return CopyFields(static_cast<const uint8_t*>(pvExisting), static_cast<uint8_t*>(pvNew));
}

STDMETHODIMP RecordInfo::GetGuid(GUID* pguid) {
  if (pguid == nullptr) return E_INVALIDARG;
  *pguid = Guid();
  return S_OK;
}

STDMETHODIMP RecordInfo::GetName(BSTR* pbstrName) {
  if (pbstrName == nullptr) return E_INVALIDARG;
  return StoreBstr(lib_->Data().types[index_].name, pbstrName);
}

STDMETHODIMP RecordInfo::GetSize(ULONG* pcbSize) {
  if (pcbSize == nullptr) return E_INVALIDARG;
  *pcbSize = size_;
  return S_OK;
}

STDMETHODIMP RecordInfo::GetTypeInfo(ITypeInfo** ppTypeInfo) {
  if (ppTypeInfo == nullptr) return E_INVALIDARG;
  *ppTypeInfo = lib_->Info(index_);
  (*ppTypeInfo)->AddRef();
  return S_OK;
}

// Exact, case-sensitive match in declaration order; the first of two equal names wins. A null name
// finds nothing, so callers report TYPE_E_FIELDNOTFOUND.
const RecordInfo::Field* RecordInfo::FindField(LPCOLESTR name) const {
  if (name == nullptr) return nullptr;
  const std::u16string_view wanted(name);
  for (const Field& f : fields_)
    if (*f.name == wanted) return &f;
  return nullptr;
}

STDMETHODIMP RecordInfo::GetField(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) {
  if (pvData == nullptr || pvarField == nullptr) return E_INVALIDARG;
  const Field* f = FindField(szFieldName);
  if (f == nullptr) return TYPE_E_FIELDNOTFOUND;
  VARIANT view;
  PVOID data = nullptr;
  // The view only refers to the record's memory, so it needs no clearing. A VT_I4 field gives
  // VT_BYREF | VT_I4, which VariantCopyInd below turns into a separate VT_I4.
  HRESULT hr = GetFieldNoCopy(pvData, szFieldName, &view, &data);
  if (FAILED(hr)) return hr;
  VariantInit(pvarField);
  if (f->shape.kind == ShapeKind::kRecord) {
    // Borrows the nested record without VT_BYREF so that VariantCopy duplicates it through its
    // IRecordInfo. rec must not be cleared, as that would destroy the field inside pvData.
    VARIANT rec;
    VariantInit(&rec);
    rec.vt = VT_RECORD;
    rec.pvRecord = data;
    rec.pRecInfo = f->shape.record;
    return VariantCopy(pvarField, &rec);
  }
  return VariantCopyInd(pvarField, &view);
}

// The variant points into pvData and owns nothing, so it is valid only while that record exists.
// Kinds without a variant form fail with pvarField left empty.
STDMETHODIMP RecordInfo::GetFieldNoCopy(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField,
                                        PVOID* ppvDataCArray) {
  if (pvData == nullptr || pvarField == nullptr) return E_INVALIDARG;
  const Field* f = FindField(szFieldName);
  if (f == nullptr) return TYPE_E_FIELDNOTFOUND;
  void* address = static_cast<uint8_t*>(pvData) + f->offset;
  VariantInit(pvarField);
  switch (f->shape.kind) {
    case ShapeKind::kRecord:
      pvarField->vt = VT_BYREF | VT_RECORD;
      pvarField->pvRecord = address;
      pvarField->pRecInfo = f->shape.record;
      break;
    case ShapeKind::kPointer:
    case ShapeKind::kBlock:  // a fixed array has no VARIANT form
    case ShapeKind::kUnsupported:
    case ShapeKind::kVoid:
      return DISP_E_BADVARTYPE;
    default:
      pvarField->vt = VT_BYREF | f->shape.vt;
      pvarField->byref = address;
      break;
  }
  if (ppvDataCArray != nullptr) *ppvDataCArray = address;
  return S_OK;
}

// On success `out` owns its content, ready for Store; `value` is only read. `out` must come in
// initialised, as the variant functions clear it before writing.
HRESULT RecordInfo::Convert(const Field& f, const VARIANT& value, VARIANT& out) const {
  const Shape& s = f.shape;
  switch (s.kind) {
    case ShapeKind::kScalar:
    case ShapeKind::kBstr:
      return VariantChangeType(&out, &value, 0, s.vt);
    case ShapeKind::kVariant:
      return VariantCopyInd(&out, &value);
    case ShapeKind::kInterface: {
      VARIANT v;
      VariantInit(&v);
      HRESULT hr = VariantCopyInd(&v, &value);
      if (FAILED(hr)) return hr;
      // An empty variant stands for a null interface, so assigning it resets the field.
      if (v.vt == VT_EMPTY) {
        out.vt = s.vt;
        out.punkVal = nullptr;
        return S_OK;
      }
      if ((v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH)) {
        VariantClear(&v);
        return DISP_E_TYPEMISMATCH;
      }
      void* q = nullptr;
      // QueryInterface takes its own reference before v drops the copied one, so the object stays
      // alive between the two. A null pointer passes through as null.
      hr = v.punkVal == nullptr ? S_OK : v.punkVal->QueryInterface(*s.iid, &q);
      VariantClear(&v);
      if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
      out.vt = s.vt;
      out.punkVal = static_cast<IUnknown*>(q);
      return S_OK;
    }
    case ShapeKind::kArray:
    case ShapeKind::kRecord: {
      HRESULT hr = VariantCopyInd(&out, &value);
      if (SUCCEEDED(hr) && out.vt != s.vt) hr = DISP_E_TYPEMISMATCH;
      // VT_RECORD alone does not tell which record it is, so the descriptions must match too;
      // Store later copies Size() bytes from pvRecord.
      if (SUCCEEDED(hr) && s.kind == ShapeKind::kRecord &&
          (out.pRecInfo == nullptr || out.pvRecord == nullptr || !s.record->IsMatchingType(out.pRecInfo)))
        hr = DISP_E_TYPEMISMATCH;
      if (FAILED(hr)) VariantClear(&out);
      return hr;
    }
    default:
      return DISP_E_BADVARTYPE;
  }
}

// Ownership moves by copying bytes, so `value` must already have the field's type and is reset at
// the end without being freed.
void RecordInfo::Store(const Field& f, uint8_t* address, VARIANT& value) const {
  switch (f.shape.kind) {
    case ShapeKind::kVariant:
      VariantClear(reinterpret_cast<VARIANT*>(address));
      std::memcpy(address, &value, sizeof(VARIANT));
      break;
    case ShapeKind::kRecord:
      f.shape.record->ClearFields(address);
      std::memcpy(address, value.pvRecord, f.shape.record->Size());
      // Only the outer block is freed. Its strings and references now belong to the field, and
      // RecordDestroy would release them a second time.
      CoTaskMemFree(value.pvRecord);
      value.pRecInfo->Release();
      break;
    default: {
      // A DECIMAL fills the whole VARIANT, with vt lying over its wReserved; that word is cleared
      // so the type tag does not end up in the field.
      if (f.shape.vt == VT_DECIMAL) {
        DECIMAL d = value.decVal;
        d.wReserved = 0;
        std::memcpy(address, &d, sizeof d);
        break;
      }
      // Wrapping the old bytes in a variant of the field's type lets VariantClear pick the right
      // release: a BSTR is freed, an interface released, a VT_I4 simply dropped.
      VARIANT old;  // frees what the field held
      VariantInit(&old);
      old.vt = f.shape.vt;
      std::memcpy(&old.llVal, address, SizeOf(f.shape));
      VariantClear(&old);
      std::memcpy(address, &value.llVal, SizeOf(f.shape));
      break;
    }
  }
  VariantInit(&value);
}

STDMETHODIMP RecordInfo::PutField(ULONG, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) {
  if (pvData == nullptr || pvarField == nullptr) return E_INVALIDARG;
  const Field* f = FindField(szFieldName);
  if (f == nullptr) return TYPE_E_FIELDNOTFOUND;
  VARIANT value;
  VariantInit(&value);
  // Conversion comes first, so a value that does not fit leaves the field untouched.
  HRESULT hr = Convert(*f, *pvarField, value);
  if (FAILED(hr)) return hr;
  Store(*f, static_cast<uint8_t*>(pvData) + f->offset, value);
  return S_OK;
}

// The field takes the value over when it has the field's type; the variant is left empty.
STDMETHODIMP RecordInfo::PutFieldNoCopy(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) {
  if (pvData == nullptr || pvarField == nullptr) return E_INVALIDARG;
  const Field* f = FindField(szFieldName);
  if (f == nullptr) return TYPE_E_FIELDNOTFOUND;
  const bool sameType = pvarField->vt == f->shape.vt &&
                        (f->shape.kind != ShapeKind::kRecord ||
                         (pvarField->pRecInfo != nullptr && pvarField->pvRecord != nullptr &&
                          f->shape.record->IsMatchingType(pvarField->pRecInfo)));
  // PutField works on a converted copy, so on this path pvarField keeps its value and the caller
  // still owns it.
  if (!sameType) return PutField(wFlags, pvData, szFieldName, pvarField);
  Store(*f, static_cast<uint8_t*>(pvData) + f->offset, *pvarField);
  return S_OK;
}

// With a null array only the count is returned. Otherwise *pcNames is the capacity on entry and
// the number stored on return: for 3 fields, 5 becomes 3 and 2 stays 2.
STDMETHODIMP RecordInfo::GetFieldNames(ULONG* pcNames, BSTR* rgBstrNames) {
  if (pcNames == nullptr) return E_INVALIDARG;
  if (rgBstrNames == nullptr) {
    *pcNames = static_cast<ULONG>(fields_.size());
    return S_OK;
  }
  ULONG n = 0;
  for (; n < *pcNames && n < fields_.size(); ++n) {
    if (FAILED(StoreBstr(*fields_[n].name, &rgBstrNames[n]))) {
      while (n > 0) SysFreeString(rgBstrNames[--n]);
      return E_OUTOFMEMORY;
    }
  }
  *pcNames = n;
  return S_OK;
}

STDMETHODIMP_(BOOL) RecordInfo::IsMatchingType(IRecordInfo* pRecordInfo) {
  if (pRecordInfo == nullptr) return FALSE;
  if (pRecordInfo == this) return TRUE;
  GUID other;
  if (FAILED(pRecordInfo->GetGuid(&other))) return FALSE;
  // A GUID on this side decides alone. Names are compared only when both sides have none, so a
  // record with a GUID never matches one without.
  if (Guid() != GUID_NULL) return other == Guid() ? TRUE : FALSE;
  BSTR name = nullptr;
  BOOL same = FALSE;
  if (other == GUID_NULL && SUCCEEDED(pRecordInfo->GetName(&name)))
    same = TextOf(name) == lib_->Data().types[index_].name ? TRUE : FALSE;
  SysFreeString(name);
  return same;
}

STDMETHODIMP_(PVOID) RecordInfo::RecordCreate() {
  void* record = CoTaskMemAlloc(size_);
  // All zero means null pointers and VT_EMPTY variants, so the new record can be cleared or copied
  // into at once.
  if (record != nullptr) std::memset(record, 0, size_);
  return record;
}

STDMETHODIMP RecordInfo::RecordCreateCopy(PVOID pvSource, PVOID* ppvDest) {
  if (pvSource == nullptr || ppvDest == nullptr) return E_INVALIDARG;
  *ppvDest = RecordCreate();
  if (*ppvDest == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = RecordCopy(pvSource, *ppvDest);
  if (FAILED(hr)) {
    // Works on a half-made copy because CopyFields zeroes the fields it did not reach.
    RecordDestroy(*ppvDest);
    *ppvDest = nullptr;
  }
  return hr;
}

STDMETHODIMP RecordInfo::RecordDestroy(PVOID pvRecord) {
  if (pvRecord == nullptr) return S_OK;
  ClearFields(static_cast<uint8_t*>(pvRecord));
  CoTaskMemFree(pvRecord);
  return S_OK;
}

}  // namespace tav::typelib
