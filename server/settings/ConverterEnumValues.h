// ConverterEnumValues: the allowed values of an enumerated converter property, over the
// property's value list (none for a property without one), in one settings collection.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "../core/HubPtr.h"
#include "DMConverters.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CConverter;

class CConverterEnumValues
    : public ATL::IDispatchImpl<IConverterEnumValues, &IID_IConverterEnumValues, &LIBID_Tavrelix, 9, 0>,
      public CErrorInfoImpl<&CLSID_ConverterEnumValues, &IID_IConverterEnumValues>,
      public ATL::CComTearOffObjectBase<CConverter, ATL::CComMultiThreadModel> {
 public:
  CConverterEnumValues();
  ~CConverterEnumValues();

  BEGIN_COM_MAP(CConverterEnumValues)
  COM_INTERFACE_ENTRY(IConverterEnumValues)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_ConverterEnumValues, &IID_IConverterEnumValues>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  static HRESULT Create(CConverter* owner, const DM::IP<DM::IDMConverterEnum>& list, LONG sid,
                        IConverterEnumValues** values);

  // IConverterEnumValues
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(VARIANT Index, IConverterEnumValue** Item) override;
  STDMETHOD(get_Count)(LONG* Count) override;

  virtual HRESULT get_Item(LONG Index, IConverterEnumValue** Item);
  virtual HRESULT get_Engine(IEngine** Engine);

 private:
  // The converter this collection belongs to (ask for IConverter), with a reference.
  HRESULT Converter(CConverter** converter, IConverter** held);

  DM::IP<DM::IDMConverterEnum> m_list;
  IUnknown* m_pFTM = nullptr;
  LONG m_sessionID = 0;
};
