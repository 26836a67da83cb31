// CWFStep<Owner>: the view of one step of the workflow a handler describes. Every property
// is read from the hub step on each call; parameter writes go straight into its bag.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "../core/FuncTrace.h"
#include "WFUtil.h"

template <class Owner>
class CWFHandler;

template <class Owner>
class CWFStep : public ATL::IDispatchImpl<IWFStep, &IID_IWFStep, &LIBID_Tavrelix, 9, 0>,
                public CErrorInfoImpl<&CLSID_WFHandler, &IID_IWFStep>,
                public ATL::CComTearOffObjectBase<CWFHandler<Owner>, ATL::CComMultiThreadModel>,
                public CWFUtil {
 public:
  CWFStep() { TAV_RECORD(morlisk::kInformation, "CWFStep.CWFStep Return ", 0); }
  ~CWFStep() { TAV_RECORD(morlisk::kInformation, "CWFStep.~CWFStep Return ", 0); }

  BEGIN_COM_MAP(CWFStep)
  COM_INTERFACE_ENTRY(IWFStep)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_WFHandler, &IID_IWFStep>::Error;

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(this->GetControllingUnknown(), &m_pFTM); }
  void FinalRelease() {
    m_step.clear();
    m_creator.clear();
    if (m_pFTM) m_pFTM->Release();
    m_pFTM = nullptr;
  }
  void Attach(DM::IP<DM::IDMWFStep> step, DM::IP<DM::IDMDLMManager> creator) {
    m_step = std::move(step);
    m_creator = std::move(creator);
  }

  STDMETHOD(get_Name)(BSTR* Name) override {
    TAV_TRACE("WFStep.get_Name", "Name=0x%x", Name);
    DM::IP<DM::IDMComponent> component;
    DM::IP<DM::IDMResources> resources;
    HRESULT hr = m_step->GetComponent(&component);
    if (SUCCEEDED(hr) && !component) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = component->GetResources(&resources);
    if (SUCCEEDED(hr)) hr = GetResourceText(Unknown(), resources, "title", Name);
    else if (Name) *Name = nullptr;
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_UniqueID)(LONG* ID) override {
    TAV_TRACE("WFStep.get_UniqueID", "ID=0x%x", ID);
    if (!ID) TAV_RETURN(E_POINTER);
    LONG id = -1;
    HRESULT hr = m_step->GetIDs(0, &id, 0);
    *ID = id;
    TAV_RETURN(hr);
  }

  // No step component carries icon bitmaps here: the resources' failure is passed on.
  STDMETHOD(get_Image)(IUnknown** StreamedImage) override {
    TAV_TRACE("WFStep.get_Image", "StreamedImage=0x%x", StreamedImage);
    if (!StreamedImage) TAV_RETURN(E_POINTER);
    *StreamedImage = nullptr;
    DM::IP<DM::IDMComponent> component;
    DM::IP<DM::IDMResources> resources;
    HBITMAP colour = nullptr;
    HRESULT hr = m_step->GetComponent(&component);
    if (SUCCEEDED(hr) && !component) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = component->GetResources(&resources);
    if (SUCCEEDED(hr) && !resources) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = resources->GetBitmap("icon", &colour);
    if (SUCCEEDED(hr)) hr = E_NOTIMPL;  // bitmaps to streams need the platform's bitmaps
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_State)(WFEXEC_STATE* State) override {
    TAV_TRACE("WFStep.State", "State=0x%x", State);
    if (!State) TAV_RETURN(E_POINTER);
    *State = WFES_INACTIVE;
    LONG state = 0;
    HRESULT hr = m_step->GetState(&state);
    if (SUCCEEDED(hr)) *State = CWFHandler<Owner>::StepState(state);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Parameters)(SAFEARRAY** Parameters) override {
    TAV_TRACE("WFStep.get_Parameters", "Parameters=0x%x", Parameters);
    DM::IP<DM::IParams> bag;
    HRESULT hr = Parameters ? m_step->GetParams(&bag) : E_POINTER;
    if (SUCCEEDED(hr)) hr = ParamsToArray(static_cast<IWFStep*>(this), bag, Parameters);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Parameter)(BSTR Name, VARIANT* Value) override {
    TAV_TRACE("WFStep.get_Parameter", "Name=%ws, Value=0x%x", Name, Value);
    HRESULT hr = (!Name || !*Name) ? E_INVALIDARG : !Value ? E_POINTER : S_OK;
    DM::IP<DM::IParams> bag;
    if (SUCCEEDED(hr)) hr = m_step->GetParams(&bag);
    if (SUCCEEDED(hr)) hr = ReadParam(bag, Name, Value);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(put_Parameter)(BSTR Name, VARIANT Value) override {
    TAV_TRACE("WFStep.put_Parameter", "Name=%ws, Value=%i", Name, Value.vt);
    HRESULT hr = (!Name || !*Name) ? E_INVALIDARG : S_OK;
    DM::IP<DM::IParams> bag;
    if (SUCCEEDED(hr)) hr = m_step->GetParams(&bag);
    if (SUCCEEDED(hr)) hr = WriteParam(bag, Name, Value, m_creator);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_ClassID)(BSTR* StepCLSID) override {
    TAV_TRACE("WFStep.get_ClassID", "StepCLSID=0x%x", StepCLSID);
    if (!StepCLSID) TAV_RETURN(E_POINTER);
    DM::IP<DM::IDMComponent> component;
    GUID clsid = GUID_NULL;
    HRESULT hr = m_step->GetComponent(&component);
    if (SUCCEEDED(hr)) hr = ComponentClass(component, true, &clsid);
    if (SUCCEEDED(hr)) hr = ClassText(clsid, StepCLSID);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

 private:
  IUnknown* Unknown() { return static_cast<IWFStep*>(this); }

  DM::IP<DM::IDMWFStep> m_step;
  DM::IP<DM::IDMDLMManager> m_creator;
  IUnknown* m_pFTM = nullptr;
};
