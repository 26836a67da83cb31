// CWFHandler<Owner>: the workflow handler of a document (a cached child of the document) or
// of the engine (a new child for each GetWFFileInfo and GetEmptyWFInfo). It keeps the
// temporary and workflow parameters, builds instant workflows in the hub's instant-workflow
// creator, finalises, loads, saves and runs them, answers what a run is doing, and turns the
// hub's workflow events into its COM events. One object carries seven faces: the handler,
// the description, the processing information, the progress, and the collections of the
// description's steps and objects and of the run's information tags.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "../core/ErrorInfoImpl.h"
#include "../core/FuncTrace.h"
#include "../core/HubEventHandler.h"
#include "Quenbase.h"
#include "TavrelixProxies.h"
#include "WFHandlerFaces.h"
#include "WFInfoTag.h"
#include "WFObject.h"
#include "WFOwnerTraits.h"
#include "WFParamSettingMap.h"
#include "WFStep.h"
#include "WFUtil.h"

template <class Owner>
class CWFHandler : public CWFEnumlessFace<IWFHandler, &IID_IWFHandler>,
                   public CWFEnumlessFace<IWFDescInfo, &IID_IWFDescInfo>,
                   public ATL::IDispatchImpl<IWFProcInfo, &IID_IWFProcInfo, &LIBID_Tavrelix, 9, 0>,
                   public ATL::IDispatchImpl<IWFProgress, &IID_IWFProgress, &LIBID_Tavrelix, 9, 0>,
                   public CWFObjectsFace<CWFHandler<Owner>>,
                   public CWFStepsFace<CWFHandler<Owner>>,
                   public CWFInfoTagsFace<CWFHandler<Owner>>,
                   public CErrorInfoImpl<&CLSID_WFHandler, &IID_IWFHandler>,
                   public ATL::IConnectionPointContainerImpl<CWFHandler<Owner>>,
                   public CProxyIWFHandlerEvents<CWFHandler<Owner>>,
                   public CProxyDWFHandlerEvents<CWFHandler<Owner>>,
                   public CProxyIWFProgressEvents<CWFHandler<Owner>>,
                   public CProxyIWFStepProgressEvents<CWFHandler<Owner>>,
                   public CProxyDWFProgressEvents<CWFHandler<Owner>>,
                   public ATL::CComTearOffObjectBase<Owner, ATL::CComMultiThreadModel>,
                   public CWFUtil {
  using Self = CWFHandler<Owner>;
  using Traits = CWFOwnerTraits<Owner>;

 public:
  CWFHandler() {
    TAV_TRACE("CWFHandler.CWFHandler", "");
    TAV_RECORD(morlisk::kInformation, "CWFHandler.CWFHandler Return ", 0);
  }
  ~CWFHandler() {
    TAV_TRACE("CWFHandler.~CWFHandler", "");
    if (m_pFTM) m_pFTM->Release();
    m_pFTM = nullptr;
    TAV_RECORD(morlisk::kInformation, "CWFHandler.~CWFHandler Return ", 0);
  }

  BEGIN_COM_MAP(CWFHandler)
  COM_INTERFACE_ENTRY(IWFHandler)
  COM_INTERFACE_ENTRY(IWFDescInfo)
  COM_INTERFACE_ENTRY(IWFProcInfo)
  COM_INTERFACE_ENTRY(IWFProgress)
  COM_INTERFACE_ENTRY(IWFObjects)
  COM_INTERFACE_ENTRY(IWFSteps)
  COM_INTERFACE_ENTRY(IWFInfoTags)
  COM_INTERFACE_ENTRY2(IDispatch, IWFHandler)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  BEGIN_CONNECTION_POINT_MAP(CWFHandler)
  CONNECTION_POINT_ENTRY(IID_IWFHandlerEvents)
  CONNECTION_POINT_ENTRY(DIID_DWFHandlerEvents)
  CONNECTION_POINT_ENTRY(IID_IWFProgressEvents)
  CONNECTION_POINT_ENTRY(IID_IWFStepProgressEvents)
  CONNECTION_POINT_ENTRY(DIID_DWFProgressEvents)
  END_CONNECTION_POINT_MAP()

  using CErrorInfoImpl<&CLSID_WFHandler, &IID_IWFHandler>::Error;

  // ---------------------------------------------------------------------------------------
  // Construction and release.

  HRESULT FinalConstruct() {
    TAV_TRACE("WFHandler.FinalConstruct", "");
    HRESULT hr = BuildComponents();
    if (FAILED(hr)) FinalRelease();  // leaves the members released for the destructor
    TAV_EXIT(hr);
  }

  void FinalRelease() {
    TAV_TRACE("WFHandler.FinalRelease", "");
    // A running workflow is paused and waited for (never on the run's own thread: the hub's
    // Wait answers at once there); nothing running answers 0x8004DD07, which is ignored.
    PauseWorkflow(VARIANT_TRUE);
    DropRunObjects();
    if (m_iWorkflow) m_iWorkflow->Close();
    if (m_iInstantWF) {
      m_iInstantWF->Clear();
      m_iInstantWF->Uninit();
    }
    if (m_iWFCreator) m_iWFCreator->Uninit();
    if (m_iHubEnv && m_bRegistered) CHubEventHandler<Self>::Unregister(m_iHubEnv.get(), kSinkName);
    m_bRegistered = false;
    m_iInstantWF.clear();
    m_iWFCreator.clear();
    m_iTempParams.clear();
    m_iDLMManager.clear();
    m_iWorkflow.clear();
    {
      Guard guard(*this);
      m_iHubDocument.clear();
      m_newPageIDs.clear();
    }
    if (m_iHubEnv && m_bOwnHub) m_iHubEnv->Uninit();
    m_iHubEnv.clear();
    if (m_pFTM) m_pFTM->Release();
    m_pFTM = nullptr;
    TAV_RECORD(morlisk::kInformation, "WFHandler.FinalRelease Return ");
  }

  // ---------------------------------------------------------------------------------------
  // IWFHandler: execution state, faces and options.

  STDMETHOD(get_Running)(VARIANT_BOOL* pValue) override {
    TAV_TRACE("WFHandler.get_Running", "pValue=0x%x", pValue);
    TAV_RETURN(Running(pValue));
  }

  STDMETHOD(get_WFDescInfo)(IWFDescInfo** piWFDescInfo) override {
    TAV_TRACE("WFHandler.get_WFDescInfo", "piWFDescInfo=0x%x", piWFDescInfo);
    TAV_RETURN(Face(IID_IWFDescInfo, piWFDescInfo));
  }
  STDMETHOD(get_WFProcInfo)(IWFProcInfo** piWFPInfo) override {
    TAV_TRACE("WFHandler.get_WFProcInfo", "piWFPInfo=0x%x", piWFPInfo);
    TAV_RETURN(Face(IID_IWFProcInfo, piWFPInfo));
  }
  STDMETHOD(get_WFProgress)(IWFProgress** ppWFProgress) override {
    TAV_TRACE("WFHandler.get_WFProgress", "ppWFProgress=0x%x", ppWFProgress);
    TAV_RETURN(Face(IID_IWFProgress, ppWFProgress));
  }

  STDMETHOD(put_WFHOption)(LONG option) override {
    TAV_TRACE("WFHandler.put_WFHOption", "option=%i", option);
    m_lWFHOption.store(static_cast<ULONG>(option));
    TAV_RETURN(S_OK);
  }
  STDMETHOD(get_WFHOption)(LONG* pOption) override {
    TAV_TRACE("WFHandler.get_WFHOption", "pOption=0x%x", pOption);
    if (!pOption) TAV_RETURN(E_POINTER);
    *pOption = static_cast<LONG>(m_lWFHOption.load());
    TAV_RETURN(S_OK);
  }

  STDMETHOD(put_WindowHandle)(LONG_PTR lHandle) override {
    TAV_TRACE("WFHandler.put_WindowHandle", "lHandle=0x%x", lHandle);
    m_hParentWnd.store(lHandle);
    TAV_RETURN(S_OK);
  }
  STDMETHOD(get_WindowHandle)(LONG_PTR* plHandle) override {
    TAV_TRACE("WFHandler.get_WindowHandle", "plHandle=0x%x", plHandle);
    if (!plHandle) TAV_RETURN(E_POINTER);
    *plHandle = m_hParentWnd.load();
    TAV_RETURN(S_OK);
  }

  // ---------------------------------------------------------------------------------------
  // IWFHandler: temporary and workflow parameters.

  STDMETHOD(SetTempParam)(BSTR Name, VARIANT Value, VARIANT_BOOL ForceUse) override {
    TAV_TRACE("WFHandler.SetTempParam", "strName=%ws, varValue=%i", Name, Value.vt);
    std::string name;
    DM::IP<DM::ICVVar> value;
    HRESULT hr = ParamName(Name, name);
    if (SUCCEEDED(hr)) hr = NewValue(value);
    if (SUCCEEDED(hr)) hr = VariantToCVVar(Value, value, m_iDLMManager);
    if (SUCCEEDED(hr) && ForceUse) hr = value->SetFlags(0x80, 0);
    if (SUCCEEDED(hr)) hr = m_iTempParams ? m_iTempParams->SetValue(name.c_str(), value.get()) : E_FAIL;
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(GetTempParam)(BSTR Name, VARIANT* Value) override {
    TAV_TRACE("WFHandler.GetTempParam", "strName=%ws, varValue=0x%x", Name, Value);
    std::string name;
    DM::IP<DM::ICVVar> value;
    HRESULT hr = ParamName(Name, name);
    if (SUCCEEDED(hr)) hr = m_iTempParams ? m_iTempParams->GetValue(name.c_str(), &value) : E_FAIL;
    if (SUCCEEDED(hr)) hr = CVVarToVariant(value, Value, nullptr);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(ClearTempParams)() override {
    TAV_TRACE("WFHandler.ClearTempParams", "");
    if (m_iTempParams) m_iTempParams->Clear();
    TAV_EXIT(S_OK);
  }

  STDMETHOD(SetWFParam)(BSTR Name, VARIANT Value) override {
    TAV_TRACE("WFHandler.SetWFParam", "strName=%ws, varValue=%i", Name, Value.vt);
    std::string name;
    HRESULT hr = ParamName(Name, name);
    DM::IP<DM::IDMWFDescription> description = Description();
    if (SUCCEEDED(hr) && !description) hr = HRESULT{WORKFLOW_INVALID_ERR};
    if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
    DM::IP<DM::ICVVar> value;
    if (SUCCEEDED(hr)) hr = NewValue(value);
    if (SUCCEEDED(hr)) hr = VariantToCVVar(Value, value, m_iDLMManager);
    if (SUCCEEDED(hr)) hr = SetStepParam(description, name.c_str(), value);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(GetWFParam)(BSTR Name, VARIANT* pValue) override {
    TAV_TRACE("WFHandler.GetWFParam", "strName=%ws, varValue=0x%x", Name, pValue);
    TAV_RETURN(ReadWFParam(Name, pValue));
  }

  // ---------------------------------------------------------------------------------------
  // IWFHandler: instant workflow creation.

  STDMETHOD(CreateWF)(LONG WFType, BSTR InLinkTypeIID, BSTR OutLinkTypeIID) override {
    TAV_TRACE("WFHandler.CreateWF", "lWFType=0x%x, strInLinkType=%ws, strOutLinkType=%ws", WFType, InLinkTypeIID,
              OutLinkTypeIID);
    HRESULT hr = S_OK;
    if (!(WFType & 0x10000000) && (WFType < 1 || WFType > 18)) hr = E_INVALIDARG;
    if (SUCCEEDED(hr) && !m_iInstantWF) hr = HRESULT{WORKFLOW_CREATION_ERR};
    if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
    // The previous instant workflow is discarded; the hub reports it ("newiwf" 0) and the
    // handler drops its description on that report.
    if (SUCCEEDED(hr)) hr = m_iInstantWF->Create(0, &GUID_NULL, &GUID_NULL);
    if (SUCCEEDED(hr)) hr = m_iInstantWF->Clear();
    if (SUCCEEDED(hr)) hr = m_iInstantWF->SetContext(m_iTempParams, HubDocument());
    GUID inLink = GUID_NULL, outLink = GUID_NULL;
    if (SUCCEEDED(hr) && InLinkTypeIID && *InLinkTypeIID) hr = CLSIDFromString(InLinkTypeIID, &inLink);
    if (SUCCEEDED(hr) && OutLinkTypeIID && *OutLinkTypeIID) hr = CLSIDFromString(OutLinkTypeIID, &outLink);
    if (SUCCEEDED(hr)) hr = FillTempParamsFromSettings();
    if (SUCCEEDED(hr)) hr = m_iInstantWF->Create(WFType, &inLink, &outLink);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(AddPagesByState)(LONG PageStateFlagSet, LONG PageStateFlagNotSet) override {
    TAV_TRACE("WFHandler.AddPagesByState", "lPageStateFlagSet=%i, lPageStateFlagNotSet=%i", PageStateFlagSet,
              PageStateFlagNotSet);
    HRESULT hr = m_iInstantWF ? S_OK : HRESULT{WORKFLOW_INVALID_ERR};
    DM::IP<DM::IDMDocument> document = HubDocument();
    if (SUCCEEDED(hr) && !document) hr = HRESULT{WORKFLOW_DOCUMENT_ERR};
    VARIANT_BOOL running = VARIANT_FALSE;
    if (SUCCEEDED(hr) && SUCCEEDED(Running(&running)) && running) hr = HRESULT{WORKFLOW_ACTIVE_ERR};
    LONG origin = 0;
    if (SUCCEEDED(hr)) hr = m_iWFCreator->GetOrigin(&origin, nullptr);
    if (SUCCEEDED(hr) && origin != DM::DM_WO_USERDEFINED &&
        SUCCEEDED(m_iInstantWF->AddPagesByState(document, PageStateFlagSet, PageStateFlagNotSet)))
      TAV_RETURN(S_OK);
    if (SUCCEEDED(hr)) hr = AddPagesToDescription(document, PageStateFlagSet, PageStateFlagNotSet);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(AddPageByIndex)(LONG PageIndex) override {
    TAV_TRACE("WFHandler.AddPageByIndex", "lPageIndex=%i", PageIndex);
    HRESULT hr = m_iInstantWF ? S_OK : HRESULT{WORKFLOW_INVALID_ERR};
    if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
    DM::IP<DM::IDMDocument> document = HubDocument();
    LONG origin = 0;
    if (SUCCEEDED(hr)) hr = m_iWFCreator->GetOrigin(&origin, nullptr);
    if (SUCCEEDED(hr) && origin == DM::DM_WO_USERDEFINED) {
      DM::IP<DM::IDMPages> pages;
      DM::IP<DM::IDMPage> page;
      if (!document) hr = HRESULT{WORKFLOW_DOCUMENT_ERR};
      if (SUCCEEDED(hr)) hr = document->GetPages(&pages);
      if (SUCCEEDED(hr) && !pages) hr = E_FAIL;
      if (SUCCEEDED(hr)) hr = pages->Item(PageIndex, &page);
      if (SUCCEEDED(hr)) hr = AddPageToDescription(page);
    } else if (SUCCEEDED(hr)) {
      hr = m_iInstantWF->AddPageByIndex(document, PageIndex);
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(AddWFInput)(VARIANT InputObj, VARIANT ImgPageList) override {
    TAV_TRACE("WFHandler.AddWFInput", "vInputObj=%i, vImgPageList=%i", InputObj.vt, ImgPageList.vt);
    HRESULT hr = m_iInstantWF ? S_OK : HRESULT{WORKFLOW_INVALID_ERR};
    const bool single = InputObj.vt == VT_BSTR;
    const bool list = InputObj.vt == (VT_ARRAY | VT_BSTR) && InputObj.parray && SafeArrayGetDim(InputObj.parray) == 1;
    if (SUCCEEDED(hr) && !single && !list) hr = E_INVALIDARG;
    if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
    DM::IP<DM::IDMWFDescription> description = Description();
    LONG type = 0;
    if (SUCCEEDED(hr)) hr = m_iInstantWF->GetType(&type);
    if (SUCCEEDED(hr)) {
      const bool direct = (type & 0x10000000) != 0;
      if (description || type == 1 || type == 10 || type == 15 || (direct && (type & kLoadImage))) {
        hr = AddInputObjects(InputObj, ImgPageList);
      } else if (type == 3 || (direct && (type & kLoadDocument))) {
        hr = single ? m_iInstantWF->SetDocumentFile(InputObj.bstrVal, 1) : E_INVALIDARG;
      } else {
        hr = HRESULT{WORKFLOW_INPUT_ERR};
      }
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(AddWFOutput)(BSTR FileName, BSTR ConverterName) override {
    TAV_TRACE("WFHandler.AddWFOutput", "strFileName=%i, strConvName=%i", FileName, ConverterName);
    HRESULT hr = (FileName && *FileName) ? S_OK : E_INVALIDARG;
    if (SUCCEEDED(hr) && !m_iInstantWF) hr = HRESULT{WORKFLOW_INVALID_ERR};
    if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
    LONG type = 0;
    if (SUCCEEDED(hr)) hr = m_iInstantWF->GetType(&type);
    if (SUCCEEDED(hr)) {
      const bool direct = (type & 0x10000000) != 0;
      const bool converter = ConverterName && *ConverterName;
      if (type == 4 || (direct && (type & kSaveDocument) && !(type & kExport))) {
        hr = converter ? E_INVALIDARG : m_iInstantWF->SetDocumentFile(FileName, 0);
      } else if (type == 7 || type == 9 || type == 10 || type == 11 || (direct && (type & kExport))) {
        hr = converter ? m_iInstantWF->AddOutputFile(u"*", FileName) : E_INVALIDARG;
        if (SUCCEEDED(hr)) hr = m_iInstantWF->SetConverter(ConverterName, -1);
      } else {
        hr = HRESULT{WORKFLOW_OUTPUT_ERR};
      }
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(FinalizeWF)(VARIANT_BOOL ApplyTempParams, IWFDescInfo** WFDescInfo) override {
    TAV_TRACE("WFHandler.FinalizeWF", "applyTempParams=%i, piWFDescInfo=0x%x", ApplyTempParams, WFDescInfo);
    TAV_RETURN(Finalize(ApplyTempParams, WFDescInfo));
  }

  STDMETHOD(LoadWF)(BSTR FileName, IWFDescInfo** WFDescInfo) override {
    TAV_TRACE("WFHandler.LoadWF", "wfFileName=%ws, piWFDescInfo=0x%x", FileName, WFDescInfo);
    TAV_RETURN(Load(FileName, WFDescInfo));
  }

  STDMETHOD(SaveWF)(BSTR FileName) override {
    TAV_TRACE("WFHandler.SaveWF", "wfFileName=%ws", FileName);
    HRESULT hr = (FileName && *FileName) ? S_OK : E_INVALIDARG;
    DM::IP<DM::IDMWFDescription> description = Description();
    if (SUCCEEDED(hr) && !description) hr = HRESULT{WORKFLOW_INVALID_ERR};
    if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
    LONG origin = 0;
    if (SUCCEEDED(hr)) hr = m_iWFCreator->GetOrigin(&origin, nullptr);
    if (SUCCEEDED(hr)) {
      DM::IP<IUnknown> object;
      if (origin == DM::DM_WO_USERDEFINED) {
        hr = m_iWorkflow->Save(FileName, description, &object, 1, true);
      } else if (origin == DM::DM_WO_INSTANT && m_iInstantWF) {
        DM::IP<DM::IDMWFDescription> saved;
        hr = m_iInstantWF->ExportDescription(description, &saved);
        if (SUCCEEDED(hr)) hr = m_iWorkflow->Save(FileName, saved, &object, 1, false);
        if (saved) saved->Close();
      } else {
        hr = HRESULT{WORKFLOW_INVALID_ERR};
      }
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(CreateNewWF)(IWFDescInfo** ppWFDescInfo) override {
    TAV_TRACE("WFHandler.CreateNewWF", "ppWFDescInfo=0x%x", ppWFDescInfo);
    if (!m_bOwnHub) TAV_RETURN(E_NOTIMPL);
    if (!ppWFDescInfo) TAV_RETURN(E_POINTER);
    *ppWFDescInfo = nullptr;
    DropRunObjects();
    DM::IDMWFDescription* raw = nullptr;
    HRESULT hr = m_iDLMManager->CreateInstance(DM::CLSID_DMWorkflow, IidOf<DM::IDMWFDescription>(),
                                               reinterpret_cast<void**>(&raw));
    DM::IP<DM::IDMWFDescription> description(raw);
    if (raw) raw->Release();
    if (SUCCEEDED(hr)) SetDescription(description);
    if (SUCCEEDED(hr)) hr = description->SetEnvironment(m_iHubEnv);
    if (SUCCEEDED(hr)) hr = Face(IID_IWFDescInfo, ppWFDescInfo);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  // ---------------------------------------------------------------------------------------
  // IWFHandler: execution control.

  STDMETHOD(StartWorkflow)(VARIANT_BOOL SyncMode, WFPROCMODE procMode, IWFProcInfo** WFProcInfo) override {
    TAV_TRACE("WFHandler.StartWorkflow", "bSyncMode=%i, eProcMode=%i, ppWFProcInfo=0x%x", SyncMode, procMode,
              WFProcInfo);
    HRESULT hr = Start(SyncMode, procMode, WFProcInfo);
    if (FAILED(hr)) {
      // A run that failed on an input file names it.
      std::u16string file = FailedFile();
      if (file.empty())
        TAV_FAILED(hr);
      else
        TAV_ERROR(": ", file.c_str(), " failed! HRESULT = ", hr);
    }
    TAV_RETURN(hr);
  }

  STDMETHOD(StopWorkflow)() override {
    TAV_TRACE("WFHandler.StopWorkflow", "");
    DM::IP<DM::IDMWFProcessor> processor = Processor();
    VARIANT_BOOL running = VARIANT_FALSE;
    HRESULT hr = Running(processor, &running);
    if (SUCCEEDED(hr) && !running) hr = HRESULT{WORKFLOW_INACTIVE_ERR};
    if (SUCCEEDED(hr)) hr = processor->Command(2);
    TAV_RETURN(hr);
  }

  STDMETHOD(PauseWorkflow)(VARIANT_BOOL SyncMode) override {
    TAV_TRACE("WFHandler.PauseWorkflow", "SyncMode=%i", SyncMode);
    DM::IP<DM::IDMWFProcessor> processor = Processor();
    VARIANT_BOOL running = VARIANT_FALSE;
    HRESULT hr = Running(processor, &running);
    if (SUCCEEDED(hr) && !running) hr = HRESULT{WORKFLOW_INACTIVE_ERR};
    if (SUCCEEDED(hr)) hr = processor->Command(1);
    if (SUCCEEDED(hr) && SyncMode == VARIANT_TRUE) hr = processor->Wait(0, INFINITE);
    TAV_RETURN(hr);
  }

  STDMETHOD(UIStepIntervention)(LONG StepIndex, UISTEP_IVMODE Mode) override {
    TAV_TRACE("WFHandler.UIStepIntervention", "lStepIndex=%i, eMode=%i", StepIndex, Mode);
    if (Mode < IVM_MPROC_THIS || Mode > IVM_SIZE) TAV_RETURN(E_INVALIDARG);
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
    VARIANT_BOOL running = VARIANT_FALSE;
    HRESULT hr = Running(&running);
    if (SUCCEEDED(hr) && !running) hr = HRESULT{WORKFLOW_INACTIVE_ERR};
    DM::IP<DM::IDMWFStep> step;
    LONG first = -1, last = -1;
    if (SUCCEEDED(hr)) hr = description->GetStep(StepIndex, &step);
    if (SUCCEEDED(hr)) hr = step->GetActivityRange(&first, &last);
    for (LONG i = first; SUCCEEDED(hr) && i >= 0 && i <= last; ++i) {
      DM::IP<DM::IDMWFActivity> activity;
      LONG state = 0;
      hr = description->GetActivity(i, &activity);
      if (SUCCEEDED(hr)) hr = activity->GetState(&state);
      if (SUCCEEDED(hr) && state == 5) TAV_RETURN(activity->Intervene(Mode));
    }
    TAV_RETURN(SUCCEEDED(hr) ? HRESULT{WORKFLOW_INTERACTIVE_ERR} : hr);
  }

  STDMETHOD(QueryStepSupport)(BSTR clsid, BSTR IID, VARIANT_BOOL* Supported) override {
    TAV_TRACE("WFHandler.QueryStepSupport", "clsid=%ws, IID=%ws, Supported=0x%x", clsid, IID, Supported);
    if (!clsid || !*clsid || !IID || !*IID) TAV_RETURN(E_INVALIDARG);
    if (!Supported) TAV_RETURN(E_POINTER);
    GUID component = GUID_NULL, stepClass = GUID_NULL;
    LONG number = -1;
    HRESULT hr = CLSIDFromString(clsid, &component);
    if (SUCCEEDED(hr)) hr = CLSIDFromString(IID, &stepClass);
    if (SUCCEEDED(hr)) hr = m_iDLMManager->QueryObject(component, stepClass, &number);
    *Supported = number != -1 ? VARIANT_TRUE : VARIANT_FALSE;
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(RemoveAllWFObjects)() override {
    TAV_TRACE("WFHandler.RemoveAllWFObjects", "");
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) TAV_RETURN(S_OK);
    VARIANT_BOOL running = VARIANT_FALSE;
    if (SUCCEEDED(Running(&running)) && running) TAV_RETURN(HRESULT{WORKFLOW_ACTIVE_ERR});
    DM::IP<DM::ICVVector> objects;
    LONG count = 0;
    HRESULT hr = description->GetObjects(&objects);
    if (SUCCEEDED(hr) && objects) hr = objects->Count(&count);
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
      DM::IP<DM::IDMWFObject> object;
      LONG id = -1;
      hr = VectorItem(objects, i, object);
      if (SUCCEEDED(hr)) hr = object->GetIDs(0, &id, 0);
      if (SUCCEEDED(hr)) hr = description->RemoveObject(id);
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  // ---------------------------------------------------------------------------------------
  // IWFDescInfo.

  STDMETHOD(get_FriendlyName)(BSTR* Name) override {
    TAV_TRACE("WFDescInfo.get_FriendlyName", "Name=0x%x", Name);
    if (!Name) TAV_RETURN(E_POINTER);
    *Name = nullptr;
    ATL::CComVariant value;
    HRESULT hr = ReadMetaData(kFriendlyName, &value);
    // Only a text is a name; a client may have stored another value under "fname".
    if (SUCCEEDED(hr) && value.vt != VT_BSTR) hr = DISP_E_TYPEMISMATCH;
    if (SUCCEEDED(hr)) {
      *Name = value.bstrVal;
      value.vt = VT_EMPTY;
    }
    TAV_RETURN(hr);
  }

  STDMETHOD(put_FriendlyName)(BSTR Name) override {
    TAV_TRACE("WFDescInfo.put_FriendlyName", "Name=%ws", Name);
    if (!Name || !*Name) TAV_RETURN(E_INVALIDARG);
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
    ATL::CComVariant value(Name);
    HRESULT hr = WriteMetaData(kFriendlyName, value);
    ATL::CComBSTR file;
    if (SUCCEEDED(hr)) hr = FileName(&file);
    // A workflow read from a file gets the new name in its file at once.
    if (SUCCEEDED(hr) && file.Length() > 0) hr = m_iWorkflow->Save(file, description, nullptr, 0, false);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_FileName)(BSTR* FileName) override {
    TAV_TRACE("WFDescInfo.get_FileName", "FileName=0x%x", FileName);
    TAV_RETURN(this->FileName(FileName));
  }

  STDMETHOD(get_Origin)(WFORIGIN* Origin) override {
    TAV_TRACE("WFDescInfo.get_Origin", "Origin=0x%x", Origin);
    TAV_RETURN(this->Origin(Origin));
  }

  STDMETHOD(get_StepCount)(LONG* Count) override {
    TAV_TRACE("WFDescInfo.get_StepCount", "Count=0x%x", Count);
    TAV_RETURN(StepCount(Count));
  }

  STDMETHOD(get_PageInWF)(LONG PageIndex, VARIANT_BOOL* InWF) override {
    TAV_TRACE("WFDescInfo.get_PageInWF", "PageIndex=%i, InWF=0x%x", PageIndex, InWF);
    TAV_RETURN(PageAtIndexCounted(&DM::IDMWFCreator::CountPageUses, PageIndex, InWF));
  }

  STDMETHOD(get_PageInWFByID)(LONG UniqueID, VARIANT_BOOL* InWF) override {
    TAV_TRACE("WFDescInfo.get_PageInWFByID", "UniqueID=%i, InWF=0x%x", UniqueID, InWF);
    TAV_RETURN(PageCounted(&DM::IDMWFCreator::CountPageUses, UniqueID, InWF));
  }

  STDMETHOD(get_BarcodeCompatible)(VARIANT_BOOL* Compatible) override {
    TAV_TRACE("WFDescInfo.get_BarcodeCompatible", "Compatible=0x%x", Compatible);
    if (!Compatible) TAV_RETURN(E_POINTER);
    *Compatible = VARIANT_FALSE;
    WFORIGIN origin = WO_UNKNOWN;
    HRESULT hr = Origin(&origin);
    if (SUCCEEDED(hr) && origin != WO_USERDEFINED) TAV_RETURN(S_OK);
    ATL::CComBSTR file;
    DM::IP<DM::IDMWFBarcode> barcode;
    if (SUCCEEDED(hr)) hr = BarcodeFace(file, barcode);
    bool compatible = false;
    if (SUCCEEDED(hr)) hr = barcode->IsCompatible(file, &compatible);
    if (SUCCEEDED(hr) && compatible) *Compatible = VARIANT_TRUE;
    TAV_RETURN(hr);
  }

  STDMETHOD(SetMetaData)(BSTR Name, VARIANT Value) override {
    TAV_TRACE("WFDescInfo.SetMetaData", "Name=%ws, Value=%i", Name, Value.vt);
    HRESULT hr = WriteMetaData(Narrow(Name), Value);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(GetMetaData)(BSTR Name, VARIANT* Value) override {
    TAV_TRACE("WFDescInfo.GetMetaData", "Name=%ws, Value=0x%x", Name, Value);
    HRESULT hr = ReadMetaData(Narrow(Name), Value);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(QueryWFParam)(BSTR Name, VARIANT* Value) override {
    TAV_TRACE("WFDescInfo.QueryWFParam", "Name=%i, pValue=0x%x", Name, Value);
    TAV_RETURN(ReadWFParam(Name, Value));
  }

  STDMETHOD(QueryStepInfo)(LONG StepIndex, VARIANT_BOOL* UserInteractive, BSTR* StepIID, WFSTEP_TYPE* StepID) override {
    TAV_TRACE("WFDescInfo.QueryStepInfo", "StepIndex=%i, UserInteractive=0x%x, StepIID=0x%x, StepID=0x%x", StepIndex,
              UserInteractive, StepIID, StepID);
    if (!UserInteractive || !StepIID || !StepID) TAV_RETURN(E_POINTER);
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
    DM::IP<DM::IDMWFStep> step;
    LONG first = 0, last = 0;
    HRESULT hr = description->GetStep(StepIndex, &step);
    if (SUCCEEDED(hr)) hr = step->GetActivityRange(&first, &last);
    LONG i = first;
    for (; SUCCEEDED(hr) && i <= last; ++i) {
      DM::IP<DM::IDMWFActivity> activity;
      LONG state = 0;
      hr = description->GetActivity(i, &activity);
      if (SUCCEEDED(hr)) hr = activity->GetState(&state);
      if (SUCCEEDED(hr) && state == 5) break;  // waits for the user
    }
    *UserInteractive = i <= last ? VARIANT_TRUE : VARIANT_FALSE;
    DM::IP<DM::IDMComponent> component;
    GUID clsid = GUID_NULL;
    if (SUCCEEDED(hr)) hr = step->GetComponent(&component);
    if (SUCCEEDED(hr)) hr = ComponentClass(component, true, &clsid);
    BSTR text = nullptr;
    if (SUCCEEDED(hr)) hr = ClassText(clsid, &text);
    if (SUCCEEDED(hr)) {
      *StepIID = text;
      *StepID = StepTypeFromCLSID(&clsid);
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(PrintBarcode)() override {
    TAV_TRACE("WFDescInfo.PrintBarcode", "");
    ATL::CComBSTR file;
    DM::IP<DM::IDMWFBarcode> barcode;
    HRESULT hr = UserDefinedBarcode(file, barcode);
    if (SUCCEEDED(hr)) hr = barcode->Print(file);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(SaveBarcode)(BSTR* FileName) override {
    TAV_TRACE("WFDescInfo.SaveBarcode", "FileName=0x%x", FileName);
    if (!FileName) TAV_RETURN(E_POINTER);
    ATL::CComBSTR file;
    DM::IP<DM::IDMWFBarcode> barcode;
    HRESULT hr = UserDefinedBarcode(file, barcode);
    OLECHAR buffer[kPathChars] = {};
    const UINT given = *FileName ? SysStringLen(*FileName) : 0;
    if (SUCCEEDED(hr) && given >= kPathChars) hr = E_INVALIDARG;  // a name that does not fit is refused, never cut
    if (SUCCEEDED(hr)) std::copy(*FileName, *FileName + given, buffer);
    if (SUCCEEDED(hr)) hr = barcode->Save(file, buffer, kPathChars);
    BSTR written = nullptr;
    if (SUCCEEDED(hr)) {
      written = SysAllocString(buffer);
      if (!written) hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
      SysFreeString(*FileName);
      *FileName = written;
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(QueryInfoTagsSeverity)(WFSEVERITY* WFISeverity) override {
    TAV_TRACE("WFDescInfo.QueryInfoTagsSeverity", "WFISeverity=0x%x", WFISeverity);
    if (!WFISeverity) TAV_RETURN(E_POINTER);
    *WFISeverity = WFS_UNKNOWN;
    // The highest class that holds a tag.
    static constexpr std::pair<LONG, WFSEVERITY> kClasses[] = {
        {DM::DM_TAG_ERROR, WFS_ERROR}, {DM::DM_TAG_WARNING, WFS_WARNING}, {DM::DM_TAG_INFO, WFS_INFO}};
    HRESULT hr = S_OK;
    for (const auto& [mask, severity] : kClasses) {
      LONG count = 0;
      hr = m_iWFCreator->CountInfoTags(mask, &count);
      if (FAILED(hr)) break;
      if (count) {
        *WFISeverity = severity;
        break;
      }
    }
    TAV_RETURN(hr);
  }

  STDMETHOD(get_WFSteps)(IWFSteps** Steps) override {
    TAV_TRACE("WFDescInfo.get_WFSteps", "Steps=0x%x", Steps);
    TAV_RETURN(Face(IID_IWFSteps, Steps));
  }
  STDMETHOD(get_WFObjects)(IWFObjects** Objects) override {
    TAV_TRACE("WFDescInfo.get_WFObjects", "Objects=0x%x", Objects);
    TAV_RETURN(Face(IID_IWFObjects, Objects));
  }
  STDMETHOD(get_WFInfoTags)(IWFInfoTags** InfoTags) override {
    TAV_TRACE("WFDescInfo.get_WFInfoTags", "InfoTags=0x%x", InfoTags);
    TAV_RETURN(Face(IID_IWFInfoTags, InfoTags));
  }

  STDMETHOD(get_AvailableWFStepCLSIDs)(SAFEARRAY** CLSIDs) override {
    TAV_TRACE("WFDescInfo.get_AvailableWFStepCLSIDs", "CLSIDs=0x%x", CLSIDs);
    if (!CLSIDs) TAV_RETURN(E_POINTER);
    *CLSIDs = nullptr;
    std::vector<GUID> classes;
    HRESULT hr = AvailableStepClasses(classes);
    SAFEARRAY* array = nullptr;
    if (SUCCEEDED(hr)) {
      SAFEARRAYBOUND bound{static_cast<ULONG>(classes.size()), 0};
      array = SafeArrayCreate(VT_BSTR, 1, &bound);
      if (!array) hr = E_OUTOFMEMORY;
    }
    for (LONG i = 0; SUCCEEDED(hr) && i < static_cast<LONG>(classes.size()); ++i) {
      ATL::CComBSTR text;
      hr = ClassText(classes[static_cast<size_t>(i)], &text);
      if (SUCCEEDED(hr)) hr = SafeArrayPutElement(array, &i, text.m_str);
    }
    if (SUCCEEDED(hr))
      *CLSIDs = array;
    else if (array)
      SafeArrayDestroy(array);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(AddWFStep)(BSTR StepCLSID, IWFStep** Step) override {
    TAV_TRACE("WFHandler.AddWFStep", "StepCLSID=%ws, Step=0x%x", StepCLSID, Step);
    GUID stepClass = GUID_NULL;
    DM::IP<DM::IDMWFDescription> description;
    HRESULT hr = EditCheck(StepCLSID, Step, stepClass, description);
    LONG number = -1;
    DM::IP<DM::IDMWFStep> step;
    if (SUCCEEDED(hr)) hr = m_iDLMManager->QueryObject(DM::CLSID_DMWFCreator, stepClass, &number);
    if (SUCCEEDED(hr)) hr = description->InsertStep(stepClass, -3, &step);
    if (SUCCEEDED(hr)) hr = CreateWFStep(step, Step);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(AddWFObject)(BSTR ObjectCLSID, IWFObject** Object) override {
    TAV_TRACE("WFHandler.AddWFObject", "ObjectCLSID=%ws, Object=0x%x", ObjectCLSID, Object);
    GUID objectClass = GUID_NULL;
    DM::IP<DM::IDMWFDescription> description;
    HRESULT hr = EditCheck(ObjectCLSID, Object, objectClass, description);
    LONG id = -1;
    DM::IP<DM::IDMWFObject> object;
    if (SUCCEEDED(hr)) hr = description->AddObject(DM::GUID_WFObjectCategory, objectClass, &id);
    if (SUCCEEDED(hr)) hr = description->AttachObject(id, 1, -1);
    if (SUCCEEDED(hr)) hr = description->GetObjectByID(id, &object);
    if (SUCCEEDED(hr)) hr = CreateWFObject(object, Object);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(Save)(BSTR FileName, BSTR FriendlyName) override {
    TAV_TRACE("WFDescInfo.Save", "FileName=%ws, FriendlyName=%ws", FileName, FriendlyName);
    if (!FileName || !*FileName) TAV_RETURN(E_INVALIDARG);
    if (!m_bOwnHub) TAV_RETURN(E_NOTIMPL);
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
    HRESULT hr = S_OK;
    if (FriendlyName && *FriendlyName) hr = WriteMetaData(kFriendlyName, ATL::CComVariant(FriendlyName));
    if (SUCCEEDED(hr)) hr = m_iWorkflow->Save(FileName, description, nullptr, 0, false);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  // ---------------------------------------------------------------------------------------
  // IWFSteps, IWFObjects, IWFInfoTags (through their faces).

  HRESULT StepsCount(LONG* Count) { return get_StepCount(Count); }

  HRESULT StepsItem(LONG Index, IWFStep** WFStep) {
    TAV_TRACE("WFSteps.get_Item", "Index=%i, WFStep=0x%x", Index, WFStep);
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
    DM::IP<DM::IDMWFStep> step;
    HRESULT hr = description->GetStep(Index, &step);
    if (SUCCEEDED(hr)) hr = CreateWFStep(step, WFStep);
    TAV_RETURN(hr);
  }

  HRESULT StepsEnum(IUnknown** ppNewEnum) {
    TAV_TRACE("WFSteps.get__NewEnum", "ppNewEnum=0x%x", ppNewEnum);
    DM::IP<DM::IDMWFDescription> description = Description();
    LONG count = 0;
    if (description) StepCount(&count);
    TAV_RETURN(EnumerateItems(count, [&](LONG i, IDispatch** item) {
      DM::IP<DM::IDMWFStep> step;
      HRESULT hr = description->GetStep(i, &step);
      return SUCCEEDED(hr) ? CreateWFStep(step, reinterpret_cast<IWFStep**>(item)) : hr;
    }, ppNewEnum));
  }

  HRESULT ObjectsCount(LONG* Count) {
    TAV_TRACE("WFObjects.get_Count", "Count=0x%x", Count);
    if (!Count) TAV_RETURN(E_POINTER);
    *Count = 0;
    DM::IP<DM::IDMWFDescription> description = Description();
    TAV_RETURN(description ? description->GetObjectCount(Count) : S_OK);
  }

  HRESULT ObjectsItem(LONG Index, IWFObject** WFObject) {
    TAV_TRACE("WFObjects.get_Item", "Index=%i, WFObject=0x%x", Index, WFObject);
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
    DM::IP<DM::IDMWFObject> object;
    HRESULT hr = description->GetObjectAt(Index, &object);
    if (SUCCEEDED(hr)) hr = CreateWFObject(object, WFObject);
    TAV_RETURN(hr);
  }

  HRESULT ObjectsItemByID(LONG ID, IWFObject** WFObject) {
    TAV_TRACE("WFObjects.get_ItemByUniqueID", "ID=%i, WFObject=0x%x", ID, WFObject);
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
    DM::IP<DM::IDMWFObject> object;
    HRESULT hr = description->GetObjectByID(ID, &object);
    if (SUCCEEDED(hr)) hr = CreateWFObject(object, WFObject);
    TAV_RETURN(hr);
  }

  HRESULT ObjectsEnum(IUnknown** ppNewEnum) {
    TAV_TRACE("WFObjects.get__NewEnum", "ppNewEnum=0x%x", ppNewEnum);
    DM::IP<DM::IDMWFDescription> description = Description();
    DM::IP<DM::ICVVector> objects;
    LONG count = 0;
    if (description && SUCCEEDED(description->GetObjects(&objects)) && objects) objects->Count(&count);
    TAV_RETURN(EnumerateItems(count, [&](LONG i, IDispatch** item) {
      DM::IP<DM::IDMWFObject> object;
      HRESULT hr = VectorItem(objects, i, object);
      return SUCCEEDED(hr) ? CreateWFObject(object, reinterpret_cast<IWFObject**>(item)) : hr;
    }, ppNewEnum));
  }

  HRESULT TagsCount(LONG* Count) {
    TAV_TRACE("WFInfoTags.get_Count", "Count=0x%x", Count);
    if (!Count) TAV_RETURN(E_POINTER);
    TAV_RETURN(m_iWFCreator->CountInfoTags(DM::DM_TAG_ALL, Count));
  }

  // Errors first, then warnings, then information tags.
  HRESULT TagsItem(LONG Index, IWFInfoTag** WFInfoTag) {
    TAV_TRACE("WFInfoTags.get_Item", "Index=%i, WFInfoTag=0x%x", Index, WFInfoTag);
    if (Index < 0) TAV_RETURN(HRESULT{WORKFLOW_ITEMNOTFOUND_ERR});
    LONG remainder = Index, tagClass = DM::DM_TAG_INFO;
    HRESULT hr = S_OK;
    for (LONG mask : {DM::DM_TAG_ERROR, DM::DM_TAG_WARNING}) {
      LONG count = 0;
      hr = m_iWFCreator->CountInfoTags(mask, &count);
      if (FAILED(hr)) TAV_RETURN(hr);
      if (remainder < count) {
        tagClass = mask;
        break;
      }
      remainder -= count;
    }
    DM::IP<DM::ICVVector> tags;
    DM::IP<DM::IDMObject> tag;
    hr = m_iWFCreator->GetInfoTags(tagClass, &tags);
    if (SUCCEEDED(hr)) hr = VectorItem(tags, remainder, tag);
    if (SUCCEEDED(hr)) hr = CreateInfoTag(tag, WFInfoTag);
    TAV_RETURN(hr);
  }

  HRESULT TagsEnum(IUnknown** ppNewEnum) {
    TAV_TRACE("WFInfoTags.get__NewEnum", "ppNewEnum=0x%x", ppNewEnum);
    DM::IP<DM::ICVVector> tags;
    LONG count = 0;
    if (SUCCEEDED(m_iWFCreator->GetInfoTags(DM::DM_TAG_ALL, &tags)) && tags) tags->Count(&count);
    TAV_RETURN(EnumerateItems(count, [&](LONG i, IDispatch** item) {
      DM::IP<DM::IDMObject> tag;
      HRESULT hr = VectorItem(tags, i, tag);
      return SUCCEEDED(hr) ? CreateInfoTag(tag, reinterpret_cast<IWFInfoTag**>(item)) : hr;
    }, ppNewEnum));
  }

  // ---------------------------------------------------------------------------------------
  // The children: a new object over a hub item on every call.

  HRESULT CreateWFStep(DM::IP<DM::IDMWFStep> step, IWFStep** out) {
    return CreateChild<CWFStep<Owner>>(IID_IWFStep, out, [&](CWFStep<Owner>& made) { made.Attach(step, m_iDLMManager); });
  }
  HRESULT CreateWFObject(DM::IP<DM::IDMWFObject> object, IWFObject** out) {
    return CreateChild<CWFObject<Owner>>(IID_IWFObject, out,
                                         [&](CWFObject<Owner>& made) { made.Attach(object, m_iDLMManager); });
  }
  HRESULT CreateInfoTag(DM::IP<DM::IDMObject> tag, IWFInfoTag** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) return HRESULT{WORKFLOW_INVALID_ERR};
    if (FAILED(tag.resolve())) return E_FAIL;
    LONG kind = -1, page = 0, activity = -1, step = -1;
    HRESULT hr = tag->GetOrigin(&kind, &page, &activity);
    if (FAILED(hr)) return hr;
    description->GetStepIndex(activity, &step);  // stays -1 when no step has the activity
    return CreateChild<CWFInfoTag<Owner>>(IID_IWFInfoTag, out, [&](CWFInfoTag<Owner>& made) {
      made.Attach(tag, step, CWFInfoTag<Owner>::NumberOf(tag.get()));
    });
  }

  // ---------------------------------------------------------------------------------------
  // IWFProcInfo.

  STDMETHOD(get_PageBusy)(LONG PageIndex, VARIANT_BOOL* Busy) override {
    TAV_TRACE("WFProcInfo.get_PageBusy", "PageIndex=%i, Busy=0x%x", PageIndex, Busy);
    TAV_RETURN(PageAtIndexCounted(&DM::IDMWFCreator::CountPageJobs, PageIndex, Busy));
  }

  STDMETHOD(get_PageBusyByID)(LONG UniqueID, VARIANT_BOOL* Busy) override {
    TAV_TRACE("WFProcInfo.get_PageBusyByID", "UniqueID=%i, Busy=0x%x", UniqueID, Busy);
    TAV_RETURN(PageCounted(&DM::IDMWFCreator::CountPageJobs, UniqueID, Busy));
  }

  STDMETHOD(PageProcType)(LONG PageIndex, VARIANT* StepType, LONG* StepIndex) override {
    TAV_TRACE("WFProcInfo.get_PageProcType", "PageIndex=%i, StepType=0x%x, StepIndex=0x%x", PageIndex, StepType,
              StepIndex);
    LONG id = -1;
    HRESULT hr = PageIDFromIndex(HubDocument(), PageIndex, &id);
    if (SUCCEEDED(hr)) hr = PageProcTypeByID(id, StepType, StepIndex);
    TAV_RETURN(hr);
  }

  STDMETHOD(PageProcTypeByID)(LONG UniqueID, VARIANT* StepType, LONG* StepIndex) override {
    TAV_TRACE("WFProcInfo.get_PageProcTypeByID", "UniqueID=%i, StepType=0x%x, StepIndex=0x%x", UniqueID, StepType,
              StepIndex);
    if (!StepType || !StepIndex) TAV_RETURN(E_POINTER);
    *StepIndex = -1;
    VariantClear(StepType);
    GUID component = GUID_NULL, stepClass = GUID_NULL;
    HRESULT hr = m_iWFCreator->GetPageStep(UniqueID, StepIndex, &component, &stepClass);
    if (SUCCEEDED(hr)) {
      WFSTEP_TYPE type = StepTypeFromCLSID(&stepClass);
      if (type != WFSTEP_UNKNOWN) {
        StepType->vt = VT_I4;
        StepType->lVal = type;
      } else {
        OLECHAR text[40] = {};
        StringFromGUID2(stepClass, text, 40);
        StepType->bstrVal = SysAllocString(text);
        StepType->vt = VT_BSTR;
        if (!StepType->bstrVal) hr = E_OUTOFMEMORY;
      }
    }
    TAV_RETURN(hr);
  }

  STDMETHOD(get_WFStepBusy)(LONG StepIndex, VARIANT_BOOL* Busy) override {
    TAV_TRACE("WFProcInfo.get_WFStepBusy", "StepIndex=%i, Busy=0x%x", StepIndex, Busy);
    if (!Busy) TAV_RETURN(E_POINTER);
    *Busy = VARIANT_FALSE;
    bool busy = false;
    HRESULT hr = m_iWFCreator->IsStepBusy(StepIndex, &busy);
    if (busy) *Busy = VARIANT_TRUE;
    TAV_RETURN(hr);
  }

  STDMETHOD(IsWFStepBusyEx)(BSTR clsid, BSTR IID, WFSTEP_TYPE StepType, VARIANT_BOOL* Busy) override {
    TAV_TRACE("WFProcInfo.IsWFStepBusyEx", "clsid=%ws, IID=%ws, StepType=%i, Busy=0x%x", clsid, IID, StepType, Busy);
    if (!Busy) TAV_RETURN(E_POINTER);
    if (StepType == WFSTEP_UNKNOWN && (!clsid || !*clsid || !IID || !*IID)) TAV_RETURN(E_INVALIDARG);
    *Busy = VARIANT_FALSE;
    GUID component = GUID_NULL, stepClass = GUID_NULL;
    if (StepType == WFSTEP_UNKNOWN) {
      if (FAILED(CLSIDFromString(clsid, &component))) component = GUID_NULL;
      if (FAILED(CLSIDFromString(IID, &stepClass))) stepClass = GUID_NULL;
    } else {
      component = DM::CLSID_DMWFCreator;
      stepClass = *CLSIDFromStepType(StepType);
    }
    static constexpr GUID kScanning = tav::MakeGuid("B317571E-31D5-4A58-B0E4-68455A0AA3B3");
    static constexpr GUID kLinks = tav::MakeGuid("BEF51190-AA85-4D18-B55E-F213A97C3F69");
    HRESULT hr = (component == kScanning || component == kLinks)
                     ? m_iWFCreator->IsComponentClassBusy(&component, &stepClass, 0)
                     : m_iWFCreator->IsStepClassBusy(&component, &stepClass, 0);
    if (hr == S_OK) *Busy = VARIANT_TRUE;
    TAV_RETURN(hr);
  }

  STDMETHOD(get_ActiveUIStep)(LONG StepIndex, VARIANT_BOOL* Active) override {
    TAV_TRACE("WFProcInfo.get_ActiveUIStep", "StepIndex=%i, Active=0x%x", StepIndex, Active);
    if (!Active) TAV_RETURN(E_POINTER);
    *Active = VARIANT_FALSE;
    DM::IP<DM::IDMWFActiveStep> step;
    HRESULT hr = m_iWFCreator->GetActiveUIStep(&step);
    if (SUCCEEDED(hr) && step) {
      LONG index = -1;
      hr = step->GetStepIndex(&index);
      if (SUCCEEDED(hr) && (StepIndex == -1 || StepIndex == index)) *Active = VARIANT_TRUE;
    }
    TAV_RETURN(hr);
  }

  STDMETHOD(get_WFExecState)(WFEXEC_STATE* State) override {
    TAV_TRACE("WFProcInfo.get_WFExecState", "State=0x%x", State);
    TAV_RETURN(ExecState(State));
  }

  STDMETHOD(QueryNewDocPage)(LONG Position, LONG* Index) override {
    TAV_TRACE("WFProcInfo.QueryNewDocPage", "Position=%i, Index=0x%x", Position, Index);
    if (!Index) TAV_RETURN(E_INVALIDARG);
    DM::IP<DM::IDMDocument> document = HubDocument();
    if (!document) TAV_RETURN(HRESULT{WORKFLOW_DOCUMENT_ERR});
    LONG id = -1;
    {
      Guard guard(*this);
      if (Position < 0 || static_cast<size_t>(Position) >= m_newPageIDs.size()) TAV_RETURN(E_INVALIDARG);
      id = m_newPageIDs[static_cast<size_t>(Position)];
    }
    DM::IP<DM::IDMPages> pages;
    DM::IP<DM::IDMPage> page;
    LONG index = -1;
    HRESULT hr = document->GetPages(&pages);
    if (SUCCEEDED(hr) && !pages) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = pages->ItemByUniqueID(id, &page);
    if (SUCCEEDED(hr)) hr = page->GetIndex(&index);
    if (SUCCEEDED(hr)) *Index = index;
    TAV_RETURN(hr);
  }

  // ---------------------------------------------------------------------------------------
  // Hub events (document handler only).

  long OnNewIWF(DM::IP<DM::_IDMEvent> event, const char*) {
    if (EventLong(event, "iwfType", -1) == 0) DropRunObjects();
    return 0;
  }

  long OnWFChange(DM::IP<DM::_IDMEvent> event, const char*) {
    DM::IP<DM::IDMWFDescription> description;
    if (EventLong(event, "chgType", -1) != 1 || !EventObject(event, "wfdesc", description)) return 0;
    DropRunObjects();
    description->SetEnvironment(m_iHubEnv);
    SetDescription(description);
    DM::IP<DM::IParams> metadata;
    // A file saved before holds the option word of its time: the current one replaces it.
    const LONG option = static_cast<LONG>(m_lWFHOption.load());
    if (SUCCEEDED(description->GetMetaData(&metadata)) && metadata && FAILED(metadata->SetParam(MDN_CURRENTWFHOPT, option)))
      metadata->AddParam(MDN_CURRENTWFHOPT, option);
    return 0;
  }

  long OnNewPage(DM::IP<DM::_IDMEvent> event, const char*) {
    DM::IP<DM::IDMPage> page;
    LONG id = -1;
    if (!EventObject(event, "Page", page) || FAILED(page->GetUniqueID(&id))) return 0;
    Guard guard(*this);
    m_newPageIDs.push_back(id);
    return 0;
  }

  long OnDocumentLoaded(DM::IP<DM::_IDMEvent> event, const char*) {
    DM::IP<DM::IDMDocument> document;
    if (!EventObject(event, "Document", document)) return 0;
    Guard guard(*this);
    m_iHubDocument = document;
    return 0;
  }

  long OnWFProcBegin(DM::IP<DM::_IDMEvent>, const char*) {
    {
      Guard guard(*this);
      m_newPageIDs.clear();
    }
    this->CProxyIWFHandlerEvents<Self>::Fire_WorkflowBegin(Handler());
    this->CProxyDWFHandlerEvents<Self>::Fire_WorkflowBegin(Handler());
    return 0;
  }

  long OnWFProcEnd(DM::IP<DM::_IDMEvent>, const char*) {
    SelectNewPages();
    RestoreAppWindow();
    StoreWFParamsInSettings();
    this->CProxyIWFHandlerEvents<Self>::Fire_WorkflowEnd(Handler());
    this->CProxyDWFHandlerEvents<Self>::Fire_WorkflowEnd(Handler());
    return 0;
  }

  long OnWFProgress(DM::IP<DM::_IDMEvent> event, const char*) {
    LONG percent = EventLong(event, "percent", -1);
    this->CProxyIWFProgressEvents<Self>::Fire_Progress(Handler(), percent);
    this->CProxyDWFProgressEvents<Self>::Fire_Progress(Handler(), percent);
    return 0;
  }

  long OnStepProgress(DM::IP<DM::_IDMEvent> event, const char*) {
    LONG percent = EventLong(event, "prog", -1);
    LONG step = EventLong(event, "StepIndex", -1);
    this->CProxyIWFStepProgressEvents<Self>::Fire_StepProgress(Handler(), step, percent);
    this->CProxyDWFProgressEvents<Self>::Fire_StepProgress(Handler(), step, percent);
    return 0;
  }

  long OnStepStateChange(DM::IP<DM::_IDMEvent> event, const char*) {
    LONG step = EventLong(event, "StepIndex", -1);
    WFEXEC_STATE before = StepState(EventLong(event, "OldState", 0));
    WFEXEC_STATE after = StepState(EventLong(event, "NewState", 0));
    if (before == after) return 0;
    this->CProxyIWFStepProgressEvents<Self>::Fire_StepStateChanged(Handler(), step, after);
    this->CProxyDWFProgressEvents<Self>::Fire_StepStateChanged(Handler(), step, after);
    return 0;
  }

  long OnWFState(DM::IP<DM::_IDMEvent> event, const char*) {
    WFEXEC_STATE before = WorkflowState(EventLong(event, "wfos", 0));
    WFEXEC_STATE after = WorkflowState(EventLong(event, "wfns", 0));
    if (before == WFES_UNKNOWN || after == WFES_UNKNOWN || before == after) return 0;
    this->CProxyIWFHandlerEvents<Self>::Fire_WorkflowStateChanged(Handler(), after);
    this->CProxyDWFHandlerEvents<Self>::Fire_WorkflowStateChanged(Handler(), after);
    return 0;
  }

  // A step's message or failed result becomes WorkflowInfo with the information tag.
  long OnInfoTag(DM::IP<DM::_IDMEvent> event, const char*) {
    DM::IP<DM::IDMObject> tag;
    if (!EventObject(event, "ITag", tag)) return 0;
    IUnknown* face = nullptr;
    const bool message = SUCCEEDED(tag->QueryInterface(IidOf<DM::IDMWFMessageTag>(), reinterpret_cast<void**>(&face)));
    if (face) face->Release();
    face = nullptr;
    const bool result = SUCCEEDED(tag->QueryInterface(IidOf<DM::IDMWFResultTag>(), reinterpret_cast<void**>(&face)));
    if (face) face->Release();
    DM::IP<DM::IParams> params;
    if ((!message && !result) || FAILED(tag->GetParams(&params)) || !params) return 0;
    LONG code = 0, priority = 32;
    if (result && (FAILED(params->GetParam("prochr", &code)) || code >= 0)) return 0;  // only failures
    if (message && FAILED(params->GetParam("PR_PRI", &priority))) return 0;
    ATL::CComPtr<IWFInfoTag> info;
    if (FAILED(CreateInfoTag(tag, &info))) return 0;
    const WFSEVERITY severity = CWFInfoTag<Owner>::SeverityOf(priority);
    this->CProxyIWFHandlerEvents<Self>::Fire_WorkflowInfo(Handler(), severity, info);
    this->CProxyDWFHandlerEvents<Self>::Fire_WorkflowInfo(Handler(), severity, info);
    return 0;
  }

  long OnEnterNewObject(DM::IP<DM::_IDMEvent> event, const char*) {
    DM::IP<DM::IDMWFObject> object;
    const LONG step = EventLong(event, "StepIndex", -1);
    ATL::CComPtr<IWFObject> made;
    if (!EventObject(event, "objhost", object) || FAILED(CreateWFObject(object, &made))) return 0;
    this->CProxyIWFHandlerEvents<Self>::Fire_NewWorkflowObject(Handler(), made, step);
    this->CProxyDWFHandlerEvents<Self>::Fire_NewWorkflowObject(Handler(), made, step);
    return 0;
  }

  long OnUITaskEnter(DM::IP<DM::_IDMEvent> event, const char*) {
    LONG step = -1;
    if (!InteractiveStep(event, step)) return 0;
    this->CProxyIWFHandlerEvents<Self>::Fire_EnterInteractiveMode(Handler(), step);
    this->CProxyDWFHandlerEvents<Self>::Fire_EnterInteractiveMode(Handler(), step);
    return 0;
  }

  long OnUITaskLeave(DM::IP<DM::_IDMEvent> event, const char*) {
    LONG step = -1;
    if (!InteractiveStep(event, step)) return 0;
    this->CProxyIWFHandlerEvents<Self>::Fire_LeaveInteractiveMode(Handler(), step);
    this->CProxyDWFHandlerEvents<Self>::Fire_LeaveInteractiveMode(Handler(), step);
    return 0;
  }

  // The hub's workflow state to WFEXEC_STATE (WFES_UNKNOWN: no mapping).
  static WFEXEC_STATE WorkflowState(LONG hub) {
    switch (hub) {
      case 1: case 2: case 3: return WFES_INACTIVE;
      case 4: case 5: return WFES_ACTIVE;
      case 6: return WFES_CANCELLING;
      case 7: return WFES_PAUSING;
      case 8: return WFES_CANCELLED;
      case 9: return WFES_PAUSED;
      case 10: case 11: return WFES_STOPPED;
      default: return WFES_UNKNOWN;
    }
  }
  // The hub's step state to WFEXEC_STATE.
  static WFEXEC_STATE StepState(LONG hub) {
    switch (hub) {
      case 2: case 3: case 4: return WFES_ACTIVE;
      case 5: return WFES_WAITINGFORUSER;
      case 6: return WFES_CANCELLING;
      case 7: return WFES_CANCELLED;
      case 8: return WFES_PAUSING;
      case 9: return WFES_PAUSED;
      case 10: return WFES_STOPPED;
      default: return WFES_INACTIVE;
    }
  }

 private:
  static constexpr const char* kSinkName = "TAVR_WFHANDLER";
  static constexpr LONG kLoadImage = 4, kExport = 128, kLoadDocument = 1024, kSaveDocument = 2048;
  static const CHubEventRow<Self> kHubEvents[];

  // Holds the handler's critical section for a scope.
  struct Guard {
    explicit Guard(Self& handler) : held(handler) { held.Lock(); }
    ~Guard() { held.Unlock(); }
    Self& held;
  };
  IWFHandler* Handler() { return static_cast<IWFHandler*>(this); }
  IUnknown* Unknown() { return static_cast<IWFHandler*>(this); }

  template <class I>
  HRESULT Face(REFIID iid, I** face) {
    if (!face) return E_POINTER;
    return Unknown()->QueryInterface(iid, reinterpret_cast<void**>(face));
  }

  // Copies of the members the lock guards.
  DM::IP<DM::IDMWFDescription> Description() {
    Guard guard(*this);
    return m_iDescription;
  }
  DM::IP<DM::IDMWFProcessor> Processor() {
    Guard guard(*this);
    return m_iWFProcessor;
  }
  DM::IP<DM::IDMDocument> HubDocument() {
    Guard guard(*this);
    return m_iHubDocument;
  }
  void SetDescription(const DM::IP<DM::IDMWFDescription>& description) {
    DM::IP<DM::IDMWFDescription> old;
    Guard guard(*this);
    old = m_iDescription;
    m_iDescription = description;
  }

  // ---------------------------------------------------------------------------------------
  // The description's helpers.

  static constexpr const char* kFriendlyName = "fname";
  static constexpr UINT kPathChars = 260;

  // Whether the manager counts a page (by id, or by its index in the hub document): one
  // the workflow uses, or one a step works on now.
  using PageCount = HRESULT (DM::IDMWFCreator::*)(LONG, LONG*);
  HRESULT PageCounted(PageCount count, LONG id, VARIANT_BOOL* flag) {
    if (!flag) return E_POINTER;
    LONG n = 0;
    HRESULT hr = (m_iWFCreator.get()->*count)(id, &n);
    *flag = n > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }
  HRESULT PageAtIndexCounted(PageCount count, LONG index, VARIANT_BOOL* flag) {
    LONG id = -1;
    HRESULT hr = PageIDFromIndex(HubDocument(), index, &id);
    return FAILED(hr) ? hr : PageCounted(count, id, flag);
  }

  // The step index of an interactive activity's event (false: none).
  bool InteractiveStep(DM::IP<DM::_IDMEvent>& event, LONG& step) {
    const LONG activity = EventLong(event, "ActIndex", -1);
    DM::IP<DM::IDMWFDescription> description = Description();
    return description && SUCCEEDED(description->GetStepIndex(activity, &step));
  }

  static std::string Narrow(BSTR name) { return name ? tav::ToUtf8(name) : std::string(); }

  HRESULT MetaDataBag(DM::IP<DM::IParams>& bag) {
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) return HRESULT{WORKFLOW_INVALID_ERR};
    HRESULT hr = description->GetMetaData(&bag);
    return SUCCEEDED(hr) && !bag ? E_FAIL : hr;
  }

  HRESULT WriteMetaData(const std::string& name, const VARIANT& value) {
    DM::IP<DM::IParams> bag;
    DM::IP<DM::ICVVar> made;
    HRESULT hr = MetaDataBag(bag);
    if (SUCCEEDED(hr)) hr = NewValue(made);
    if (SUCCEEDED(hr)) hr = VariantToCVVar(value, made, m_iDLMManager);
    if (SUCCEEDED(hr)) hr = bag->SetValue(name.c_str(), made.get());
    if (SUCCEEDED(hr)) hr = bag->SetParamFlags(name.c_str(), 24, 0);
    return hr;
  }

  HRESULT ReadMetaData(const std::string& name, VARIANT* value) {
    DM::IP<DM::IParams> bag;
    DM::IP<DM::ICVVar> held;
    HRESULT hr = MetaDataBag(bag);
    if (SUCCEEDED(hr)) hr = bag->GetValue(name.c_str(), &held);
    if (SUCCEEDED(hr)) hr = CVVarToVariant(held, value, nullptr);
    return hr;
  }

  // The file of a user-defined workflow (null for any other origin or an empty name).
  HRESULT FileName(BSTR* file) {
    if (!file) return E_POINTER;
    *file = nullptr;
    LONG kind = 0;
    DM::IP<DM::ICVVar> name;
    HRESULT hr = m_iWFCreator->GetOrigin(&kind, &name);
    if (FAILED(hr) || kind != DM::DM_WO_USERDEFINED || !name) return hr;
    const OLECHAR* text = nullptr;
    hr = name->GetAsString(&text);
    if (SUCCEEDED(hr) && text && *text) {
      *file = SysAllocString(text);
      if (!*file) hr = E_OUTOFMEMORY;
    }
    return hr;
  }

  HRESULT Origin(WFORIGIN* origin) {
    if (!origin) return E_POINTER;
    *origin = WO_UNKNOWN;
    LONG kind = 0;
    HRESULT hr = m_iWFCreator->GetOrigin(&kind, nullptr);
    if (SUCCEEDED(hr)) *origin = kind == DM::DM_WO_USERDEFINED ? WO_USERDEFINED : kind == DM::DM_WO_INSTANT ? WO_INSTANT : WO_UNKNOWN;
    return hr;
  }

  HRESULT StepCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = 0;
    DM::IP<DM::IDMWFDescription> description = Description();
    return description ? description->GetStepCount(count) : S_OK;
  }

  // The workflow's file and a new barcode face bound to the handler's environment.
  HRESULT BarcodeFace(ATL::CComBSTR& file, DM::IP<DM::IDMWFBarcode>& barcode) {
    HRESULT hr = FileName(&file);
    if (SUCCEEDED(hr)) hr = Create(DM::CLSID_DMWFCreator, barcode);
    if (SUCCEEDED(hr)) hr = barcode->Init(m_iHubEnv, m_iWorkflow, 0);
    return hr;
  }
  // The same for a user-defined workflow only (0x8004DD09 for any other).
  HRESULT UserDefinedBarcode(ATL::CComBSTR& file, DM::IP<DM::IDMWFBarcode>& barcode) {
    WFORIGIN origin = WO_UNKNOWN;
    HRESULT hr = Origin(&origin);
    if (SUCCEEDED(hr) && origin != WO_USERDEFINED) hr = HRESULT{WORKFLOW_INVALID_ERR};
    return FAILED(hr) ? hr : BarcodeFace(file, barcode);
  }

  // The step classes every component of every module offers, in module order (a class
  // offered twice is listed twice); classes that make no component are skipped.
  HRESULT AvailableStepClasses(std::vector<GUID>& classes) {
    LONG modules = 0;
    HRESULT hr = m_iDLMManager->GetModuleCount(&modules);
    for (LONG k = 0; SUCCEEDED(hr) && k < modules; ++k) {
      DM::IP<DM::ICVVector> components;
      hr = m_iDLMManager->GetModuleClasses(k, &components);
      if (SUCCEEDED(hr)) hr = EachGUID(components, [&](const GUID& component) {
        DM::IP<DM::IDMObject> object;
        if (FAILED(Create(component, object))) return S_OK;
        DM::IP<DM::ICVVector> offered;
        LONG reserved = 0;
        HRESULT got = object->GetInfo(DM::GUID_StepClassesKey, &offered, &reserved);
        if (FAILED(got)) return got;
        return EachGUID(offered, [&](const GUID& stepClass) {
          classes.push_back(stepClass);
          return S_OK;
        });
      });
    }
    return hr;
  }
  template <class Visit>
  static HRESULT EachGUID(DM::IP<DM::ICVVector>& vector, Visit visit) {
    LONG count = 0;
    HRESULT hr = vector ? vector->Count(&count) : E_FAIL;
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
      DM::IP<DM::ICVVar> value;
      const GUID* guid = nullptr;
      hr = vector->Item(i, &value, 0);
      if (SUCCEEDED(hr)) hr = value->GetAsGUID(&guid);
      if (SUCCEEDED(hr) && !guid) hr = E_FAIL;
      if (SUCCEEDED(hr)) hr = visit(*guid);
    }
    return hr;
  }

  // The checks of AddWFStep and AddWFObject, in their order; yields the class and the
  // description.
  template <class I>
  HRESULT EditCheck(BSTR text, I** out, GUID& clsid, DM::IP<DM::IDMWFDescription>& description) {
    if (!text || !*text) return E_INVALIDARG;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_bOwnHub) return E_NOTIMPL;  // a document's workflows are edited by their own calls
    HRESULT hr = CLSIDFromString(text, &clsid);
    if (FAILED(hr)) return hr;
    description = Description();
    return description ? S_OK : HRESULT{WORKFLOW_INVALID_ERR};
  }

  // The object at an index of a vector of object values (E_FAIL for an empty value).
  template <class I>
  static HRESULT VectorItem(DM::IP<DM::ICVVector>& vector, LONG index, DM::IP<I>& item) {
    if (!vector) return E_FAIL;
    DM::IP<DM::ICVVar> value;
    IUnknown* held = nullptr;
    HRESULT hr = vector->Item(index, &value, 0);
    if (SUCCEEDED(hr) && !value) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = value->GetAsObject(&held);
    if (SUCCEEDED(hr) && !held) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
      item = held;
      if (!item) hr = E_NOINTERFACE;
    }
    if (held) held->Release();
    return hr;
  }

  // An enumerator over the children made for indices 0..count-1; a child that cannot be
  // made ends the walk, and the enumerator holds those made before it.
  template <class Make>
  HRESULT EnumerateItems(LONG count, Make make, IUnknown** enumerator) {
    std::vector<VARIANT> items;
    for (LONG i = 0; i < count; ++i) {
      IDispatch* item = nullptr;
      if (FAILED(make(i, &item)) || !item) break;
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_DISPATCH;
      value.pdispVal = item;
      items.push_back(value);
    }
    HRESULT hr = CreateVariantEnum(items, enumerator);
    for (VARIANT& item : items) VariantClear(&item);
    return hr;
  }

  // A new child of this handler for iid, set up by attach before it is handed out.
  template <class Child, class I, class Attach>
  HRESULT CreateChild(REFIID iid, I** out, Attach attach) {
    if (!out) return E_POINTER;
    *out = nullptr;
    I* made = nullptr;
    HRESULT hr = CTearOffObject<Child>::CreateInstance(this, iid, reinterpret_cast<void**>(&made));
    if (SUCCEEDED(hr) && !made) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
      attach(*static_cast<Child*>(made));
      *out = made;
    }
    return hr;
  }

  // The components, in the order the handler relies on (a failure ends the construction).
  HRESULT BuildComponents() {
    HRESULT hr = CoCreateFreeThreadedMarshaler(this->GetControllingUnknown(), &m_pFTM);
    DM::IP<DM::IDMDocument> document;
    bool isDocument = false;
    if (SUCCEEDED(hr)) {
      HRESULT own = Traits::HubOfDocument(Unknown(), document, m_iHubEnv);
      if (FAILED(own)) hr = own;
      isDocument = own == S_OK;
      if (isDocument && (!document || !m_iHubEnv)) hr = E_FAIL;
      m_iHubDocument = document;
    }
    if (SUCCEEDED(hr) && !isDocument) hr = MakeOwnHub();
    if (SUCCEEDED(hr)) hr = m_iHubEnv->GetDLMManager(&m_iDLMManager);
    if (SUCCEEDED(hr) && !m_iDLMManager) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = Create(DM::CLSID_DMWorkflow, m_iWorkflow);
    if (SUCCEEDED(hr)) hr = m_iWorkflow->Init(m_iHubEnv, 0, true);
    if (SUCCEEDED(hr)) hr = Create(DM::CLSID_DMWFCreator, m_iWFCreator);
    if (SUCCEEDED(hr)) hr = m_iWFCreator->Init(m_iHubEnv);
    if (SUCCEEDED(hr)) hr = Create(DM::CLSID_Duskmere, m_iTempParams);
    if (SUCCEEDED(hr)) hr = m_iTempParams->SetMode(1, 0);
    if (SUCCEEDED(hr) && isDocument) {
      hr = Create(DM::CLSID_DMWFCreator, m_iInstantWF);
      if (SUCCEEDED(hr)) hr = m_iInstantWF->Init(m_iHubEnv);
      DM::IP<DM::IDMEventManager> events;
      if (SUCCEEDED(hr) && SUCCEEDED(m_iHubEnv->GetEventManager(&events)) && events) {
        hr = CHubEventHandler<Self>::Register(m_iHubEnv.get(), kSinkName, this, kHubEvents);
        m_bRegistered = SUCCEEDED(hr);
      }
    }
    return hr;
  }

  // The input file the last run failed on (empty when none is known).
  std::u16string FailedFile() {
    DM::IP<DM::IDMWFDescription> description = Description();
    DM::IP<DM::IParams> metadata;
    BSTR file = nullptr;
    std::u16string result;
    if (description && SUCCEEDED(description->GetMetaData(&metadata)) && metadata &&
        SUCCEEDED(metadata->GetParam("errfile", &file)) && file)
      result = file;
    SysFreeString(file);
    return result;
  }

  // The engine handler's own hub environment, with the engine hub's interface language.
  HRESULT MakeOwnHub() {
    ATL::CComPtr<_IPrivateEngine> engine;
    ATL::CComPtr<IUnknown> root;
    HRESULT hr = Unknown()->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&engine));
    if (SUCCEEDED(hr)) hr = engine->get_DMPtr(&root);
    if (SUCCEEDED(hr) && !root) hr = E_FAIL;
    DM::IP<DM::IDuskmere> engineHub;
    if (SUCCEEDED(hr)) {
      engineHub = root.p;
      hr = engineHub.resolve();
    }
    DM::IP<DM::IDMDLMManager> components;
    if (SUCCEEDED(hr)) hr = engineHub->GetDLMManager(&components);
    if (SUCCEEDED(hr) && !components) hr = E_FAIL;
    OLECHAR folder[520] = {};
    if (SUCCEEDED(hr)) {
      RECERR rc = kRecGetDllPathW(folder, 520);
      if (rc < 0) hr = rc;
    }
    if (SUCCEEDED(hr)) {
      DM::IDuskmere* made = nullptr;
      hr = components->CreateInstance(DM::CLSID_Duskmere, DM::IID_IDuskmere, reinterpret_cast<void**>(&made));
      m_iHubEnv = made;
      if (made) made->Release();
    }
    if (SUCCEEDED(hr)) hr = m_iHubEnv->Init(folder);
    if (SUCCEEDED(hr)) m_bOwnHub = true;
    DM::IP<DM::IParams> from, to;
    LONG language = 0;
    if (SUCCEEDED(hr)) hr = engineHub->GetParams(&from);
    if (SUCCEEDED(hr)) hr = from->GetParam("uilang", &language);
    if (SUCCEEDED(hr)) hr = m_iHubEnv->GetParams(&to);
    if (SUCCEEDED(hr)) hr = to->AddParam("uilang", language);
    return hr;
  }

  template <class I>
  HRESULT Create(REFCLSID clsid, DM::IP<I>& made) {
    I* raw = nullptr;
    HRESULT hr = m_iDLMManager->CreateInstance(clsid, IidOf<I>(), reinterpret_cast<void**>(&raw));
    made = raw;
    if (raw) raw->Release();
    if (SUCCEEDED(hr) && !made) hr = E_FAIL;
    return hr;
  }

  // Takes the processor and the description out, then takes them down outside the lock.
  void DropRunObjects() {
    DM::IP<DM::IDMWFProcessor> processor;
    DM::IP<DM::IDMWFDescription> description;
    {
      Guard guard(*this);
      processor = m_iWFProcessor;
      description = m_iDescription;
      m_iWFProcessor.clear();
      m_iDescription.clear();
    }
    if (processor) {
      processor->Shutdown();
      processor->Uninit();
    }
    if (description) description->Close();
  }

  HRESULT Running(VARIANT_BOOL* running) { return Running(Processor(), running); }

  // Whether that processor (one copy of the handler's, taken once) runs.
  static HRESULT Running(const DM::IP<DM::IDMWFProcessor>& processor, VARIANT_BOOL* running) {
    if (!running) return E_POINTER;
    *running = VARIANT_FALSE;
    if (!processor) return S_OK;
    LONG state = 0;
    HRESULT hr = processor->GetExecState(&state);
    if (SUCCEEDED(hr) && state >= 4 && state <= 7) *running = VARIANT_TRUE;
    return hr;
  }

  // Running's failure, or 0x8004DD08 while a workflow runs.
  HRESULT RefuseWhileRunning() {
    VARIANT_BOOL running = VARIANT_FALSE;
    HRESULT hr = Running(&running);
    return FAILED(hr) ? hr : running ? HRESULT{WORKFLOW_ACTIVE_ERR} : S_OK;
  }

  static HRESULT ParamName(BSTR name, std::string& narrow) {
    if (!name || !*name) return E_INVALIDARG;
    narrow = tav::ToUtf8(name);
    return S_OK;
  }

  HRESULT NewValue(DM::IP<DM::ICVVar>& value) {
    if (!m_iDLMManager) return E_FAIL;
    return Create(DM::CLSID_Corvane, value);
  }

  HRESULT ReadWFParam(BSTR Name, VARIANT* Value) {
    std::string name;
    HRESULT hr = ParamName(Name, name);
    DM::IP<DM::IDMWFDescription> description = Description();
    if (SUCCEEDED(hr) && !description) hr = HRESULT{WORKFLOW_INVALID_ERR};
    DM::IP<DM::ICVVar> value;
    if (SUCCEEDED(hr)) hr = GetStepParam(description, name.c_str(), value);
    if (SUCCEEDED(hr)) hr = CVVarToVariant(value, Value, nullptr);
    return hr;
  }

  // The first step of the description that has the parameter (0x8004DD0C when none has it).
  template <class Access>
  static HRESULT EachStep(DM::IP<DM::IDMWFDescription>& description, Access access) {
    LONG count = 0;
    HRESULT hr = description->GetStepCount(&count);
    if (FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
      DM::IP<DM::IDMWFStep> step;
      DM::IP<DM::IParams> params;
      hr = description->GetStep(i, &step);
      if (SUCCEEDED(hr)) hr = step->GetParams(&params);
      if (SUCCEEDED(hr)) hr = access(params.get());
      if (hr != HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) return hr;
    }
    return HRESULT{WORKFLOW_PARAMNOTFOUND_ERR};
  }
  static HRESULT SetStepParam(DM::IP<DM::IDMWFDescription> description, const char* name, DM::IP<DM::ICVVar> value) {
    return EachStep(description, [&](DM::IParams* params) {
      DM::IP<DM::ICVVar> present;
      HRESULT hr = params->GetValue(name, &present);  // only a step that has it takes it
      return FAILED(hr) ? hr : params->SetValue(name, value.get());
    });
  }
  static HRESULT GetStepParam(DM::IP<DM::IDMWFDescription> description, const char* name, DM::IP<DM::ICVVar>& value) {
    return EachStep(description, [&](DM::IParams* params) { return params->GetValue(name, &value); });
  }

  // The mapped parameters the caller has not set, from the document's settings.
  HRESULT FillTempParamsFromSettings() {
    DM::IP<DM::IDMDocument> document = HubDocument();
    if (!document) return HRESULT{WORKFLOW_DOCUMENT_ERR};
    int session = 0;
    HRESULT hr = document->GetSessionId(&session);
    return FAILED(hr) ? hr : AddSettingsAsTempParams(session);
  }

  HRESULT AddSettingsAsTempParams(int session) {
    for (const WFParamSettingRow& row : CWFParamSettingMap::Rows()) {
      if (row.direction == 1) continue;
      HRESULT hr = m_iTempParams->Find(row.key);
      if (SUCCEEDED(hr)) continue;
      if (hr != HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) return hr;
      DM::IP<DM::ICVVar> value;
      hr = NewValue(value);
      if (SUCCEEDED(hr)) hr = CWFParamSettingMap::ReadSettingToParam(session, row, value.get());
      if (SUCCEEDED(hr)) hr = m_iTempParams->AddValue(row.key, value.get(), 1);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  HRESULT ApplySettingsToSteps(int session, DM::IP<DM::IDMWFDescription> description) {
    for (const WFParamSettingRow& row : CWFParamSettingMap::Rows()) {
      if (row.direction == 1 || m_iTempParams->Find(row.key) != HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) continue;
      DM::IP<DM::ICVVar> value;
      HRESULT hr = NewValue(value);
      if (SUCCEEDED(hr)) hr = CWFParamSettingMap::ReadSettingToParam(session, row, value.get());
      if (SUCCEEDED(hr)) hr = SetStepParam(description, row.key, value);
      if (FAILED(hr) && hr != HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) return hr;
    }
    return S_OK;
  }

  // The end-of-run copy of an instant workflow's mapped parameters into the settings.
  HRESULT StoreWFParamsInSettings() {
    DM::IP<DM::IDMWFDescription> description = Description();
    DM::IP<DM::IDMDocument> document = HubDocument();
    if (!description) return HRESULT{WORKFLOW_INVALID_ERR};
    if (!document) return HRESULT{WORKFLOW_DOCUMENT_ERR};
    HRESULT hr = PrepareScanning(description);
    if (FAILED(hr)) return hr;
    LONG origin = 0;
    hr = m_iWFCreator->GetOrigin(&origin, nullptr);
    if (FAILED(hr) || origin != DM::DM_WO_INSTANT) return hr;
    int session = 0;
    hr = document->GetSessionId(&session);
    for (const WFParamSettingRow& row : CWFParamSettingMap::Rows()) {
      if (FAILED(hr)) break;
      if (row.direction == 0) continue;
      DM::IP<DM::ICVVar> value;
      HRESULT read = GetStepParam(description, row.key, value);
      if (read == HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) continue;
      hr = read;
      if (SUCCEEDED(hr)) hr = CWFParamSettingMap::WriteParamToSetting(session, row, value.get());
      if (SUCCEEDED(hr)) hr = CWFParamSettingMap::WriteParamToSetting(0, row, value.get());
    }
    return hr;
  }

  HRESULT Finalize(VARIANT_BOOL apply, IWFDescInfo** face) {
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!m_iInstantWF || description) return HRESULT{WORKFLOW_CREATION_ERR};
    if (!face) return E_POINTER;
    *face = nullptr;
    HRESULT hr = RefuseWhileRunning();
    ATL::CComPtr<IWFDescInfo> own;
    if (SUCCEEDED(hr)) hr = Face(IID_IWFDescInfo, &own);
    DM::IP<DM::IDMWFDescription> made;
    if (SUCCEEDED(hr)) hr = m_iInstantWF->Finalize(apply == VARIANT_TRUE, &made);
    SetDescription(SUCCEEDED(hr) ? made : DM::IP<DM::IDMWFDescription>());
    if (SUCCEEDED(hr)) hr = SetHubParam("cwfpf", (m_lWFHOption.load() & 1) ? 0 : 32);
    if (SUCCEEDED(hr)) *face = own.Detach();
    return hr;
  }

  HRESULT Load(BSTR file, IWFDescInfo** face) {
    if (!file || !*file) return E_INVALIDARG;
    if (!face) return E_POINTER;
    *face = nullptr;
    HRESULT hr = RefuseWhileRunning();
    if (hr == HRESULT{WORKFLOW_ACTIVE_ERR}) return hr;
    DM::IP<IUnknown> object;
    DM::IP<DM::IDMWFDescription> description;
    hr = m_iWorkflow->Load(file, &object, &description, 1);
    if (FAILED(hr)) return hr;
    if (!description) return HRESULT{WORKFLOW_CREATION_ERR};
    if (!m_iInstantWF) {  // the engine handler adopts the description; a document's reports it
      DropRunObjects();
      SetDescription(description);
      description->SetEnvironment(m_iHubEnv);
    }
    return Face(IID_IWFDescInfo, face);  // handed out on success only
  }

  HRESULT Start(VARIANT_BOOL syncMode, WFPROCMODE mode, IWFProcInfo** face) {
    if (mode < WPM_FLAT_MODE || mode > WPM_SIZE) return E_INVALIDARG;
    if (!face) return E_POINTER;
    *face = nullptr;
    VARIANT_BOOL running = VARIANT_FALSE;
    HRESULT hr = Running(&running);
    if (SUCCEEDED(hr) && running) return HRESULT{WORKFLOW_ACTIVE_ERR};
    ATL::CComPtr<IWFProcInfo> own;
    if (SUCCEEDED(hr)) hr = Face(IID_IWFProcInfo, &own);
    DM::IP<DM::IDMWFDescription> description = Description();
    if (SUCCEEDED(hr) && !description) {
      ATL::CComPtr<IWFDescInfo> finalized;
      hr = Finalize(VARIANT_TRUE, &finalized);
    } else if (SUCCEEDED(hr)) {
      hr = SetHubParam("cwfpf", (m_lWFHOption.load() & 2) ? 32 : 0);
      LONG state = 0;
      if (SUCCEEDED(hr)) hr = description->GetState(&state);
      WFEXEC_STATE exec = WFES_UNKNOWN;
      if (SUCCEEDED(hr) && state == DM::DM_WFD_PROCESSED && (FAILED(ExecState(&exec)) || exec != WFES_PAUSED))
        hr = HRESULT{WORKFLOW_PROCESSED_ERR};
      if (SUCCEEDED(hr) && state == DM::DM_WFD_INVALID) hr = HRESULT{WORKFLOW_INVALID_ERR};
      if (SUCCEEDED(hr)) hr = GiveDocument(description);
    }
    DM::IP<DM::IDMWFProcessor> processor;
    if (SUCCEEDED(hr)) {
      Guard guard(*this);
      processor = m_iWFProcessor;
      description = m_iDescription;
      if (!processor) {
        hr = Create(DM::CLSID_DMWorkflow, processor);
        if (SUCCEEDED(hr)) hr = processor->Init(m_iHubEnv, description);
        if (SUCCEEDED(hr)) hr = processor->SetProcMode(mode);
        if (processor) m_iWFProcessor = processor;
      }
    }
    if (SUCCEEDED(hr)) hr = PrepareRun();
    if (SUCCEEDED(hr)) hr = Run(processor, syncMode);
    if (FAILED(hr) && processor) {
      {
        Guard guard(*this);
        if (m_iWFProcessor.get() == processor.get()) m_iWFProcessor.clear();
      }
      processor->Shutdown();
      processor->Uninit();
    }
    if (SUCCEEDED(hr)) *face = own.Detach();
    return hr;
  }

  // Starts the processor (with the temporary parent window as the hub's application
  // window) and, for a synchronous run, waits for it.
  HRESULT Run(DM::IP<DM::IDMWFProcessor>& processor, VARIANT_BOOL syncMode) {
    const LONG_PTR window = m_hParentWnd.load();
    bool windowSet = false;
    if (window && IsWindow(reinterpret_cast<HWND>(window)))
      windowSet = SUCCEEDED(SetHubParam("uapphwnd", reinterpret_cast<HWND>(window)));
    if (processor->Start() != 0) {
      if (windowSet) RestoreAppWindow();
      m_hParentWnd.store(0);
      return HRESULT{WORKFLOW_START_ERR};
    }
    return syncMode == VARIANT_TRUE ? processor->Wait(0, INFINITE) : S_OK;
  }

  // A description read from a file names no document: it runs on the handler's.
  HRESULT GiveDocument(DM::IP<DM::IDMWFDescription>& description) {
    DM::IP<DM::IDMDocument> own;
    HRESULT hr = description->GetDocument(&own);
    DM::IP<DM::IDMDocument> document = HubDocument();
    if (SUCCEEDED(hr) && !own && document) hr = description->SetDocument(document);
    return hr;
  }

  HRESULT PrepareRun() {
    DM::IP<DM::IDMWFDescription> description = Description();
    DM::IP<DM::IDMDocument> document = HubDocument();
    if (!description) return HRESULT{WORKFLOW_INVALID_ERR};
    if (!document) return HRESULT{WORKFLOW_DOCUMENT_ERR};
    HRESULT hr = PrepareScanning(description);
    if (FAILED(hr)) return hr;
    LONG origin = 0;
    hr = m_iWFCreator->GetOrigin(&origin, nullptr);
    if (FAILED(hr) || origin != DM::DM_WO_INSTANT) return hr;
    int session = 0;
    hr = document->GetSessionId(&session);
    if (SUCCEEDED(hr)) hr = ApplySettingsToSteps(session, description);
    if (SUCCEEDED(hr)) hr = CopyEngineSettings("sxpUseEngConvs", "Converters", session);
    if (SUCCEEDED(hr)) hr = CopyEngineSettings("sscUseEngScans", "Scanners", session);
    HSETTING handle = 0;
    if (SUCCEEDED(hr)) hr = kRecSettingGetHandle(0, "Tavrelix.Document.SelManLoadedPages", &handle, nullptr);
    int select = 0;
    if (SUCCEEDED(hr) && handle) hr = kRecSettingGetInt(session, handle, &select);
    if (SUCCEEDED(hr) && select) m_lWFHOption.fetch_or(8);
    return hr;
  }

  // A run that scans has scanning initialised first: the owning engine's scanner collection,
  // asked for through the owner, is made on the first request.
  HRESULT PrepareScanning(DM::IP<DM::IDMWFDescription>& description) {
    static constexpr GUID kScanning = tav::MakeGuid("B317571E-31D5-4A58-B0E4-68455A0AA3B3");
    static constexpr GUID kScannerSource = tav::MakeGuid("272F4E08-9B1E-44CB-BB9F-C16185A52592");
    LONG kind = -1;
    HRESULT hr = m_iDLMManager->QueryObject(kScanning, kScannerSource, &kind);
    DM::IP<DM::IDMWFObject> scanner;
    if (SUCCEEDED(hr) && kind >= 0) hr = description->FindObject(-2, kind, &scanner);
    if (FAILED(hr) || !scanner) return hr;
    IUnknown* scanners = nullptr;
    hr = Unknown()->QueryInterface(IID_IScanners, reinterpret_cast<void**>(&scanners));
    if (scanners) scanners->Release();
    return hr;
  }

  // Copies the engine's subtree into the document's session unless the flag is false.
  HRESULT CopyEngineSettings(const char* flag, const char* subtree, int session) {
    bool use = true;
    HRESULT hr = m_iTempParams->GetBool(flag, &use);
    if (hr == HRESULT{WORKFLOW_PARAMNOTFOUND_ERR}) use = true;
    else if (FAILED(hr)) return hr;
    if (!use) return S_OK;
    HSETTING handle = 0;
    if (kRecSettingGetHandle(0, subtree, &handle, nullptr) < 0 || !handle) return S_OK;
    RECERR rc = kRecSettingCopyValues(handle, 0, session, 1);
    return rc < 0 ? rc : S_OK;
  }

  HRESULT ExecState(WFEXEC_STATE* state) {
    if (!state) return E_POINTER;
    *state = WFES_UNKNOWN;
    const bool described = static_cast<bool>(Description());
    LONG hub = 0;
    HRESULT hr = m_iWFCreator->GetExecState(&hub);
    if (SUCCEEDED(hr)) *state = hub == 0 ? (described ? WFES_INACTIVE : WFES_INVALIDWF) : WorkflowState(hub);
    return hr;
  }

  template <class V>
  HRESULT SetHubParam(const char* name, V value) {
    DM::IP<DM::IParams> params;
    HRESULT hr = m_iHubEnv->GetParams(&params);
    if (SUCCEEDED(hr) && !params) hr = E_FAIL;
    return FAILED(hr) ? hr : params->SetParam(name, value);
  }

  // The document's window becomes the hub's application window again.
  void RestoreAppWindow() {
    LONG_PTR window = 0;
    if (SUCCEEDED(Traits::DocumentWindow(Unknown(), &window))) SetHubParam("uapphwnd", reinterpret_cast<HWND>(window));
  }

  // The pages the run inserted are selected as WFHOption asks; bits 8 and 16 then go.
  void SelectNewPages() {
    DM::IP<DM::IDMDocument> document;
    std::vector<LONG> ids;
    ULONG option = 0;
    {
      Guard guard(*this);
      document = m_iHubDocument;
      option = m_lWFHOption.load();
      if (document && !m_newPageIDs.empty() && (option & 24)) ids = m_newPageIDs;
    }
    DM::IP<DM::IDMPages> pages;
    if (!ids.empty() && SUCCEEDED(document->GetPages(&pages)) && pages) {
      pages->DeselectAll();
      LONG index = -1;
      for (LONG id : ids) {
        DM::IP<DM::IDMPage> page;
        if (SUCCEEDED(pages->ItemByUniqueID(id, &page)) && page) {
          page->Select();
          page->GetIndex(&index);
        }
        if (option & 16) break;
      }
      if (index != -1) document->SetActivePageIndex(index, 0);
    }
    m_lWFHOption.fetch_and(~ULONG{24});
  }

  HRESULT AddPagesToDescription(DM::IP<DM::IDMDocument>& document, LONG set, LONG notSet) {
    DM::IP<DM::IDMPages> pages;
    LONG count = 0;
    HRESULT hr = document->GetPages(&pages);
    if (SUCCEEDED(hr) && !pages) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = pages->Count(&count);
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
      DM::IP<DM::IDMPage> page;
      LONG state = 0;
      hr = pages->Item(i, &page);
      if (SUCCEEDED(hr)) hr = page->GetState(&state);
      if (SUCCEEDED(hr) && (set == 0 || (state & set)) && !(state & notSet)) hr = AddPageToDescription(page);
    }
    return hr;
  }

  HRESULT AddPageToDescription(DM::IP<DM::IDMPage> page) {
    DM::IP<DM::IDMWFDescription> description = Description();
    if (!description) return HRESULT{WORKFLOW_INVALID_ERR};
    LONG id = -1;
    DM::IP<DM::IDMWFObject> object;
    DM::IP<IUnknown> component;
    HRESULT hr = description->AddObject(DM::GUID_WFObjectCategory, DM::CLSID_DMWFDocPage, &id);
    if (SUCCEEDED(hr)) hr = description->AttachObject(id, 1, -1);
    if (SUCCEEDED(hr)) hr = description->GetObjectByID(id, &object);
    if (SUCCEEDED(hr)) hr = object->GetComponent(&component);
    DM::IP<DM::IDMWFPageInput> input;
    if (SUCCEEDED(hr)) {
      input = component.get() ? component.get() : component.raw();
      if (!input) hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) hr = input->AddPage(page);
    return hr;
  }

  HRESULT AddInputObjects(const VARIANT& input, const VARIANT& pages) {
    if (input.vt == (VT_ARRAY | VT_BSTR)) {
      BSTR* names = nullptr;
      HRESULT hr = SafeArrayAccessData(input.parray, reinterpret_cast<void**>(&names));
      const ULONG count = SUCCEEDED(hr) ? input.parray->rgsabound[0].cElements : 0;
      for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) hr = AddInputFile(names[i], -1);
      if (names) SafeArrayUnaccessData(input.parray);
      return hr;
    }
    if (input.vt != VT_BSTR) return E_INVALIDARG;
    if (pages.vt == VT_EMPTY || pages.vt == VT_ERROR) return AddInputFile(input.bstrVal, -1);
    if (!(pages.vt & VT_ARRAY)) {
      VARIANT index;
      VariantInit(&index);
      HRESULT hr = VariantChangeType(&index, &pages, 0, VT_I4);
      return FAILED(hr) ? hr : AddInputFile(input.bstrVal, index.lVal);
    }
    SAFEARRAY* array = (pages.vt & VT_BYREF) ? (pages.pparray ? *pages.pparray : nullptr) : pages.parray;
    if (!array || SafeArrayGetDim(array) != 1 || array->rgsabound[0].cElements == 0) return E_INVALIDARG;
    const VARTYPE element = static_cast<VARTYPE>(pages.vt & VT_TYPEMASK);
    const ULONG size = SafeArrayGetElemsize(array);
    BYTE* data = nullptr;
    HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    for (ULONG i = 0; SUCCEEDED(hr) && i < array->rgsabound[0].cElements; ++i) {
      VARIANT item, index;
      VariantInit(&item);
      VariantInit(&index);
      item.vt = element == VT_VARIANT ? VARTYPE{VT_EMPTY} : element;  // elements that are variants are refused
      if (element != VT_VARIANT) std::memcpy(&item.llVal, data + static_cast<size_t>(i) * size, std::min<size_t>(size, 8));
      hr = element == VT_VARIANT ? DISP_E_TYPEMISMATCH : VariantChangeType(&index, &item, 0, VT_I4);
      if (SUCCEEDED(hr)) hr = AddInputFile(input.bstrVal, index.lVal);
    }
    if (data) SafeArrayUnaccessData(array);
    return hr;
  }

  // A whole file (page -1) or one page of it: into the instant workflow, or as an object of
  // the description once there is one.
  HRESULT AddInputFile(BSTR name, LONG page) {
    DM::IP<DM::IDMWFDescription> description = Description();
    DM::IP<IUnknown> object;
    if (!description)
      return page < 0 ? m_iInstantWF->AddInputFile(name, &object) : m_iInstantWF->AddInputFilePage(name, &object, page);
    LONG id = -1;
    DM::IP<DM::IDMWFObject> added;
    DM::IP<DM::IParams> params;
    HRESULT hr = description->AddObject(DM::GUID_WFObjectCategory, page < 0 ? DM::CLSID_FilePages : DM::CLSID_DMWFFilePage, &id);
    if (SUCCEEDED(hr)) hr = description->AttachObject(id, 1, -1);
    if (SUCCEEDED(hr)) hr = description->GetObjectByID(id, &added);
    if (SUCCEEDED(hr)) hr = added->GetParams(&params);
    if (SUCCEEDED(hr)) hr = params->SetParam("fname", static_cast<const OLECHAR*>(name));
    if (SUCCEEDED(hr) && page >= 0) hr = params->SetParam("pindex", page);
    return hr;
  }

  static LONG EventLong(DM::IP<DM::_IDMEvent>& event, const char* name, LONG fallback) {
    DM::IP<DM::ICVVar> value;
    LONG number = fallback;
    if (!event || FAILED(event->GetParam(name, &value)) || !value || FAILED(value->GetAsLong(&number))) return fallback;
    return number;
  }
  template <class I>
  static bool EventObject(DM::IP<DM::_IDMEvent>& event, const char* name, DM::IP<I>& object) {
    DM::IP<DM::ICVVar> value;
    IUnknown* held = nullptr;
    if (!event || FAILED(event->GetParam(name, &value)) || !value || value->GetAsObject(&held) != S_OK || !held)
      return false;
    object = held;
    held->Release();
    return static_cast<bool>(object);
  }

  DM::IP<DM::IDMInstantWF> m_iInstantWF;
  DM::IP<DM::IDMWFCreator> m_iWFCreator;
  DM::IP<DM::IDuskmere> m_iHubEnv;
  DM::IP<DM::IDMWFSupport> m_iTempParams;
  DM::IP<DM::IDMDLMManager> m_iDLMManager;
  DM::IP<DM::IDMWorkflow> m_iWorkflow;
  DM::IP<DM::IDMDocument> m_iHubDocument;
  DM::IP<DM::IDMWFProcessor> m_iWFProcessor;
  DM::IP<DM::IDMWFDescription> m_iDescription;
  std::atomic<ULONG> m_lWFHOption{0};
  std::atomic<LONG_PTR> m_hParentWnd{0};
  bool m_bOwnHub = false;
  bool m_bRegistered = false;
  std::vector<LONG> m_newPageIDs;
  IUnknown* m_pFTM = nullptr;
};

template <class Owner>
const CHubEventRow<CWFHandler<Owner>> CWFHandler<Owner>::kHubEvents[] = {
    {"QVWFCreate", "newiwf", &CWFHandler::OnNewIWF, 0, 0, 0},
    {"WFMgr", "WFChg", &CWFHandler::OnWFChange, 0, 0, 0},
    {"DocMan", "NewPage", &CWFHandler::OnNewPage, 0, 0, 0},
    {"DocMan", "EndLoad", &CWFHandler::OnDocumentLoaded, 0, 0, 0},
    {"DocMan", "NewDoc", &CWFHandler::OnDocumentLoaded, 0, 0, 0},
    {"WFProc", "WFProcEnd", &CWFHandler::OnWFProcEnd, 0, 0, 0},
    {"WFProc", "WFProcBegin", &CWFHandler::OnWFProcBegin, 0, 0, 0},
    {"WFProc", "WFProg", &CWFHandler::OnWFProgress, 0, 0, 0},
    {"WFStepHost", "WFS_Prog", &CWFHandler::OnStepProgress, 0, 0, 0},
    {"WFStepHost", "StepStateXChg", &CWFHandler::OnStepStateChange, 0, 0, 0},
    {"WFActHost", "WFA_UTEnter", &CWFHandler::OnUITaskEnter, 0, 0, 0},
    {"WFActHost", "WFA_UTLeave", &CWFHandler::OnUITaskLeave, 0, 0, 0},
    {"WFActHost", "WFA_NewITag", &CWFHandler::OnInfoTag, 0, 0, 0},
    {"WFActHost", "WFA_OPE", &CWFHandler::OnInfoTag, 0, 0, 0},
    {"WFActHost", "WFA_EnterNewObj", &CWFHandler::OnEnterNewObject, 0, 0, 0},
    {"WFProc", "WFState", &CWFHandler::OnWFState, 0, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};
