// ConverterProperty: one property node of a converter (or the root group of its
// properties), read and written in one settings collection. Holds no value of its own.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "../core/HubPtr.h"
#include "DMConverters.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CConverter;

class CConverterProperty : public ATL::IDispatchImpl<IConverterProperty, &IID_IConverterProperty, &LIBID_Tavrelix, 9, 0>,
                           public CErrorInfoImpl<&CLSID_ConverterProperty, &IID_IConverterProperty>,
                           public ATL::CComTearOffObjectBase<CConverter, ATL::CComMultiThreadModel> {
 public:
  CConverterProperty();
  ~CConverterProperty();

  BEGIN_COM_MAP(CConverterProperty)
  COM_INTERFACE_ENTRY(IConverterProperty)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_ConverterProperty, &IID_IConverterProperty>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  // A new property object of owner over node, in session sid.
  static HRESULT Create(CConverter* owner, const DM::IP<DM::IDMConverterProperty>& node, LONG sid,
                        IConverterProperty** property);

  // IConverterProperty
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Value)(VARIANT* Value) override;
  STDMETHOD(put_Value)(VARIANT Value) override;
  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_FullName)(BSTR* Name) override;
  STDMETHOD(get_DisplayName)(BSTR* Name) override;
  STDMETHOD(get_Type)(PROPERTYTYPE* Type) override;
  STDMETHOD(get_EnumValues)(IConverterEnumValues** EnumValues) override;
  STDMETHOD(get_Item)(VARIANT Index, IConverterProperty** Item) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Enabled)(VARIANT_BOOL* Enabled) override;
  STDMETHOD(get_Visible)(VARIANT_BOOL* Visible) override;
  STDMETHOD(get_Category)(PROPERTYCATEGORY* Category) override;

  virtual HRESULT get_Engine(IEngine** Engine);

 private:
  HRESULT Converter(CConverter** converter, IConverter** held);
  // Stores value (its VARIANT type fitting the current value's type code and the node's
  // kind) into current.
  static HRESULT Assign(DM::ICVVar* current, LONG type, LONG kind, const VARIANT& value);

  DM::IP<DM::IDMConverterProperty> m_node;
  IUnknown* m_pFTM = nullptr;
  LONG m_sessionID = 0;
};
