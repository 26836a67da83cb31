// One input or output link, behind ILink: a child of its Links collection holding the hub's
// link object, its interface identifier and capability bits. Name, description and icon
// are read from the link object on every call, in the engine's user-interface language.
#pragma once

#include "DMLinks.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"
#include "core/HubPtr.h"

class CLinks;

class CLink : public ATL::IDispatchImpl<ILink, &IID_ILink, &LIBID_Tavrelix, 9, 0>,
              public CErrorInfoImpl<&CLSID_Link, &IID_ILink>,
              public ATL::CComTearOffObjectBase<CLinks, ATL::CComMultiThreadModel> {
 public:
  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CLink)
  COM_INTERFACE_ENTRY(ILink)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // Filled once by the collection before it hands the link out.
  HRESULT Init(DM::IP<DM::IDMLink> link, const GUID& iid, LONG capabilities);

  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_IID)(BSTR* IID) override;
  STDMETHOD(get_Capa)(LONG* Capa) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(Image)(VARIANT_BOOL Large, IStream** StreamedImage) override;
  STDMETHOD(get_Description)(BSTR* Description) override;

 private:
  // The link's name or description in the engine's user-interface language.
  HRESULT Text(bool description, BSTR* text);

  DM::IP<DM::IDMLink> m_link;
  ATL::CComBSTR m_iid;
  LONG m_capabilities = 0;
  IUnknown* m_pFTM = nullptr;
};
