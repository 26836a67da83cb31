// CWFHandler's runs and control: instant workflow creation, inputs and outputs,
// finalising, loading and saving, and starting, pausing and stopping a run.
// Part of the handler template; included by WFHandler.h.
#pragma once

#include "WFHandler.h"

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_Running(VARIANT_BOOL* pValue) {
  TAV_TRACE("WFHandler.get_Running", "pValue=0x%x", pValue);
  TAV_RETURN(Running(pValue));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_WFDescInfo(IWFDescInfo** piWFDescInfo) {
  TAV_TRACE("WFHandler.get_WFDescInfo", "piWFDescInfo=0x%x", piWFDescInfo);
  TAV_RETURN(Face(IID_IWFDescInfo, piWFDescInfo));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_WFProcInfo(IWFProcInfo** piWFPInfo) {
  TAV_TRACE("WFHandler.get_WFProcInfo", "piWFPInfo=0x%x", piWFPInfo);
  TAV_RETURN(Face(IID_IWFProcInfo, piWFPInfo));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_WFProgress(IWFProgress** ppWFProgress) {
  TAV_TRACE("WFHandler.get_WFProgress", "ppWFProgress=0x%x", ppWFProgress);
  TAV_RETURN(Face(IID_IWFProgress, ppWFProgress));
}

// Replaces the whole set of bits, including those the handler changes itself: PrepareRun adds 8
// and SelectNewPages clears 8 and 16. Finalize reads bit 1 and Start reads bit 2.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::put_WFHOption(LONG option) {
  TAV_TRACE("WFHandler.put_WFHOption", "option=%i", option);
  m_lWFHOption.store(static_cast<ULONG>(option));
  TAV_RETURN(S_OK);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_WFHOption(LONG* pOption) {
  TAV_TRACE("WFHandler.get_WFHOption", "pOption=0x%x", pOption);
  if (!pOption) TAV_RETURN(E_POINTER);
  *pOption = static_cast<LONG>(m_lWFHOption.load());
  TAV_RETURN(S_OK);
}

// The handle is stored unchecked; Run tests it with IsWindow when a run starts, and resets it to 0
// if the start fails.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::put_WindowHandle(LONG_PTR lHandle) {
  TAV_TRACE("WFHandler.put_WindowHandle", "lHandle=0x%x", lHandle);
  m_hParentWnd.store(lHandle);
  TAV_RETURN(S_OK);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_WindowHandle(LONG_PTR* plHandle) {
  TAV_TRACE("WFHandler.get_WindowHandle", "plHandle=0x%x", plHandle);
  if (!plHandle) TAV_RETURN(E_POINTER);
  *plHandle = m_hParentWnd.load();
  TAV_RETURN(S_OK);
}

// Replaces the instant workflow in a fixed order: discard the old one, clear, set the context,
// fill the bag, create the new one. The old workflow is gone before the link strings are parsed,
// so a malformed link type fails with no workflow left.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::CreateWF(LONG WFType, BSTR InLinkTypeIID, BSTR OutLinkTypeIID) {
  TAV_TRACE("WFHandler.CreateWF", "lWFType=0x%x, strInLinkType=%ws, strOutLinkType=%ws", WFType, InLinkTypeIID,
            OutLinkTypeIID);
  HRESULT hr = S_OK;
  // Plain types run from 1 to 18, so 0 and 19 are refused. With bit 0x10000000 set the range is
  // not applied, and 0x10000003 passes.
  if (!(WFType & 0x10000000) && (WFType < 1 || WFType > 18)) hr = E_INVALIDARG;
  if (SUCCEEDED(hr) && !m_iInstantWF) hr = HRESULT{WORKFLOW_CREATION_ERR};
  if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
  // The previous instant workflow is discarded; the hub reports it ("newiwf" 0) and the
  // handler drops its description on that report.
  if (SUCCEEDED(hr)) hr = m_iInstantWF->Create(0, &GUID_NULL, &GUID_NULL);
  if (SUCCEEDED(hr)) hr = m_iInstantWF->Clear();
  if (SUCCEEDED(hr)) hr = m_iInstantWF->SetContext(m_iTempParams, HubDocument());
  GUID inLink = GUID_NULL, outLink = GUID_NULL;
  // A null or empty link string is allowed and leaves GUID_NULL; only text that is present has to
  // parse.
  if (SUCCEEDED(hr) && InLinkTypeIID && *InLinkTypeIID) hr = CLSIDFromString(InLinkTypeIID, &inLink);
  if (SUCCEEDED(hr) && OutLinkTypeIID && *OutLinkTypeIID) hr = CLSIDFromString(OutLinkTypeIID, &outLink);
  // The bag has to be filled before Create builds the new workflow. Values the caller has already
  // put there are kept.
  if (SUCCEEDED(hr)) hr = FillTempParamsFromSettings();
  if (SUCCEEDED(hr)) hr = m_iInstantWF->Create(WFType, &inLink, &outLink);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// For a workflow that is not user-defined the instant workflow is tried first. If it refuses the
// pages, they are added to the description instead, and the caller sees the result of that second
// attempt. User-defined workflows go to the description directly.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::AddPagesByState(LONG PageStateFlagSet, LONG PageStateFlagNotSet) {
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

// The origin picks a single route, with no second attempt as in AddPagesByState: a user-defined
// workflow gets the page as an object in its description, any other passes the index to the
// instant workflow.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::AddPageByIndex(LONG PageIndex) {
  TAV_TRACE("WFHandler.AddPageByIndex", "lPageIndex=%i", PageIndex);
  HRESULT hr = m_iInstantWF ? S_OK : HRESULT{WORKFLOW_INVALID_ERR};
  if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
  DM::IP<DM::IDMDocument> document = HubDocument();
  LONG origin = 0;
  if (SUCCEEDED(hr)) hr = m_iWFCreator->GetOrigin(&origin, nullptr);
  // The user-defined route needs the page object itself, so the document must be there and the
  // index must resolve before the description is changed.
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

// Takes one file name or a one-dimensional array of names. The type is compared exactly, so
// by-reference variants are refused with E_INVALIDARG. What happens to the names then depends on
// the workflow's type and on whether a description already exists.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::AddWFInput(VARIANT InputObj, VARIANT ImgPageList) {
  TAV_TRACE("WFHandler.AddWFInput", "vInputObj=%i, vImgPageList=%i", InputObj.vt, ImgPageList.vt);
  HRESULT hr = m_iInstantWF ? S_OK : HRESULT{WORKFLOW_INVALID_ERR};
  const bool single = InputObj.vt == VT_BSTR;
  // The type is tested before parray is read, because the VARIANT's union holds something else for
  // other types.
  const bool list = InputObj.vt == (VT_ARRAY | VT_BSTR) && InputObj.parray && SafeArrayGetDim(InputObj.parray) == 1;
  if (SUCCEEDED(hr) && !single && !list) hr = E_INVALIDARG;
  if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
  DM::IP<DM::IDMWFDescription> description = Description();
  LONG type = 0;
  if (SUCCEEDED(hr)) hr = m_iInstantWF->GetType(&type);
  if (SUCCEEDED(hr)) {
    const bool direct = (type & 0x10000000) != 0;
    // Once there is a description, image files are accepted whatever the type. Before that, the
    // type itself must load images: 1, 10, 15, or a direct type with the kLoadImage bit.
    if (description || type == 1 || type == 10 || type == 15 || (direct && (type & kLoadImage))) {
      hr = AddInputObjects(InputObj, ImgPageList);
    } else if (type == 3 || (direct && (type & kLoadDocument))) {
      // A document workflow has a single input document, so a list is refused even if it holds one
      // name. The page list is not used here.
      hr = single ? m_iInstantWF->SetDocumentFile(InputObj.bstrVal, 1) : E_INVALIDARG;
    } else {
      hr = HRESULT{WORKFLOW_INPUT_ERR};
    }
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// The workflow's type decides whether a converter is required or forbidden: saving a document must
// come without one, exporting must name one. Types that do neither give WORKFLOW_OUTPUT_ERR.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::AddWFOutput(BSTR FileName, BSTR ConverterName) {
  TAV_TRACE("WFHandler.AddWFOutput", "strFileName=%i, strConvName=%i", FileName, ConverterName);
  HRESULT hr = (FileName && *FileName) ? S_OK : E_INVALIDARG;
  if (SUCCEEDED(hr) && !m_iInstantWF) hr = HRESULT{WORKFLOW_INVALID_ERR};
  if (SUCCEEDED(hr)) hr = RefuseWhileRunning();
  LONG type = 0;
  if (SUCCEEDED(hr)) hr = m_iInstantWF->GetType(&type);
  if (SUCCEEDED(hr)) {
    const bool direct = (type & 0x10000000) != 0;
    const bool converter = ConverterName && *ConverterName;
    // A direct type with both kSaveDocument and kExport fails this test and is handled as an
    // export, so it needs a converter.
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

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::FinalizeWF(VARIANT_BOOL ApplyTempParams, IWFDescInfo** WFDescInfo) {
  TAV_TRACE("WFHandler.FinalizeWF", "applyTempParams=%i, piWFDescInfo=0x%x", ApplyTempParams, WFDescInfo);
  TAV_RETURN(Finalize(ApplyTempParams, WFDescInfo));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::LoadWF(BSTR FileName, IWFDescInfo** WFDescInfo) {
  TAV_TRACE("WFHandler.LoadWF", "wfFileName=%ws, piWFDescInfo=0x%x", FileName, WFDescInfo);
  TAV_RETURN(Load(FileName, WFDescInfo));
}

// A user-defined description is saved as it is, while an instant one is first exported to a
// separate description and that one is saved. Other origins, or an instant origin without an
// instant workflow, give WORKFLOW_INVALID_ERR.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::SaveWF(BSTR FileName) {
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
      // The exported description belongs to this call and is closed even when Save fails. The
      // handler's own description stays open.
      if (saved) saved->Close();
    } else {
      hr = HRESULT{WORKFLOW_INVALID_ERR};
    }
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Available only to a handler with its own hub; others get E_NOTIMPL. The present processor is
// shut down and the present description closed before the new one is made, so a failure further on
// does not bring them back.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::CreateNewWF(IWFDescInfo** ppWFDescInfo) {
  TAV_TRACE("WFHandler.CreateNewWF", "ppWFDescInfo=0x%x", ppWFDescInfo);
  if (!m_bOwnHub) TAV_RETURN(E_NOTIMPL);
  if (!ppWFDescInfo) TAV_RETURN(E_POINTER);
  *ppWFDescInfo = nullptr;
  DropRunObjects();
  DM::IDMWFDescription* raw = nullptr;
  HRESULT hr = m_iDLMManager->CreateInstance(DM::CLSID_DMWorkflow, IidOf<DM::IDMWFDescription>(),
                                             reinterpret_cast<void**>(&raw));
  DM::IP<DM::IDMWFDescription> description(raw);
  // The smart pointer keeps its own reference, so the one CreateInstance returned is given back
  // here; otherwise the description would never be freed.
  if (raw) raw->Release();
  if (SUCCEEDED(hr)) SetDescription(description);
  if (SUCCEEDED(hr)) hr = description->SetEnvironment(m_iHubEnv);
  if (SUCCEEDED(hr)) hr = Face(IID_IWFDescInfo, ppWFDescInfo);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Start does the work; this wrapper adds only the error report. A failing Start drops its
// processor but not the description of the run, which is why the file name can still be read from
// the metadata.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::StartWorkflow(VARIANT_BOOL SyncMode, WFPROCMODE procMode, IWFProcInfo** WFProcInfo) {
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

// One copy of the processor serves both the check and the command, so another thread that swaps
// the member cannot make them act on different runs. A missing processor counts as not running, so
// Command is not reached with a null pointer.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::StopWorkflow() {
  TAV_TRACE("WFHandler.StopWorkflow", "");
  DM::IP<DM::IDMWFProcessor> processor = Processor();
  VARIANT_BOOL running = VARIANT_FALSE;
  HRESULT hr = Running(processor, &running);
  if (SUCCEEDED(hr) && !running) hr = HRESULT{WORKFLOW_INACTIVE_ERR};
  if (SUCCEEDED(hr)) hr = processor->Command(2);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::PauseWorkflow(VARIANT_BOOL SyncMode) {
  TAV_TRACE("WFHandler.PauseWorkflow", "SyncMode=%i", SyncMode);
  DM::IP<DM::IDMWFProcessor> processor = Processor();
  VARIANT_BOOL running = VARIANT_FALSE;
  HRESULT hr = Running(processor, &running);
  if (SUCCEEDED(hr) && !running) hr = HRESULT{WORKFLOW_INACTIVE_ERR};
  if (SUCCEEDED(hr)) hr = processor->Command(1);
  // Only the exact value VARIANT_TRUE, which is -1, makes the call wait; a caller passing 1
  // returns at once. The wait has no time limit.
  if (SUCCEEDED(hr) && SyncMode == VARIANT_TRUE) hr = processor->Wait(0, INFINITE);
  TAV_RETURN(hr);
}

// Looks through the activities of one step for the first in state 5 and passes Mode to it. It
// applies to an active run only; otherwise the result is WORKFLOW_INACTIVE_ERR.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::UIStepIntervention(LONG StepIndex, UISTEP_IVMODE Mode) {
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
  // The range is inclusive: first 2 and last 4 checks activities 2, 3 and 4. A range of -1 to -1
  // checks none and ends in WORKFLOW_INTERACTIVE_ERR below.
  for (LONG i = first; SUCCEEDED(hr) && i >= 0 && i <= last; ++i) {
    DM::IP<DM::IDMWFActivity> activity;
    LONG state = 0;
    hr = description->GetActivity(i, &activity);
    if (SUCCEEDED(hr)) hr = activity->GetState(&state);
    if (SUCCEEDED(hr) && state == 5) TAV_RETURN(activity->Intervene(Mode));
  }
  TAV_RETURN(SUCCEEDED(hr) ? HRESULT{WORKFLOW_INTERACTIVE_ERR} : hr);
}

// The answer comes from the number QueryObject fills in: it starts at -1, and if it is still -1
// the step is reported as unsupported. Supported is written even when a class string does not
// parse, so callers must check the result as well.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::QueryStepSupport(BSTR clsid, BSTR IID, VARIANT_BOOL* Supported) {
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

// With no description there is nothing to remove, and the call succeeds. The first failure ends
// the loop, and the objects removed up to then stay removed.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::RemoveAllWFObjects() {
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
    // RemoveObject takes the object's ID, not its place in the vector, so the ID is looked up
    // first.
    if (SUCCEEDED(hr)) hr = object->GetIDs(0, &id, 0);
    if (SUCCEEDED(hr)) hr = description->RemoveObject(id);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Returns an empty string when there is no description, no metadata or no "errfile" entry, which
// StartWorkflow takes as "no file to name".
template <class Owner>
std::u16string CWFHandler<Owner>::FailedFile() {
  DM::IP<DM::IDMWFDescription> description = Description();
  DM::IP<DM::IParams> metadata;
  BSTR file = nullptr;
  std::u16string result;
  if (description && SUCCEEDED(description->GetMetaData(&metadata)) && metadata &&
      SUCCEEDED(metadata->GetParam("errfile", &file)) && file)
    result = file;
  // The text has been copied into result, so the BSTR can go. SysFreeString accepts null, which
  // covers the paths where nothing was read.
  SysFreeString(file);
  return result;
}

// Both members are taken out under the guard, but shut down after it is released, so that other
// threads needing the guard do not wait for a slow Shutdown. The processor goes first because it
// was initialised with the description that is closed last.
template <class Owner>
void CWFHandler<Owner>::DropRunObjects() {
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

// States 4 to 7 count as running, so 3 gives false and 7 gives true. No processor is a normal
// situation and yields false with S_OK.
template <class Owner>
HRESULT CWFHandler<Owner>::Running(const DM::IP<DM::IDMWFProcessor>& processor, VARIANT_BOOL* running) {
  if (!running) return E_POINTER;
  *running = VARIANT_FALSE;
  if (!processor) return S_OK;
  LONG state = 0;
  HRESULT hr = processor->GetExecState(&state);
  if (SUCCEEDED(hr) && state >= 4 && state <= 7) *running = VARIANT_TRUE;
  return hr;
}

// Used as a guard by calls that change the workflow. A state that cannot be read blocks them too,
// because the failure is passed on.
template <class Owner>
HRESULT CWFHandler<Owner>::RefuseWhileRunning() {
  VARIANT_BOOL running = VARIANT_FALSE;
  HRESULT hr = Running(&running);
  return FAILED(hr) ? hr : running ? HRESULT{WORKFLOW_ACTIVE_ERR} : S_OK;
}

// Turns the instant workflow into a description, and works once: if a description already exists
// the answer is WORKFLOW_CREATION_ERR. The caller's pointer is filled only when every step has
// succeeded.
template <class Owner>
HRESULT CWFHandler<Owner>::Finalize(VARIANT_BOOL apply, IWFDescInfo** face) {
  DM::IP<DM::IDMWFDescription> description = Description();
  if (!m_iInstantWF || description) return HRESULT{WORKFLOW_CREATION_ERR};
  if (!face) return E_POINTER;
  *face = nullptr;
  HRESULT hr = RefuseWhileRunning();
  ATL::CComPtr<IWFDescInfo> own;
  // The interface is fetched before the workflow is finalised, so a handler that cannot supply it
  // fails without having changed anything.
  if (SUCCEEDED(hr)) hr = Face(IID_IWFDescInfo, &own);
  DM::IP<DM::IDMWFDescription> made;
  if (SUCCEEDED(hr)) hr = m_iInstantWF->Finalize(apply == VARIANT_TRUE, &made);
  SetDescription(SUCCEEDED(hr) ? made : DM::IP<DM::IDMWFDescription>());
  // Bit 1 of the options set gives 0, and clear gives 32. Start writes the same parameter from bit
  // 2, with the values the other way round.
  if (SUCCEEDED(hr)) hr = SetHubParam("cwfpf", (m_lWFHOption.load() & 1) ? 0 : 32);
  if (SUCCEEDED(hr)) *face = own.Detach();
  return hr;
}

// Loads a workflow file. Without an instant workflow, the handler drops its current processor and
// description and takes over the loaded one itself.
template <class Owner>
HRESULT CWFHandler<Owner>::Load(BSTR file, IWFDescInfo** face) {
  if (!file || !*file) return E_INVALIDARG;
  if (!face) return E_POINTER;
  *face = nullptr;
  HRESULT hr = RefuseWhileRunning();
  // Only an active run stops the load. Any other failure to read the state is dropped, as hr is
  // overwritten by the result of Load.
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

// Gets a description first, by finalising the instant workflow or by checking the one there is,
// then finds or makes the processor, prepares the run and starts it. If a step fails once a
// processor exists, that processor is shut down, so the next call begins with a new one.
template <class Owner>
HRESULT CWFHandler<Owner>::Start(VARIANT_BOOL syncMode, WFPROCMODE mode, IWFProcInfo** face) {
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
    // Starting without a prior FinalizeWF finalises here, with the temporary parameters applied.
    // The interface it returns is not needed and is released at the end of the block.
    hr = Finalize(VARIANT_TRUE, &finalized);
  } else if (SUCCEEDED(hr)) {
    hr = SetHubParam("cwfpf", (m_lWFHOption.load() & 2) ? 32 : 0);
    LONG state = 0;
    if (SUCCEEDED(hr)) hr = description->GetState(&state);
    WFEXEC_STATE exec = WFES_UNKNOWN;
    // A processed description cannot be started again, except when the execution state is paused:
    // then this call continues the run. If that state cannot be read, it counts as not paused.
    if (SUCCEEDED(hr) && state == DM::DM_WFD_PROCESSED && (FAILED(ExecState(&exec)) || exec != WFES_PAUSED))
      hr = HRESULT{WORKFLOW_PROCESSED_ERR};
    if (SUCCEEDED(hr) && state == DM::DM_WFD_INVALID) hr = HRESULT{WORKFLOW_INVALID_ERR};
    if (SUCCEEDED(hr)) hr = GiveDocument(description);
  }
  DM::IP<DM::IDMWFProcessor> processor;
  if (SUCCEEDED(hr)) {
    Guard guard(*this);
    processor = m_iWFProcessor;
    // Read again under the guard, because Finalize may have set a new description since the first
    // look.
    description = m_iDescription;
    // An existing processor is reused as it is, so mode has an effect only when a new one is made.
    if (!processor) {
      hr = Create(DM::CLSID_DMWorkflow, processor);
      if (SUCCEEDED(hr)) hr = processor->Init(m_iHubEnv, description);
      if (SUCCEEDED(hr)) hr = processor->SetProcMode(mode);
      // Stored even if Init or SetProcMode failed; the failure branch below then removes it from
      // the member and shuts it down.
      if (processor) m_iWFProcessor = processor;
    }
  }
  if (SUCCEEDED(hr)) hr = PrepareRun();
  if (SUCCEEDED(hr)) hr = Run(processor, syncMode);
  if (FAILED(hr) && processor) {
    {
      Guard guard(*this);
      // Another thread may have put a different processor in place meanwhile, so the member is
      // cleared only if it still holds this one.
      if (m_iWFProcessor.get() == processor.get()) m_iWFProcessor.clear();
    }
    processor->Shutdown();
    processor->Uninit();
  }
  if (SUCCEEDED(hr)) *face = own.Detach();
  return hr;
}

// Publishes the caller's window to the hub, starts the processor and, for VARIANT_TRUE, waits
// without limit for it.
template <class Owner>
HRESULT CWFHandler<Owner>::Run(DM::IP<DM::IDMWFProcessor>& processor, VARIANT_BOOL syncMode) {
  const LONG_PTR window = m_hParentWnd.load();
  bool windowSet = false;
  // The handle may have been stored long before, so a window that no longer exists is left out.
  if (window && IsWindow(reinterpret_cast<HWND>(window)))
    windowSet = SUCCEEDED(SetHubParam("uapphwnd", reinterpret_cast<HWND>(window)));
  // Any non-zero result counts as a failed start, success codes such as S_FALSE included. The hub
  // then gets the document's window back, but only if it had been replaced above.
  if (processor->Start() != 0) {
    if (windowSet) RestoreAppWindow();
    m_hParentWnd.store(0);
    return HRESULT{WORKFLOW_START_ERR};
  }
  return syncMode == VARIANT_TRUE ? processor->Wait(0, INFINITE) : S_OK;
}

// Supplies the hub's document only to a description that has none, so a document already set there
// is not replaced.
template <class Owner>
HRESULT CWFHandler<Owner>::GiveDocument(DM::IP<DM::IDMWFDescription>& description) {
  DM::IP<DM::IDMDocument> own;
  HRESULT hr = description->GetDocument(&own);
  DM::IP<DM::IDMDocument> document = HubDocument();
  if (SUCCEEDED(hr) && !own && document) hr = description->SetDocument(document);
  return hr;
}

// Shared start of PrepareRun and StoreWFParamsInSettings. It never sets instant to false, so
// callers must do that beforehand, and a true value does not mean success: GetSessionId can still
// fail after it is set.
template <class Owner>
HRESULT CWFHandler<Owner>::InstantSession(DM::IP<DM::IDMWFDescription>& description, int& session, bool& instant) {
  description = Description();
  DM::IP<DM::IDMDocument> document = HubDocument();
  if (!description) return HRESULT{WORKFLOW_INVALID_ERR};
  if (!document) return HRESULT{WORKFLOW_DOCUMENT_ERR};
  HRESULT hr = PrepareScanning(description);
  if (FAILED(hr)) return hr;
  LONG origin = 0;
  hr = m_iWFCreator->GetOrigin(&origin, nullptr);
  if (FAILED(hr) || origin != DM::DM_WO_INSTANT) return hr;
  instant = true;
  return document->GetSessionId(&session);
}

// Brings the settings into an instant workflow just before it starts. For other origins it ends
// after the checks and scanner preparation in InstantSession.
template <class Owner>
HRESULT CWFHandler<Owner>::PrepareRun() {
  DM::IP<DM::IDMWFDescription> description;
  int session = 0;
  bool instant = false;
  HRESULT hr = InstantSession(description, session, instant);
  if (!instant) return hr;
  if (SUCCEEDED(hr)) hr = ApplySettingsToSteps(session, description);
  if (SUCCEEDED(hr)) hr = CopyEngineSettings("sxpUseEngConvs", "Converters", session);
  if (SUCCEEDED(hr)) hr = CopyEngineSettings("sscUseEngScans", "Scanners", session);
  HSETTING handle = 0;
  if (SUCCEEDED(hr)) hr = kRecSettingGetHandle(0, "Tavrelix.Document.SelManLoadedPages", &handle, nullptr);
  int select = 0;
  if (SUCCEEDED(hr) && handle) hr = kRecSettingGetInt(session, handle, &select);
  // Turns on bit 8, which SelectNewPages later reads as a request to select the new pages. If the
  // setting has no handle, select stays 0 and the option is unchanged.
  if (SUCCEEDED(hr) && select) m_lWFHOption.fetch_or(8);
  return hr;
}

// Matters only when the description contains a scanner source: the handler's object must then
// offer IID_IScanners, or the run is refused with the query's error.
template <class Owner>
HRESULT CWFHandler<Owner>::PrepareScanning(DM::IP<DM::IDMWFDescription>& description) {
  static constexpr GUID kScanning = tav::MakeGuid("B317571E-31D5-4A58-B0E4-68455A0AA3B3");
  static constexpr GUID kScannerSource = tav::MakeGuid("272F4E08-9B1E-44CB-BB9F-C16185A52592");
  LONG kind = -1;
  HRESULT hr = m_iDLMManager->QueryObject(kScanning, kScannerSource, &kind);
  DM::IP<DM::IDMWFObject> scanner;
  if (SUCCEEDED(hr) && kind >= 0) hr = description->FindObject(-2, kind, &scanner);
  if (FAILED(hr) || !scanner) return hr;
  IUnknown* scanners = nullptr;
  hr = Unknown()->QueryInterface(IID_IScanners, reinterpret_cast<void**>(&scanners));
  // Only the outcome of the query is needed, so the reference is given back at once.
  if (scanners) scanners->Release();
  return hr;
}

template <class Owner>
HRESULT CWFHandler<Owner>::ExecState(WFEXEC_STATE* state) {
  if (!state) return E_POINTER;
  *state = WFES_UNKNOWN;
  const bool described = static_cast<bool>(Description());
  LONG hub = 0;
  HRESULT hr = m_iWFCreator->GetExecState(&hub);
  // Hub state 0 does not say whether there is anything to run, so the description decides: with
  // one the state is WFES_INACTIVE, without one WFES_INVALIDWF. Other hub states are mapped by
  // WorkflowState.
  if (SUCCEEDED(hr)) *state = hub == 0 ? (described ? WFES_INACTIVE : WFES_INVALIDWF) : WorkflowState(hub);
  return hr;
}

template <class Owner>
void CWFHandler<Owner>::RestoreAppWindow() {
  LONG_PTR window = 0;
  if (SUCCEEDED(Traits::DocumentWindow(Unknown(), &window))) SetHubParam("uapphwnd", reinterpret_cast<HWND>(window));
}

// Selects pages recorded as new, when option bit 8 or 16 asks for it (24 is both). With IDs 5, 6
// and 7 and only bit 8, all three are selected and page 7 becomes active; with bit 16, only page 5
// is tried.
template <class Owner>
void CWFHandler<Owner>::SelectNewPages() {
  DM::IP<DM::IDMDocument> document;
  std::vector<LONG> ids;
  ULONG option = 0;
  {
    Guard guard(*this);
    document = m_iHubDocument;
    option = m_lWFHOption.load();
    // The IDs are copied under the guard so that the page calls below can run without holding it.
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
    // The index is still -1 when none of the IDs led to a page, and the active page is then left
    // alone.
    if (index != -1) document->SetActivePageIndex(index, 0);
  }
  // The request holds for one time only, so both bits are cleared even if nothing was selected.
  // The other option bits stay.
  m_lWFHOption.fetch_and(~ULONG{24});
}

template <class Owner>
HRESULT CWFHandler<Owner>::AddPagesToDescription(DM::IP<DM::IDMDocument>& document, LONG set, LONG notSet) {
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
    // One bit of set is enough, and one bit of notSet excludes the page; a set of 0 requires
    // nothing. With set 3 and notSet 4, state 1 is added, while states 5 and 8 are not.
    if (SUCCEEDED(hr) && (set == 0 || (state & set)) && !(state & notSet)) hr = AddPageToDescription(page);
  }
  return hr;
}

// The page cannot be given to the description directly: an object is added and attached first, and
// its component then receives the page through the page input interface.
template <class Owner>
HRESULT CWFHandler<Owner>::AddPageToDescription(DM::IP<DM::IDMPage> page) {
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

// Sorts out the accepted forms: a list of names, one name, one name with a page number, or one
// name with an array of page numbers. With a list of names the pages argument is ignored and each
// file is added whole.
template <class Owner>
HRESULT CWFHandler<Owner>::AddInputObjects(const VARIANT& input, const VARIANT& pages) {
  if (input.vt == (VT_ARRAY | VT_BSTR)) {
    BSTR* names = nullptr;
    HRESULT hr = SafeArrayAccessData(input.parray, reinterpret_cast<void**>(&names));
    const ULONG count = SUCCEEDED(hr) ? input.parray->rgsabound[0].cElements : 0;
    for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) hr = AddInputFile(names[i], -1);
    // Each successful SafeArrayAccessData locks the array and needs this counterpart, also when
    // adding a file failed. If the access itself failed, names is still null.
    if (names) SafeArrayUnaccessData(input.parray);
    return hr;
  }
  if (input.vt != VT_BSTR) return E_INVALIDARG;
  // VT_ERROR is how COM passes an omitted optional argument, so it means the whole file, just like
  // VT_EMPTY.
  if (pages.vt == VT_EMPTY || pages.vt == VT_ERROR) return AddInputFile(input.bstrVal, -1);
  if (!(pages.vt & VT_ARRAY)) {
    VARIANT index;
    VariantInit(&index);
    // Conversion to VT_I4 lets scripts pass other numeric types, or a string such as "3", as the
    // page number.
    HRESULT hr = VariantChangeType(&index, &pages, 0, VT_I4);
    return FAILED(hr) ? hr : AddInputFile(input.bstrVal, index.lVal);
  }
  SAFEARRAY* array = (pages.vt & VT_BYREF) ? (pages.pparray ? *pages.pparray : nullptr) : pages.parray;
  if (!array || SafeArrayGetDim(array) != 1 || array->rgsabound[0].cElements == 0) return E_INVALIDARG;
  // The mask removes the array and by-reference bits: an array of VT_I2, 0x2002, gives 2.
  const VARTYPE element = static_cast<VARTYPE>(pages.vt & VT_TYPEMASK);
  const ULONG size = SafeArrayGetElemsize(array);
  BYTE* data = nullptr;
  HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  for (ULONG i = 0; SUCCEEDED(hr) && i < array->rgsabound[0].cElements; ++i) {
    VARIANT item, index;
    VariantInit(&item);
    VariantInit(&index);
    item.vt = element == VT_VARIANT ? VARTYPE{VT_EMPTY} : element;  // elements that are variants are refused
    // The item only borrows the element's bytes, at most the 8 that fit into the union. It must
    // not be cleared: for an array of strings that would free a BSTR the array still owns.
    if (element != VT_VARIANT) std::memcpy(&item.llVal, data + static_cast<size_t>(i) * size, std::min<size_t>(size, 8));
    hr = element == VT_VARIANT ? DISP_E_TYPEMISMATCH : VariantChangeType(&index, &item, 0, VT_I4);
    if (SUCCEEDED(hr)) hr = AddInputFile(input.bstrVal, index.lVal);
  }
  if (data) SafeArrayUnaccessData(array);
  return hr;
}

// A negative page stands for the whole file. Without a description the instant workflow takes the
// file; with one, an object is added to the description, its class chosen by whether a single page
// is wanted.
template <class Owner>
HRESULT CWFHandler<Owner>::AddInputFile(BSTR name, LONG page) {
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
  // The index is set only on the single-page object; an object for the whole file gets just the
  // name.
  if (SUCCEEDED(hr) && page >= 0) hr = params->SetParam("pindex", page);
  return hr;
}
