// CWFObject<Owner>: the view of one object of the workflow a handler describes (an input
// file, a file page, the document's pages, an output file), read from the hub object on
// each call.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "../core/FuncTrace.h"
#include "WFUtil.h"

template <class Owner>
class CWFHandler;

template <class Owner>
class CWFObject : public ATL::IDispatchImpl<IWFObject, &IID_IWFObject, &LIBID_Tavrelix, 9, 0>,
                  public CErrorInfoImpl<&CLSID_WFHandler, &IID_IWFObject>,
                  public ATL::CComTearOffObjectBase<CWFHandler<Owner>, ATL::CComMultiThreadModel>,
                  public CWFUtil {
 public:
  CWFObject() { TAV_RECORD(morlisk::kInformation, "CWFObject.CWFObject Return ", 0); }
  ~CWFObject() { TAV_RECORD(morlisk::kInformation, "CWFObject.~CWFObject Return ", 0); }

  BEGIN_COM_MAP(CWFObject)
  COM_INTERFACE_ENTRY(IWFObject)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_WFHandler, &IID_IWFObject>::Error;

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(this->GetControllingUnknown(), &m_pFTM); }
  void FinalRelease() {
    m_object.clear();
    m_creator.clear();
    if (m_pFTM) m_pFTM->Release();
    m_pFTM = nullptr;
  }
  void Attach(DM::IP<DM::IDMWFObject> object, DM::IP<DM::IDMDLMManager> creator) {
    m_object = std::move(object);
    m_creator = std::move(creator);
  }

  STDMETHOD(get_Name)(BSTR* Name) override {
    TAV_TRACE("WFObject.get_Name", "Name=0x%x", Name);
    DM::IP<DM::IDMComponent> component;
    DM::IP<DM::IDMResources> resources;
    HRESULT hr = Component(component);
    if (SUCCEEDED(hr)) hr = component->GetResources(&resources);
    if (SUCCEEDED(hr)) hr = GetResourceText(static_cast<IWFObject*>(this), resources, "title", Name);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_UniqueID)(LONG* ID) override {
    TAV_TRACE("WFObject.get_UniqueID", "ID=0x%x", ID);
    if (!ID) TAV_RETURN(E_POINTER);
    LONG id = -1;
    HRESULT hr = m_object->GetIDs(0, &id, 0);
    *ID = id;
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Hidden)(VARIANT_BOOL* Hidden) override {
    TAV_TRACE("WFObject.get_Hidden", "Hidden=0x%x", Hidden);
    if (!Hidden) TAV_RETURN(E_POINTER);
    LONG flags = 0;
    HRESULT hr = m_object->GetFlags(&flags);
    *Hidden = (flags & 2) ? VARIANT_TRUE : VARIANT_FALSE;
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Parameters)(SAFEARRAY** Parameters) override {
    TAV_TRACE("WFObject.get_Parameters", "Parameters=0x%x", Parameters);
    DM::IP<DM::IParams> bag;
    HRESULT hr = Parameters ? m_object->GetParams(&bag) : E_POINTER;
    if (SUCCEEDED(hr)) hr = ParamsToArray(static_cast<IWFObject*>(this), bag, Parameters);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Parameter)(BSTR Name, VARIANT* Value) override {
    TAV_TRACE("WFObject.get_Parameter", "Name=%ws, Value=0x%x", Name, Value);
    HRESULT hr = (!Name || !*Name) ? E_INVALIDARG : !Value ? E_POINTER : S_OK;
    DM::IP<DM::IParams> bag;
    if (SUCCEEDED(hr)) hr = m_object->GetParams(&bag);
    if (SUCCEEDED(hr)) hr = ReadParam(bag, Name, Value);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(put_Parameter)(BSTR Name, VARIANT Value) override {
    TAV_TRACE("WFObject.put_Parameter", "Name=%ws, Value=%i", Name, Value.vt);
    HRESULT hr = (!Name || !*Name) ? E_INVALIDARG : S_OK;
    DM::IP<DM::IParams> bag;
    if (SUCCEEDED(hr)) hr = m_object->GetParams(&bag);
    if (SUCCEEDED(hr)) hr = WriteParam(bag, Name, Value, m_creator);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_ClassID)(BSTR* ObjectCLSID) override {
    TAV_TRACE("WFObject.get_ClassID", "ObjectCLSID=0x%x", ObjectCLSID);
    if (!ObjectCLSID) TAV_RETURN(E_POINTER);
    DM::IP<DM::IDMComponent> component;
    GUID clsid = GUID_NULL;
    HRESULT hr = Component(component);
    if (SUCCEEDED(hr)) hr = ComponentClass(component, false, &clsid);
    if (SUCCEEDED(hr)) hr = ClassText(clsid, ObjectCLSID);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

 private:
  HRESULT Component(DM::IP<DM::IDMComponent>& component) {
    DM::IP<IUnknown> held;
    HRESULT hr = m_object->GetComponent(&held);
    if (SUCCEEDED(hr)) {
      component = held.get() ? held.get() : held.raw();
      if (!component) hr = E_NOINTERFACE;
    }
    return hr;
  }

  DM::IP<DM::IDMWFObject> m_object;
  DM::IP<DM::IDMDLMManager> m_creator;
  IUnknown* m_pFTM = nullptr;
};
