/*
 * Finds a record's description by walking type information: from an object to one of its types, to
 * the type library containing that type, and there to the record's GUID. The two public overloads
 * differ in how they get the first type; RecordOfLibrary does the rest and takes over the
 * reference to it.
 */
#include "RecordInfo.h"

namespace {

// The record guidRecord of the type library that holds type; releases type.
HRESULT RecordOfLibrary(ITypeInfo* type, REFGUID guidRecord, IRecordInfo** ppRecordInfo) {
  ITypeLib* library = nullptr;
  UINT index = 0;
  HRESULT hr = type->GetContainingTypeLib(&library, &index);
  // Released before the result is tested, so the reference taken over is dropped on failure too.
  type->Release();
  if (FAILED(hr)) return hr;
  ITypeInfo* recordType = nullptr;
  hr = library->GetTypeInfoOfGuid(guidRecord, &recordType);
  library->Release();
  if (FAILED(hr)) return hr;
  hr = GetRecordInfoFromTypeInfo(recordType, ppRecordInfo);
  recordType->Release();
  return hr;
}

}  // namespace

HRESULT GetRecordInfo(IProvideClassInfo* classInfo, REFGUID guidRecord, IRecordInfo** ppRecordInfo) {
  if (!ppRecordInfo) return E_POINTER;
  *ppRecordInfo = nullptr;
  if (!classInfo) return E_POINTER;
  ITypeInfo* classType = nullptr;
  HRESULT hr = classInfo->GetClassInfo(&classType);
  if (FAILED(hr)) return hr;
  return RecordOfLibrary(classType, guidRecord, ppRecordInfo);
}

HRESULT GetRecordInfo(IDispatch* object, REFGUID guidRecord, IRecordInfo** ppRecordInfo) {
  if (!ppRecordInfo) return E_POINTER;
  *ppRecordInfo = nullptr;
  if (!object) return E_POINTER;
  ITypeInfo* interfaceType = nullptr;
  HRESULT hr = object->GetTypeInfo(0, 0, &interfaceType);
  if (FAILED(hr)) return hr;
  // A success that brings no type must stop here, because RecordOfLibrary dereferences it at once.
  if (!interfaceType) return E_FAIL;
  return RecordOfLibrary(interfaceType, guidRecord, ppRecordInfo);
}
