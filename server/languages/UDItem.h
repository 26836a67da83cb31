// One item of a user-dictionary section: a copy of its text and attribute, made when the
// object was; it does not follow later changes of the dictionary.
#pragma once

#include "LanguageObject.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CUDItems;

class CUDItem : public CLanguageObject<IUDItem, &IID_IUDItem, &CLSID_UDItem, CUDItems> {
 public:
  CUDItem();
  ~CUDItem();

  // False when the copy of the text cannot be had.
  bool Init(const OLECHAR* text, ITEMATTRIBUTE attribute);

  STDMETHOD(get_Value)(BSTR* Value) override;
  STDMETHOD(get_Attribute)(ITEMATTRIBUTE* Attribute) override;

 private:
  ITEMATTRIBUTE m_attribute = WALITERAL;
  ATL::CComBSTR m_value;
};
