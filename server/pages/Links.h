// The links of one direction, behind ILinks: a child of the engine made by every
// Engine.Links call. It holds the hub's link list and component service; every Item and
// enumeration reads the hub's registry afresh and wraps each link in a new Link.
#pragma once

#include "DMLinks.h"
#include "DMWorkflow.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"
#include "core/HubPtr.h"

class CEngine;

class CLinks : public ATL::IDispatchImpl<ILinks, &IID_ILinks, &LIBID_Tavrelix, 9, 0>,
               public CErrorInfoImpl<&CLSID_Links, &IID_ILinks>,
               public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel> {
 public:
  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CLinks)
  COM_INTERFACE_ENTRY(ILinks)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // The hub link type (1 input, 2 output); set once by the engine before it hands it out.
  void SetLinkType(LONG type) { m_type = type; }

  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override;
  STDMETHOD(get_Item)(LONG Index, ILink** Link) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;

 private:
  HRESULT Iterator(DM::IP<DM::IDMLinkIterator>& iterator);
  // The link object and interface identifier of the iterator's current link.
  HRESULT CurrentLink(DM::IDMLinkIterator* iterator, DM::IP<DM::IDMLink>& link, GUID& iid);
  HRESULT MakeLink(DM::IP<DM::IDMLink> link, const GUID& iid, LONG capabilities, ILink** out);

  LONG m_type = DM::kLinkInput;
  DM::IP<DM::IDMLinkList> m_list;
  DM::IP<DM::IDMDLMManager> m_manager;
  IUnknown* m_pFTM = nullptr;
};
