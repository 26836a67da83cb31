// The page's own custom data: named strings and byte arrays, each kind one map kept as an
// item of the hub page's client data ("TAVRPD"). Every call reads the whole map; a change
// writes it back whole.
#include <cstring>
#include <mutex>

#include "Page.h"
#include "core/ByteArray.h"
#include "core/CorvaneObject.h"
#include "core/FuncTrace.h"

namespace {

constexpr const OLECHAR* kPageKey = u"TAVRPD";
constexpr LONG kBinaryData = 5, kStringData = 6;

// Changes read, change and write back a whole map: one at a time, so that two page objects
// of one hub page (or two threads) never write back each other's old copy.
std::mutex g_changes;

// The item of a kind, or null for a kind a page does not keep.
const OLECHAR* ItemOf(LONG type) {
  return type == kStringData ? u"STRING" : type == kBinaryData ? u"BINARY" : nullptr;
}

// The array a VARIANT holds (a VT_BYREF one followed) when its elements are plain data; null
// for anything else (texts, variants, interfaces, records).
SAFEARRAY* PlainArrayOf(const VARIANT& data) {
  if (!(data.vt & VT_ARRAY)) return nullptr;
  switch (data.vt & VT_TYPEMASK) {
    case VT_BSTR:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_DISPATCH:
    case VT_RECORD:
    case VT_EMPTY:
    case VT_NULL:
      return nullptr;
    default:
      break;
  }
  SAFEARRAY* array = ByteArray::Of(data);
  if (!array || SafeArrayGetDim(array) < 1 || (array->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH |
                                                                    FADF_VARIANT | FADF_RECORD)))
    return nullptr;
  return array;
}

}  // namespace

HRESULT CKitPage::LoadClientData(const OLECHAR* name, DM::IP<DM::ICVC_Map>& map) {
  const CFuncTrace _tavTrace("KitPage.LoadClientData", TAV_TRACE_FILE, __LINE__);
  HRESULT hr = NewCorvaneObject(m_DLMManager, map);
  if (FAILED(hr)) {
    TAV_ERROR(": CreateInstance(CLSID_Corvane, IID_CVC_Map) failed! HRESULT=", hr);
    return hr;
  }
  DM::IP<DM::IDMClientDatas> datas;
  hr = m_Page ? m_Page->GetClientDatas(&datas) : E_FAIL;
  if (FAILED(hr)) {
    TAV_ERROR(": function DM::IPage::GetClientDatas failed! HRESULT = ", hr);
    return hr;
  }
  DM::IP<DM::IDMClientData> item;
  hr = datas->Get(kPageKey, name, &item);
  if (hr == DISP_E_BADINDEX || (SUCCEEDED(hr) && !item)) return S_OK;  // nothing stored yet
  if (FAILED(hr)) return hr;
  DM::IP<DM::IDMClientDataMap> form;
  form = static_cast<IUnknown*>(map.get());
  hr = form ? item->ReadMap(form) : E_NOINTERFACE;
  if (FAILED(hr)) TAV_ERROR(": function DM::IClientData::Read failed! HRESULT = ", hr);
  return hr;
}

HRESULT CKitPage::SaveClientData(const OLECHAR* name, DM::IP<DM::ICVC_Map> map) {
  const CFuncTrace _tavTrace("KitPage.SaveClientData", TAV_TRACE_FILE, __LINE__);
  DM::IP<DM::IDMClientDatas> datas;
  HRESULT hr = m_Page ? m_Page->GetClientDatas(&datas) : E_FAIL;
  if (FAILED(hr)) {
    TAV_ERROR(": function DM::IPage::GetClientDatas failed! HRESULT=", hr);
    return hr;
  }
  DM::IP<DM::IDMClientData> item;
  if (FAILED(hr = datas->Add(kPageKey, name, &item))) {
    TAV_ERROR(": function DM::IClientDatas::Add failed! HRESULT = ", hr);
    return hr;
  }
  // The map form replaces the item's bytes whole, or leaves them.
  if (FAILED(hr = item->Write(map))) TAV_ERROR(": function DM::IClientData::Write failed! HRESULT = ", hr);
  return hr;
}

STDMETHODIMP CKitPage::CDSetData(LONG Type, BSTR Name, VARIANT Data) {
  TAV_TRACE("KitPage.CDSetData", "Type=%l, Name=%ws, Data=%i", Type, Name, Data.vt);
  SAFEARRAY* array = Type == kBinaryData ? PlainArrayOf(Data) : nullptr;
  const bool valid = Name && (Type == kStringData ? Data.vt == VT_BSTR && Data.bstrVal : Type == kBinaryData && array);
  if (!valid) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  DM::IP<DM::ICVVar> key, value;
  HRESULT hr = NewCorvaneObject(m_DLMManager, key);
  if (SUCCEEDED(hr)) hr = NewCorvaneObject(m_DLMManager, value);
  if (SUCCEEDED(hr)) hr = key->SetAsString(Name);
  if (SUCCEEDED(hr) && array) {
    // The element size times the element count of the first bound, as the data lies.
    const uint64_t bytes = uint64_t{SafeArrayGetElemsize(array)} * array->rgsabound[0].cElements;
    void* raw = nullptr;
    hr = bytes > UINT32_MAX ? E_INVALIDARG : SafeArrayAccessData(array, &raw);
    if (SUCCEEDED(hr)) {
      hr = value->SetAsBinary(raw, static_cast<ULONG>(bytes));
      SafeArrayUnaccessData(array);
    }
  } else if (SUCCEEDED(hr)) {
    hr = value->SetAsString(Data.bstrVal);
  }
  DM::IP<DM::ICVC_Map> map;
  std::lock_guard change(g_changes);
  if (SUCCEEDED(hr)) hr = LoadClientData(ItemOf(Type), map);
  if (SUCCEEDED(hr)) {
    map->Remove(key);  // a new name is no error
    hr = map->Insert(key, value, true, true);
  }
  if (SUCCEEDED(hr)) hr = SaveClientData(ItemOf(Type), map);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::CDGetData(LONG Type, BSTR Name, VARIANT* Data) {
  TAV_TRACE("KitPage.CDGetData", "Type=%l, Name=%ws, Data=0x%x", Type, Name, Data);
  if (!Data) {
    TAV_ERROR(": Data parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  VariantInit(Data);  // an [out] argument: what the caller's memory holds is not a value
  if (!Name || !ItemOf(Type)) {
    TAV_ERROR(": eType parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  DM::IP<DM::ICVVar> key, value;
  HRESULT hr = NewCorvaneObject(m_DLMManager, key);
  if (FAILED(hr)) {
    TAV_ERROR(": CreateInstance(CLSID_Corvane, IID_CVVar) failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  hr = key->SetAsString(Name);
  DM::IP<DM::ICVC_Map> map;
  DM::IP<DM::ICVIter> at;
  if (SUCCEEDED(hr)) hr = LoadClientData(ItemOf(Type), map);
  if (SUCCEEDED(hr)) hr = map->Find(key, &at, &value);
  if (SUCCEEDED(hr) && Type == kStringData) {
    const OLECHAR* text = nullptr;
    hr = value->GetAsString(&text);
    BSTR copy = SUCCEEDED(hr) && text ? SysAllocString(text) : nullptr;
    if (SUCCEEDED(hr) && text && !copy) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
      Data->vt = VT_BSTR;
      Data->bstrVal = copy;
    }
  } else if (SUCCEEDED(hr)) {
    const BYTE* bytes = nullptr;
    ULONG size = 0;
    hr = value->GetAsBinary(&bytes, &size);
    if (SUCCEEDED(hr)) hr = ByteArray::Create(*Data, size, bytes);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::CDRemove(LONG Type, BSTR Name) {
  TAV_TRACE("KitPage.CDRemove", "Type=%l, Name=%ws", Type, Name);
  if (!Name || !ItemOf(Type)) {
    TAV_ERROR(": Name parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  DM::IP<DM::ICVVar> key;
  DM::IP<DM::ICVC_Map> map;
  HRESULT hr = NewCorvaneObject(m_DLMManager, key);
  if (SUCCEEDED(hr)) hr = key->SetAsString(Name);
  std::lock_guard change(g_changes);
  if (SUCCEEDED(hr)) hr = LoadClientData(ItemOf(Type), map);
  if (SUCCEEDED(hr)) hr = map->Remove(key);
  if (SUCCEEDED(hr)) hr = SaveClientData(ItemOf(Type), map);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::CDCount(LONG Type, LONG* Count) {
  TAV_TRACE("KitPage.CDCount", "Type=%l, Count=0x%x", Type, Count);
  if (!Count) {
    TAV_ERROR(": Count parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (!ItemOf(Type)) {
    TAV_ERROR(": Type parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  DM::IP<DM::ICVC_Map> map;
  HRESULT hr = LoadClientData(ItemOf(Type), map);
  if (SUCCEEDED(hr)) {
    LONG count = 0;
    hr = map->Count(&count);
    *Count = count;
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::CDName(LONG Type, LONG Index, BSTR* Name) {
  TAV_TRACE("KitPage.CDName", "Type=%l, Index=%l, Name=0x%x", Type, Index, Name);
  if (!Name) {
    TAV_ERROR(": Name parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (!ItemOf(Type)) TAV_RETURN(E_INVALIDARG);
  DM::IP<DM::ICVC_Map> map;
  DM::IP<DM::ICVIter> at;
  HRESULT hr = LoadClientData(ItemOf(Type), map);
  if (SUCCEEDED(hr) && (hr = map->CreateIterator(&at)) != S_OK && SUCCEEDED(hr)) TAV_RETURN(DISP_E_BADINDEX);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  for (LONG i = 0; i < Index; ++i)
    if (at->Next() != S_OK) TAV_RETURN(DISP_E_BADINDEX);
  if (Index < 0 || at->IsEnd() != S_OK) TAV_RETURN(DISP_E_BADINDEX);
  DM::IP<DM::ICVVar> key;
  const OLECHAR* text = nullptr;
  hr = at->GetKey(&key);
  if (SUCCEEDED(hr)) hr = key->GetAsString(&text);
  if (SUCCEEDED(hr)) {
    *Name = text ? SysAllocString(text) : nullptr;
    if (text && !*Name) hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}
