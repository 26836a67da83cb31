/*
 * Presents the value list of an enumerated property as a COM collection that can be counted,
 * indexed and enumerated. The collection keeps only the list and the session id; entry objects are
 * made anew on each request, and they receive the same list and session. Making one needs the
 * owning converter, which the Converter helper looks up first. A null list is a valid state and
 * stands for a property without allowed values: the count is 0 and every index is bad.
 */
#include "ConverterEnumValues.h"

#include "../core/Enum.h"
#include "../core/FuncTrace.h"
#include "../core/TearOffObject.h"
#include "Converter.h"
#include "ConverterEnumValue.h"

CConverterEnumValues::CConverterEnumValues() {
  TAV_TRACE("CConverterEnumValues.CConverterEnumValues", "");
  TAV_INFO(" Return ", 0);
}

CConverterEnumValues::~CConverterEnumValues() {
  TAV_TRACE("CConverterEnumValues.~CConverterEnumValues", "");
  FinalRelease();
  TAV_INFO(" Return ", 0);
}

HRESULT CConverterEnumValues::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }

// Nulling m_pFTM keeps the destructor's call from releasing the marshaler a second time.
void CConverterEnumValues::FinalRelease() {
  m_list.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

// The members are set after construction, so the object is not usable as a collection until this
// returns S_OK. A null list is accepted.
HRESULT CConverterEnumValues::Create(CConverter* owner, const DM::IP<DM::IDMConverterEnum>& list, LONG sid,
                                     IConverterEnumValues** values) {
  HRESULT hr = CTearOffObject<CConverterEnumValues>::CreateInstance(owner, IID_IConverterEnumValues,
                                                                      reinterpret_cast<void**>(values));
  if (SUCCEEDED(hr) && !*values) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  auto* made = static_cast<CConverterEnumValues*>(*values);
  made->m_list = list;
  made->m_sessionID = sid;
  return S_OK;
}

// The raw pointer carries no reference of its own: it may be used only while held is alive. The
// cast relies on the owner's IConverter being implemented by CConverter. On failure the raw
// pointer is null.
HRESULT CConverterEnumValues::Converter(CConverter** converter, IConverter** held) {
  const HRESULT hr = GetUnknown()->QueryInterface(IID_IConverter, reinterpret_cast<void**>(held));
  *converter = SUCCEEDED(hr) ? static_cast<CConverter*>(*held) : nullptr;
  return hr;
}

STDMETHODIMP CConverterEnumValues::get_Count(LONG* Count) {
  TAV_TRACE("ConverterEnumValues.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  HRESULT hr = S_OK;
  if (!m_list) {
    *Count = 0;
  } else {
    hr = m_list->GetCount(Count);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  else TAV_VALUE("Count", *Count);
  TAV_RETURN(hr);
}

// Item must point to a null pointer, so that an object the caller still holds is not overwritten.
// A string is looked up as an entry name, even one made of digits such as "2"; other variant types
// are converted to an integer index. Both ways end in the LONG overload, which checks the range.
STDMETHODIMP CConverterEnumValues::get_Item(VARIANT Index, IConverterEnumValue** Item) {
  TAV_TRACE("ConverterEnumValues.get_Item", "Index=%i, LPICONVERTERENUMVALUE=0x%x", Index.vt, Item);
  if (!Item || *Item) {
    TAV_ERROR(": Item parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (!m_list) {
    TAV_ERROR(": EnumValues object is empty!");
    TAV_RETURN(DISP_E_BADINDEX);
  }
  LONG index = -1;
  HRESULT hr = S_OK;
  if (Index.vt == VT_BSTR) {
    const std::string name = tav::ToUtf8(Index.bstrVal ? std::u16string_view(Index.bstrVal, SysStringLen(Index.bstrVal))
                                                       : std::u16string_view());
    LONG value = 0;
    bool enabled = false;
    // Only the index is used from the lookup; value and enabled are there because the call fills
    // them too.
    hr = m_list->FindItem(m_sessionID, name.c_str(), &value, &enabled, &index);
  } else {
    ATL::CComVariant copy;
    hr = VariantChangeType(&copy, &Index, 0, VT_INT);
    if (SUCCEEDED(hr)) index = copy.intVal;
  }
  if (SUCCEEDED(hr)) hr = get_Item(index, Item);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

HRESULT CConverterEnumValues::get_Item(LONG Index, IConverterEnumValue** Item) {
  TAV_TRACE("ConverterEnumValues.get_Item", "Index=%i, LPICONVERTERENUMVALUE=0x%x", Index, Item);
  if (!Item || *Item) {
    TAV_ERROR(": Item parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (!m_list) {
    TAV_ERROR(": EnumValues object is empty!");
    TAV_RETURN(DISP_E_BADINDEX);
  }
  CConverter* converter = nullptr;
  ATL::CComPtr<IConverter> held;
  HRESULT hr = Converter(&converter, &held);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = get_Count(&count);
  // Indexes start at 0: with a count of 3, 0 to 2 are accepted, while -1 and 3 give
  // DISP_E_BADINDEX.
  if (SUCCEEDED(hr) && (Index < 0 || Index >= count)) hr = DISP_E_BADINDEX;
  if (SUCCEEDED(hr)) hr = CConverterEnumValue::Create(converter, Index, m_list, m_sessionID, Item);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverterEnumValues::get__NewEnum(IUnknown** ppUnk) {
  TAV_TRACE("ConverterEnumValues.get__NewEnum", "LPUNKNOWN=0x%x", ppUnk);
  if (!ppUnk || *ppUnk) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = CEnum::NewEnum(ppUnk, [&](CEnum::Items& items) {
    if (!m_list) return S_OK;
    CConverter* converter = nullptr;
    ATL::CComPtr<IConverter> held;
    LONG count = 0;
    // Without a converter or a count the callback still reports S_OK, which leaves the enumerator
    // empty instead of making the request fail. An entry that cannot be made is likewise logged
    // and left out.
    if (FAILED(Converter(&converter, &held)) || FAILED(get_Count(&count))) return S_OK;
    for (LONG i = 0; i < count; ++i) {
      IConverterEnumValue* value = nullptr;
      const HRESULT made = CConverterEnumValue::Create(converter, i, m_list, m_sessionID, &value);
      if (FAILED(made)) {
        TAV_ERROR(": CreateInstance(CConverterEnumValue) failed! HRESULT = ", made);
        continue;
      }
      // Attach moves the reference from Create into the list's variant, so value must not be
      // released here.
      VARIANT item;
      item.vt = VT_DISPATCH;
      item.pdispVal = value;
      items.emplace_back().Attach(&item);
    }
    return S_OK;
  });
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(CEnum) failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

HRESULT CConverterEnumValues::get_Engine(IEngine** Engine) {
  TAV_TRACE("ConverterEnumValues.get_Engine", "IEngine=0x%x", Engine);
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}
