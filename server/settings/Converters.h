// Converters: the engine's collection of output converters over the hub's converter
// manager, which it makes when it is built and keeps for its life. Lists the manager's
// converters anew on every call, resets, loads and saves every converter's settings of the
// engine's collection, copies a converter under a new name and removes such copies,
// firing ConverterAdded and ConverterRemoved.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "../core/ExtendedConnectionPoint.h"
#include "../core/HubPtr.h"
#include "../core/MarshalledConnectionPoint.h"
#include "DMConverters.h"
#include "Tavrelix.h"
#include "TavrelixProxies.h"
#include "atl/atl.h"

class CEngine;

class CConverters : public ATL::IDispatchImpl<IConverters, &IID_IConverters, &LIBID_Tavrelix, 9, 0>,
                    public CErrorInfoImpl<&CLSID_Converters, &IID_IConverters>,
                    public _IPrivateConverters,
                    public ATL::IConnectionPointContainerImpl<CConverters>,
                    public CProxyIConvertersEvents<CConverters>,
                    public CProxyDConvertersEvents<CConverters>,
                    public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel> {
 public:
  CConverters();
  ~CConverters();

  BEGIN_COM_MAP(CConverters)
  COM_INTERFACE_ENTRY(IConverters)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(_IPrivateConverters)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  BEGIN_CONNECTION_POINT_MAP(CConverters)
  CONNECTION_POINT_ENTRY(IID_IConvertersEvents)
  CONNECTION_POINT_ENTRY(DIID_DConvertersEvents)
  END_CONNECTION_POINT_MAP()

  using CErrorInfoImpl<&CLSID_Converters, &IID_IConverters>::Error;

  HRESULT FinalConstruct();
  void FinalRelease();

  // IConverters
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(VARIANT Index, IConverter** Item) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(SetDefaults)() override;
  STDMETHOD(LoadSettings)(BSTR FileName) override;
  STDMETHOD(SaveSettings)(BSTR FileName) override;
  STDMETHOD(RemoveClonedConverter)(VARIANT Item) override;
  STDMETHOD(CloneConverter)(IConverter* Source, BSTR Name, IConverter** Result) override;

  // _IPrivateConverters
  STDMETHOD(get_CONVMGRPtr)(IUnknown** ppUnk) override;
  STDMETHOD(put_UILang)(LONG Lang) override;

 private:
  HRESULT MakeManager();
  // The converter of the node at index of the manager's list.
  HRESULT NodeAt(LONG index, DM::IP<DM::IDMConverter>* node);

  DM::IP<DM::IDMConverterManager> m_manager;
  IUnknown* m_pFTM = nullptr;
  LONG m_sessionID = 0;
};
