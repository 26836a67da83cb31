// ConverterEnumValue: one allowed value of an enumerated converter property, by its index
// in the property's value list, read in one settings collection.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "../core/HubPtr.h"
#include "DMConverters.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CConverter;

class CConverterEnumValue : public ATL::IDispatchImpl<IConverterEnumValue, &IID_IConverterEnumValue, &LIBID_Tavrelix, 9, 0>,
                            public CErrorInfoImpl<&CLSID_ConverterEnumValue, &IID_IConverterEnumValue>,
                            public ATL::CComTearOffObjectBase<CConverter, ATL::CComMultiThreadModel> {
 public:
  CConverterEnumValue();
  ~CConverterEnumValue();

  BEGIN_COM_MAP(CConverterEnumValue)
  COM_INTERFACE_ENTRY(IConverterEnumValue)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_ConverterEnumValue, &IID_IConverterEnumValue>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  // A new value object of owner for the entry at index of list, in session sid.
  static HRESULT Create(CConverter* owner, LONG index, const DM::IP<DM::IDMConverterEnum>& list, LONG sid,
                        IConverterEnumValue** value);

  // IConverterEnumValue
  STDMETHOD(get_Value)(LONG* Value) override;
  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_DisplayName)(BSTR* Name) override;
  STDMETHOD(get_Enabled)(VARIANT_BOOL* Enabled) override;

  virtual HRESULT get_Engine(IEngine** Engine);
  // The entry's number, name and enabled flag (each may be null), with its display name
  // when localized.
  HRESULT GetValue(LONG* Value, BSTR* Name, VARIANT_BOOL* Enabled, bool Localized);

 private:
  LONG m_index = -1;
  DM::IP<DM::IDMConverterEnum> m_list;
  IUnknown* m_pFTM = nullptr;
  LONG m_sessionID = 0;
};
