/*
 * Holds the text and attribute given to Init and hands them out through two getters, the text as a
 * fresh copy each time.
 */
#include "UDItem.h"

#include "../core/FuncTrace.h"

CUDItem::CUDItem() { TAV_RECORD(morlisk::kInformation, "CUDItem.CUDItem Return ", 0); }
CUDItem::~CUDItem() { TAV_RECORD(morlisk::kInformation, "CUDItem.~CUDItem Return ", 0); }

bool CUDItem::Init(const OLECHAR* text, ITEMATTRIBUTE attribute) {
  m_attribute = attribute;
  m_value = text;
  // A null text is accepted and leaves the value null; only a given text without a resulting copy
  // counts as failure.
  return !text || m_value;
}

STDMETHODIMP CUDItem::get_Value(BSTR* Value) {
  TAV_TRACE("UDItem.get_Value", "outResult=0x%x", Value);
  const HRESULT hr = m_value.CopyTo(Value);
  if (FAILED(hr)) {
    TAV_ERROR(": CComBSTR.CopyTo failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  TAV_VALUE("Value", static_cast<const OLECHAR*>(*Value ? *Value : u""));
  TAV_RETURN(S_OK);
}

STDMETHODIMP CUDItem::get_Attribute(ITEMATTRIBUTE* Attribute) {
  TAV_TRACE("UDItem.get_Attribute", "ITEMATTRIBUTE=0x%x", Attribute);
  if (!Attribute) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Attribute = m_attribute;
  TAV_RETURN(S_OK);
}
