// One item of a user-dictionary section: a copy of its text and attribute, made when the
// object was; it does not follow later changes of the dictionary.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CUDItems;

class CUDItem : public ATL::IDispatchImpl<IUDItem, &IID_IUDItem, &LIBID_Tavrelix, 9, 0>,
                public CErrorInfoImpl<&CLSID_UDItem, &IID_IUDItem>,
                public ATL::CComTearOffObjectBase<CUDItems, ATL::CComMultiThreadModel> {
 public:
  CUDItem();
  ~CUDItem();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CUDItem)
  COM_INTERFACE_ENTRY(IUDItem)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();
  // False when the copy of the text cannot be had.
  bool Init(const OLECHAR* text, ITEMATTRIBUTE attribute);

  STDMETHOD(get_Value)(BSTR* Value) override;
  STDMETHOD(get_Attribute)(ITEMATTRIBUTE* Attribute) override;

 private:
  ITEMATTRIBUTE m_attribute = WALITERAL;
  ATL::CComBSTR m_value;
  IUnknown* m_pFTM = nullptr;
};
