/*
 * Serves one entry of an enumerated property's value list as a COM object. Create stores the list,
 * the entry's index and the session id, and the getters read the entry through GetValue at the
 * time of the call, so no number or name is cached here. Each public getter asks GetValue for the
 * one field it needs and passes null for the rest. Until Create has set the list, GetValue answers
 * E_FAIL.
 */
#include "ConverterEnumValue.h"

#include "../core/FuncTrace.h"
#include "../core/TearOffObject.h"
#include "Converter.h"

CConverterEnumValue::CConverterEnumValue() {
  TAV_TRACE("CConverterEnumValue.CConverterEnumValue", "");
  TAV_INFO(" Return ", 0);
}

CConverterEnumValue::~CConverterEnumValue() {
  TAV_TRACE("CConverterEnumValue.~CConverterEnumValue", "");
  FinalRelease();
  TAV_INFO(" Return ", 0);
}

// The free-threaded marshaler is aggregated on the controlling unknown, and the COM map answers
// IMarshal with it through m_pFTM.
HRESULT CConverterEnumValue::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }

// The destructor calls this as well, so it must stand being run twice: the first run leaves the
// list empty and m_pFTM null, and a second run then releases nothing.
void CConverterEnumValue::FinalRelease() {
  m_list.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

HRESULT CConverterEnumValue::Create(CConverter* owner, LONG index, const DM::IP<DM::IDMConverterEnum>& list, LONG sid,
                                    IConverterEnumValue** value) {
  HRESULT hr = CTearOffObject<CConverterEnumValue>::CreateInstance(owner, IID_IConverterEnumValue,
                                                                     reinterpret_cast<void**>(value));
  // Success without an object counts as a failure, because the cast and the member writes below
  // need a real one.
  if (SUCCEEDED(hr) && !*value) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  auto* made = static_cast<CConverterEnumValue*>(*value);
  made->m_index = index;
  made->m_list = list;
  made->m_sessionID = sid;
  return S_OK;
}

HRESULT CConverterEnumValue::GetValue(LONG* Value, BSTR* Name, VARIANT_BOOL* Enabled, bool Localized) {
  TAV_TRACE("ConverterEnumValue.GetValue", "Value=0x%x, Name=0x%x, Enabled=0x%x, bLocalized=%i", Value, Name, Enabled,
            Localized);
  if (!m_list) TAV_EXIT(E_FAIL);
  DM::IP<DM::ICVVar> name;
  LONG number = 0;
  bool enabled = false;
  // The E_FAIL here sends a request that is not localized straight on to GetItem. A localized
  // request goes there too on anything but S_OK, so even S_FALSE makes the plain name stand in for
  // the display name.
  HRESULT hr = Localized ? m_list->GetLocalizedItem(m_sessionID, m_index, &name, &number, &enabled) : E_FAIL;
  if (hr != S_OK) hr = m_list->GetItem(m_sessionID, m_index, &name, &number, &enabled);
  if (FAILED(hr)) TAV_EXIT(hr);
  if (Value) *Value = number;
  if (Name) {
    *Name = nullptr;
    const OLECHAR* wide = nullptr;
    const char* narrow = nullptr;
    // Wide text is tried first, narrow text only when that fails. With no name object or neither
    // form of text the call fails, though Value has been written by then.
    if (name && SUCCEEDED(hr = name->GetAsString(&wide))) {
      *Name = wide ? SysAllocString(wide) : nullptr;
    } else if (name && SUCCEEDED(hr = name->GetAsStringA(&narrow))) {
      *Name = SysAllocString(tav::ToUtf16(narrow ? narrow : "").c_str());
    } else {
      TAV_EXIT(name ? hr : E_FAIL);
    }
    // Name requests end in S_OK, whatever success code the text call gave.
    hr = S_OK;
  }
  if (Enabled) *Enabled = enabled ? VARIANT_TRUE : VARIANT_FALSE;
  if (Value && Name)
    TAV_NOTE(": <Value = ", *Value, "> <Name = ", static_cast<const OLECHAR*>(*Name), "> <bLocalized = ", Localized, ">");
  else if (Value)
    TAV_NOTE(": <Value = ", *Value, "> <bLocalized = ", Localized, ">");
  else if (Name)
    TAV_NOTE(": <Name = ", static_cast<const OLECHAR*>(*Name), "> <bLocalized = ", Localized, ">");
  TAV_EXIT(hr);
}

STDMETHODIMP CConverterEnumValue::get_Value(LONG* Value) {
  TAV_TRACE("ConverterEnumValue.get_Value", "Value=0x%x", Value);
  if (!Value) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = GetValue(Value, nullptr, nullptr, false);
  if (FAILED(hr)) TAV_ERROR(": function GetValue failed! HRESULT = ", hr);
  else TAV_VALUE("Value", *Value);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverterEnumValue::get_Name(BSTR* Name) {
  TAV_TRACE("ConverterEnumValue.get_Name", "Name=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = GetValue(nullptr, Name, nullptr, false);
  if (FAILED(hr)) TAV_ERROR(": function GetValue failed! HRESULT = ", hr);
  else TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(hr);
}

STDMETHODIMP CConverterEnumValue::get_DisplayName(BSTR* Name) {
  TAV_TRACE("ConverterEnumValue.get_DisplayName", "Name=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = GetValue(nullptr, Name, nullptr, true);
  if (FAILED(hr)) TAV_ERROR(": function GetValue failed! HRESULT = ", hr);
  else TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(hr);
}

STDMETHODIMP CConverterEnumValue::get_Enabled(VARIANT_BOOL* Enabled) {
  TAV_TRACE("ConverterEnumValue.get_Enabled", "Enabled=0x%x", Enabled);
  if (!Enabled) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = GetValue(nullptr, nullptr, Enabled, false);
  if (FAILED(hr)) TAV_ERROR(": function GetValue failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

// The engine is not stored here; it is asked for through GetUnknown(), and the caller owns the
// reference it gets.
HRESULT CConverterEnumValue::get_Engine(IEngine** Engine) {
  TAV_TRACE("ConverterEnumValue.get_Engine", "IEngine=0x%x", Engine);
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}
