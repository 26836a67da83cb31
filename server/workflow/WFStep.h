// CWFStep<Owner>: the view of one step of the workflow a handler describes. Every property
// is read from the hub step on each call; parameter writes go straight into its bag.
#pragma once

#include "../core/FuncTrace.h"
#include "WFItem.h"

// Presents one hub step to clients as IWFStep by walking from the step to its component, and from
// there to the component's title, bitmaps or class. The id and the state are asked of the step
// itself. The class has no fields of its own: m_item and the helpers for text, parameters and
// class identifiers come through CWFItem, so m_item must be set before a property is used. Hub
// failures go back to the client as the HRESULT, and each property method opens with a trace and
// leaves through TAV_RETURN.
template <class Owner>
class CWFStep : public CWFItem<Owner, IWFStep, &IID_IWFStep, DM::IDMWFStep> {
 public:
  CWFStep() { TAV_RECORD(morlisk::kInformation, "CWFStep.CWFStep Return ", 0); }
  ~CWFStep() { TAV_RECORD(morlisk::kInformation, "CWFStep.~CWFStep Return ", 0); }

  STDMETHOD(get_Name)(BSTR* Name) override {
    TAV_TRACE("WFStep.get_Name", "Name=0x%x", Name);
    DM::IP<DM::IDMComponent> component;
    HRESULT hr = this->m_item->GetComponent(&component);
    if (SUCCEEDED(hr)) hr = this->ReadText(component, "title", Name);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_UniqueID)(LONG* ID) override {
    TAV_TRACE("WFStep.get_UniqueID", "ID=0x%x", ID);
    if (!ID) TAV_RETURN(E_POINTER);
    // The preset is what the client gets if the hub fails without writing an id, because *ID is
    // stored whatever hr says.
    LONG id = -1;
    HRESULT hr = this->m_item->GetIDs(0, &id, 0);
    *ID = id;
    TAV_RETURN(hr);
  }

  // The component's "icon" and "icon_mask" as one 32-bit bitmap file with alpha in a stream
  // (an IStream); the step deletes every bitmap the resources handed it.
  STDMETHOD(get_Image)(IStream** StreamedImage) override {
    TAV_TRACE("WFStep.Image", "StreamedImage=0x%x", StreamedImage);
    if (!StreamedImage) TAV_RETURN(E_POINTER);
    *StreamedImage = nullptr;
    DM::IP<DM::IDMComponent> component;
    DM::IP<DM::IDMResources> resources;
    HBITMAP colour = nullptr, mask = nullptr;
    HRESULT hr = this->m_item->GetComponent(&component);
    // A hub call can succeed and still hand back no object, so a null pointer is turned into a
    // failure before it is used.
    if (SUCCEEDED(hr) && !component) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = component->GetResources(&resources);
    if (SUCCEEDED(hr) && !resources) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = resources->GetBitmap("icon", &colour);
    if (SUCCEEDED(hr)) hr = resources->GetBitmap("icon_mask", &mask);
    IStream* stream = nullptr;
    if (SUCCEEDED(hr)) hr = CWFUtil::CreateAlphaBitmapStream(colour, mask, &stream);
    // This clean-up runs on every path. If "icon" was loaded but "icon_mask" failed, colour is
    // still deleted here.
    if (colour) DeleteObject(colour);
    if (mask) DeleteObject(mask);
    if (SUCCEEDED(hr)) *StreamedImage = stream;
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_State)(WFEXEC_STATE* State) override {
    TAV_TRACE("WFStep.State", "State=0x%x", State);
    if (!State) TAV_RETURN(E_POINTER);
    *State = WFES_INACTIVE;
    // The hub's number goes into a local and is translated by StepState, so a failed call leaves
    // the client with WFES_INACTIVE.
    LONG state = 0;
    HRESULT hr = this->m_item->GetState(&state);
    if (SUCCEEDED(hr)) *State = CWFHandler<Owner>::StepState(state);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Parameters)(SAFEARRAY** Parameters) override {
    TAV_TRACE("WFStep.get_Parameters", "Parameters=0x%x", Parameters);
    HRESULT hr = this->ReadParameters(Parameters);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Parameter)(BSTR Name, VARIANT* Value) override {
    TAV_TRACE("WFStep.get_Parameter", "Name=%ws, Value=0x%x", Name, Value);
    HRESULT hr = this->ReadParameter(Name, Value);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(put_Parameter)(BSTR Name, VARIANT Value) override {
    TAV_TRACE("WFStep.put_Parameter", "Name=%ws, Value=%i", Name, Value.vt);
    HRESULT hr = this->WriteParameter(Name, Value);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  // For a wrapping component, the class of the component it wraps.
  STDMETHOD(get_ClassID)(BSTR* StepCLSID) override {
    TAV_TRACE("WFStep.get_ClassID", "StepCLSID=0x%x", StepCLSID);
    if (!StepCLSID) TAV_RETURN(E_POINTER);
    DM::IP<DM::IDMComponent> component;
    GUID clsid = GUID_NULL;
    HRESULT hr = this->m_item->GetComponent(&component);
    // The true asks for unwrapping; ClassText then makes the new string that the caller has to
    // free.
    if (SUCCEEDED(hr)) hr = this->ComponentClass(component, true, &clsid);
    if (SUCCEEDED(hr)) hr = this->ClassText(clsid, StepCLSID);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
};
