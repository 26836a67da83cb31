// IRecordInfo of a record type: creation, deep copy and clearing over the record's fields
// (BSTR, VARIANT, SAFEARRAY, interface and nested record fields), field access by name.
// Records live in task memory (CoTaskMemAlloc), as VARIANT and SAFEARRAY expect.
#pragma once

#include <ffi.h>

#include <mutex>
#include <string>
#include <vector>

#include "Shape.h"

namespace tav::typelib {

class TypeInfo;

class RecordInfo final : public IRecordInfo {
 public:
  RecordInfo(TypeLib* lib, UINT index);
  // Resolves the field types; called once every description of the library exists.
  void Build();

  // IUnknown (counted on the library)
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IRecordInfo
  STDMETHODIMP RecordInit(PVOID pvNew) override;
  STDMETHODIMP RecordClear(PVOID pvExisting) override;
  STDMETHODIMP RecordCopy(PVOID pvExisting, PVOID pvNew) override;
  STDMETHODIMP GetGuid(GUID* pguid) override;
  STDMETHODIMP GetName(BSTR* pbstrName) override;
  STDMETHODIMP GetSize(ULONG* pcbSize) override;
  STDMETHODIMP GetTypeInfo(ITypeInfo** ppTypeInfo) override;
  STDMETHODIMP GetField(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) override;
  STDMETHODIMP GetFieldNoCopy(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField,
                              PVOID* ppvDataCArray) override;
  STDMETHODIMP PutField(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) override;
  STDMETHODIMP PutFieldNoCopy(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) override;
  STDMETHODIMP GetFieldNames(ULONG* pcNames, BSTR* rgBstrNames) override;
  STDMETHODIMP_(BOOL) IsMatchingType(IRecordInfo* pRecordInfo) override;
  STDMETHODIMP_(PVOID) RecordCreate() override;
  STDMETHODIMP RecordCreateCopy(PVOID pvSource, PVOID* ppvDest) override;
  STDMETHODIMP RecordDestroy(PVOID pvRecord) override;

  ULONG Size() const { return size_; }
  const GUID& Guid() const;
  // The libffi description of the record passed by value (null when libffi would lay it
  // out differently from the library).
  ffi_type* FfiType();

 private:
  struct Field {
    const std::u16string* name;
    ULONG offset;
    Shape shape;
  };

  const Field* FindField(LPCOLESTR name) const;
  void ClearFields(uint8_t* record) const;
  HRESULT CopyFields(const uint8_t* from, uint8_t* to) const;
  // A copy of `value` converted to the field's type.
  HRESULT Convert(const Field& f, const VARIANT& value, VARIANT& out) const;
  // Moves `value` (of the field's type) into the field at `address`, freeing the old one.
  void Store(const Field& f, uint8_t* address, VARIANT& value) const;

  TypeLib* lib_;
  UINT index_;
  ULONG size_;
  std::vector<Field> fields_;
  std::once_flag ffiOnce_;
  ffi_type ffi_{};
  std::vector<ffi_type*> ffiElements_;
  bool ffiOk_ = false;
};

}  // namespace tav::typelib
