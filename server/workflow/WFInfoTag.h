// CWFInfoTag<Owner>: the view of one information tag of a run (a message or a step's
// result) with the index of the step that raised it; it leads to that step and to the
// workflow object concerned through its handler's collections.
#pragma once

#include <atomic>

#include "../core/FuncTrace.h"
#include "WFItem.h"

template <class Owner>
class CWFInfoTag : public CWFItem<Owner, IWFInfoTag, &IID_IWFInfoTag, DM::IDMObject> {
 public:
  CWFInfoTag() { TAV_RECORD(morlisk::kInformation, "CWFInfoTag.CWFInfoTag Return ", 0); }
  ~CWFInfoTag() { TAV_RECORD(morlisk::kInformation, "CWFInfoTag.~CWFInfoTag Return ", 0); }

  // The hub tag, the step that raised it and the tag's number.
  void Attach(DM::IP<DM::IDMObject> tag, LONG stepIndex, LONG uniqueID) {
    this->m_item = std::move(tag);
    m_stepIndex = stepIndex;
    m_uniqueID = uniqueID;
  }

  // The number of a hub tag: one per tag object of the process, given when a tag is first
  // seen and kept by the tag itself, so every view of the same tag reports the same number.
  static LONG NumberOf(DM::IDMObject* tag) {
    static std::atomic<LONG> next{1};
    DM::IP<DM::IParams> params;
    LONG number = 0;
    if (!tag || FAILED(tag->GetParams(&params)) || !params) return next.fetch_add(1);
    if (SUCCEEDED(params->GetParam(kNumberName, &number)) && number > 0) return number;
    number = next.fetch_add(1);
    if (FAILED(params->AddParam(kNumberName, number))) params->GetParam(kNumberName, &number);  // set meanwhile
    return number;
  }

  STDMETHOD(get_InfoText)(BSTR* Text) override {
    TAV_TRACE("WFInfoTag.get_InfoText", "Text=0x%x", Text);
    TAV_RETURN(this->ReadText(this->m_item, "explanation", Text));
  }
  STDMETHOD(get_InfoToken)(BSTR* Token) override {
    TAV_TRACE("WFInfoTag.get_InfoToken", "Token=0x%x", Token);
    TAV_RETURN(this->ReadText(this->m_item, "title", Token));
  }

  STDMETHOD(get_Code)(LONG* Code) override {
    TAV_TRACE("WFInfoTag.get_Code", "Code=0x%x", Code);
    if (!Code) TAV_RETURN(E_POINTER);
    DM::IP<DM::IParams> params;
    HRESULT hr = this->m_item->GetParams(&params);
    if (SUCCEEDED(hr) && !params) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = params->GetParam("prochr", Code);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Severity)(WFSEVERITY* Severity) override {
    TAV_TRACE("WFInfoTag.get_Severity", "Severity=0x%x", Severity);
    if (!Severity) TAV_RETURN(E_POINTER);
    DM::IP<DM::IParams> params;
    LONG priority = 32;
    HRESULT hr = this->m_item->GetParams(&params);
    if (SUCCEEDED(hr) && params) params->GetParam("PR_PRI", &priority);
    *Severity = SeverityOf(priority);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_UniqueID)(LONG* ID) override {
    TAV_TRACE("WFInfoTag.get_UniqueID", "ID=0x%x", ID);
    if (!ID) TAV_RETURN(E_POINTER);
    *ID = m_uniqueID;
    TAV_RETURN(S_OK);
  }

  STDMETHOD(get_WFObject)(IWFObject** WFObject) override {
    TAV_TRACE("WFInfoTag.get_WFObject", "WFObject=0x%x", WFObject);
    LONG id = -1;
    HRESULT hr = this->m_item->GetObjectID(&id);
    ATL::CComPtr<IWFObjects> objects;
    if (SUCCEEDED(hr)) hr = this->Unknown()->QueryInterface(IID_IWFObjects, reinterpret_cast<void**>(&objects));
    if (SUCCEEDED(hr)) hr = objects->ItemByUniqueID(id, WFObject);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_WFStep)(IWFStep** WFStep) override {
    TAV_TRACE("WFInfoTag.get_WFStep", "WFStep=0x%x", WFStep);
    ATL::CComPtr<IWFSteps> steps;
    HRESULT hr = this->Unknown()->QueryInterface(IID_IWFSteps, reinterpret_cast<void**>(&steps));
    if (SUCCEEDED(hr)) hr = steps->get_Item(m_stepIndex, WFStep);
    TAV_RETURN(hr);
  }

  // 16 is a warning, 64 an information, everything else an error.
  static WFSEVERITY SeverityOf(LONG priority) {
    return priority == 16 ? WFS_WARNING : priority == 64 ? WFS_INFO : WFS_ERROR;
  }

 private:
  static constexpr const char* kNumberName = "tavrtagid";

  LONG m_stepIndex = -1;
  LONG m_uniqueID = 0;
};
