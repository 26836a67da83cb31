#include "RecordInfo.h"

HRESULT GetRecordInfo(IProvideClassInfo* classInfo, REFGUID guidRecord, IRecordInfo** ppRecordInfo) {
  if (!ppRecordInfo) return E_POINTER;
  *ppRecordInfo = nullptr;
  if (!classInfo) return E_POINTER;
  ITypeInfo* classType = nullptr;
  HRESULT hr = classInfo->GetClassInfo(&classType);
  if (FAILED(hr)) return hr;
  ITypeLib* library = nullptr;
  UINT index = 0;
  hr = classType->GetContainingTypeLib(&library, &index);
  classType->Release();
  if (FAILED(hr)) return hr;
  ITypeInfo* recordType = nullptr;
  hr = library->GetTypeInfoOfGuid(guidRecord, &recordType);
  library->Release();
  if (FAILED(hr)) return hr;
  hr = GetRecordInfoFromTypeInfo(recordType, ppRecordInfo);
  recordType->Release();
  return hr;
}
