// CWFItem: what the workflow handler's children (steps, objects, information tags) share:
// a tear-off of the handler with a dual face I and the free-threaded marshaler, the hub
// item Hub it views, and for items with a parameter bag the bodies of reading and writing
// it. Every call reads the hub item afresh; nothing is cached.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "WFUtil.h"

template <class Owner>
class CWFHandler;

template <class Owner, class I, const IID* piid, class Hub>
class CWFItem : public ATL::IDispatchImpl<I, piid, &LIBID_Tavrelix, 9, 0>,
                public CErrorInfoImpl<&CLSID_WFHandler, piid>,
                public ATL::CComTearOffObjectBase<CWFHandler<Owner>, ATL::CComMultiThreadModel>,
                public CWFUtil {
 public:
  BEGIN_COM_MAP(CWFItem)
  COM_INTERFACE_ENTRY(I)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_WFHandler, piid>::Error;

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(this->GetControllingUnknown(), &m_pFTM); }
  void FinalRelease() {
    m_item.clear();
    m_creator.clear();
    if (m_pFTM) m_pFTM->Release();
    m_pFTM = nullptr;
  }
  // The hub item, and the service that makes the values parameter writes need.
  void Attach(DM::IP<Hub> item, DM::IP<DM::IDMDLMManager> creator) {
    m_item = std::move(item);
    m_creator = std::move(creator);
  }

 protected:
  IUnknown* Unknown() { return static_cast<I*>(this); }

  // Every parameter of the item's bag, one by name, one stored.
  HRESULT ReadParameters(SAFEARRAY** parameters) {
    DM::IP<DM::IParams> bag;
    HRESULT hr = parameters ? m_item->GetParams(&bag) : E_POINTER;
    return FAILED(hr) ? hr : ParamsToArray(static_cast<I*>(this), bag, parameters);
  }
  HRESULT ReadParameter(BSTR name, VARIANT* value) {
    HRESULT hr = (!name || !*name) ? E_INVALIDARG : !value ? E_POINTER : S_OK;
    DM::IP<DM::IParams> bag;
    if (SUCCEEDED(hr)) hr = m_item->GetParams(&bag);
    return FAILED(hr) ? hr : ReadParam(bag, name, value);
  }
  HRESULT WriteParameter(BSTR name, const VARIANT& value) {
    HRESULT hr = (!name || !*name) ? E_INVALIDARG : S_OK;
    DM::IP<DM::IParams> bag;
    if (SUCCEEDED(hr)) hr = m_item->GetParams(&bag);
    return FAILED(hr) ? hr : WriteParam(bag, name, value, m_creator);
  }
  // A text ("title", "explanation") of a component's or a tag's resources.
  template <class Source>
  HRESULT ReadText(Source& source, const char* name, BSTR* text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    DM::IP<DM::IDMResources> resources;
    HRESULT hr = source ? source->GetResources(&resources) : E_FAIL;
    return FAILED(hr) ? hr : GetResourceText(Unknown(), resources, name, text);
  }

  DM::IP<Hub> m_item;
  DM::IP<DM::IDMDLMManager> m_creator;
  IUnknown* m_pFTM = nullptr;
};
