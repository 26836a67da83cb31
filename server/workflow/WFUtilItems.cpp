/*
 * Reads hub components and parameter bags for clients: localised texts, parameters as records or
 * single values, and component classes. Parameters go out through CVVarToVariant and come in
 * through VariantToCVVar, with bag names in narrow text and client names in wide text. No owner
 * document is passed on, so object values cannot be converted here. Smart pointers are resolved at
 * the start of each method that takes them.
 */
#include "../core/RecordInfo.h"
#include "WFUtil.h"

namespace {

// The array's memory is filled through WFPARAMETER pointers, so the record with this identifier
// must have the layout of that structure.
constexpr GUID kParameterRecord = tav::MakeGuid("7562BB6D-7FD5-4EE9-ABFA-2BEFBA993D4D");

}  // namespace

HRESULT CWFUtil::GetResourceText(IUnknown* asker, DM::IP<DM::IDMResources> resources, const char* textName, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (FAILED(resources.resolve())) return E_FAIL;
  LONG language = 0;
  DM::IP<DM::ICVVar> value;
  const OLECHAR* wide = nullptr;
  HRESULT hr = GetOwnerUILang(asker, &language);
  // The language has to be set before GetText, which is given only the name of the text.
  if (SUCCEEDED(hr)) hr = resources->SetLanguage(language);
  if (SUCCEEDED(hr)) hr = resources->GetText(textName, &value);
  if (SUCCEEDED(hr) && !value) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = value->GetAsString(&wide);
  // A value without text is no error: the result is a success code with *text still null. The copy
  // is made while value is alive, since wide points to text obtained from it.
  if (SUCCEEDED(hr) && wide) {
    *text = SysAllocString(wide);
    if (!*text) hr = E_OUTOFMEMORY;
  }
  return hr;
}

HRESULT CWFUtil::ParamsToArray(IDispatch* asker, DM::IP<DM::IParams> bag, SAFEARRAY** parameters) {
  if (!parameters) return E_POINTER;
  if (FAILED(bag.resolve())) return E_FAIL;
  DM::IP<DM::ICVC_Map> map;
  DM::IP<DM::ICVIter> it;
  LONG count = 0;
  ATL::CComPtr<IRecordInfo> record;
  HRESULT hr = bag->GetParamMap(&map);
  if (SUCCEEDED(hr) && !map) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = map->GetCount(&count);
  if (SUCCEEDED(hr)) hr = map->GetIterator(&it);
  if (SUCCEEDED(hr) && !it) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = GetRecordInfo(asker, kParameterRecord, &record);
  if (FAILED(hr)) return hr;
  SAFEARRAYBOUND bound{static_cast<ULONG>(count), 0};
  SAFEARRAY* array = SafeArrayCreateEx(VT_RECORD, 1, &bound, record);
  if (!array) return E_OUTOFMEMORY;
  WFPARAMETER* items = nullptr;
  hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&items));
  for (LONG i = 0; SUCCEEDED(hr) && i < count && it->IsEnd() == S_OK; ++i) {
    DM::IP<DM::ICVVar> key, value;
    const char* name = nullptr;
    // An entry without a usable name still takes up its index; its record stays zeroed, with a
    // null Name and an empty Value.
    if (SUCCEEDED(it->GetName(&key)) && key && SUCCEEDED(key->GetAsStringA(&name)) && name) {
      items[i].Name = SysAllocString(tav::ToUtf16(name).c_str());
      if (!items[i].Name) hr = E_OUTOFMEMORY;
      VARIANT converted;
      VariantInit(&converted);
      converted.vt = VT_ERROR;
      converted.scode = E_FAIL;  // what a value that cannot be converted arrives as
      // A failed conversion does not stop the walk. An object value, for example, arrives as
      // VT_ERROR with E_FAIL beside its name.
      if (SUCCEEDED(hr) && SUCCEEDED(it->GetValue(&value)) && value) CVVarToVariant(value, &converted, nullptr);
      VariantClear(&items[i].Value);
      items[i].Value = converted;
    }
    if (SUCCEEDED(hr)) hr = it->Next();
  }
  // The lock must be given back first, because SafeArrayDestroy refuses a locked array.
  if (items) SafeArrayUnaccessData(array);
  // The array goes to the caller only when it was filled (a failed walk frees it).
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  *parameters = array;
  return S_OK;
}

HRESULT CWFUtil::ReadParam(DM::IP<DM::IParams> bag, BSTR name, VARIANT* value) {
  if (!name || !*name) return E_INVALIDARG;
  if (!value) return E_POINTER;
  if (FAILED(bag.resolve())) return E_FAIL;
  DM::IP<DM::ICVVar> held;
  HRESULT hr = bag->GetValue(tav::ToUtf8(name).c_str(), &held);
  if (FAILED(hr)) return hr;
  VARIANT converted;
  VariantInit(&converted);
  converted.vt = VT_ERROR;
  converted.scode = E_FAIL;
  // The result is ignored, so the method can return S_OK with a VT_ERROR value; callers have to
  // look at the type too.
  if (held) CVVarToVariant(held, &converted, nullptr);
  // The old content is cleared only after the new value is ready, so value must come in
  // initialised. If clearing fails, the new value is freed instead of being handed out.
  hr = VariantClear(value);
  if (FAILED(hr)) {
    VariantClear(&converted);
    return hr;
  }
  *value = converted;
  return S_OK;
}

HRESULT CWFUtil::WriteParam(DM::IP<DM::IParams> bag, BSTR name, const VARIANT& value,
                            DM::IP<DM::IDMDLMManager> creator) {
  if (!name || !*name) return E_INVALIDARG;
  if (FAILED(bag.resolve()) || FAILED(creator.resolve())) return E_FAIL;
  DM::ICVVar* raw = nullptr;
  HRESULT hr = creator->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVar, reinterpret_cast<void**>(&raw));
  DM::IP<DM::ICVVar> made(raw);
  if (raw) raw->Release();
  if (SUCCEEDED(hr) && !made) hr = E_FAIL;
  // The bag is touched only after the whole conversion succeeded, so a refused type leaves the
  // stored parameter as it was. The creator goes along because array elements need holders of
  // their own.
  if (SUCCEEDED(hr)) hr = VariantToCVVar(value, made, creator);
  if (SUCCEEDED(hr)) hr = bag->SetValue(tav::ToUtf8(name).c_str(), made.get());
  return hr;
}

HRESULT CWFUtil::ClassText(const GUID& clsid, BSTR* text) {
  if (!text) return E_POINTER;
  OLECHAR buffer[64] = {};
  // The braced form takes 38 characters and a terminator, so the buffer of 64 is large enough.
  StringFromGUID2(clsid, buffer, 64);
  *text = SysAllocString(buffer);
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CWFUtil::ComponentClass(DM::IP<DM::IDMComponent> component, bool unwrap, GUID* clsid) {
  if (!clsid) return E_POINTER;
  if (FAILED(component.resolve())) return E_FAIL;
  if (unwrap) {
    DM::IP<DM::IDMComponentWrapper> wrapper;
    // The wrapper stays null for a component without this interface, and the component's own class
    // is then reported. Only one level is unwrapped.
    wrapper = static_cast<IUnknown*>(component.get());
    DM::IP<DM::IDMComponent> wrapped;
    if (wrapper) {
      HRESULT hr = wrapper->GetWrapped(&wrapped);
      if (FAILED(hr)) return hr;
      if (FAILED(wrapped.resolve())) return E_FAIL;
      component = wrapped;
    }
  }
  const GUID* found = nullptr;
  LONG reserved = 0;
  HRESULT hr = component->GetClassInfo(&reserved, &found);
  if (SUCCEEDED(hr) && !found) hr = E_FAIL;
  // The identifier is copied out because found points to memory this method does not own. On
  // failure *clsid keeps the caller's value.
  if (SUCCEEDED(hr)) *clsid = *found;
  return hr;
}
