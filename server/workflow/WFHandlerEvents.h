// CWFHandler's hub events: the hub's workflow events turned into the handler's COM events.
// Part of the handler template; included by WFHandler.h.
#pragma once

#include "WFHandler.h"

// Receives the hub's workflow events, reads their named values through EventLong and EventObject,
// and passes them on to COM clients. A handler that fires does so twice with the same arguments,
// first through an IWF proxy and then through a DWF one. Hub state numbers go through
// WorkflowState or StepState first, so clients see only WFEXEC_STATE values. An event whose needed
// object is absent ends without firing, and the hub gets 0 back in either case. The handlers also
// keep state for the rest of the class: the hub document and the IDs of the pages a run adds, both
// written under Guard.
template <class Owner>
long CWFHandler<Owner>::OnNewIWF(DM::IP<DM::_IDMEvent> event, const char*) {
  // A missing iwfType reads as -1, so only an explicit 0 drops the run objects.
  if (EventLong(event, "iwfType", -1) == 0) DropRunObjects();
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnWFChange(DM::IP<DM::_IDMEvent> event, const char*) {
  DM::IP<DM::IDMWFDescription> description;
  // Only change type 1 that brings a description is acted on; a missing chgType reads as -1 and is
  // ignored.
  if (EventLong(event, "chgType", -1) != 1 || !EventObject(event, "wfdesc", description)) return 0;
  DropRunObjects();
  // The description gets the hub environment before SetDescription hands it to the handler.
  description->SetEnvironment(m_iHubEnv);
  SetDescription(description);
  DM::IP<DM::IParams> metadata;
  // A file saved before holds the option word of its time: the current one replaces it.
  const LONG option = static_cast<LONG>(m_lWFHOption.load());
  // SetParam is tried first and AddParam follows only when it fails, so an existing option is
  // overwritten and not added a second time.
  if (SUCCEEDED(description->GetMetaData(&metadata)) && metadata && FAILED(metadata->SetParam(MDN_CURRENTWFHOPT, option)))
    metadata->AddParam(MDN_CURRENTWFHOPT, option);
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnNewPage(DM::IP<DM::_IDMEvent> event, const char*) {
  DM::IP<DM::IDMPage> page;
  LONG id = -1;
  if (!EventObject(event, "Page", page) || FAILED(page->GetUniqueID(&id))) return 0;
  // The list is also read by QueryNewDocPage and cleared by OnWFProcBegin, both under the same
  // guard. IDs are appended, so their order is the order in which the pages arrived.
  Guard guard(*this);
  m_newPageIDs.push_back(id);
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnDocumentLoaded(DM::IP<DM::_IDMEvent> event, const char*) {
  DM::IP<DM::IDMDocument> document;
  if (!EventObject(event, "Document", document)) return 0;
  Guard guard(*this);
  m_iHubDocument = document;
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnWFProcBegin(DM::IP<DM::_IDMEvent>, const char*) {
  {
    // The block ends the guard before the events fire, so no client code runs while this method
    // holds it. The list is emptied first, so a client asking from WorkflowBegin finds no pages of
    // the previous run.
    Guard guard(*this);
    m_newPageIDs.clear();
  }
  this->CProxyIWFHandlerEvents<Self>::Fire_WorkflowBegin(Handler());
  this->CProxyDWFHandlerEvents<Self>::Fire_WorkflowBegin(Handler());
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnWFProcEnd(DM::IP<DM::_IDMEvent>, const char*) {
  // These three steps come before the events, so a client told of WorkflowEnd finds them already
  // carried out.
  SelectNewPages();
  RestoreAppWindow();
  StoreWFParamsInSettings();
  this->CProxyIWFHandlerEvents<Self>::Fire_WorkflowEnd(Handler());
  this->CProxyDWFHandlerEvents<Self>::Fire_WorkflowEnd(Handler());
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnWFProgress(DM::IP<DM::_IDMEvent> event, const char*) {
  // An event without a percentage still fires, with -1 in its place.
  LONG percent = EventLong(event, "percent", -1);
  this->CProxyIWFProgressEvents<Self>::Fire_Progress(Handler(), percent);
  this->CProxyDWFProgressEvents<Self>::Fire_Progress(Handler(), percent);
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnStepProgress(DM::IP<DM::_IDMEvent> event, const char*) {
  LONG percent = EventLong(event, "prog", -1);
  LONG step = EventLong(event, "StepIndex", -1);
  this->CProxyIWFStepProgressEvents<Self>::Fire_StepProgress(Handler(), step, percent);
  // On this side step events share one proxy with the overall progress, while the IWF side has a
  // separate proxy for steps.
  this->CProxyDWFProgressEvents<Self>::Fire_StepProgress(Handler(), step, percent);
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnStepStateChange(DM::IP<DM::_IDMEvent> event, const char*) {
  LONG step = EventLong(event, "StepIndex", -1);
  WFEXEC_STATE before = StepState(EventLong(event, "OldState", 0));
  WFEXEC_STATE after = StepState(EventLong(event, "NewState", 0));
  // Several hub states fall into one client state: a move from 2 to 3 is active to active and
  // fires nothing, while 4 to 5 reports WFES_WAITINGFORUSER.
  if (before == after) return 0;
  this->CProxyIWFStepProgressEvents<Self>::Fire_StepStateChanged(Handler(), step, after);
  this->CProxyDWFProgressEvents<Self>::Fire_StepStateChanged(Handler(), step, after);
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnWFState(DM::IP<DM::_IDMEvent> event, const char*) {
  WFEXEC_STATE before = WorkflowState(EventLong(event, "wfos", 0));
  WFEXEC_STATE after = WorkflowState(EventLong(event, "wfns", 0));
  // A missing value reads as 0, which maps to WFES_UNKNOWN and stops the event. Hub states 3 to 4
  // fire WFES_ACTIVE, but 1 to 2 stay inactive and fire nothing.
  if (before == WFES_UNKNOWN || after == WFES_UNKNOWN || before == after) return 0;
  this->CProxyIWFHandlerEvents<Self>::Fire_WorkflowStateChanged(Handler(), after);
  this->CProxyDWFHandlerEvents<Self>::Fire_WorkflowStateChanged(Handler(), after);
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnInfoTag(DM::IP<DM::_IDMEvent> event, const char*) {
  DM::IP<DM::IDMObject> tag;
  if (!EventObject(event, "ITag", tag)) return 0;
  IUnknown* face = nullptr;
  // The query only tests the tag's kind, so the reference it yields is given back at once.
  const bool message = SUCCEEDED(tag->QueryInterface(IidOf<DM::IDMWFMessageTag>(), reinterpret_cast<void**>(&face)));
  if (face) face->Release();
  // Clearing the pointer keeps the second Release from acting on the first query's pointer.
  face = nullptr;
  const bool result = SUCCEEDED(tag->QueryInterface(IidOf<DM::IDMWFResultTag>(), reinterpret_cast<void**>(&face)));
  if (face) face->Release();
  DM::IP<DM::IParams> params;
  if ((!message && !result) || FAILED(tag->GetParams(&params)) || !params) return 0;
  // A tag that is only a result keeps priority 32, since PR_PRI is read for message tags alone. A
  // result code of 0 or more ends the method, so -1 would be reported and 0 would not.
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

template <class Owner>
long CWFHandler<Owner>::OnEnterNewObject(DM::IP<DM::_IDMEvent> event, const char*) {
  DM::IP<DM::IDMWFObject> object;
  const LONG step = EventLong(event, "StepIndex", -1);
  ATL::CComPtr<IWFObject> made;
  // The smart pointer holds the new object through both events and releases it on return; a client
  // that wants to keep it must take its own reference.
  if (!EventObject(event, "objhost", object) || FAILED(CreateWFObject(object, &made))) return 0;
  this->CProxyIWFHandlerEvents<Self>::Fire_NewWorkflowObject(Handler(), made, step);
  this->CProxyDWFHandlerEvents<Self>::Fire_NewWorkflowObject(Handler(), made, step);
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnUITaskEnter(DM::IP<DM::_IDMEvent> event, const char*) {
  LONG step = -1;
  // The event names an activity, while clients are told the step that contains it; without a
  // matching step nothing fires.
  if (!InteractiveStep(event, step)) return 0;
  this->CProxyIWFHandlerEvents<Self>::Fire_EnterInteractiveMode(Handler(), step);
  this->CProxyDWFHandlerEvents<Self>::Fire_EnterInteractiveMode(Handler(), step);
  return 0;
}

template <class Owner>
long CWFHandler<Owner>::OnUITaskLeave(DM::IP<DM::_IDMEvent> event, const char*) {
  LONG step = -1;
  if (!InteractiveStep(event, step)) return 0;
  this->CProxyIWFHandlerEvents<Self>::Fire_LeaveInteractiveMode(Handler(), step);
  this->CProxyDWFHandlerEvents<Self>::Fire_LeaveInteractiveMode(Handler(), step);
  return 0;
}

// Numbers outside 1 to 11 give WFES_UNKNOWN, which OnWFState relies on to hold back a change it
// cannot express.
template <class Owner>
WFEXEC_STATE CWFHandler<Owner>::WorkflowState(LONG hub) {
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

// Unlike WorkflowState, an unlisted number means inactive here. An event without OldState and with
// NewState 3 therefore reads as inactive to active and fires.
template <class Owner>
WFEXEC_STATE CWFHandler<Owner>::StepState(LONG hub) {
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

template <class Owner>
bool CWFHandler<Owner>::InteractiveStep(DM::IP<DM::_IDMEvent>& event, LONG& step) {
  const LONG activity = EventLong(event, "ActIndex", -1);
  DM::IP<DM::IDMWFDescription> description = Description();
  // The description is tested first because the handler may have none; step is meaningful only
  // when this returns true.
  return description && SUCCEEDED(description->GetStepIndex(activity, &step));
}

template <class Owner>
LONG CWFHandler<Owner>::EventLong(DM::IP<DM::_IDMEvent>& event, const char* name, LONG fallback) {
  DM::IP<DM::ICVVar> value;
  LONG number = fallback;
  // The fallback is returned by name, so whatever a failed GetAsLong may have left in number does
  // not reach the caller.
  if (!event || FAILED(event->GetParam(name, &value)) || !value || FAILED(value->GetAsLong(&number))) return fallback;
  return number;
}

template <class Owner>
template <class I>
bool CWFHandler<Owner>::EventObject(DM::IP<DM::_IDMEvent>& event, const char* name, DM::IP<I>& object) {
  DM::IP<DM::ICVVar> value;
  IUnknown* held = nullptr;
  if (!event || FAILED(event->GetParam(name, &value)) || !value || value->GetAsObject(&held) != S_OK || !held)
    return false;
  // The assignment takes a reference of its own, so the one from GetAsObject is released next. The
  // object ends up empty when it does not offer interface I, and the result is then false.
  object = held;
  held->Release();
  return static_cast<bool>(object);
}
