// CWFHandler<Owner>: the workflow handler of a document (a cached child of the document) or
// of the engine (a new child for each GetWFFileInfo and GetEmptyWFInfo). It keeps the
// temporary and workflow parameters, builds instant workflows in the hub's instant-workflow
// creator, finalises, loads, saves and runs them, answers what a run is doing, and turns the
// hub's workflow events into its COM events. One object carries seven faces: the handler,
// the description, the processing information, the progress, and the collections of the
// description's steps and objects and of the run's information tags.
// This header holds the class, its construction and the guarded members; the other members
// are defined by concern in WFHandlerRuns.h (runs and control), WFHandlerParams.h
// (parameters), WFHandlerInfo.h (descriptions and information) and WFHandlerEvents.h (hub
// events), included at its end.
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

  HRESULT FinalConstruct();
  void FinalRelease();

  // ---------------------------------------------------------------------------------------
  // IWFHandler: execution state, faces and options.

  STDMETHOD(get_Running)(VARIANT_BOOL* pValue) override;
  STDMETHOD(get_WFDescInfo)(IWFDescInfo** piWFDescInfo) override;
  STDMETHOD(get_WFProcInfo)(IWFProcInfo** piWFPInfo) override;
  STDMETHOD(get_WFProgress)(IWFProgress** ppWFProgress) override;
  STDMETHOD(put_WFHOption)(LONG option) override;
  STDMETHOD(get_WFHOption)(LONG* pOption) override;
  STDMETHOD(put_WindowHandle)(LONG_PTR lHandle) override;
  STDMETHOD(get_WindowHandle)(LONG_PTR* plHandle) override;

  // ---------------------------------------------------------------------------------------
  // IWFHandler: temporary and workflow parameters.

  STDMETHOD(SetTempParam)(BSTR Name, VARIANT Value, VARIANT_BOOL ForceUse) override;
  STDMETHOD(GetTempParam)(BSTR Name, VARIANT* Value) override;
  STDMETHOD(ClearTempParams)() override;
  STDMETHOD(SetWFParam)(BSTR Name, VARIANT Value) override;
  STDMETHOD(GetWFParam)(BSTR Name, VARIANT* pValue) override;

  // ---------------------------------------------------------------------------------------
  // IWFHandler: instant workflow creation.

  STDMETHOD(CreateWF)(LONG WFType, BSTR InLinkTypeIID, BSTR OutLinkTypeIID) override;
  STDMETHOD(AddPagesByState)(LONG PageStateFlagSet, LONG PageStateFlagNotSet) override;
  STDMETHOD(AddPageByIndex)(LONG PageIndex) override;
  STDMETHOD(AddWFInput)(VARIANT InputObj, VARIANT ImgPageList) override;
  STDMETHOD(AddWFOutput)(BSTR FileName, BSTR ConverterName) override;
  STDMETHOD(FinalizeWF)(VARIANT_BOOL ApplyTempParams, IWFDescInfo** WFDescInfo) override;
  STDMETHOD(LoadWF)(BSTR FileName, IWFDescInfo** WFDescInfo) override;
  STDMETHOD(SaveWF)(BSTR FileName) override;
  STDMETHOD(CreateNewWF)(IWFDescInfo** ppWFDescInfo) override;

  // ---------------------------------------------------------------------------------------
  // IWFHandler: execution control.

  STDMETHOD(StartWorkflow)(VARIANT_BOOL SyncMode, WFPROCMODE procMode, IWFProcInfo** WFProcInfo) override;
  STDMETHOD(StopWorkflow)() override;
  STDMETHOD(PauseWorkflow)(VARIANT_BOOL SyncMode) override;
  STDMETHOD(UIStepIntervention)(LONG StepIndex, UISTEP_IVMODE Mode) override;
  STDMETHOD(QueryStepSupport)(BSTR clsid, BSTR IID, VARIANT_BOOL* Supported) override;
  STDMETHOD(RemoveAllWFObjects)() override;

  // ---------------------------------------------------------------------------------------
  // IWFDescInfo.

  STDMETHOD(get_FriendlyName)(BSTR* Name) override;
  STDMETHOD(put_FriendlyName)(BSTR Name) override;
  STDMETHOD(get_FileName)(BSTR* FileName) override;
  STDMETHOD(get_Origin)(WFORIGIN* Origin) override;
  STDMETHOD(get_StepCount)(LONG* Count) override;
  STDMETHOD(get_PageInWF)(LONG PageIndex, VARIANT_BOOL* InWF) override;
  STDMETHOD(get_PageInWFByID)(LONG UniqueID, VARIANT_BOOL* InWF) override;
  STDMETHOD(get_BarcodeCompatible)(VARIANT_BOOL* Compatible) override;
  STDMETHOD(SetMetaData)(BSTR Name, VARIANT Value) override;
  STDMETHOD(GetMetaData)(BSTR Name, VARIANT* Value) override;
  STDMETHOD(QueryWFParam)(BSTR Name, VARIANT* Value) override;
  STDMETHOD(QueryStepInfo)(LONG StepIndex, VARIANT_BOOL* UserInteractive, BSTR* StepIID, WFSTEP_TYPE* StepID) override;
  STDMETHOD(PrintBarcode)() override;
  STDMETHOD(SaveBarcode)(BSTR* FileName) override;
  STDMETHOD(QueryInfoTagsSeverity)(WFSEVERITY* WFISeverity) override;
  STDMETHOD(get_WFSteps)(IWFSteps** Steps) override;
  STDMETHOD(get_WFObjects)(IWFObjects** Objects) override;
  STDMETHOD(get_WFInfoTags)(IWFInfoTags** InfoTags) override;
  STDMETHOD(get_AvailableWFStepCLSIDs)(SAFEARRAY** CLSIDs) override;
  STDMETHOD(AddWFStep)(BSTR StepCLSID, IWFStep** Step) override;
  STDMETHOD(AddWFObject)(BSTR ObjectCLSID, IWFObject** Object) override;
  STDMETHOD(Save)(BSTR FileName, BSTR FriendlyName) override;

  // ---------------------------------------------------------------------------------------
  // IWFSteps, IWFObjects, IWFInfoTags (through their faces).

  HRESULT StepsCount(LONG* Count) { return get_StepCount(Count); }

  HRESULT StepsItem(LONG Index, IWFStep** WFStep);
  HRESULT StepsEnum(IUnknown** ppNewEnum);
  HRESULT ObjectsCount(LONG* Count);
  HRESULT ObjectsItem(LONG Index, IWFObject** WFObject);
  HRESULT ObjectsItemByID(LONG ID, IWFObject** WFObject);
  HRESULT ObjectsEnum(IUnknown** ppNewEnum);
  HRESULT TagsCount(LONG* Count);

  // Errors first, then warnings, then information tags.
  HRESULT TagsItem(LONG Index, IWFInfoTag** WFInfoTag);
  HRESULT TagsEnum(IUnknown** ppNewEnum);

  // ---------------------------------------------------------------------------------------
  // The children: a new object over a hub item on every call.

  HRESULT CreateWFStep(DM::IP<DM::IDMWFStep> step, IWFStep** out);
  HRESULT CreateWFObject(DM::IP<DM::IDMWFObject> object, IWFObject** out);
  HRESULT CreateInfoTag(DM::IP<DM::IDMObject> tag, IWFInfoTag** out);

  // ---------------------------------------------------------------------------------------
  // IWFProcInfo.

  STDMETHOD(get_PageBusy)(LONG PageIndex, VARIANT_BOOL* Busy) override;
  STDMETHOD(get_PageBusyByID)(LONG UniqueID, VARIANT_BOOL* Busy) override;
  STDMETHOD(PageProcType)(LONG PageIndex, VARIANT* StepType, LONG* StepIndex) override;
  STDMETHOD(PageProcTypeByID)(LONG UniqueID, VARIANT* StepType, LONG* StepIndex) override;
  STDMETHOD(get_WFStepBusy)(LONG StepIndex, VARIANT_BOOL* Busy) override;
  STDMETHOD(IsWFStepBusyEx)(BSTR clsid, BSTR IID, WFSTEP_TYPE StepType, VARIANT_BOOL* Busy) override;
  STDMETHOD(get_ActiveUIStep)(LONG StepIndex, VARIANT_BOOL* Active) override;
  STDMETHOD(get_WFExecState)(WFEXEC_STATE* State) override;
  STDMETHOD(QueryNewDocPage)(LONG Position, LONG* Index) override;

  // ---------------------------------------------------------------------------------------
  // Hub events (document handler only).

  long OnNewIWF(DM::IP<DM::_IDMEvent> event, const char*);
  long OnWFChange(DM::IP<DM::_IDMEvent> event, const char*);
  long OnNewPage(DM::IP<DM::_IDMEvent> event, const char*);
  long OnDocumentLoaded(DM::IP<DM::_IDMEvent> event, const char*);
  long OnWFProcBegin(DM::IP<DM::_IDMEvent>, const char*);
  long OnWFProcEnd(DM::IP<DM::_IDMEvent>, const char*);
  long OnWFProgress(DM::IP<DM::_IDMEvent> event, const char*);
  long OnStepProgress(DM::IP<DM::_IDMEvent> event, const char*);
  long OnStepStateChange(DM::IP<DM::_IDMEvent> event, const char*);
  long OnWFState(DM::IP<DM::_IDMEvent> event, const char*);

  // A step's message or failed result becomes WorkflowInfo with the information tag.
  long OnInfoTag(DM::IP<DM::_IDMEvent> event, const char*);
  long OnEnterNewObject(DM::IP<DM::_IDMEvent> event, const char*);
  long OnUITaskEnter(DM::IP<DM::_IDMEvent> event, const char*);
  long OnUITaskLeave(DM::IP<DM::_IDMEvent> event, const char*);

  // The hub's workflow state to WFEXEC_STATE (WFES_UNKNOWN: no mapping).
  static WFEXEC_STATE WorkflowState(LONG hub);

  // The hub's step state to WFEXEC_STATE.
  static WFEXEC_STATE StepState(LONG hub);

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

 public:
  // What the hub event handler holds for the length of a delivery: the handler's own count,
  // which for a document's handler is the document's.
  IUnknown* EventHolder() { return Unknown(); }

 private:
  template <class I>
  HRESULT Face(REFIID iid, I** face);

  // Copies of the members the lock guards.
  DM::IP<DM::IDMWFDescription> Description();
  DM::IP<DM::IDMWFProcessor> Processor();
  DM::IP<DM::IDMDocument> HubDocument();
  void SetDescription(const DM::IP<DM::IDMWFDescription>& description);

  // ---------------------------------------------------------------------------------------
  // Constants and small helpers.

  static constexpr const char* kFriendlyName = "fname";
  static constexpr UINT kPathChars = 260;

  // Whether the manager counts a page (by id, or by its index in the hub document): one
  // the workflow uses, or one a step works on now.
  using PageCount = HRESULT (DM::IDMWFCreator::*)(LONG, LONG*);

  static std::string Narrow(BSTR name) { return name ? tav::ToUtf8(name) : std::string(); }

  HRESULT Running(VARIANT_BOOL* running) { return Running(Processor(), running); }

  // ---------------------------------------------------------------------------------------
  // Construction and the guarded members (WFHandler.h).

  // The components, in the order the handler relies on (a failure ends the construction).
  HRESULT BuildComponents();

  // The engine handler's own hub environment, with the engine hub's interface language.
  HRESULT MakeOwnHub();

  template <class I>
  HRESULT Create(REFCLSID clsid, DM::IP<I>& made);

  // ---------------------------------------------------------------------------------------
  // Runs and control (WFHandlerRuns.h).

  // The input file the last run failed on (empty when none is known).
  std::u16string FailedFile();

  // Takes the processor and the description out, then takes them down outside the lock.
  void DropRunObjects();

  // Whether that processor (one copy of the handler's, taken once) runs.
  static HRESULT Running(const DM::IP<DM::IDMWFProcessor>& processor, VARIANT_BOOL* running);

  // Running's failure, or 0x8004DD08 while a workflow runs.
  HRESULT RefuseWhileRunning();
  HRESULT Finalize(VARIANT_BOOL apply, IWFDescInfo** face);
  HRESULT Load(BSTR file, IWFDescInfo** face);
  HRESULT Start(VARIANT_BOOL syncMode, WFPROCMODE mode, IWFProcInfo** face);

  // Starts the processor (with the temporary parent window as the hub's application
  // window) and, for a synchronous run, waits for it.
  HRESULT Run(DM::IP<DM::IDMWFProcessor>& processor, VARIANT_BOOL syncMode);

  // A description read from a file names no document: it runs on the handler's.
  HRESULT GiveDocument(DM::IP<DM::IDMWFDescription>& description);
  HRESULT PrepareRun();
  // The description (prepared for scanning) and, for a workflow of instant origin (instant
  // set), its document's session.
  HRESULT InstantSession(DM::IP<DM::IDMWFDescription>& description, int& session, bool& instant);

  // A run that scans has scanning initialised first: the owning engine's scanner collection,
  // asked for through the owner, is made on the first request.
  HRESULT PrepareScanning(DM::IP<DM::IDMWFDescription>& description);
  HRESULT ExecState(WFEXEC_STATE* state);

  // The document's window becomes the hub's application window again.
  void RestoreAppWindow();

  // The pages the run inserted are selected as WFHOption asks; bits 8 and 16 then go.
  void SelectNewPages();
  HRESULT AddPagesToDescription(DM::IP<DM::IDMDocument>& document, LONG set, LONG notSet);
  HRESULT AddPageToDescription(DM::IP<DM::IDMPage> page);
  HRESULT AddInputObjects(const VARIANT& input, const VARIANT& pages);

  // A whole file (page -1) or one page of it: into the instant workflow, or as an object of
  // the description once there is one.
  HRESULT AddInputFile(BSTR name, LONG page);

  // ---------------------------------------------------------------------------------------
  // Parameters (WFHandlerParams.h).

  static HRESULT ParamName(BSTR name, std::string& narrow);
  HRESULT NewValue(DM::IP<DM::ICVVar>& value);
  HRESULT ReadWFParam(BSTR Name, VARIANT* Value);

  // The first step of the description that has the parameter (0x8004DD0C when none has it).
  template <class Access>
  static HRESULT EachStep(DM::IP<DM::IDMWFDescription>& description, Access access);
  static HRESULT SetStepParam(DM::IP<DM::IDMWFDescription> description, const char* name, DM::IP<DM::ICVVar> value);
  static HRESULT GetStepParam(DM::IP<DM::IDMWFDescription> description, const char* name, DM::IP<DM::ICVVar>& value);

  // The mapped parameters the caller has not set, from the document's settings.
  HRESULT FillTempParamsFromSettings();
  HRESULT AddSettingsAsTempParams(int session);
  HRESULT ApplySettingsToSteps(int session, DM::IP<DM::IDMWFDescription> description);

  // The end-of-run copy of an instant workflow's mapped parameters into the settings.
  HRESULT StoreWFParamsInSettings();

  // Copies the engine's subtree into the document's session unless the flag is false.
  HRESULT CopyEngineSettings(const char* flag, const char* subtree, int session);

  template <class V>
  HRESULT SetHubParam(const char* name, V value);

  // ---------------------------------------------------------------------------------------
  // Descriptions and information (WFHandlerInfo.h).

  HRESULT PageCounted(PageCount count, LONG id, VARIANT_BOOL* flag);
  HRESULT PageAtIndexCounted(PageCount count, LONG index, VARIANT_BOOL* flag);
  HRESULT MetaDataBag(DM::IP<DM::IParams>& bag);
  HRESULT WriteMetaData(const std::string& name, const VARIANT& value);
  HRESULT ReadMetaData(const std::string& name, VARIANT* value);

  // The file of a user-defined workflow (null for any other origin or an empty name).
  HRESULT FileName(BSTR* file);
  HRESULT Origin(WFORIGIN* origin);
  HRESULT StepCount(LONG* count);

  // The workflow's file and a new barcode face bound to the handler's environment.
  HRESULT BarcodeFace(ATL::CComBSTR& file, DM::IP<DM::IDMWFBarcode>& barcode);

  // The same for a user-defined workflow only (0x8004DD09 for any other).
  HRESULT UserDefinedBarcode(ATL::CComBSTR& file, DM::IP<DM::IDMWFBarcode>& barcode);

  // The step classes every component of every module offers, in module order (a class
  // offered twice is listed twice); classes that make no component are skipped.
  HRESULT AvailableStepClasses(std::vector<GUID>& classes);

  template <class Visit>
  static HRESULT EachGUID(DM::IP<DM::ICVVector>& vector, Visit visit);

  // The checks of AddWFStep and AddWFObject, in their order; yields the class and the
  // description.
  template <class I>
  HRESULT EditCheck(BSTR text, I** out, GUID& clsid, DM::IP<DM::IDMWFDescription>& description);

  // The object at an index of a vector of object values (E_FAIL for an empty value).
  template <class I>
  static HRESULT VectorItem(DM::IP<DM::ICVVector>& vector, LONG index, DM::IP<I>& item);

  // An enumerator over the children made for indices 0..count-1; a child that cannot be
  // made ends the walk, and the enumerator holds those made before it.
  template <class Make>
  HRESULT EnumerateItems(LONG count, Make make, IUnknown** enumerator);

  // A new child of this handler for iid, set up by attach before it is handed out.
  template <class Child, class I, class Attach>
  HRESULT CreateChild(REFIID iid, I** out, Attach attach);

  // ---------------------------------------------------------------------------------------
  // Hub events (WFHandlerEvents.h).

  // The step index of an interactive activity's event (false: none).
  bool InteractiveStep(DM::IP<DM::_IDMEvent>& event, LONG& step);
  static LONG EventLong(DM::IP<DM::_IDMEvent>& event, const char* name, LONG fallback);
  template <class I>
  static bool EventObject(DM::IP<DM::_IDMEvent>& event, const char* name, DM::IP<I>& object);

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

template <class Owner>
HRESULT CWFHandler<Owner>::FinalConstruct() {
  TAV_TRACE("WFHandler.FinalConstruct", "");
  HRESULT hr = BuildComponents();
  if (FAILED(hr)) FinalRelease();  // leaves the members released for the destructor
  TAV_EXIT(hr);
}

template <class Owner>
void CWFHandler<Owner>::FinalRelease() {
  TAV_TRACE("WFHandler.FinalRelease", "");
  // A running workflow is paused and waited for. Released from inside a hub event delivery
  // (a sink let go of the last reference), the run is stopped instead: the thread that
  // raised the event may be the one the wait would wait for. Nothing running answers
  // 0x8004DD07, which is ignored.
  if (InsideHubEventDelivery())
    StopWorkflow();
  else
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

template <class Owner>
template <class I>
HRESULT CWFHandler<Owner>::Face(REFIID iid, I** face) {
  if (!face) return E_POINTER;
  return Unknown()->QueryInterface(iid, reinterpret_cast<void**>(face));
}

template <class Owner>
DM::IP<DM::IDMWFDescription> CWFHandler<Owner>::Description() {
  Guard guard(*this);
  return m_iDescription;
}

template <class Owner>
DM::IP<DM::IDMWFProcessor> CWFHandler<Owner>::Processor() {
  Guard guard(*this);
  return m_iWFProcessor;
}

template <class Owner>
DM::IP<DM::IDMDocument> CWFHandler<Owner>::HubDocument() {
  Guard guard(*this);
  return m_iHubDocument;
}

template <class Owner>
void CWFHandler<Owner>::SetDescription(const DM::IP<DM::IDMWFDescription>& description) {
  DM::IP<DM::IDMWFDescription> old;
  Guard guard(*this);
  old = m_iDescription;
  m_iDescription = description;
}

template <class Owner>
HRESULT CWFHandler<Owner>::BuildComponents() {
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

template <class Owner>
HRESULT CWFHandler<Owner>::MakeOwnHub() {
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

template <class Owner>
template <class I>
HRESULT CWFHandler<Owner>::Create(REFCLSID clsid, DM::IP<I>& made) {
  I* raw = nullptr;
  HRESULT hr = m_iDLMManager->CreateInstance(clsid, IidOf<I>(), reinterpret_cast<void**>(&raw));
  made = raw;
  if (raw) raw->Release();
  if (SUCCEEDED(hr) && !made) hr = E_FAIL;
  return hr;
}

#include "WFHandlerEvents.h"
#include "WFHandlerInfo.h"
#include "WFHandlerParams.h"
#include "WFHandlerRuns.h"
