// The hub's workflow components: the temporary parameter bag (IDMWFSupport), the workflow
// manager and instant-workflow creator (IDMWFCreator, IDMInstantWF: CLSID_DMWFCreator), and
// the workflow module (CLSID_DMWorkflow) with its workflow-file component (IDMWorkflow),
// descriptions (IDMWFDescription) with steps, activities and objects, and the processor
// that runs a description on a thread of its own (IDMWFProcessor). All are made through an
// environment's component service; the manager is one per environment, so every
// IDMWFCreator and IDMInstantWF bound to an environment describes the same workflow.
#pragma once

#include "DMPages.h"

namespace DM {

struct IDMWFDescription;
struct IDMComponent;

// Result of naming a step class the hub does not register (a step addition, a workflow file),
// and of asking an object's or tag's resources for a bitmap.
inline constexpr HRESULT DM_E_NOTAVAILABLE = static_cast<HRESULT>(0x8004DD2Fu);
// Result of reading a file that is no workflow file, or that names a class the hub lacks.
inline constexpr HRESULT DM_E_BADWORKFLOWFILE = static_cast<HRESULT>(0x8004DD2Eu);

// Workflow origins (IDMWFCreator::GetOrigin).
inline constexpr LONG DM_WO_UNKNOWN = 0;
inline constexpr LONG DM_WO_USERDEFINED = 2;
inline constexpr LONG DM_WO_INSTANT = 3;

// Hub execution states of a run (IDMWFProcessor::GetExecState, IDMWFCreator::GetExecState):
// 4..7 while the run is active, pausing or cancelling.
inline constexpr LONG DM_WFS_IDLE = 0;
inline constexpr LONG DM_WFS_READY = 2;
inline constexpr LONG DM_WFS_ACTIVE = 4;
inline constexpr LONG DM_WFS_CANCELLING = 6;
inline constexpr LONG DM_WFS_PAUSING = 7;
inline constexpr LONG DM_WFS_PAUSED = 9;
inline constexpr LONG DM_WFS_STOPPED = 10;  // ended by Command(2)
inline constexpr LONG DM_WFS_FINISHED = 11;  // ran to its end (or failed: Wait answers why)

// Description states (IDMWFDescription::GetState).
inline constexpr LONG DM_WFD_NEW = 0;
inline constexpr LONG DM_WFD_INVALID = 1;
inline constexpr LONG DM_WFD_READY = 2;
inline constexpr LONG DM_WFD_PROCESSED = 4;

// Step states (IDMWFStep::GetState, "StepStateXChg").
inline constexpr LONG DM_STS_IDLE = 0;
inline constexpr LONG DM_STS_ACTIVE = 2;
inline constexpr LONG DM_STS_CANCELLED = 7;
inline constexpr LONG DM_STS_PAUSED = 9;
inline constexpr LONG DM_STS_DONE = 10;

// The temporary parameter bag: an ordered parameter set whose values keep their flags.
struct IDMWFSupport : IParams {
  STDMETHOD(SetMode)(LONG mode, LONG flags) = 0;
  // S_OK when the bag holds name, DM_E_PARAMNOTFOUND when not.
  STDMETHOD(Find)(const char* name) = 0;
  STDMETHOD(Clear)() = 0;
};

// One step of a description: its class, a stable id, its state and its parameter bag
// (unknown names answer DM_E_PARAMNOTFOUND).
struct IDMWFStep : IUnknown {
  STDMETHOD(GetIDs)(LONG reserved, LONG* id, LONG reserved2) = 0;  // 3
  STDMETHOD(GetState)(LONG* state) = 0;                             // 4
  STDMETHOD(GetParams)(IP<IParams>* params) = 0;                    // 5
  STDMETHOD(GetActivityRange)(LONG* first, LONG* last) = 0;         // 6
  STDMETHOD(GetClass)(GUID* stepClass) = 0;                         // 7
  STDMETHOD(GetComponent)(IP<IDMComponent>* component) = 0;         // 8: the step's component
};

// An activity of a step. None ever waits for the user here (no UI): state 5 never occurs.
struct IDMWFActivity : IUnknown {
  STDMETHOD(GetState)(LONG* state) = 0;  // 3
  STDMETHOD(Intervene)(LONG mode) = 0;   // 4
};

// A workflow object: input files, file pages, document pages, output files.
struct IDMWFObject : IUnknown {
  STDMETHOD(GetIDs)(LONG reserved, LONG* id, LONG reserved2) = 0;  // 3
  STDMETHOD(GetFlags)(LONG* flags) = 0;                             // 4: bit value 2 hidden
  STDMETHOD(GetParams)(IP<IParams>* params) = 0;                    // 5: "fname", "pindex", ...
  STDMETHOD(GetComponent)(IP<IUnknown>* component) = 0;             // 6
  STDMETHOD(GetClass)(GUID* objectClass) = 0;                       // 7
};

// The component of a document-page input object.
struct IDMWFPageInput : IUnknown {
  STDMETHOD(AddPage)(IP<IDMPage> page) = 0;           // 3
  STDMETHOD(GetPageCount)(LONG* count) = 0;           // 4
  STDMETHOD(GetPage)(LONG index, IP<IDMPage>* page) = 0;  // 5
};

struct IDMWFDescription : IUnknown {
  STDMETHOD(SetEnvironment)(IP<IDuskmere> environment) = 0;                         // 3
  STDMETHOD(Close)() = 0;                                                           // 4
  STDMETHOD(GetState)(LONG* state) = 0;                                             // 5
  STDMETHOD(GetStepCount)(LONG* count) = 0;                                         // 6
  STDMETHOD(GetStep)(LONG index, IP<IDMWFStep>* step) = 0;                          // 7: DISP_E_BADINDEX
  STDMETHOD(GetStepIndex)(LONG activity, LONG* step) = 0;                           // 8
  STDMETHOD(GetActivity)(LONG index, IP<IDMWFActivity>* activity) = 0;              // 9
  // Inserts a step of a class the hub registered (DM_E_NOTAVAILABLE otherwise) at position
  // (-3: after the last).
  STDMETHOD(InsertStep)(REFCLSID stepClass, LONG position, IP<IDMWFStep>* step) = 0;  // 10
  STDMETHOD(AddObject)(REFGUID category, REFCLSID objectClass, LONG* id) = 0;       // 11
  STDMETHOD(AttachObject)(LONG id, LONG flags, LONG step) = 0;                      // 12
  STDMETHOD(GetObjectByID)(LONG id, IP<IDMWFObject>* object) = 0;                   // 13
  STDMETHOD(GetObjectCount)(LONG* count) = 0;                                       // 14
  STDMETHOD(GetObjectAt)(LONG index, IP<IDMWFObject>* object) = 0;                  // 15
  STDMETHOD(RemoveObject)(LONG id) = 0;                                             // 16
  // The first object of a kind (-2: any step); S_OK with an empty object when none.
  STDMETHOD(FindObject)(LONG step, LONG kind, IP<IDMWFObject>* object) = 0;         // 17
  STDMETHOD(GetMetaData)(IP<IParams>* metadata) = 0;                                // 18
  // The hub document the description works on (empty when none).
  STDMETHOD(SetDocument)(IP<IDMDocument> document) = 0;                             // 19
  STDMETHOD(GetDocument)(IP<IDMDocument>* document) = 0;                            // 20
  // The objects as a vector of object values (each an IDMWFObject).
  STDMETHOD(GetObjects)(IP<ICVVector>* objects) = 0;                                // 21
};

// Runs one description on a thread of its own. Start answers 0 when the run began; events
// of the run ("WFProc", "WFStepHost", "WFActHost", and the pages' "DocMan" events) are raised
// on that thread on the environment given to Init. Wait returns when the run is over or
// paused, with the run's result; called on the run's own thread it returns at once.
struct IDMWFProcessor : IUnknown {
  STDMETHOD(Init)(IP<IDuskmere> environment, IP<IDMWFDescription> description) = 0;  // 3
  STDMETHOD(SetProcMode)(LONG mode) = 0;                                             // 4: 1..4
  STDMETHOD(Start)() = 0;                                                            // 5
  STDMETHOD(Wait)(LONG reserved, DWORD milliseconds) = 0;                            // 6
  STDMETHOD(Command)(LONG command) = 0;                                              // 7: 1 pause, 2 stop
  STDMETHOD(GetExecState)(LONG* state) = 0;                                          // 8
  STDMETHOD(Shutdown)() = 0;                                                         // 9: stops and joins
  STDMETHOD(Uninit)() = 0;                                                           // 10
};

// The workflow-file component: reads and writes workflow files (UTF-8 text, docs/workflow.md).
struct IDMWorkflow : IUnknown {
  STDMETHOD(Init)(IP<IDuskmere> environment, LONG reserved, bool events) = 0;  // 3
  // A read description; in an environment with a document manager's events ("WFMgr", "WFChg")
  // is raised with "chgType" 1 and "wfdesc". The manager's origin becomes 2 with the file.
  STDMETHOD(Load)(const OLECHAR* file, IP<IUnknown>* object, IP<IDMWFDescription>* description, LONG flags) = 0;  // 4
  STDMETHOD(Save)(const OLECHAR* file, IP<IDMWFDescription> description, IP<IUnknown>* object, LONG flags,
                  bool userDefined) = 0;  // 5
  STDMETHOD(Close)() = 0;  // 6
};

// The step that waits for the user (never here).
struct IDMWFActiveStep : IUnknown {
  STDMETHOD(GetStepIndex)(LONG* index) = 0;  // 3
};

// The workflow manager of an environment: origin, execution state and the page and step
// bookkeeping of the current run.
struct IDMWFCreator : IUnknown {
  STDMETHOD(Init)(IP<IDuskmere> environment) = 0;                                        // 3
  STDMETHOD(Uninit)() = 0;                                                               // 4
  STDMETHOD(GetOrigin)(LONG* origin, IP<ICVVar>* file) = 0;                              // 5
  STDMETHOD(GetExecState)(LONG* state) = 0;                                              // 6
  STDMETHOD(IsStepBusy)(LONG step, bool* busy) = 0;                                      // 7
  // S_OK busy, S_FALSE not.
  STDMETHOD(IsStepClassBusy)(const GUID* component, const GUID* stepClass, LONG reserved) = 0;       // 8
  STDMETHOD(IsComponentClassBusy)(const GUID* component, const GUID* stepClass, LONG reserved) = 0;  // 9
  STDMETHOD(GetActiveUIStep)(IP<IDMWFActiveStep>* step) = 0;                             // 10: empty: none
  STDMETHOD(CountPageUses)(LONG pageId, LONG* count) = 0;                                // 11
  STDMETHOD(CountPageJobs)(LONG pageId, LONG* count) = 0;                                // 12
  // The step working on a page (index stays as preset when none).
  STDMETHOD(GetPageStep)(LONG pageId, LONG* step, GUID* component, GUID* stepClass) = 0;  // 13
  // The information tags of the current run by class mask (DM_TAG_*; 0x70 all), as a count
  // and as a vector of object values (each an IDMObject).
  STDMETHOD(CountInfoTags)(LONG mask, LONG* count) = 0;                                  // 14
  STDMETHOD(GetInfoTags)(LONG mask, IP<ICVVector>* tags) = 0;                            // 15
};

// The instant-workflow creator of an environment: builds a workflow of a type with its
// pages, inputs and outputs and finalises it into a description.
struct IDMInstantWF : IUnknown {
  STDMETHOD(Init)(IP<IDuskmere> environment) = 0;                                         // 3
  STDMETHOD(Uninit)() = 0;                                                                // 4
  STDMETHOD(Clear)() = 0;                                                                 // 5
  // Type 0 discards the workflow and raises ("QVWFCreate", "newiwf") with "iwfType" 0; types
  // 1..18 and direct types (bit 28) begin one and raise "newiwf" with the type.
  STDMETHOD(Create)(LONG type, const GUID* inLink, const GUID* outLink) = 0;              // 6
  STDMETHOD(SetContext)(IP<IDMWFSupport> bag, IP<IDMDocument> document) = 0;              // 7
  STDMETHOD(AddPagesByState)(IP<IDMDocument> document, LONG set, LONG notSet) = 0;        // 8
  STDMETHOD(AddPageByIndex)(IP<IDMDocument> document, LONG index) = 0;                    // 9
  STDMETHOD(GetType)(LONG* type) = 0;                                                     // 10
  STDMETHOD(AddInputFile)(const OLECHAR* file, IP<IUnknown>* object) = 0;                 // 11
  STDMETHOD(AddInputFilePage)(const OLECHAR* file, IP<IUnknown>* object, LONG page) = 0;  // 12
  STDMETHOD(SetDocumentFile)(const OLECHAR* file, LONG load) = 0;                         // 13
  STDMETHOD(AddOutputFile)(const OLECHAR* pattern, const OLECHAR* file) = 0;              // 14
  STDMETHOD(SetConverter)(const OLECHAR* converter, LONG output) = 0;                     // 15
  // The description of the built workflow; with apply the bag's values go into the steps
  // that have them (a forced value into every step).
  STDMETHOD(Finalize)(bool apply, IP<IDMWFDescription>* description) = 0;                // 16
  STDMETHOD(ExportDescription)(IP<IDMWFDescription> description, IP<IDMWFDescription>* saved) = 0;  // 17
};

}  // namespace DM

TAV_INTERFACE_ID(DM::IDMWFSupport, "0D2420DD-4A80-4B6E-84CF-5E5695B95ED4");
TAV_INTERFACE_ID(DM::IDMWFStep, "5B0E3C50-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMWFActivity, "5B0E3C51-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMWFObject, "30BC8EE8-9DAC-4C10-9EEF-9CE9CCE8C002");
TAV_INTERFACE_ID(DM::IDMWFPageInput, "8CDDE7A4-738D-4132-A133-1850B946EF1D");
TAV_INTERFACE_ID(DM::IDMWFDescription, "2265A811-B4B6-4BFF-997B-4310F5E8FDFF");
TAV_INTERFACE_ID(DM::IDMWFProcessor, "ACA44A16-2331-48F7-910F-16AE2AFAE4B4");
TAV_INTERFACE_ID(DM::IDMWorkflow, "1CB151B9-C41A-4C12-8C94-00C1B3AE194B");
TAV_INTERFACE_ID(DM::IDMWFActiveStep, "5B0E3C52-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMWFCreator, "73EDEF96-76EF-44F0-BCFE-0C717BD852CF");
TAV_INTERFACE_ID(DM::IDMInstantWF, "D37BE56E-3141-4AED-953D-A38D8E1C1E20");

namespace DM {
inline constexpr CLSID CLSID_DMWorkflow = tav::MakeGuid("FA1EC80F-DEBF-41CD-9D68-983857442003");
inline constexpr CLSID CLSID_DMWFCreator = tav::MakeGuid("41BADD14-45D2-43B7-B573-901F7C636CE7");
// The category of every workflow object, and the object classes.
inline constexpr GUID GUID_WFObjectCategory = tav::MakeGuid("3F6DB860-5F31-4B05-83F7-86FF6F2D075E");
inline constexpr CLSID CLSID_FilePages = tav::MakeGuid("A394A48D-F362-44FE-BDA3-113D53F835CB");
inline constexpr CLSID CLSID_DMWFFilePage = tav::MakeGuid("D8C749FB-263A-4292-8125-DF2ABA4F0F42");
inline constexpr CLSID CLSID_DMWFDocPage = tav::MakeGuid("8CDDE7A4-738D-4132-A133-1850B946EF1D");
inline constexpr CLSID CLSID_FileName = tav::MakeGuid("65C4702A-DC6A-409E-8EAC-4A554B35E532");
inline constexpr CLSID CLSID_DocFilePages = tav::MakeGuid("E1290E0C-BD5D-4725-B40D-3875AABC7A59");
}  // namespace DM

// Components, their resources, information tags and barcode cover sheets.
namespace DM {

// Information-tag classes (IDMWFCreator::CountInfoTags, GetInfoTags) and the priorities
// ("PR_PRI") of message tags.
inline constexpr LONG DM_TAG_WARNING = 0x10;
inline constexpr LONG DM_TAG_ERROR = 0x20;
inline constexpr LONG DM_TAG_INFO = 0x40;
inline constexpr LONG DM_TAG_ALL = 0x70;

// The display texts ("title", "explanation") and bitmaps ("icon", "icon_mask") of a component
// or a tag. Texts are English; SetLanguage is accepted and changes nothing.
struct IDMResources : IUnknown {
  STDMETHOD(SetLanguage)(LONG language) = 0;                        // 3
  // Unknown names answer DM_E_PARAMNOTFOUND; the value holds wide text.
  STDMETHOD(GetText)(const char* name, IP<ICVVar>* text) = 0;       // 4
  // A new bitmap of the platform's handle table for the caller to delete: a step's
  // component holds its 16x16 "icon" and "icon_mask" (white where the icon is opaque);
  // other resources hold none (DM_E_NOTAVAILABLE); other names DM_E_PARAMNOTFOUND.
  STDMETHOD(GetBitmap)(const char* name, HBITMAP* bitmap) = 0;      // 5
};

// A step or object component: its class and resources.
struct IDMComponent : IUnknown {
  STDMETHOD(GetClassInfo)(LONG* reserved, const GUID** clsid) = 0;  // 3: owned by the component
  STDMETHOD(GetResources)(IP<IDMResources>* resources) = 0;         // 4
};

// A component that wraps another one and reports the wrapped class.
struct IDMComponentWrapper : IUnknown {
  STDMETHOD(GetWrapped)(IP<IDMComponent>* component) = 0;           // 3
};

// A hub object with information: a component that lists the classes it offers under a key
// (GUID_StepClassesKey: the step classes), and an information tag of a run with its
// parameters ("PR_PRI", "prochr"), texts, origin (activity index) and workflow object.
struct IDMObject : IUnknown {
  STDMETHOD(GetInfo)(REFGUID key, IP<ICVVector>* info, LONG* reserved) = 0;  // 3: GUID values
  STDMETHOD(GetParams)(IP<IParams>* params) = 0;                             // 4
  STDMETHOD(GetResources)(IP<IDMResources>* resources) = 0;                  // 5
  STDMETHOD(GetOrigin)(LONG* kind, LONG* page, LONG* activity) = 0;          // 6
  // The id of the workflow object the tag concerns (DM_E_PARAMNOTFOUND when none).
  STDMETHOD(GetObjectID)(LONG* id) = 0;                                      // 7
};

// Faces of information tags without members of their own: a message tag has "PR_PRI", a
// result tag "prochr" (the step's result).
struct IDMWFMessageTag : IUnknown {};
struct IDMWFResultTag : IUnknown {};

// Cover sheets of user-defined workflows: a page image whose QR code holds the workflow's
// file and friendly name.
struct IDMWFBarcode : IUnknown {
  STDMETHOD(Init)(IP<IDuskmere> environment, IP<IDMWorkflow> workflow, LONG reserved) = 0;  // 3
  // True when the workflow's first step takes pages in (LoadImage or ScanImage).
  STDMETHOD(IsCompatible)(const OLECHAR* workflowFile, bool* compatible) = 0;              // 4
  // No printing system: the sheet is written as Save writes it with an empty buffer.
  STDMETHOD(Print)(const OLECHAR* workflowFile) = 0;                                       // 5
  // Writes the sheet (PNG) to the name in buffer, or beside the workflow file as
  // "<base>_cover.png" when buffer is empty, and puts the name written into buffer (size in
  // characters, terminator included; a name that does not fit gives E_INVALIDARG).
  STDMETHOD(Save)(const OLECHAR* workflowFile, OLECHAR* buffer, ULONG size) = 0;           // 6
};

// The key of a component's step-class list (IDMObject::GetInfo).
// The scanning component and the one object kind the component service knows of it, the
// scanner source (QueryObject number 0): a description with a scanning step answers
// FindObject(-2, 0) with one.
inline constexpr CLSID CLSID_DMScanning = tav::MakeGuid("B317571E-31D5-4A58-B0E4-68455A0AA3B3");
inline constexpr CLSID CLSID_DMScannerSource = tav::MakeGuid("272F4E08-9B1E-44CB-BB9F-C16185A52592");
inline constexpr GUID GUID_StepClassesKey = tav::MakeGuid("FC0617FF-B218-4F81-8227-2377A4A6307D");
// The class of a wrapping component.
inline constexpr CLSID CLSID_DMComponentWrapper = tav::MakeGuid("98C36CD7-FB95-4960-BF3D-CE2CFBB44908");

}  // namespace DM

TAV_INTERFACE_ID(DM::IDMResources, "7A3D91C0-4E2B-4F6A-B8D1-5C0E2F9A7B01");
TAV_INTERFACE_ID(DM::IDMComponent, "7A3D91C0-4E2B-4F6A-B8D1-5C0E2F9A7B02");
TAV_INTERFACE_ID(DM::IDMComponentWrapper, "98C36CD7-FB95-4960-BF3D-CE2CFBB44908");
TAV_INTERFACE_ID(DM::IDMObject, "4E8D45F5-B226-4A9B-8906-EAEAF958F4A3");
TAV_INTERFACE_ID(DM::IDMWFMessageTag, "7A3D91C0-4E2B-4F6A-B8D1-5C0E2F9A7B03");
TAV_INTERFACE_ID(DM::IDMWFResultTag, "7A3D91C0-4E2B-4F6A-B8D1-5C0E2F9A7B04");
TAV_INTERFACE_ID(DM::IDMWFBarcode, "EEE643DC-46D1-45BE-8E1B-C22F9842E998");
