// CWFObject<Owner>: the view of one object of the workflow a handler describes (an input
// file, a file page, the document's pages, an output file), read from the hub object on
// each call.
#pragma once

#include "../core/FuncTrace.h"
#include "WFItem.h"

// Serves the IWFObject properties from the hub item that Attach stored in the base class, so
// Attach must run before a property is read. The id and the flags come straight from that item.
// The name and the class id take a further step through the item's component, which Component
// fetches anew for each call. Parameters go through the bag helpers of the base, which also check
// their arguments.
template <class Owner>
class CWFObject : public CWFItem<Owner, IWFObject, &IID_IWFObject, DM::IDMWFObject> {
 public:
  CWFObject() { TAV_RECORD(morlisk::kInformation, "CWFObject.CWFObject Return ", 0); }
  ~CWFObject() { TAV_RECORD(morlisk::kInformation, "CWFObject.~CWFObject Return ", 0); }

  STDMETHOD(get_Name)(BSTR* Name) override {
    TAV_TRACE("WFObject.get_Name", "Name=0x%x", Name);
    DM::IP<DM::IDMComponent> component;
    HRESULT hr = Component(component);
    if (SUCCEEDED(hr)) hr = this->ReadText(component, "title", Name);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_UniqueID)(LONG* ID) override {
    TAV_TRACE("WFObject.get_UniqueID", "ID=0x%x", ID);
    if (!ID) TAV_RETURN(E_POINTER);
    // The id is stored whatever GetIDs returns, so a failure that writes nothing gives the caller
    // -1.
    LONG id = -1;
    HRESULT hr = this->m_item->GetIDs(0, &id, 0);
    *ID = id;
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Hidden)(VARIANT_BOOL* Hidden) override {
    TAV_TRACE("WFObject.get_Hidden", "Hidden=0x%x", Hidden);
    if (!Hidden) TAV_RETURN(E_POINTER);
    LONG flags = 0;
    HRESULT hr = this->m_item->GetFlags(&flags);
    *Hidden = (flags & 2) ? VARIANT_TRUE : VARIANT_FALSE;
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Parameters)(SAFEARRAY** Parameters) override {
    TAV_TRACE("WFObject.get_Parameters", "Parameters=0x%x", Parameters);
    HRESULT hr = this->ReadParameters(Parameters);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Parameter)(BSTR Name, VARIANT* Value) override {
    TAV_TRACE("WFObject.get_Parameter", "Name=%ws, Value=0x%x", Name, Value);
    HRESULT hr = this->ReadParameter(Name, Value);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(put_Parameter)(BSTR Name, VARIANT Value) override {
    TAV_TRACE("WFObject.put_Parameter", "Name=%ws, Value=%i", Name, Value.vt);
    // A null or empty name ends in E_INVALIDARG before the bag is fetched. The write also needs
    // the creator service passed to Attach.
    HRESULT hr = this->WriteParameter(Name, Value);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_ClassID)(BSTR* ObjectCLSID) override {
    TAV_TRACE("WFObject.get_ClassID", "ObjectCLSID=0x%x", ObjectCLSID);
    if (!ObjectCLSID) TAV_RETURN(E_POINTER);
    DM::IP<DM::IDMComponent> component;
    GUID clsid = GUID_NULL;
    HRESULT hr = Component(component);
    if (SUCCEEDED(hr)) hr = this->ComponentClass(component, false, &clsid);
    if (SUCCEEDED(hr)) hr = this->ClassText(clsid, ObjectCLSID);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

 private:
  HRESULT Component(DM::IP<DM::IDMComponent>& component) {
    DM::IP<IUnknown> held;
    HRESULT hr = this->m_item->GetComponent(&held);
    if (SUCCEEDED(hr)) {
      // A successful GetComponent is not enough: if no IDMComponent comes out of it, the result is
      // E_NOINTERFACE, so callers may use the component after any success.
      component = held.get() ? held.get() : held.raw();
      if (!component) hr = E_NOINTERFACE;
    }
    return hr;
  }
};
